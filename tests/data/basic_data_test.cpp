/*
 * Exercises LoadBasicData, which reads a Game.dat file into the global gBasicData and also sets
 * gLegacyLocaleIndex and gLanguage. Each test builds file bytes with WriteGameDat or ByteWriter,
 * stores them under a temporary folder, loads them, and checks the resulting settings, texts and
 * values. The fixture resets gBasicData to its defaults and resets both language globals before
 * each test. The cases cover all three envelope kinds, defaults kept for short lists, derived
 * screen sizes, locale mapping, and version warnings. They also cover refusal of missing,
 * truncated and patched files.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "services/startup_facts.h"
#include "data/basic_data.h"
#include "data/data_file_cursor.h"
#include "dict/message_dictionary.h"
#include "tests/data/envelope_temp_folder.h"
#include "tools/writers/basic_data_writer.h"
#include "tools/writers/byte_writer.h"

namespace {

// Every test goes through this fixture, so each one starts from default basic data and locale
// index 1.
class BasicDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gBasicData.SetDefaults();
    gLegacyLocaleIndex = 1;
    gLanguage = 0;
  }
  void TearDown() override { gLegacyLocaleIndex = 1; }

  // Writes the bytes to BasicData/Game.dat inside the temp folder and loads the returned path.
  // With report left false, the version test shows that no newer-version warning is printed.
  bool Load(const std::vector<uint8_t>& bytes, bool report = false) {
    return LoadBasicData(dir.Write("BasicData/Game.dat", bytes), report);
  }
  // Offset of T (the first int32 after the text list) in a file that WriteGameDat made.
  static size_t OffsetOfT(const BasicDataFile& d, size_t bodyStart) {
    // The sum is the body start, a 4-byte settings count, one byte per setting and a 4-byte text
    // count; each text then adds a 4-byte length, its bytes and one terminator. For the hand-made
    // file: 10 + 4 + 1 + 4 = 19, and "Hi" adds 4 + 2 + 1 to reach 26.
    size_t at = bodyStart + 4 + d.settings.size() + 4;
    for (const auto& t : d.texts) at += 4 + t.size() + 1;
    return at;
  }
  static void PutInt32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    // Overwrites four bytes in place, so at + 4 must not exceed b.size().
    std::memcpy(b.data() + at, &v, 4);
  }

  TempFolder dir;
};

TEST_F(BasicDataTest, RoundTripsEveryEnvelopeKind) {
  for (EnvelopeKind kind : {EnvelopeKind::Plain, EnvelopeKind::Scrambled, EnvelopeKind::Protected}) {
    // Calls SetUp again for each envelope kind so that every kind is checked against fresh
    // defaults.
    SetUp();
    BasicDataFile d = DefaultBasicDataFile();
    d.settings[0] = 48;
    d.settings[21] = 1;
    // The default list has 35 settings, so this entry becomes index 35 and the size becomes 36;
    // the extra text and value likewise land at Text(13) and Value(22).
    d.settings.push_back(77);  // entries beyond the known ones are kept
    d.texts[0] = "Quest";
    d.texts[12] = "<TITLE> caption";
    d.texts.push_back("extra");
    d.values[16] = 800;
    d.values[17] = 600;
    d.values.push_back(-5);
    // The explicit length keeps the embedded NUL, so the check on Text(2) proves the hidden text
    // is not cut at a zero byte.
    d.hiddenText = std::string("hid\0den", 7);
    d.formatByte = 0xC3;
    EnvelopeOptions o;
    o.kind = kind;
    // The comma operator lets one statement set all three seeds.
    o.seeds[0] = 17, o.seeds[1] = 99, o.seeds[2] = 4;
    ASSERT_TRUE(Load(WriteGameDat(d, o))) << static_cast<int>(kind);
    EXPECT_EQ(gBasicData.Setting(0), 48);
    EXPECT_EQ(gBasicData.settings.size(), 36u);
    EXPECT_EQ(gBasicData.Setting(35), 77);
    EXPECT_EQ(gBasicData.Text(0), "Quest");
    EXPECT_EQ(gBasicData.Text(12), "<TITLE> caption");
    EXPECT_EQ(gBasicData.Text(13), "extra");
    EXPECT_EQ(gBasicData.Text(2), std::string("hid\0den", 7));
    EXPECT_EQ(gBasicData.Value(16), 800);
    EXPECT_EQ(gBasicData.Value(17), 600);
    EXPECT_EQ(gBasicData.Value(22), -5);
    EXPECT_EQ(gBasicData.IsUtf8(), 1);
    EXPECT_EQ(gBasicData.Value(15), 10000);  // UTF-8 data keeps its stored version
  }
}

TEST_F(BasicDataTest, ReadsAFileLaidOutByHand) {
  // Offsets are absolute (header included); each hidden byte sits at B[i] + C[i], 16-bit wrapping.
  ByteWriter w;
  // Bytes 0 to 9 are the header, so the settings count starts at offset 10.
  w.Raw(std::string_view("\0G\0\0RU\0XMU", 10));  // plain header, UTF-8 text flag at 9
  w.Int32(1);
  w.Byte(16);            // settings: tile size 16
  w.Int32(1);
  w.String("Hi");        // texts: the title, ends at offset 26
  // T = 54 is the offset of the format byte, and m = 2 is the number of hidden bytes.
  w.Int32(54);           // T
  w.Int32(2);            // m
  w.Int32(0);            // no values
  // X = 46 and Y = 50 are where the B and C tables start; each table holds m 16-bit entries.
  w.Int32(46);           // X
  w.Int32(50);           // Y
  w.Int16(55);           // B[0]
  w.Int16(-1);           // B[1] = 0xFFFF
  w.Int16(0);            // C[0]
  // Traced: B[0] + C[0] = 55 + 0 gives 'o' at 55, and 0xFFFF + 57 = 65592, which wraps to 56 and
  // gives 'k'.
  w.Int16(57);           // C[1]: 0xFFFF + 57 wraps to 56
  w.Byte(0xC3);          // the format byte at 54
  w.Raw("ok");           // 55, 56
  ASSERT_EQ(w.Size(), 57u);
  ASSERT_TRUE(Load(w.bytes));
  EXPECT_EQ(gBasicData.Text(0), "Hi");
  EXPECT_EQ(gBasicData.Text(2), "ok");
  EXPECT_EQ(gBasicData.Setting(0), 16);
  EXPECT_EQ(gBasicData.Value(16), 320);  // byte 21 is 0: 20 x 15 tiles of 16
  EXPECT_EQ(gBasicData.Value(17), 240);
}

// Lists shorter than the defaults overwrite only their leading entries. Out-of-range speed entries
// are raised to 1, and files that are not UTF-8 report version 229.
TEST_F(BasicDataTest, ShortListsKeepDefaultsAndLegacyVersionBecomes229) {
  BasicDataFile d = DefaultBasicDataFile();
  d.settings.resize(5);
  d.settings[4] = 30;
  d.texts.resize(1);
  d.values.resize(16);
  d.values[3] = 0;  // speed-table entry of 0 becomes 1
  // A negative entry is also raised to 1.
  d.values[4] = -7;
  EnvelopeOptions o;
  o.utf8 = false;
  ASSERT_TRUE(Load(WriteGameDat(d, o)));
  EXPECT_EQ(gBasicData.Setting(4), 30);
  EXPECT_EQ(gBasicData.Setting(7), 3);
  EXPECT_EQ(gBasicData.Setting(33), 1);
  EXPECT_EQ(gBasicData.Value(3), 1);
  EXPECT_EQ(gBasicData.Value(4), 1);
  // Index 15 is still inside the written list, yet a non-UTF-8 file reports 229 instead of its
  // stored value, unlike the 10000 kept in the round trip.
  EXPECT_EQ(gBasicData.Value(15), 229);
  EXPECT_EQ(gBasicData.IsUtf8(), 0);
  EXPECT_TRUE(gBasicData.Text(2).empty());  // m = 0
}

// Setting 17 picks the locale: 0, 1 and negatives leave locale 1, 2 and 5 pass through, and 42
// becomes 9. The language is 1 whenever the locale is not 1 or setting 20 is 1.
TEST_F(BasicDataTest, LanguageAndLocaleFromTheSettings) {
  struct Case {
    int8_t textLanguage, messageLanguage;
    int locale, language;
  } cases[] = {{0, 0, 1, 0}, {-3, 1, 1, 1}, {1, 0, 1, 0}, {5, 0, 5, 1}, {2, 0, 2, 1}, {42, 0, 9, 1}};
  for (const Case& c : cases) {
    BasicDataFile d = DefaultBasicDataFile();
    d.settings[17] = c.textLanguage;
    d.settings[20] = c.messageLanguage;
    ASSERT_TRUE(Load(WriteGameDat(d)));
    EXPECT_EQ(gLegacyLocaleIndex, c.locale) << int{c.textLanguage};
    EXPECT_EQ(gLanguage.load(), c.language) << int{c.textLanguage};
  }
}

// With setting 21 set, the stored width is clamped to 100..1920 and the height to 100..1440.
// Otherwise the size is derived from the tile size: 16 gives 320 × 240, 48 gives 960 × 720, and
// 24, 0 and -16 all give 640 × 480.
TEST_F(BasicDataTest, ScreenSizeIsClampedThenDerivedFromTheTileSize) {
  struct Case {
    int8_t tile, fixedSize;
    int16_t width, height;
    int wantWidth, wantHeight;
  } cases[] = {{32, 1, 50, 3000, 100, 1440}, {32, 1, 3000, 50, 1920, 100}, {16, 0, 1000, 1000, 320, 240},
               {48, 0, 100, 100, 960, 720},  {24, 0, 100, 100, 640, 480},  {0, 0, 100, 100, 640, 480},
               {-16, 0, 100, 100, 640, 480}};
  for (const Case& c : cases) {
    BasicDataFile d = DefaultBasicDataFile();
    d.settings[0] = c.tile;
    d.settings[21] = c.fixedSize;
    d.values[16] = c.width;
    d.values[17] = c.height;
    ASSERT_TRUE(Load(WriteGameDat(d)));
    EXPECT_EQ(gBasicData.Value(16), c.wantWidth) << int{c.tile};
    EXPECT_EQ(gBasicData.Value(17), c.wantHeight) << int{c.tile};
  }
}

TEST_F(BasicDataTest, WrongFormatByteFailsAfterTheListsWereRead) {
  BasicDataFile d = DefaultBasicDataFile();
  d.formatByte = 0xC1;
  d.settings[4] = 20;
  // Before the scene runs the overlay is silent: the message still reaches the log and stderr.
  gStartup.exeFolder = dir.Path();
  ::testing::internal::CaptureStderr();
  // The load fails even with report false, yet the settings read before the format byte stay
  // applied, as the Setting(4) check shows.
  EXPECT_FALSE(Load(WriteGameDat(d)));
  std::string shown = ::testing::internal::GetCapturedStderr();
  // Clears the folder again so that no later test writes its error log here.
  gStartup.exeFolder.clear();
  EXPECT_EQ(gBasicData.Setting(4), 20);
  EXPECT_NE(shown.find("Game.dat"), std::string::npos) << shown;
  auto log = dir.Read("Game_ErrorLog.txt");
  EXPECT_NE(std::string(log.begin(), log.end()).find("Game.dat"), std::string::npos);
}

// Value 18 holds the editor version that wrote the file, shown as hundredths: 1005 prints "10.05",
// alongside the loader's own 3.14. Only versions above 314 warn, and only when report is true.
TEST_F(BasicDataTest, NewerEditorVersionWarnsWithBothVersionsAndLoads) {
  struct Case {
    int16_t version;
    bool report;
    const char* shown;  // null: no message
  } cases[] = {{1005, true, "10.05"}, {315, true, "3.15"}, {314, true, nullptr}, {400, false, nullptr}};
  for (const Case& c : cases) {
    BasicDataFile d = DefaultBasicDataFile();
    d.values[18] = c.version;
    // Calls LoadBasicData directly because each case needs its own report flag.
    std::string path = dir.Write("BasicData/Game.dat", WriteGameDat(d));
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(LoadBasicData(path, c.report)) << c.version;
    std::string shown = ::testing::internal::GetCapturedStderr();
    if (c.shown) {
      EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
      EXPECT_NE(shown.find("3.14"), std::string::npos) << shown;
    } else {
      EXPECT_EQ(shown, "") << c.version;
    }
  }
}

TEST_F(BasicDataTest, MissingFileFails) {
  EXPECT_FALSE(LoadBasicData(dir.Path() + "BasicData/Game.dat", true));
  // A failed open leaves the default tile size of 32 untouched.
  EXPECT_EQ(gBasicData.Setting(0), 32);
}

TEST_F(BasicDataTest, DamagedFilesAreRefusedNeverOverread) {
  BasicDataFile d = DefaultBasicDataFile();
  d.hiddenText = "secret";
  EnvelopeOptions o;
  o.kind = EnvelopeKind::Scrambled;
  o.seeds[0] = 5;
  auto good = WriteGameDat(d, o);
  ASSERT_TRUE(Load(good));

  // Cut at every offset: the last byte holds the hidden text, so every cut loses something.
  for (size_t n = 0; n < good.size(); ++n)
    EXPECT_FALSE(Load(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)))) << n;

  auto plain = WriteGameDat(d);
  size_t t = OffsetOfT(d, 10);
  // Skips T and m (8 bytes) and the 4-byte values count, then 2 bytes per stored value; with the
  // 22 default values this is t + 56, the offset of X.
  size_t afterValues = t + 8 + 4 + 2 * d.values.size();
  struct Patch {
    const char* what;
    size_t at;
    int32_t value;
  } patches[] = {
      {"settings count beyond the file", 10, 0x7FFFFFFF},
      {"negative settings count", 10, -1},
      {"T beyond the file", t, 100000},
      {"negative T", t, -1},
      {"m beyond the file", t + 4, 0x40000000},
      {"negative m", t + 4, -2},
      {"values count beyond the file", t + 8, 1000000},
      {"X beyond the file", afterValues, static_cast<int32_t>(plain.size())},
      {"Y negative", afterValues + 4, -4},
  };
  // Each patch overwrites one int32 of the plain file, and no single patch may pass the load.
  for (const Patch& p : patches) {
    auto bad = plain;
    PutInt32(bad, p.at, p.value);
    EXPECT_FALSE(Load(bad)) << p.what;
  }
  // A table pair whose sum points outside the file.
  auto bad = plain;
  int32_t x;
  std::memcpy(&x, bad.data() + afterValues, 4);
  // Rewrites the first B entry's two bytes as 0xFF 0x7F, so adding C[0] points far past the end of
  // this small file.
  bad[static_cast<size_t>(x)] = 0xFF;
  bad[static_cast<size_t>(x) + 1] = 0x7F;
  EXPECT_FALSE(Load(bad)) << "hidden byte offset outside the file";
}

}  // namespace
