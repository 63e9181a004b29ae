/*
 * Holds three in-memory databases (changeable, system and user), each a list of types whose
 * entries keep integer and text cells in slots addressed by field kinds, plus per-type definitions
 * (names, defaults and lists) read from a paired ".project" file. LoadDatabases reads each ".dat"
 * and ".project" through LoadDatabaseFiles, and BuildDatabaseIndexes then links the databases to
 * each other and builds name-to-number maps. The getters and setters check every index and report
 * reads outside the data through an error overlay and the global read-past-end flag. The
 * changeable database can be written to a save stream and read back; reading it reloads
 * definitions from the current ".project" and widens saved types whose field layout is shorter
 * than the one snapshotted at load. gDatabaseVersion is shared state that decides how definitions
 * are parsed, and every Database construction resets it, so the order of loads and constructions
 * matters.
 */
#include "data/database.h"

#include <algorithm>
#include <initializer_list>

#include "services/startup_facts.h"
#include "services/error_report.h"
#include "data/crt_random.h"
#include "data/data_file_cursor.h"
#include "data/data_file_envelope.h"
#include "data/save_stream.h"
#include "dict/message_dictionary.h"
#include "platform/system_services.h"

Database gUserDatabase;
Database gChangeableDatabase;
Database gSystemDatabase;

// Maps 0, 1 and 2 to the changeable, system and user databases; any other number gives nullptr.
// This order matches the index order BuildDatabaseIndexes uses for the name maps.
Database* DatabaseByCommandNumber(int number) {
  switch (number) {
    case 0: return &gChangeableDatabase;
    case 1: return &gSystemDatabase;
    case 2: return &gUserDatabase;
    default: return nullptr;
  }
}
// Version byte of the file being parsed. ReadTypeDefinition stops after the memo when it is 0xC0,
// and reads the extended per-field data otherwise.
int32_t gDatabaseVersion = 0xC1;
// Copied from the user database's projectSeed in LoadDatabases. When it is nonzero,
// ReadChangeableDatabase XORs the changeable ".project" bytes before parsing them.
uint8_t gChangeableProjectSeed = 0;
// The version of the changeable ".dat": its ".project" is read again in that form by every save
// load, whatever database was constructed or read in between.
int32_t gChangeableDataVersion = 0xC2;
// Set to 1 only while the changeable block of a save is being written or read.
uint8_t gChangeableStreaming = 0;
// Raised to 1 by the error paths in this file; nothing here lowers it again.
int32_t gDbReadPastEnd = 0;
// Name maps indexed as in BuildDatabaseIndexes: 0 changeable, 1 system, 2 user. The data and field
// maps hold one map per type.
std::map<std::string, int32_t> gTypeNameIndex[3];
std::vector<std::map<std::string, int32_t>> gDataNameIndex[3];
std::vector<std::map<std::string, int32_t>> gFieldNameIndex[3];
// Snapshot of the changeable layout taken in LoadDatabases: per type, each field's kind / 1000 (1
// integer, 2 text). ReadChangeableDatabase uses it to widen older saves.
std::vector<std::vector<int32_t>> gChangeableFieldClasses;
std::vector<std::vector<int32_t>> gChangeableFieldDefaults;
// Entry count of each changeable type at load, as GetDataCount returns it, so an empty type is
// stored as -1.
std::vector<int32_t> gChangeableInitialDataCounts;

namespace {

// Replaces "%s" and "%d" in order with the given texts.
std::string FormatMessage(const std::string& format, std::initializer_list<std::string> values) {
  std::string out;
  auto next = values.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    // A "%" that is not followed by s or d, or that comes after the values run out, is copied as
    // is: "%d of %s" with {"3"} gives "3 of %s".
    if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 'd') &&
        next != values.end()) {
      out += *next++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

std::string Num(int64_t v) { return std::to_string(v); }

// A negative index is rejected before the cast, so the unsigned comparison cannot wrap it into
// range.
bool InRange(int64_t index, size_t size) { return index >= 0 && static_cast<uint64_t>(index) < size; }

// Shows a message box naming the file and returns, so the caller decides how to go on.
void ReportDatabaseDamaged(const std::string& baseName) {
  platform::ShowMessageBox(
      FormatMessage(LookupMessage("データベースファイル\n%sが\n破損しているか、バージョンが古い可能性があります。"), {baseName}),
      "MsgBox", platform::MessageBoxButtons::Ok);
}

// Ends the process with exit code 1 after the message, so a caller can treat any later line as
// running with the file opened.
[[noreturn]] void ReportMissingDatabaseFile(const std::string& path) {
  platform::ShowMessageBox(
      FormatMessage(LookupMessage("データベースファイル読み込みに失敗、強制終了します。\n\r\n\r%s\r\nのファイルがあるか確認してください"), {path}),
      LookupMessage("読み込みエラー"), platform::MessageBoxButtons::Ok);
  platform::ExitProcessNow(1);
}

constexpr int64_t kMinTypeBytes = 8;        // field count, entry count
constexpr int64_t kMinDefinitionBytes = 16;  // name, field-name count, data-name count, memo

// Slots are numbered in field order: every later cell access relies on kind 1000 + i being the
// i-th integer and 2000 + j the j-th text, so any other kind refuses the record.
bool CountFieldSlots(const std::vector<int32_t>& kinds, int32_t& intCount, int32_t& textCount) {
  intCount = 0;
  textCount = 0;
  for (int32_t k : kinds) {
    // Example: kinds {1000, 2000, 1001} give 2 integer slots and 1 text slot. Kinds {1001} fail
    // because the first integer field must be 1000.
    if (k == 1000 + intCount) ++intCount;
    else if (k == 2000 + textCount) ++textCount;
    else return false;
  }
  return true;
}

// All integers start at 0 and all texts empty, so an entry read only part-way still has every slot
// its type names.
DataEntry SizedEntry(int32_t intCount, int32_t textCount) {
  DataEntry entry;
  entry.ints.assign(static_cast<size_t>(intCount), 0);
  entry.texts.assign(static_cast<size_t>(textCount), std::string());
  return entry;
}

// The caller must size list to at least count beforehand. Only the cursor's failure state tells
// whether the texts were really read.
bool ReadTexts(std::vector<std::string>& list, int32_t count, DataFileCursor& cursor) {
  if (cursor.Failed() || !cursor.CheckCount(count, 4)) return false;
  for (int32_t i = 0; i < count; ++i) list[static_cast<size_t>(i)] = cursor.ReadString();
  return !cursor.Failed();
}

}  // namespace

// --- Records ---------------------------------------------------------------------------------

int32_t DatabaseType::IntFieldCount() const {
  // Because CountFieldSlots numbers kinds densely, this count equals the length of each entry's
  // ints vector in a type that was read.
  return static_cast<int32_t>(std::count_if(fieldKinds.begin(), fieldKinds.end(),
                                            [](int32_t k) { return k >= 1000 && k <= 1999; }));
}

int32_t DatabaseType::TextFieldCount() const {
  return static_cast<int32_t>(std::count_if(fieldKinds.begin(), fieldKinds.end(),
                                            [](int32_t k) { return k >= 2000 && k <= 2999; }));
}

// A field past the defaults list counts as default 0, so definitions shorter than the type's
// fields still work.
int32_t TypeDefinition::DefaultOf(int32_t field) const {
  return InRange(field, fieldDefaults.size()) ? fieldDefaults[static_cast<size_t>(field)] : 0;
}

// Every construction, including the temporaries assigned in LoadDatabases, resets gDatabaseVersion
// to 0xC1. That is why the changeable version is kept separately in gChangeableDataVersion.
Database::Database() {
  gDatabaseVersion = 0xC1;
  gChangeableStreaming = 0;
}

// Used as the database label in the read-past-end overlays.
std::string Database::DisplayName() const {
  switch (kind) {
    case kUserDb: return LookupMessage("ユーザDB");
    case kChangeableDb: return LookupMessage("可変DB");
    case kSystemDb: return LookupMessage("システムDB");
    default: return "Error DB";
  }
}

// --- Counts and names ----------------------------------------------------------------------

int32_t Database::GetDataCount(int32_t type) const {
  // Returns -1 both for a missing type and for a type with no entries. Callers that loop while d <
  // count run zero times either way, and RemoveChangeableData and CopyChangeableData depend on
  // this to refuse a bad type.
  if (!InRange(type, types.size())) return -1;
  size_t n = types[static_cast<size_t>(type)].entries.size();
  return n == 0 ? -1 : static_cast<int32_t>(n);
}

// A missing type has 0 fields, so field loops over it simply do not run.
int32_t Database::GetFieldCount(int32_t type) const {
  if (!InRange(type, types.size())) return 0;
  return static_cast<int32_t>(types[static_cast<size_t>(type)].fieldKinds.size());
}

// Returns the kind divided by 1000: 1 for an integer slot, 2 for a text slot, for example 1003 /
// 1000 = 1. Indexes out of range give -1.
int32_t Database::GetFieldKind(int32_t type, int32_t field) const {
  if (!InRange(type, types.size())) return -1;
  const auto& kinds = types[static_cast<size_t>(type)].fieldKinds;
  if (!InRange(field, kinds.size())) return -1;
  return kinds[static_cast<size_t>(field)] / 1000;
}

// Reads the definitions, not the types, so the type name exists only as far as the ".project"
// describes it.
std::string Database::GetTypeName(int32_t type) const {
  if (!InRange(type, definitions.size())) return LookupMessage("×NoData");
  return definitions[static_cast<size_t>(type)].name;
}

std::string Database::GetFieldName(int32_t type, int32_t field) const {
  if (!InRange(type, definitions.size())) return LookupMessage("×NoData");
  const auto& names = definitions[static_cast<size_t>(type)].fieldNames;
  if (!InRange(field, names.size())) return LookupMessage("×NoData");
  return names[static_cast<size_t>(field)];
}

// depth counts the hops across linked names; past 50, a chain of links stops with a loop-error
// text instead of recursing further.
std::string Database::GetDataName(int32_t type, int32_t data, int depth) const {
  if (depth > 50) return LookupMessage("×LoopError");
  // The ".project" and the ".dat" may disagree: the type must exist in both.
  if (!InRange(type, definitions.size()) || !InRange(type, types.size()) ||
      !InRange(data, definitions[static_cast<size_t>(type)].dataNames.size()))
    return LookupMessage("×NoData");
  const TypeDefinition& definition = definitions[static_cast<size_t>(type)];
  const DatabaseType& table = types[static_cast<size_t>(type)];
  // nameSource picks where a name comes from: 0 the definition's name list, 1 the entry's first
  // text cell, 2 the nearest earlier type that is not itself 2, and 10000 to 39999 a type in
  // another database.
  int32_t source = table.nameSource;
  if (source == 0) return definition.dataNames[static_cast<size_t>(data)];
  if (source == 1) {
    if (!InRange(data, table.entries.size())) return LookupMessage("×NoData");
    const auto& texts = table.entries[static_cast<size_t>(data)].texts;
    return texts.empty() ? std::string() : texts[0];
  }
  if (source == 2) {
    // Example: types 3 and 4 use source 2 and type 2 uses 0, so data 5 of type 4 is named by entry
    // 5 of type 2's list. If every earlier type is 2, p reaches -1 and the no-data text is
    // returned.
    int32_t p = type - 1;
    while (p >= 0 && InRange(p, types.size()) && types[static_cast<size_t>(p)].nameSource == 2) --p;
    if (p >= 0 && InRange(p, definitions.size()) &&
        InRange(data, definitions[static_cast<size_t>(p)].dataNames.size()))
      return GetDataName(p, data, depth + 1);
    return LookupMessage("×NoData");
  }
  // 10000s link to the system database, 20000s to the user database and 30000s to the changeable
  // one; 20005 means user type 5. The pointers stay null until BuildDatabaseIndexes or
  // LinkAllDatabases runs, and then an empty name is returned.
  const Database* linked = nullptr;
  if (source >= 10000 && source <= 19999) linked = systemDb;
  else if (source >= 20000 && source <= 29999) linked = userDb;
  else if (source >= 30000 && source <= 39999) linked = changeableDb;
  else return std::string();
  if (!linked) return std::string();
  int32_t n = source % 10000;
  // A target whose own source is this same code is refused, so a type that links to itself stops
  // at once; longer cycles end at the depth limit.
  if (InRange(n, linked->definitions.size()) && InRange(n, linked->types.size()) &&
      InRange(data, linked->definitions[static_cast<size_t>(n)].dataNames.size()) &&
      linked->types[static_cast<size_t>(n)].nameSource != source)
    return linked->GetDataName(n, data, depth + 1);
  return LookupMessage("×NoData");
}

// --- Cells ---------------------------------------------------------------------------------

bool Database::ReportMissingChangeable() const {
  if (kind != kChangeableDb || !types.empty()) return false;
  ShowErrorOverlay(true, LookupMessage("【DBアクセスエラー】 対象のセーブデータ内に可変DBが存在しません！"),
                   LookupMessage("※Tips:「セーブデータへの書き込み」機能で無から作成したセーブデータには可変DBが保存されません"),
                   DescribeProcessingPoint());
  gDbReadPastEnd = 1;
  return true;
}

// Returns a pointer into the entry's ints vector. ResizeType, SetFieldLayout and the insert and
// remove functions resize or move those vectors, so the pointer must not be kept across them.
int32_t* Database::GetIntFieldAddress(int32_t type, int32_t data, int32_t field) {
  if (!InRange(type, types.size())) return nullptr;
  DatabaseType& table = types[static_cast<size_t>(type)];
  if (!InRange(data, table.entries.size()) || !InRange(field, table.fieldKinds.size())) return nullptr;
  int32_t k = table.fieldKinds[static_cast<size_t>(field)];
  if (k < 1000 || k > 1999) return nullptr;
  auto& ints = table.entries[static_cast<size_t>(data)].ints;
  return InRange(k - 1000, ints.size()) ? &ints[static_cast<size_t>(k - 1000)] : nullptr;
}

namespace {

// Picks which overlay text ReportReadPastEnd shows.
enum class MissingPart { kType, kData, kField };

// A read outside the database: the overlay names what is missing, and the read-past-end flag is
// raised.
void ReportReadPastEnd(const Database& db, MissingPart missing, int32_t type, int32_t data = 0,
                       int32_t field = 0) {
  if (missing == MissingPart::kType) {
    ShowErrorOverlay(true,
                     FormatMessage(LookupMessage("【%s】エラー：存在しないタイプ番号 %d を読みに行っています"),
                                   {db.DisplayName(), Num(type)}),
                     DescribeProcessingPoint(), "");
  } else if (missing == MissingPart::kData) {
    ShowErrorOverlay(true,
                     FormatMessage(LookupMessage("【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています"),
                                   {db.DisplayName(), Num(type), Num(data)}),
                     DescribeProcessingPoint(), "");
  } else {
    // For kField the caller has already checked type, so indexing types here is in range.
    size_t fields = db.types[static_cast<size_t>(type)].fieldKinds.size();
    ShowErrorOverlay(true, LookupMessage("エラー：存在しない内容番号を読みに行っています"),
                     FormatMessage(LookupMessage("【%s】タイプ %d データ番号%d 項目%d(Max%d種)"),
                                   {db.DisplayName(), Num(type), Num(data), Num(field), Num(fields)}),
                     DescribeProcessingPoint());
  }
  gDbReadPastEnd = 1;
}

}  // namespace

// A data number out of range still raises the overlay, but returns the field's default from the
// definitions rather than 0. A field in range that holds text returns 0 without any report.
int32_t Database::GetInt(int32_t type, int32_t data, int32_t field) const {
  if (ReportMissingChangeable()) return 0;
  if (!InRange(type, types.size())) {
    ReportReadPastEnd(*this, MissingPart::kType, type);
    return 0;
  }
  const DatabaseType& table = types[static_cast<size_t>(type)];
  if (!InRange(data, table.entries.size())) {
    ReportReadPastEnd(*this, MissingPart::kData, type, data);
    // DefaultOf handles a field out of range itself, so only the type needs checking here.
    return InRange(type, definitions.size()) ? definitions[static_cast<size_t>(type)].DefaultOf(field) : 0;
  }
  if (InRange(field, table.fieldKinds.size())) {
    int32_t k = table.fieldKinds[static_cast<size_t>(field)];
    const auto& ints = table.entries[static_cast<size_t>(data)].ints;
    if (k >= 1000 && k <= 1999 && InRange(k - 1000, ints.size())) return ints[static_cast<size_t>(k - 1000)];
    return 0;
  }
  ReportReadPastEnd(*this, MissingPart::kField, type, data, field);
  return 0;
}

// Every return goes through result, so extra, when given, always receives the same text that is
// returned, including the error marker.
std::string Database::GetString(int32_t type, int32_t data, int32_t field, std::string* extra) const {
  static const char* const kError = "<<ERROR>>";
  auto result = [&](std::string text) {
    if (extra) *extra = text;
    return text;
  };
  if (ReportMissingChangeable()) return result(kError);
  if (!InRange(type, types.size())) {
    ReportReadPastEnd(*this, MissingPart::kType, type);
    return result(kError);
  }
  const DatabaseType& table = types[static_cast<size_t>(type)];
  if (!InRange(data, table.entries.size())) {
    ReportReadPastEnd(*this, MissingPart::kData, type, data);
    return result(kError);
  }
  if (InRange(field, table.fieldKinds.size())) {
    int32_t k = table.fieldKinds[static_cast<size_t>(field)];
    const auto& texts = table.entries[static_cast<size_t>(data)].texts;
    if (k >= 2000 && k <= 2999 && InRange(k - 2000, texts.size()))
      return result(texts[static_cast<size_t>(k - 2000)]);
    return result(kError);
  }
  ReportReadPastEnd(*this, MissingPart::kField, type, data, field);
  return result(kError);
}

// Bad indexes and text fields return false without any overlay, unlike GetInt.
bool Database::SetInt(int32_t type, int32_t data, int32_t field, int32_t value) {
  if (ReportMissingChangeable()) return true;
  int32_t* cell = GetIntFieldAddress(type, data, field);
  if (!cell) return false;
  *cell = value;
  return true;
}

bool Database::SetString(int32_t type, int32_t data, int32_t field, const std::string& value) {
  if (ReportMissingChangeable()) return true;
  if (!InRange(type, types.size())) return false;
  DatabaseType& table = types[static_cast<size_t>(type)];
  if (!InRange(data, table.entries.size()) || !InRange(field, table.fieldKinds.size())) return false;
  int32_t k = table.fieldKinds[static_cast<size_t>(field)];
  auto& texts = table.entries[static_cast<size_t>(data)].texts;
  if (k < 2000 || k > 2999 || !InRange(k - 2000, texts.size())) return false;
  texts[static_cast<size_t>(k - 2000)] = value;
  return true;
}

// The count is clamped to 0..kMaxDataEntries. Added entries take each integer field's default, and
// the data-name list changes only when namesKept is set.
void Database::ResizeType(int32_t type, int32_t count) {
  if (!InRange(type, types.size())) {
    ShowErrorOverlay(true,
                     FormatMessage(LookupMessage("このDBにタイプ%dは存在しません、対象DBを間違えていないかご確認下さい"),
                                   {Num(type)}),
                     DescribeProcessingPoint(), "");
    return;
  }
  count = std::clamp(count, 0, kMaxDataEntries);
  DatabaseType& table = types[static_cast<size_t>(type)];
  TypeDefinition* definition = InRange(type, definitions.size()) ? &definitions[static_cast<size_t>(type)] : nullptr;
  size_t old = table.entries.size();
  size_t target = static_cast<size_t>(count);
  if (old < target) {
    table.entries.resize(target);
    // The name list grows by as many names as entries were added, rather than to the new entry
    // count.
    if (namesKept && definition) definition->dataNames.resize(definition->dataNames.size() + (target - old));
  } else {
    table.entries.resize(target);
    if (namesKept && definition && definition->dataNames.size() > target) definition->dataNames.resize(target);
  }
  size_t intCount = static_cast<size_t>(table.IntFieldCount());
  size_t textCount = static_cast<size_t>(table.TextFieldCount());
  // Every entry, old and new, is brought to the type's current slot counts. This matters for
  // entries made by resize, which start with empty vectors.
  for (DataEntry& entry : table.entries) {
    entry.ints.resize(intCount, 0);
    entry.texts.resize(textCount);
  }
  // Defaults go through SetInt, which returns false for text fields, so only integer fields take a
  // default; text slots stay empty.
  for (size_t d = old; d < target; ++d)
    for (size_t j = 0; j < table.fieldKinds.size(); ++j)
      SetInt(type, static_cast<int32_t>(d), static_cast<int32_t>(j),
             definition ? definition->DefaultOf(static_cast<int32_t>(j)) : 0);
}

// --- Changeable entries --------------------------------------------------------------------

namespace {

// A new entry of the type: its slots, and each integer field's default.
DataEntry NewEntry(const Database& db, int32_t type) {
  const DatabaseType& table = db.types[static_cast<size_t>(type)];
  const TypeDefinition* definition = InRange(type, db.definitions.size()) ? &db.definitions[static_cast<size_t>(type)] : nullptr;
  DataEntry entry = SizedEntry(table.IntFieldCount(), table.TextFieldCount());
  for (size_t j = 0; j < table.fieldKinds.size(); ++j) {
    int32_t slot = table.fieldKinds[j] - 1000;
    if (InRange(slot, entry.ints.size()) && definition)
      entry.ints[static_cast<size_t>(slot)] = definition->DefaultOf(static_cast<int32_t>(j));
  }
  return entry;
}

}  // namespace

// A missing type and a negative data number each raise their own overlay, and both can appear.
// Other out-of-range cases, including a negative type, are ignored without a report. A valid entry
// is replaced by a fresh default entry.
void ResetChangeableData(int32_t type, int32_t data) {
  Database& db = gChangeableDatabase;
  const bool typeMissing = type >= db.GetTypeCount();
  if (typeMissing)
    ShowErrorOverlay(true, FormatMessage(LookupMessage("DB初期化:初期化しようとしたタイプ番号%dがありません"), {Num(type)}),
                     DescribeProcessingPoint(), "");
  if (data < 0)
    ShowErrorOverlay(true, FormatMessage(LookupMessage("DB初期化:初期化しようとしたデータ番号 %d はマイナスです"), {Num(data)}),
                     DescribeProcessingPoint(), "");
  if (typeMissing || type < 0 || data < 0 || data >= db.GetDataCount(type)) return;
  db.types[static_cast<size_t>(type)].entries[static_cast<size_t>(data)] = NewEntry(db, type);
}

// Inserts count copies of one default entry at position at. Example: with 5 entries, at = 8 and
// count = 2, ResizeType first fills entries 5 to 7 with defaults, then the insert gives 10
// entries.
bool InsertChangeableData(int32_t type, int32_t at, int32_t count) {
  Database& db = gChangeableDatabase;
  if (type < 0 || at < 0 || count < 0 || type >= db.GetTypeCount()) return false;
  DatabaseType& table = db.types[static_cast<size_t>(type)];
  // The growth to `at` counts too: an insert far past the end may not pass the limit either.
  if (std::max<int64_t>(static_cast<int64_t>(table.entries.size()), at) + count > kMaxScriptDataEntries) return false;
  if (table.entries.size() <= static_cast<size_t>(at)) db.ResizeType(type, at);
  // The name list is made long enough to reach at, then count empty names are inserted at the same
  // position as the entries.
  if (db.namesKept && InRange(type, db.definitions.size())) {
    auto& names = db.definitions[static_cast<size_t>(type)].dataNames;
    if (names.size() < static_cast<size_t>(at)) names.resize(static_cast<size_t>(at));
    names.insert(names.begin() + at, static_cast<size_t>(count), std::string());
  }
  table.entries.insert(table.entries.begin() + at, static_cast<size_t>(count), NewEntry(db, type));
  return true;
}

// count is clipped to the entries that remain: with 10 entries, first = 8 and count = 5 removes 2.
// A missing type fails through GetDataCount returning -1.
bool RemoveChangeableData(int32_t type, int32_t first, int32_t count) {
  Database& db = gChangeableDatabase;
  if (type < 0 || first < 0 || count < 0 || first >= db.GetDataCount(type)) return false;
  auto& entries = db.types[static_cast<size_t>(type)].entries;
  const size_t n = std::min(static_cast<size_t>(count), entries.size() - static_cast<size_t>(first));
  entries.erase(entries.begin() + first, entries.begin() + first + static_cast<ptrdiff_t>(n));
  return true;
}

// The target may lie past the end, up to kMaxScriptDataEntries - 1; the type then grows to to + 1
// with default entries before the whole entry is copied.
bool CopyChangeableData(int32_t type, int32_t to, int32_t from) {
  Database& db = gChangeableDatabase;
  if (type < 0 || type >= db.GetTypeCount() || to < 0 || to >= kMaxScriptDataEntries || from < 0 ||
      from >= db.GetDataCount(type))
    return false;
  if (to >= db.GetDataCount(type)) db.ResizeType(type, to + 1);
  auto& entries = db.types[static_cast<size_t>(type)].entries;
  if (to != from) entries[static_cast<size_t>(to)] = entries[static_cast<size_t>(from)];
  return true;
}

// --- Readers -------------------------------------------------------------------------------

bool ReadDataEntry(DataEntry& entry, int32_t intCount, int32_t textCount, DataFileCursor& cursor) {
  entry.ints.assign(static_cast<size_t>(std::max(intCount, 0)), 0);
  entry.texts.assign(static_cast<size_t>(std::max(textCount, 0)), std::string());
  for (int32_t& v : entry.ints) v = cursor.ReadInt32();
  for (std::string& text : entry.texts) text = cursor.ReadString();
  return !cursor.Failed();
}

// A non-negative first word is the field count itself. A negative one is a layout tag, and -2 or
// lower also brings nameSource before the field count. DatabaseType::Write always uses the -2
// form.
bool ReadDatabaseType(DatabaseType& type, DataFileCursor& cursor) {
  int32_t d = cursor.ReadInt32();
  int32_t fieldCount = d;
  if (d < 0) {
    type.layoutTag = d;
    if (d <= -2) type.nameSource = cursor.ReadInt32();
    fieldCount = cursor.ReadInt32();
  }
  if (cursor.Failed() || fieldCount < 0 || fieldCount > kMaxFieldsPerType ||
      !cursor.CheckCount(fieldCount, 4))
    return false;
  // The kinds are taken only once they are valid, so a type never has kinds its entries lack.
  std::vector<int32_t> kinds(static_cast<size_t>(fieldCount), 0);
  for (int32_t& k : kinds) k = cursor.ReadInt32();
  int32_t intCount = 0, textCount = 0;
  if (cursor.Failed() || !CountFieldSlots(kinds, intCount, textCount)) return false;
  int32_t entryCount = cursor.ReadInt32();
  // Each slot takes at least 4 bytes, which is the minimum CheckCount is given. With no slots
  // there is no byte bound at all, so a separate entry limit applies.
  int64_t entryBytes = 4 * int64_t{intCount} + 4 * int64_t{textCount};
  if (cursor.Failed() || !cursor.CheckCount(entryCount, entryBytes) ||
      (entryBytes == 0 && entryCount > kMaxEntriesWithoutFields))
    return false;
  // Every entry gets its slots before any is read, so a record that fails half-way leaves no
  // entry with fewer slots than its kinds name.
  type.fieldKinds = std::move(kinds);
  // assign copies one sized entry into every position, so each entry already has its slots before
  // reading starts.
  type.entries.assign(static_cast<size_t>(entryCount), SizedEntry(intCount, textCount));
  for (DataEntry& entry : type.entries)
    if (!ReadDataEntry(entry, intCount, textCount, cursor)) return false;
  return true;
}

// --- Save form -----------------------------------------------------------------------------

void DataEntry::Write(SaveStream& stream, int32_t intCount, int32_t textCount) const {
  // Exactly the type's slot counts: the reader takes that many, so a short entry is padded.
  for (int32_t i = 0; i < intCount; ++i) stream.WriteInt32(static_cast<size_t>(i) < ints.size() ? ints[static_cast<size_t>(i)] : 0);
  // Missing texts are written as empty ones, matching the padding of the integers above.
  for (int32_t i = 0; i < textCount; ++i)
    stream.WriteText(static_cast<size_t>(i) < texts.size() ? std::string_view(texts[static_cast<size_t>(i)]) : std::string_view());
}

// Always written with tag -2, so nameSource survives the round trip through either reader.
void DatabaseType::Write(SaveStream& stream) const {
  stream.WriteInt32(-2);
  stream.WriteInt32(nameSource);
  stream.WriteInt32(static_cast<int32_t>(fieldKinds.size()));
  for (int32_t k : fieldKinds) stream.WriteInt32(k);
  stream.WriteInt32(static_cast<int32_t>(entries.size()));
  const int32_t intCount = IntFieldCount();
  const int32_t textCount = TextFieldCount();
  for (const DataEntry& entry : entries) entry.Write(stream, intCount, textCount);
}

// Stops at the first short read; because of the assign calls above, the entry still has its full
// slot sizes.
bool ReadDataEntry(DataEntry& entry, int32_t intCount, int32_t textCount, SaveStream& stream) {
  entry.ints.assign(static_cast<size_t>(std::max(intCount, 0)), 0);
  entry.texts.assign(static_cast<size_t>(std::max(textCount, 0)), std::string());
  for (int32_t& v : entry.ints)
    if (!stream.ReadInt32(v)) return false;
  // Saves older than the current code form get their display codes rewritten.
  for (std::string& text : entry.texts)
    if (!stream.ReadText(text, true)) return false;
  return true;
}

// Unlike the cursor reader, this one separates structural refusals, which set overrun through
// damaged, from short reads, which return false and leave the stream's state as it is.
bool ReadDatabaseType(DatabaseType& type, SaveStream& stream) {
  // A damaged record leaves the rest of the block misaligned: it counts as a short stream.
  auto damaged = [&] {
    stream.overrun = true;
    return false;
  };
  int32_t d = 0, fieldCount = 0;
  if (!stream.ReadInt32(d)) return false;
  fieldCount = d;
  if (d < 0) {
    type.layoutTag = d;
    if (d <= -2 && !stream.ReadInt32(type.nameSource)) return false;
    if (!stream.ReadInt32(fieldCount)) return false;
  }
  if (fieldCount < 0 || fieldCount > kMaxFieldsPerType) return damaged();
  if (!stream.CheckCount(fieldCount, 4)) return false;
  std::vector<int32_t> kinds(static_cast<size_t>(fieldCount), 0);
  for (int32_t& k : kinds)
    if (!stream.ReadInt32(k)) return false;
  int32_t intCount = 0, textCount = 0;
  if (!CountFieldSlots(kinds, intCount, textCount)) return damaged();
  int32_t entryCount = 0;
  if (!stream.ReadInt32(entryCount)) return false;
  int64_t entryBytes = 4 * int64_t{intCount} + 4 * int64_t{textCount};
  if (entryBytes == 0 && entryCount > kMaxEntriesWithoutFields) return damaged();
  if (!stream.CheckCount(entryCount, entryBytes)) return false;
  // Every entry gets its slots before any is read, so a record that fails half-way leaves no
  // entry with fewer slots than its kinds name.
  type.fieldKinds = std::move(kinds);
  type.entries.assign(static_cast<size_t>(entryCount), SizedEntry(intCount, textCount));
  for (DataEntry& entry : type.entries)
    if (!ReadDataEntry(entry, intCount, textCount, stream)) return false;
  return true;
}

// The order is name, field names, data names and memo; files of version 0xC0 end there. Later
// versions add attribute bytes, field texts, per-field text lists, number lists and defaults. The
// per-field vectors are first sized to the field-name count n.
bool ReadTypeDefinition(TypeDefinition& definition, DataFileCursor& cursor) {
  definition.name = cursor.ReadString();
  int32_t n = cursor.ReadInt32();
  if (cursor.Failed() || !cursor.CheckCount(n, 4)) return false;
  definition.fieldNames.assign(static_cast<size_t>(n), std::string());
  if (!ReadTexts(definition.fieldNames, n, cursor)) return false;
  size_t fields = static_cast<size_t>(n);
  definition.fieldTexts.resize(fields);
  definition.fieldTextLists.resize(fields);
  definition.fieldNumberLists.resize(fields);
  definition.fieldDefaults.resize(fields, 0);
  int32_t m = cursor.ReadInt32();
  if (cursor.Failed() || !cursor.CheckCount(m, 4)) return false;
  definition.dataNames.assign(static_cast<size_t>(m), std::string());
  if (!ReadTexts(definition.dataNames, m, cursor)) return false;
  definition.memo = cursor.ReadString();
  if (cursor.Failed()) return false;
  // gDatabaseVersion must already hold the version of the file this definition belongs to.
  if (gDatabaseVersion == 0xC0) return true;

  int32_t a = cursor.ReadInt32();
  if (cursor.Failed() || a < 0 || a > 100 || !cursor.CheckCount(a, 1)) return false;
  // The attribute list is kept at 100 or more values whatever the field count, so up to 100 bytes
  // fit without growing it.
  if (definition.fieldAttributes.size() < 100) definition.fieldAttributes.resize(100, 0);
  for (int32_t i = 0; i < a; ++i) definition.fieldAttributes[static_cast<size_t>(i)] = cursor.ReadByte();
  // The per-field lists below hold n entries: a longer list refuses the file.
  int32_t b = cursor.ReadInt32();
  if (cursor.Failed() || b > n || !ReadTexts(definition.fieldTexts, b, cursor)) return false;
  int32_t c = cursor.ReadInt32();
  if (cursor.Failed() || c > n || !cursor.CheckCount(c, 4)) return false;
  for (int32_t i = 0; i < c; ++i) {
    auto& list = definition.fieldTextLists[static_cast<size_t>(i)];
    int32_t k = cursor.ReadInt32();
    if (cursor.Failed() || !cursor.CheckCount(k, 4)) return false;
    list.assign(static_cast<size_t>(k), std::string());
    if (!ReadTexts(list, k, cursor)) return false;
  }
  int32_t e = cursor.ReadInt32();
  if (cursor.Failed() || e > n || !cursor.CheckCount(e, 4)) return false;
  for (int32_t i = 0; i < e; ++i) {
    auto& list = definition.fieldNumberLists[static_cast<size_t>(i)];
    int32_t k = cursor.ReadInt32();
    if (cursor.Failed() || !cursor.CheckCount(k, 4)) return false;
    list.assign(static_cast<size_t>(k), 0);
    for (int32_t& v : list) v = cursor.ReadInt32();
  }
  int32_t f = cursor.ReadInt32();
  if (cursor.Failed() || f > n || !cursor.CheckCount(f, 4)) return false;
  for (int32_t i = 0; i < f; ++i) definition.fieldDefaults[static_cast<size_t>(i)] = cursor.ReadInt32();
  return !cursor.Failed();
}

// A missing file ends the process. A bad header or version is written to stderr, and to the error
// log in test play, while later damage shows a message box. On failure the types and definitions
// read before the damaged one stay loaded.
bool LoadDatabaseFiles(Database& database, const std::string& baseName) {
  std::string datPath = gStartup.dataRoot + baseName + ".dat";
  DataFileCursor cursor;
  if (!cursor.Open(datPath)) ReportMissingDatabaseFile(datPath);
  // Set to 0xC0 until the version byte is read, and replaced at that point.
  gDatabaseVersion = 0xC0;
  const auto& head = cursor.Buffer();
  bool isProtected = head.size() >= 10 && head[1] == 'P' && head[5] == 'T' && head[7] == 'K';
  EnvelopeInfo info;
  bool opened = OpenEnvelope(cursor, HeaderForm::DataFile, 'M', &info);
  // A protected file must carry its protection block with at least one byte: the ".project"
  // seed is that byte, and without it the ".project" cannot be read.
  int projectSeed = opened && isProtected ? info.protectionSeed : -1;
  if (isProtected && projectSeed < 0) ReportDamagedDataFile(datPath);
  // The version byte must lie in 0xC0..0xC2; the same range is checked again for the byte after
  // the last type.
  uint8_t version = opened ? cursor.ReadByte() : 0;
  if (!opened || cursor.Failed() || version < 0xC0 || version > 0xC2) {
    // The database stays empty; say so rather than let every later access fail unexplained.
    std::string line = FormatMessage(
        LookupMessage("データベースファイル\n%sが\n破損しているか、バージョンが古い可能性があります。"), {datPath});
    platform::WriteStderr(line + "\n");
    if (gStartup.testPlay) AppendErrorLog(line);
    return false;
  }
  gDatabaseVersion = version;
  int32_t typeCount = cursor.ReadInt32();
  if (cursor.Failed() || !cursor.CheckCount(typeCount, kMinTypeBytes)) {
    ReportDatabaseDamaged(baseName);
    return false;
  }
  database.types.assign(static_cast<size_t>(typeCount), DatabaseType());
  for (int32_t t = 0; t < typeCount; ++t) {
    if (!ReadDatabaseType(database.types[static_cast<size_t>(t)], cursor)) {
      // Only whole types stay: the damaged one and the unread ones go.
      database.types.resize(static_cast<size_t>(t));
      ReportDatabaseDamaged(baseName);
      return false;
    }
  }
  uint8_t trailing = cursor.ReadByte();
  if (cursor.Failed() || trailing < 0xC0 || trailing > 0xC2) {
    ReportDatabaseDamaged(baseName);
    return false;
  }
  // The envelope is checked only once all types have been read, before the buffer is released for
  // the ".project".
  VerifyEnvelope(cursor, info, datPath);
  cursor.Release();

  std::string projectPath = gStartup.dataRoot + baseName + ".project";
  if (!cursor.Open(projectPath)) ReportMissingDatabaseFile(projectPath);
  // The seed byte is taken as signed and sign-extended: byte 200 becomes -56, so the generator is
  // seeded with 0xFFFFFFC8.
  int8_t seed = static_cast<int8_t>(projectSeed < 0 ? 0 : projectSeed);
  // Each byte is XORed with the low byte of the next random value, in buffer order, before any
  // field is parsed.
  if (info.kind == EnvelopeKind::Protected) {
    CrtRandom random(static_cast<uint32_t>(int32_t{seed}));
    for (auto& byte : cursor.Buffer()) byte = static_cast<unsigned char>(byte ^ (random.Next() & 0xFF));
  }
  int32_t definitionCount = cursor.ReadInt32();
  if (cursor.Failed() || !cursor.CheckCount(definitionCount, kMinDefinitionBytes)) {
    database.definitions.clear();
    ReportDatabaseDamaged(baseName + ".project");
    return false;
  }
  database.definitions.assign(static_cast<size_t>(definitionCount), TypeDefinition());
  for (int32_t t = 0; t < definitionCount; ++t) {
    if (!ReadTypeDefinition(database.definitions[static_cast<size_t>(t)], cursor)) {
      database.definitions.resize(static_cast<size_t>(t));
      ReportDatabaseDamaged(baseName + ".project");
      return false;
    }
  }
  // Only a protected file stores its seed; otherwise projectSeed is left as it was.
  if (info.kind == EnvelopeKind::Protected) database.projectSeed = static_cast<uint8_t>(seed);
  return true;
}

// The system and user databases load first, so the user seed is known for the changeable
// ".project". System types 1 to 3 gain 10 extra default entries; SystemSoundListBaseCount
// subtracts them again.
void LoadDatabases(bool skipChangeable) {
  gSystemDatabase = Database();
  gUserDatabase = Database();
  gUserDatabase.kind = kUserDb;
  gSystemDatabase.kind = kSystemDb;
  LoadDatabaseFiles(gSystemDatabase, "BasicData/SysDataBase");
  LoadDatabaseFiles(gUserDatabase, "BasicData/DataBase");
  gChangeableProjectSeed = gUserDatabase.projectSeed;
  for (int32_t t = 1; t <= 3; ++t)
    if (t < gSystemDatabase.GetTypeCount()) gSystemDatabase.ResizeType(t, gSystemDatabase.GetDataCount(t) + 10);
  if (skipChangeable) return;
  gChangeableDatabase = Database();
  gChangeableDatabase.kind = kChangeableDb;
  LoadDatabaseFiles(gChangeableDatabase, "BasicData/CDataBase");
  // Kept because constructing any Database later resets gDatabaseVersion, while every save load
  // must parse the changeable ".project" in this file's version.
  gChangeableDataVersion = gDatabaseVersion;
  // The snapshot is taken right after the file is read, before any save replaces the changeable
  // types.
  size_t typeCount = gChangeableDatabase.types.size();
  gChangeableFieldClasses.assign(typeCount, {});
  gChangeableFieldDefaults.assign(typeCount, {});
  gChangeableInitialDataCounts.clear();
  for (size_t t = 0; t < typeCount; ++t) {
    int32_t type = static_cast<int32_t>(t);
    gChangeableInitialDataCounts.push_back(gChangeableDatabase.GetDataCount(type));
    const TypeDefinition* definition =
        t < gChangeableDatabase.definitions.size() ? &gChangeableDatabase.definitions[t] : nullptr;
    const auto& kinds = gChangeableDatabase.types[t].fieldKinds;
    for (size_t j = 0; j < kinds.size(); ++j) {
      gChangeableFieldClasses[t].push_back(kinds[j] / 1000);
      gChangeableFieldDefaults[t].push_back(definition ? definition->DefaultOf(static_cast<int32_t>(j)) : 0);
    }
  }
}

// The databases are linked first because GetDataName follows the links when it indexes names that
// come from other databases.
void BuildDatabaseIndexes() {
  Database* all[3] = {&gChangeableDatabase, &gSystemDatabase, &gUserDatabase};
  for (Database* db : all) {
    db->systemDb = &gSystemDatabase;
    db->userDb = &gUserDatabase;
    db->changeableDb = &gChangeableDatabase;
  }
  for (int index = 0; index < 3; ++index) {
    const Database& db = *all[index];
    int32_t typeCount = db.GetTypeCount();
    gTypeNameIndex[index].clear();
    gDataNameIndex[index].assign(static_cast<size_t>(typeCount), {});
    gFieldNameIndex[index].assign(static_cast<size_t>(typeCount), {});
    // From the last number to the first, so that of equal names the lowest number wins.
    for (int32_t t = typeCount - 1; t >= 0; --t) {
      gTypeNameIndex[index][db.GetTypeName(t)] = t;
      auto& dataMap = gDataNameIndex[index][static_cast<size_t>(t)];
      // Data names come through GetDataName, so names taken from entry texts or from linked types
      // are indexed too.
      for (int32_t d = db.GetDataCount(t) - 1; d >= 0; --d) dataMap[db.GetDataName(t, d, 0)] = d;
      auto& fieldMap = gFieldNameIndex[index][static_cast<size_t>(t)];
      for (int32_t f = db.GetFieldCount(t) - 1; f >= 0; --f) fieldMap[db.GetFieldName(t, f)] = f;
    }
  }
}

// With delta > 0, numbers at or after from move up. With delta < 0, numbers in [from, from -
// delta) become -1 and later ones move down. Example: from 4, delta -2 turns 4 and 5 into -1 and 6
// into 4.
void ShiftDataNumberIndex(int index, int32_t type, int32_t from, int32_t delta) {
  if (index < 0 || index > 2 || !InRange(type, gDataNameIndex[index].size()) || delta == 0) return;
  int64_t removedEnd = int64_t{from} - delta;
  for (auto& [name, v] : gDataNameIndex[index][static_cast<size_t>(type)]) {
    if (delta > 0) {
      // The addition is done in uint32_t, so it wraps instead of overflowing a signed int.
      if (v >= from) v = static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(delta));
    } else if (v >= from && v < removedEnd) {
      v = -1;
    } else if (v >= removedEnd) {
      v = static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(delta));
    }
  }
}

// Links the databases just as BuildDatabaseIndexes does, without rebuilding the name maps.
void LinkAllDatabases() {
  for (Database* db : {&gSystemDatabase, &gUserDatabase, &gChangeableDatabase}) {
    db->systemDb = &gSystemDatabase;
    db->userDb = &gUserDatabase;
    db->changeableDb = &gChangeableDatabase;
  }
}

int32_t SystemSoundListBaseCount(int which) {
  // Subtracts the 10 entries LoadDatabases added to system types 1 to 3, so which ranges over 0 to
  // 2.
  return gSystemDatabase.GetDataCount(which + 1) - 10;
}

void StoreSystemListBaseCounts(int (&counts)[3]) {
  for (int which = 0; which < 3; ++which) counts[which] = SystemSoundListBaseCount(which);
}

// --- The changeable database's block of a save ------------------------------------------------

void Database::WriteToSave(SaveStream& stream) const {
  gChangeableStreaming = 1;
  stream.WriteByte(111);
  stream.WriteInt32(static_cast<int32_t>(types.size()));
  for (const DatabaseType& type : types) type.Write(stream);
  gChangeableStreaming = 0;
}

// Grows the type list with one default entry per new type, or truncates it. A negative count is
// treated as 0 and so removes every type.
void AddChangeableTypes(Database& database, int32_t count) {
  count = std::max(count, 0);
  if (database.GetTypeCount() < count) {
    while (database.GetTypeCount() < count) {
      database.types.emplace_back();
      // Definitions read from the current ".project" already name the new types.
      if (database.namesKept && database.definitions.size() < database.types.size()) database.definitions.emplace_back();
      database.ResizeType(database.GetTypeCount() - 1, 1);
    }
  } else {
    database.types.resize(static_cast<size_t>(count));
    if (database.namesKept && database.definitions.size() > static_cast<size_t>(count))
      database.definitions.resize(static_cast<size_t>(count));
  }
}

// classes gives each field its class: 1 integer, 2 text. Kinds are numbered afresh in field order,
// and each entry's cells move from the field's old slot to its new one. Example: old kinds {1000,
// 2000} with classes {1, 2, 1} keep ints[0] and texts[0], and the new field 2 (kind 1001) takes
// defaults[2].
void Database::SetFieldLayout(int32_t type, const std::vector<uint8_t>& classes, int32_t count,
                              const std::vector<int32_t>& defaults) {
  if (!InRange(type, types.size()) || count < 0 || count > kMaxFieldsPerType) return;
  DatabaseType& table = types[static_cast<size_t>(type)];
  // This copy is needed because the kinds below are overwritten while the old slot numbers are
  // still needed to move the cells.
  const std::vector<int32_t> oldKinds = table.fieldKinds;
  const size_t fields = static_cast<size_t>(count);
  table.fieldKinds.resize(fields, 0);
  if (InRange(type, definitions.size())) {
    TypeDefinition& definition = definitions[static_cast<size_t>(type)];
    definition.fieldNames.resize(fields);
    definition.fieldTextLists.resize(fields);
    definition.fieldNumberLists.resize(fields);
    definition.fieldTexts.resize(fields);
    definition.fieldDefaults.resize(fields, 0);
  }
  int32_t nextInt = 1000, nextText = 2000;
  for (size_t j = 0; j < fields; ++j) {
    const uint8_t c = j < classes.size() ? classes[j] : 0;
    if (c == 1) table.fieldKinds[j] = nextInt++;
    if (c == 2) table.fieldKinds[j] = nextText++;
  }
  auto defaultOf = [&](size_t j) { return j < defaults.size() ? defaults[j] : 0; };
  const int32_t intCount = table.IntFieldCount();
  const int32_t textCount = table.TextFieldCount();
  for (DataEntry& entry : table.entries) {
    // Each entry is rebuilt into a fresh layout, so no cell is overwritten before it has been
    // copied.
    DataEntry laid;
    laid.ints.assign(static_cast<size_t>(intCount), 0);
    laid.texts.assign(static_cast<size_t>(textCount), std::string());
    for (size_t j = 0; j < fields; ++j) {
      const int32_t kind = table.fieldKinds[j];
      const int32_t old = j < oldKinds.size() ? oldKinds[j] : -1;
      if (kind >= 1000 && kind < 2000) {
        const size_t from = static_cast<size_t>(old - 1000);
        // An integer field with no integer slot before, whether new or formerly text, takes its
        // default.
        laid.ints[static_cast<size_t>(kind - 1000)] =
            old >= 1000 && old < 2000 && from < entry.ints.size() ? entry.ints[from] : defaultOf(j);
      } else if (kind >= 2000 && kind < 3000) {
        const size_t from = static_cast<size_t>(old - 2000);
        if (old >= 2000 && old < 3000 && from < entry.texts.size())
          laid.texts[static_cast<size_t>(kind - 2000)] = entry.texts[from];
      }
    }
    entry.ints = std::move(laid.ints);
    entry.texts = std::move(laid.texts);
  }
}

// Reads the block WriteToSave writes. On failure it returns false, with the types read so far left
// in place. Definitions are then reread from the current ".project", and saved types are widened
// to the layout snapshot taken at load.
bool ReadChangeableDatabase(Database& database, SaveStream& stream) {
  gChangeableStreaming = 1;
  uint8_t lead = 0;
  int32_t saved = 0;
  bool ok = stream.ReadByte(lead) && stream.ReadInt32(saved) && stream.CheckCount(saved, kMinTypeBytes);
  if (ok) {
    database.types.assign(static_cast<size_t>(saved), DatabaseType());
    for (DatabaseType& type : database.types)
      if (!(ok = ReadDatabaseType(type, stream))) break;
  }
  gChangeableStreaming = 0;
  if (!ok) return false;

  const std::string projectPath = gStartup.dataRoot + "BasicData/CDataBase.project";
  DataFileCursor cursor;
  if (!cursor.Open(projectPath)) ReportMissingDatabaseFile(projectPath);
  if (gChangeableProjectSeed != 0) {
    // The seed is sign-extended just as in LoadDatabaseFiles, so the XOR stream matches the one
    // used when the user database was loaded.
    CrtRandom random(static_cast<uint32_t>(int32_t{static_cast<int8_t>(gChangeableProjectSeed)}));
    for (auto& byte : cursor.Buffer()) byte = static_cast<unsigned char>(byte ^ (random.Next() & 0xFF));
  }
  int32_t definitionCount = cursor.ReadInt32();
  // A bad definition count is not fatal: the save loads with no definitions.
  if (cursor.Failed() || !cursor.CheckCount(definitionCount, kMinDefinitionBytes)) definitionCount = 0;
  database.definitions.assign(static_cast<size_t>(definitionCount), TypeDefinition());
  const int32_t versionBefore = gDatabaseVersion;
  // Switched so ReadTypeDefinition parses in the changeable file's version, then restored so other
  // readers see the version they had.
  gDatabaseVersion = gChangeableDataVersion;
  for (int32_t t = 0; t < definitionCount; ++t) {
    if (!ReadTypeDefinition(database.definitions[static_cast<size_t>(t)], cursor)) {
      database.definitions.resize(static_cast<size_t>(t));
      break;
    }
  }
  gDatabaseVersion = versionBefore;
  // A save holding no changeable types keeps them empty, so later cell access hits
  // ReportMissingChangeable.
  if (saved == 0) return true;
  const int32_t g = static_cast<int32_t>(database.definitions.size());
  // Example: a save with 3 types against a ".project" with 5 definitions gains types 3 and 4, each
  // with one default entry.
  if (saved < g) AddChangeableTypes(database, g);
  // The layout table comes from the current data: only types it describes are upgraded.
  const size_t upgraded = std::min(static_cast<size_t>(g), gChangeableFieldClasses.size());
  for (size_t k = 0; k < upgraded && k < database.types.size(); ++k) {
    const std::vector<int32_t>& classes = gChangeableFieldClasses[k];
    // Only types saved with fewer fields than the snapshot are re-laid; types with as many or more
    // fields stay as saved.
    if (database.types[k].fieldKinds.size() >= classes.size()) continue;
    std::vector<uint8_t> bytes(classes.begin(), classes.end());
    static const std::vector<int32_t> kNoDefaults;
    database.SetFieldLayout(static_cast<int32_t>(k), bytes, static_cast<int32_t>(bytes.size()),
                            k < gChangeableFieldDefaults.size() ? gChangeableFieldDefaults[k] : kNoDefaults);
  }
  return true;
}
