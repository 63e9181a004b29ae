/*
 * Loads the game's basic settings record from a data file into the global gBasicData, which also
 * gives defaults and bounds-checked accessors. LoadBasicData wraps the reader so out-of-memory
 * counts as a failed read. The reader first restores full-size defaults if needed, opens the file
 * through the cursor and envelope, and reads three grow-only lists: signed setting bytes, texts
 * and int16 values. Two settings pick the global language indexes. Text 2 is rebuilt from two
 * offset tables inside the file, a format byte is checked, and then values are clamped to usable
 * ranges.
 */
#include "data/basic_data.h"

#include <algorithm>
#include <exception>

#include "data/data_file_cursor.h"
#include "data/data_file_envelope.h"
#include "dict/message_dictionary.h"
#include "platform/system_services.h"

BasicData gBasicData;

namespace {

constexpr size_t kSettingCount = 35;
constexpr size_t kTextCount = 13;
constexpr size_t kValueCount = 22;
constexpr size_t kTextLimit = 511;

// Only the first two "%s" are replaced, in order. The second search starts after the inserted
// text, so a "%s" inside `a` is left alone: "x%sy%s" with "1","2" gives "x1y2", and a format
// without "%s" comes back unchanged.
std::string FillPlaceholder(const std::string& format, const std::string& a,
                            const std::string& b = {}) {
  std::string out = format;
  size_t at = out.find("%s");
  if (at != std::string::npos) {
    out.replace(at, 2, a);
    at = out.find("%s", at + a.size());
    if (at != std::string::npos) out.replace(at, 2, b);
  }
  return out;
}

// Hundreds become the major part and the remainder is zero-padded to two digits: 105 gives "1.05",
// 1234 gives "12.34".
std::string VersionText(int version) {
  int major = version / 100, minor = version % 100;
  return std::to_string(major) + "." + (minor < 10 ? "0" : "") + std::to_string(minor);
}

void ReportMissing(const std::string& path) {
  platform::ShowMessageBox(
      FillPlaceholder(LookupMessage("基本情報データ %s が見つかりません。\r\n\r\n以下のどちらかの理由が考"
                                    "えられます。\r\n\r\n・ファイルが存在しない。\r\n・暗号化ファイルとGam"
                                    "e.exeのバージョンが異なる。"),
                      path),
      LookupMessage("読み込みエラー"), platform::MessageBoxButtons::OkCancel);
}

// Grow-only lists: enlarged to the stored count when shorter, never shortened. The count is
// accepted only when that many items of at least `minSize` bytes fit in what is left.
template <typename T, typename ReadItem>
bool ReadGrowOnlyList(DataFileCursor& cursor, std::vector<T>& list, int64_t minSize,
                      ReadItem readItem) {
  int32_t count = cursor.ReadInt32();
  if (cursor.Failed() || !cursor.CheckCount(count, minSize)) return false;
  if (list.size() < static_cast<size_t>(count)) list.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) list[static_cast<size_t>(i)] = readItem();
  return !cursor.Failed();
}

// Offsets from the file are used only when the whole range lies inside it.
bool RangeInFile(const DataFileCursor& cursor, int64_t offset, int64_t length) {
  return offset >= 0 && length >= 0 && offset <= static_cast<int64_t>(cursor.Size()) &&
         length <= static_cast<int64_t>(cursor.Size()) - offset;
}

// Little-endian read with no bounds check of its own; every caller passes offsets already checked
// with RangeInFile.
int16_t Int16At(const DataFileCursor& cursor, size_t offset) {
  const auto& b = cursor.Buffer();
  return static_cast<int16_t>(static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8)));
}

}  // namespace

// Values 1..14 get pairs of powers of two (1,1,2,2,...,64,64), and textIsUtf8 is -1 until a file
// sets it.
void BasicData::SetDefaults() {
  static const int8_t kSettings[kSettingCount] = {32, 8, 8, 1, 60, 1, 0, 3, 0, 0, 0, 6,
                                                  6,  0, 0, 4, 4,  1, 0, 1, 0, 0, 1, 1,
                                                  1,  1, 1, 1, 1,  1, 1, 1, 1, 1, 0};
  settings.assign(kSettings, kSettings + kSettingCount);
  texts.assign(kTextCount, std::string());
  texts[0] = LookupMessage("新規ゲーム名");
  values.assign(kValueCount, 0);
  for (int s = 0; s < 7; ++s) {
    values[static_cast<size_t>(1 + 2 * s)] = static_cast<int16_t>(1 << s);
    values[static_cast<size_t>(2 + 2 * s)] = static_cast<int16_t>(1 << s);
  }
  values[15] = 10000;
  values[16] = 640;
  values[17] = 480;
  values[18] = kRuntimeVersion;
  textIsUtf8 = -1;
}

// Afterwards the accessors give 0 or the empty string until SetDefaults or a load refills the
// lists.
void BasicData::Destroy() {
  settings.clear();
  texts.clear();
  values.clear();
  textIsUtf8 = -1;
}

// Settings are signed bytes, so a stored 200 reads here as -56, while SettingUnsigned masks it
// back to 200.
int BasicData::Setting(int index) const {
  return index >= 0 && static_cast<size_t>(index) < settings.size() ? settings[static_cast<size_t>(index)] : 0;
}

int BasicData::SettingUnsigned(int index) const { return Setting(index) & 0xFF; }

int BasicData::Value(int index) const {
  return index >= 0 && static_cast<size_t>(index) < values.size() ? values[static_cast<size_t>(index)] : 0;
}

const std::string& BasicData::Text(int index) const {
  static const std::string kEmpty;
  return index >= 0 && static_cast<size_t>(index) < texts.size() ? texts[static_cast<size_t>(index)] : kEmpty;
}

// Any value other than 48, 40, 32 or 16, including 0 or a negative one, becomes 32.
int EffectiveTileSize(int settingByte0) {
  switch (settingByte0) {
    case 48: case 40: case 32: case 16: return settingByte0;
    default: return 32;
  }
}

namespace {

bool ReadBasicDataFile(const std::string& path, bool report) {
  BasicData& data = gBasicData;
  // A record never set to defaults still has the lists at their full default sizes.
  if (data.settings.size() < kSettingCount || data.texts.size() < kTextCount ||
      data.values.size() < kValueCount) {
    // The first text is saved across the reset, so a title set before loading survives.
    std::string title = data.texts.empty() ? std::string() : data.texts[0];
    data.SetDefaults();
    if (!title.empty()) data.texts[0] = title;
  }

  DataFileCursor cursor;
  // Every failure after this point releases the cursor and, when reporting, shows the missing-file
  // message, so a damaged file and a missing one look alike.
  auto fail = [&] {
    cursor.Release();
    if (report) ReportMissing(path);
    return false;
  };
  if (!cursor.Open(path)) return fail();
  EnvelopeInfo envelope;
  if (!OpenEnvelope(cursor, HeaderForm::GameDat, 'M', &envelope)) return fail();
  data.textIsUtf8 = cursor.textIsUtf8;

  if (!ReadGrowOnlyList(cursor, data.settings, 1,
                        [&] { return static_cast<int8_t>(cursor.ReadByte()); }))
    return fail();

  // Indexes 17 and 20 are safe here because the lists were brought to default size above and a
  // grow-only read never shortens them. A value of 5 gives locale 5 and language 1; 12 gives
  // locale 9.
  int textLanguage = data.settings[17];
  if (textLanguage < 1) {
    gLegacyLocaleIndex = 1;
    gLanguage = data.settings[20];
  } else {
    // Indexes beyond the locale table name no code page: legacy text is then kept as stored.
    gLegacyLocaleIndex = std::min(textLanguage, 9);
    gLanguage = textLanguage >= 2 ? 1 : data.settings[20];
  }

  if (!ReadGrowOnlyList(cursor, data.texts, 4, [&] { return cursor.ReadString(kTextLimit); }))
    return fail();

  int32_t formatOffset = cursor.ReadInt32();
  int32_t hiddenLength = cursor.ReadInt32();
  // Two tables of m int16 lie inside the file, so m is bounded by the file before it sizes text 2.
  if (cursor.Failed() || hiddenLength < 0 ||
      static_cast<int64_t>(hiddenLength) * 2 > static_cast<int64_t>(cursor.Size()))
    return fail();
  // Whatever was read for text 2 is overwritten: it is sized here and filled byte by byte below.
  data.texts[2].assign(static_cast<size_t>(hiddenLength), '\0');

  if (!ReadGrowOnlyList(cursor, data.values, 2, [&] { return cursor.ReadInt16(); })) return fail();

  // A newer data version only triggers a warning; loading goes on.
  if (report && data.values[18] > kRuntimeVersion) {
    platform::ShowMessageBox(
        FillPlaceholder(LookupMessage("編集されたゲームデータのバージョンよりGame.exeのバージョンの方が\r\n古"
                                      "いため、クラッシュする可能性があります。\r\nその場合は新しいGame.exe"
                                      "を使用してください。\r\n\r\nゲームデータのバージョン:%s\r\nGame.exeの"
                                      "バージョン:%s"),
                        VersionText(data.values[18]), VersionText(kRuntimeVersion)),
        LookupMessage("エラー"), platform::MessageBoxButtons::Ok);
  }

  int32_t tableX = cursor.ReadInt32();
  int32_t tableY = cursor.ReadInt32();
  // Both tables must hold hiddenLength int16 values inside the file, and the format offset must
  // name one byte in it.
  if (cursor.Failed() || !RangeInFile(cursor, tableX, int64_t{hiddenLength} * 2) ||
      !RangeInFile(cursor, tableY, int64_t{hiddenLength} * 2) ||
      !RangeInFile(cursor, formatOffset, 1))
    return fail();
  std::string& hidden = data.texts[2];
  for (int32_t i = 0; i < hiddenLength; ++i) {
    uint16_t b = static_cast<uint16_t>(Int16At(cursor, static_cast<size_t>(tableX) + 2 * static_cast<size_t>(i)));
    uint16_t c = static_cast<uint16_t>(Int16At(cursor, static_cast<size_t>(tableY) + 2 * static_cast<size_t>(i)));
    // The sum wraps at 16 bits, so a position is at most 65535 and is still checked against the
    // size: 0x0100 + 0xFF10 gives 0x0010.
    uint16_t at = static_cast<uint16_t>(b + c);
    if (at >= cursor.Size()) return fail();
    hidden[static_cast<size_t>(i)] = static_cast<char>(cursor.Buffer()[at]);
  }

  // Read before Release, since the buffer goes with the cursor.
  uint8_t format = cursor.Buffer()[static_cast<size_t>(formatOffset)];
  cursor.Release();
  // This failure is reported as damage, not as a missing file, and the global language indexes set
  // above stay changed.
  if (format != 0xC2 && format != 0xC3) {
    ReportDataFileDamage(LookupMessage("基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません"));
    return false;
  }

  auto& v = data.values;
  // Values 1..14 are kept at least 1, the width within 100..1920 and the height within 100..1440.
  for (size_t i = 1; i <= 14; ++i) v[i] = std::max<int16_t>(v[i], 1);
  v[16] = std::clamp<int16_t>(v[16], 100, 1920);
  v[17] = std::clamp<int16_t>(v[17], 100, 1440);
  // With settings[21] at zero the size is recomputed: tile 16 gives 320 by 240, tile 32 gives 640
  // by 480.
  if (data.settings[21] == 0) {
    // The derived size uses the tile size the screen set-up will use, never a stored 0 or less.
    int tile = EffectiveTileSize(data.settings[0]);
    v[16] = static_cast<int16_t>(20 * tile);
    v[17] = static_cast<int16_t>(15 * tile);
  }
  // Only applies when the file said its text is not UTF-8 (0); the unknown state -1 leaves the
  // value untouched.
  if (data.textIsUtf8 == 0 && v[15] >= 10000) v[15] = 229;
  return true;
}

}  // namespace

bool LoadBasicData(const std::string& path, bool report) {
  // Sizes are checked before anything grows, so only running out of memory can throw here; it
  // is reported as a file that cannot be read.
  try {
    return ReadBasicDataFile(path, report);
  } catch (const std::exception&) {
    if (report) ReportMissing(path);
    return false;
  }
}
