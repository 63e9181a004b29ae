#include "data/database_csv.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "services/startup_facts.h"
#include "services/error_report.h"
#include "services/text_utils.h"
#include "data/data_file_cursor.h"
#include "data/database.h"
#include "dict/message_dictionary.h"
#include "services/safe_arithmetic.h"
#include "platform/dx_file.h"

uint64_t gCsvImportByteLimit = uint64_t{256} << 20;

namespace {

constexpr char kQuote = '"';
constexpr char kCode = '\x01';

// The class of each field (1 integer, 2 text, other nothing) and its slot; false for more fields
// than the tables hold.
struct FieldTable {
  int32_t count = 0;
  std::array<int32_t, kMaxFieldsPerType> kinds{};

  // A type that does not exist has no fields.
  bool Load(const Database& db, int32_t type) {
    count = db.GetFieldCount(type);
    if (count > kMaxFieldsPerType) return false;
    for (int32_t j = 0; j < count; ++j)
      kinds[static_cast<size_t>(j)] = db.types[static_cast<size_t>(type)].fieldKinds[static_cast<size_t>(j)];
    return true;
  }
};

// The bytes an embedded code at text[i] (a 0x01) takes: the 0x01, a length byte n of 1..127 and
// n - 1 more, cut at the end of the text; 0 when it is no code (the byte is then a plain byte).
size_t EmbeddedCodeLength(std::string_view text, size_t i) {
  if (i + 1 >= text.size()) return 0;
  const auto n = static_cast<unsigned char>(text[i + 1]);
  if (n == 0 || n >= 0x80) return 0;
  return std::min<size_t>(size_t{n} + 1, text.size() - i);
}

// Bytes that end a run of plain value bytes.
constexpr std::array<bool, 256> SpecialBytes() {
  std::array<bool, 256> table{};
  for (unsigned char c : {'\0', '"', ',', '\n', '\r', '\x01'}) table[c] = true;
  return table;
}
constexpr std::array<bool, 256> kSpecial = SpecialBytes();


}  // namespace

bool FormatDatabaseCsv(const Database& database, std::string& out, int32_t type, int32_t first, int32_t count) {
  if (type < 0 || type >= database.GetTypeCount()) return false;
  FieldTable fields;
  if (!fields.Load(database, type)) return false;
  const DatabaseType& table = database.types[static_cast<size_t>(type)];
  const TypeDefinition* definition = static_cast<size_t>(type) < database.definitions.size()
                                         ? &database.definitions[static_cast<size_t>(type)]
                                         : nullptr;
  const int64_t size = static_cast<int64_t>(table.entries.size());
  const int64_t begin = std::clamp<int64_t>(first, 0, size);
  const int64_t end = std::clamp<int64_t>(int64_t{first} + count, begin, size);

  // One allocation for the whole text: at most 12 bytes per number, 3 around each text.
  size_t bound = kByteOrderMark.size() + 2;
  for (int32_t j = 0; j < fields.count; ++j)
    if (definition && static_cast<size_t>(j) < definition->fieldNames.size())
      bound += definition->fieldNames[static_cast<size_t>(j)].size() + 3;
  for (int64_t d = begin; d < end; ++d) {
    const DataEntry& entry = table.entries[static_cast<size_t>(d)];
    bound += 2 + 12 * entry.ints.size() + 3 * entry.texts.size();
    for (const std::string& text : entry.texts) bound += text.size();
  }
  out.reserve(out.size() + bound);

  out += kByteOrderMark;
  for (int32_t j = 0; j < fields.count; ++j) {
    out += kQuote;
    if (definition && static_cast<size_t>(j) < definition->fieldNames.size())
      out += definition->fieldNames[static_cast<size_t>(j)];
    out += "\",";
  }
  out += "\r\n";
  char digits[16];
  for (int64_t d = begin; d < end; ++d) {
    const DataEntry& entry = table.entries[static_cast<size_t>(d)];
    for (int32_t j = 0; j < fields.count; ++j) {
      const int32_t kind = fields.kinds[static_cast<size_t>(j)];
      if (kind >= 1000 && kind <= 1999) {
        const size_t slot = static_cast<size_t>(kind - 1000);
        const int32_t value = slot < entry.ints.size() ? entry.ints[slot] : 0;
        out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        out += ',';
      } else if (kind >= 2000 && kind <= 2999) {
        // Quotes inside the text are written as they are, not doubled: a text holding one comes
        // back cut at it. Files already written this way are read by the same rule.
        const size_t slot = static_cast<size_t>(kind - 2000);
        out += kQuote;
        if (slot < entry.texts.size()) out += entry.texts[slot];
        out += "\",";
      }
    }
    out += "\r\n";
  }
  return true;
}

bool ExportDatabaseCsv(const Database& database, const std::string& path, int32_t type, int32_t first, int32_t count) {
  std::string text;
  if (path.empty() || !FormatDatabaseCsv(database, text, type, first, count)) return false;
  return platform::WriteFileAtomic(gStartup.exeFolder + path, text.data(), text.size());
}

int32_t ImportDatabaseCsv(Database& database, const std::string& path, int32_t type, int32_t first, int32_t maxRows,
                          bool store) {
  std::string text;
  bool found = false;
  const std::string fullPath = gStartup.exeFolder + path;
  // The size is asked first: an archive would otherwise unpack an oversized entry to open it.
  const int64_t listed = DxFileSize(fullPath.c_str());
  int file = listed >= 0 && static_cast<uint64_t>(listed) <= gCsvImportByteLimit ? DxFileOpen(fullPath.c_str(), 0) : 0;
  if (file > 0) {
    const int64_t size = DxFileHandleSize(file);
    found = size >= 0 && static_cast<uint64_t>(size) <= gCsvImportByteLimit;
    if (found) {
      text.resize(static_cast<size_t>(size));
      found = size == 0 || DxFileRead(text.data(), size, file) == size;
    }
    DxDeleteHandle(file);
  }
  if (!found) {
    ShowErrorOverlay(true, LookupMessage("読み込みエラー"),
                     FormatText(LookupMessage("データファイル %s がありません"), {path}), DescribeProcessingPoint());
    return 0;
  }
  return ParseDatabaseCsv(database, text, type, first, maxRows, store);
}

int32_t ParseDatabaseCsv(Database& database, std::string_view text, int32_t type, int32_t first, int32_t maxRows,
                         bool store) {
  FieldTable fields;
  if (maxRows <= 0 || !fields.Load(database, type)) return 0;

  size_t i = 0;
  bool utf8 = true;
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    i = kByteOrderMark.size();
  else
    utf8 = IsValidUtf8(text);
  // The first line holds the field names.
  const size_t headerEnd = text.find('\n', i);
  if (headerEnd == std::string_view::npos) return 0;
  i = headerEnd + 1;

  enum class State { kStart, kQuoted, kUnquoted, kAfterQuote };
  State state = State::kStart;
  std::string buffer;
  int64_t field = 0;
  int32_t rows = 0;
  const char* locale = utf8 ? "" : LegacyLocale();

  auto storeField = [&] {
    if (store && field < fields.count) {
      const int64_t row = int64_t{first} + rows;
      const int32_t kind = fields.kinds[static_cast<size_t>(field)] / 1000;
      // A code's bytes may hold a 0 byte; the value ends there.
      std::string_view value(buffer);
      value = value.substr(0, value.find('\0'));
      if (row >= 0 && row <= INT32_MAX) {
        if (kind == 1) {
          database.SetInt(type, static_cast<int32_t>(row), static_cast<int32_t>(field), ParseDecimalPrefix(value));
        } else if (kind == 2) {
          if (value.size() != buffer.size()) buffer.resize(value.size());
          if (!utf8) buffer = ConvertLegacyCodedToUtf8(locale, buffer);
          database.SetString(type, static_cast<int32_t>(row), static_cast<int32_t>(field), buffer);
        }
      }
    }
    buffer.clear();
  };
  // Appends the byte at i (a plain one) and the plain bytes after it; i ends on the next byte that
  // means something.
  auto appendRun = [&] {
    size_t end = i + 1;
    while (end < text.size() && !kSpecial[static_cast<unsigned char>(text[end])]) ++end;
    buffer.append(text.data() + i, end - i);
    i = end;
  };

  while (i < text.size()) {
    const char c = text[i];
    if (c == '\0') break;
    if (c == '\r') {
      ++i;
      continue;
    }
    if (c == kCode) {
      if (size_t n = EmbeddedCodeLength(text, i); n > 0) {
        if (state != State::kAfterQuote) buffer.append(text.data() + i, n);
        if (state == State::kStart) state = State::kUnquoted;
        i += n;
        continue;
      }
    }
    switch (state) {
      case State::kStart:
        if (c == kQuote) {
          state = State::kQuoted;
        } else if (c == ',') {
          storeField();
          ++field;
        } else if (c == '\n') {
          goto endOfRow;
        } else {
          state = State::kUnquoted;
          appendRun();
          continue;
        }
        break;
      case State::kQuoted:
        if (c == kQuote) {
          if (i + 1 < text.size() && text[i + 1] == kQuote) {
            buffer += kQuote;
            ++i;
          } else {
            storeField();
            state = State::kAfterQuote;
          }
        } else if (c == '\n') {
          buffer += "\r\n";
        } else if (c == ',') {
          buffer += ',';
        } else {
          appendRun();
          continue;
        }
        break;
      case State::kUnquoted:
        if (c == ',') {
          storeField();
          ++field;
          state = State::kStart;
        } else if (c == '\n') {
          storeField();
          goto endOfRow;
        } else if (c != kQuote) {
          appendRun();
          continue;
        }
        break;
      case State::kAfterQuote:
        if (c == ',') {
          ++field;
          state = State::kStart;
        } else if (c == '\n') {
          goto endOfRow;
        }
        break;
    }
    ++i;
    continue;
  endOfRow:
    ++i;
    ++rows;
    if (rows == maxRows) return rows;
    field = 0;
    state = State::kStart;
    buffer.clear();
  }
  // A last row without its line end counts, and a value the end of the text cut is kept.
  if (state == State::kUnquoted || state == State::kQuoted) storeField();
  return rows + (state != State::kStart || field != 0 ? 1 : 0);
}
