// CSV text of a database type, its parser, the file export and import, and command 251 around
// them (counts, growth, paths).
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "data/database.h"
#include "data/database_csv.h"
#include "tests/interp/flow_test_support.h"
#include "tests/support/game_files.h"
#include "tools/writers/database_writer.h"

namespace {

using namespace flow_test;
namespace fs = std::filesystem;

constexpr std::string_view kHeader = "\xEF\xBB\xBF\"HP\",\"Name\",\r\n";

class DatabaseCsv : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    // Changeable and user type 0: HP (integer) and Name (text), 1 entry; type 1 the same with 3.
    for (Database* db : {&gChangeableDatabase, &gUserDatabase}) {
      for (int t = 0; t < 2; ++t) {
        AddDatabaseType(*db, std::string("T") + std::to_string(t), {1, 2}, t == 0 ? 1 : 3);
        db->definitions.back().fieldNames = {"HP", "Name"};
      }
      db->types[0].entries[0].ints = {10};
      db->types[0].entries[0].texts = {"abc"};
    }
    savedLimit = gCsvImportByteLimit;
  }
  void TearDown() override {
    gCsvImportByteLimit = savedLimit;
    FlowTest::TearDown();
  }

  int32_t Parse(std::string_view text, int32_t maxRows = 100, bool store = true, int type = 1, int32_t first = 0) {
    return ParseDatabaseCsv(gChangeableDatabase, text, type, first, maxRows, store);
  }
  static int32_t HP(int type, int data) { return gChangeableDatabase.GetInt(type, data, 0); }
  static std::string Name(int type, int data) { return gChangeableDatabase.GetString(type, data, 1); }

  void WriteFile(const std::string& name, std::string_view bytes) {
    fs::create_directories(fs::path(gStartup.exeFolder + name).parent_path());
    std::ofstream(gStartup.exeFolder + name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string ReadFile(const std::string& name) {
    std::ifstream in(gStartup.exeFolder + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Command 251 on the changeable database: direction 1 exports, 0 imports.
  void Csv(int direction, int32_t type, int32_t first, int32_t count, const std::string& path, int db = 0) {
    list = Script({Cmd({251, type, first, 0, db << 8 | direction << 12, count}, 0, {path})});
    Run(list);
  }

  std::vector<EventCommand> list;
  uint64_t savedLimit = 0;
};

TEST_F(DatabaseCsv, TheTextOfAType) {
  std::string out;
  ASSERT_TRUE(FormatDatabaseCsv(gChangeableDatabase, out, 0, 0, 1));
  EXPECT_EQ(out, std::string(kHeader) + "10,\"abc\",\r\n");
  // The run is cut to the entries that exist; a missing type writes nothing.
  out.clear();
  ASSERT_TRUE(FormatDatabaseCsv(gChangeableDatabase, out, 0, -3, 100));
  EXPECT_EQ(out, std::string(kHeader) + "10,\"abc\",\r\n");
  out.clear();
  EXPECT_FALSE(FormatDatabaseCsv(gChangeableDatabase, out, 2, 0, 1));
  EXPECT_FALSE(FormatDatabaseCsv(gChangeableDatabase, out, -1, 0, 1));
  EXPECT_EQ(out, "");
  // Numbers at the ends of the range, and a quote written as it is (read back, the text ends there).
  gChangeableDatabase.types[1].entries[0].ints = {INT_MIN};
  gChangeableDatabase.types[1].entries[1].ints = {INT_MAX};
  gChangeableDatabase.types[1].entries[1].texts = {"say \"hi\""};
  ASSERT_TRUE(FormatDatabaseCsv(gChangeableDatabase, out, 1, 0, 2));
  EXPECT_EQ(out, std::string(kHeader) + "-2147483648,\"\",\r\n2147483647,\"say \"hi\"\",\r\n");
  EXPECT_EQ(Parse(out), 2);
  EXPECT_EQ(HP(1, 0), INT_MIN);
  EXPECT_EQ(Name(1, 1), "say ");
}

TEST_F(DatabaseCsv, ParsedValues) {
  struct Case {
    const char* what;
    std::string line;  // the data line after the header
    int32_t hp;
    std::string name;
  } cases[] = {
      {"plain", "10,\"abc\",\r\n", 10, "abc"},
      {"doubled quote", "1,\"a\"\"b\",\r\n", 1, "a\"b"},
      {"comma and line end in quotes", "2,\"x,y\r\nz\",\r\n", 2, "x,y\r\nz"},
      {"bare line end in quotes", "2,\"x\ny\",\n", 2, "x\r\ny"},
      {"empty fields", ",,\r\n", 0, ""},
      {"unquoted text", "3,abc\r\n", 3, "abc"},
      {"extra values dropped", "4,\"n\",5,\"m\",6\r\n", 4, "n"},
      {"missing values unchanged", "5\r\n", 5, "keep"},
      {"leading blanks and sign", " -12,\"\",\r\n", -12, ""},
      {"not a number", "abc,\"\",\r\n", 0, ""},
      {"saturated", "99999999999,\"\",\r\n", INT_MAX, ""},
      {"no line end at all", "7,\"t\"", 7, "t"},
      {"unquoted last value kept", "8,t", 8, "t"},
      {"text after a closing quote ignored", "9,\"a\"zz,\r\n", 9, "a"},
      {"embedded code copied", "1,\"a\x01\x03\x22\x2C" "b\",\r\n", 1, "a\x01\x03\x22\x2C" "b"},
  };
  for (const Case& c : cases) {
    gChangeableDatabase.types[1].entries[0].ints = {-1};
    gChangeableDatabase.types[1].entries[0].texts = {"keep"};
    EXPECT_EQ(Parse(std::string(kHeader) + c.line), 1) << c.what;
    EXPECT_EQ(HP(1, 0), c.hp) << c.what;
    EXPECT_EQ(Name(1, 0), c.name) << c.what;
  }
  // Without a byte-order mark, text that is not UTF-8 is legacy text (Shift_JIS here).
  gLegacyLocaleIndex = 1;
  EXPECT_EQ(Parse("\"HP\",\"Name\",\r\n1,\"\x93\xfa\x96\x7b\",\r\n"), 1);
  EXPECT_EQ(Name(1, 0), "日本");
  // An empty line inside counts as a row whose cells stay as they were.
  gChangeableDatabase.types[1].entries[1].ints = {42};
  EXPECT_EQ(Parse(std::string(kHeader) + "1,\r\n\r\n3,\r\n"), 3);
  EXPECT_EQ(HP(1, 1), 42);
  EXPECT_EQ(HP(1, 2), 3);
}

TEST_F(DatabaseCsv, CountsMatchTheStorePass) {
  const std::string rows = std::string(kHeader) + "1,\"a\",\r\n2,\"b\",\r\n3,\"c\",";
  for (const std::string& text : {rows + "\r\n", rows}) {
    EXPECT_EQ(Parse(text, 100, false), 3);
    EXPECT_EQ(HP(1, 2), 0) << "the count pass stores nothing";
    EXPECT_EQ(Parse(text, 100, true), 3);
    EXPECT_EQ(HP(1, 2), 3);
    gChangeableDatabase.types[1].entries[2].ints = {0};
  }
  EXPECT_EQ(Parse(rows, 2, true), 2) << "maxRows stops early";
  EXPECT_EQ(HP(1, 2), 0);
  // Texts with nothing to read, and damaged ones.
  for (std::string_view text : {std::string_view(""), std::string_view("\xEF\xBB\xBF"), std::string_view("\"HP\",\"Name\","),
                                std::string_view("\"HP\"\n\0\n1,\n", 9)})
    EXPECT_EQ(Parse(text), 0);
  // A code near the end is not read past the text (under ASan), nor is a length byte of 0 or 0x80.
  const std::string ends[] = {std::string("h\n\x01\x05", 4), std::string("h\n\"\x01\x7F", 5),
                              std::string("h\n1,\"\x01\x00x\",\n", 11), std::string("\xEF\xBB\xBFh\n1,\"a\x01\x80\",\n", 14)};
  for (const std::string& text : ends) {
    std::vector<char> exact(text.begin(), text.end());
    EXPECT_EQ(Parse(std::string_view(exact.data(), exact.size()), 100, false), 1);
    EXPECT_EQ(Parse(std::string_view(exact.data(), exact.size())), 1);
  }
  EXPECT_EQ(Name(1, 0), "a\x01\x80");
}

TEST_F(DatabaseCsv, MoreThanAHundredFieldsNeitherWay) {
  std::vector<int> classes(101, 1);
  AddDatabaseType(gChangeableDatabase, "Wide", classes, 2);
  const int wide = gChangeableDatabase.GetTypeCount() - 1;
  std::string out;
  EXPECT_FALSE(FormatDatabaseCsv(gChangeableDatabase, out, wide, 0, 2));
  EXPECT_FALSE(ExportDatabaseCsv(gChangeableDatabase, "wide.csv", wide, 0, 2));
  EXPECT_FALSE(fs::exists(gStartup.exeFolder + "wide.csv"));
  EXPECT_EQ(Parse("h\n1,2,\n", 100, true, wide), 0);
  // A hundred fields are fine.
  gChangeableDatabase.types.back().fieldKinds.resize(100);
  EXPECT_TRUE(FormatDatabaseCsv(gChangeableDatabase, out, wide, 0, 2));
  EXPECT_EQ(Parse(out, 100, true, wide), 2);
}

TEST_F(DatabaseCsv, ExportAndImportFiles) {
  ASSERT_TRUE(ExportDatabaseCsv(gChangeableDatabase, "out.csv", 0, 0, 1));
  EXPECT_EQ(ReadFile("out.csv"), std::string(kHeader) + "10,\"abc\",\r\n");
  EXPECT_EQ(ImportDatabaseCsv(gChangeableDatabase, "out.csv", 1, 2, 5, true), 1);
  EXPECT_EQ(HP(1, 2), 10);
  EXPECT_EQ(Name(1, 2), "abc");
  // A folder in the way: false, and what was there stays.
  fs::create_directories(gStartup.exeFolder + "dir.csv");
  EXPECT_FALSE(ExportDatabaseCsv(gChangeableDatabase, "dir.csv", 0, 0, 1));
  EXPECT_TRUE(fs::is_directory(gStartup.exeFolder + "dir.csv"));
  WriteFile("file", "old");
  EXPECT_FALSE(ExportDatabaseCsv(gChangeableDatabase, "file/x.csv", 0, 0, 1));
  EXPECT_EQ(ReadFile("file"), "old");
  EXPECT_FALSE(ExportDatabaseCsv(gChangeableDatabase, "", 0, 0, 1));
  EXPECT_EQ(TakeLog(), "");
  // A file above the size limit reads as missing.
  gCsvImportByteLimit = 8;
  EXPECT_EQ(ImportDatabaseCsv(gChangeableDatabase, "out.csv", 1, 0, 5, true), 0);
  EXPECT_EQ(HP(1, 0), 0);
  const std::string log = TakeLog();
  EXPECT_TRUE(Logged(log, "データファイル out.csv がありません")) << log;
}

TEST_F(DatabaseCsv, CommandNeverExportsOverTheGamesOwnFiles) {
  testsupport::GameFilesInFolder files(gStartup.exeFolder);
  const auto before = files.Snapshot();
  for (const char* name : testsupport::kGameFileNames) {
    Csv(1, 1, 0, 3, name);
    EXPECT_TRUE(Logged(TakeLog(), "ゲームフォルダ外部")) << name;
    EXPECT_EQ(files.Snapshot(), before) << name;
  }
  for (const char* name : testsupport::kOrdinaryNames) {
    Csv(1, 1, 0, 1, name);
    EXPECT_EQ(ReadFile(name), std::string(kHeader) + "0,\"\",\r\n") << name;
  }
  // An import only reads.
  WriteFile("Data.grux", std::string(kHeader) + "7,\"g\",\r\n");
  Csv(0, 1, 0, 1, "Data.grux");
  EXPECT_EQ(HP(1, 0), 7);
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(DatabaseCsv, CommandExportsTheRunThatExists) {
  for (int d = 0; d < 3; ++d) gChangeableDatabase.types[1].entries[static_cast<size_t>(d)].ints = {d + 1};
  Csv(1, 1, 1, 99, "Save/sub/part.csv");
  EXPECT_EQ(ReadFile("Save/sub/part.csv"), std::string(kHeader) + "2,\"\",\r\n3,\"\",\r\n");
  // First at or past the end, a missing type, no count: no file.
  for (auto [type, first, count] : {std::tuple{1, 3, 5}, {1, 999999, 5}, {7, 0, 5}, {1, 0, 0}, {1, 0, -1}}) {
    Csv(1, type, first, count, "none.csv");
    EXPECT_FALSE(fs::exists(gStartup.exeFolder + "none.csv")) << type << " " << first << " " << count;
  }
  EXPECT_EQ(TakeLog(), "");
  // Paths that could leave the game folder never reach the file system.
  for (const char* path : {"../x.csv", "a/../../x.csv", "C:x.csv", "/tmp/x.csv", "\\x.csv", "./x.csv", "a/./x.csv"}) {
    Csv(1, 1, 0, 3, path);
    Csv(0, 1, 0, 3, path);
    EXPECT_EQ(TakeOverlayCount(), 2) << path;
  }
  EXPECT_FALSE(fs::exists(fs::path(gStartup.exeFolder).parent_path().parent_path() / "x.csv"));
  // Other database selections and negative numbers.
  Csv(1, 1, 0, 3, "x.csv", 3);
  Csv(1, -1, -1, 3, "x.csv");
  EXPECT_EQ(TakeOverlayCount(), 3);
  EXPECT_FALSE(fs::exists(gStartup.exeFolder + "x.csv"));
}

TEST_F(DatabaseCsv, CommandImportGrowsTheType) {
  WriteFile("in.csv", std::string(kHeader) + "1,\"a\",\r\n2,\"b\",\r\n3,\"c\",\r\n4,\"d\",\r\n5,\"e\",\r\n");
  Csv(0, 0, 2, 4, "in.csv");
  EXPECT_EQ(gChangeableDatabase.GetDataCount(0), 6) << "grown to first + rows, at most count";
  EXPECT_EQ(HP(0, 0), 10);
  EXPECT_EQ(HP(0, 1), 0);
  EXPECT_EQ(HP(0, 5), 4);
  EXPECT_EQ(Name(0, 2), "a");
  // Within the entries: no growth, the rows stop at the end of the count.
  Csv(0, 0, 0, 2, "in.csv");
  EXPECT_EQ(gChangeableDatabase.GetDataCount(0), 6);
  EXPECT_EQ(HP(0, 1), 2);
  // A forged first number would ask for billions of entries: refused with a message that says
  // so (not the negative-number one), the type as it was.
  for (int32_t first : {2000000000, kMaxDataEntries - 4}) {
    gVariables.SetNumber(Var(0), first);
    Csv(0, 0, Var(0), 5, "in.csv");
    EXPECT_EQ(gChangeableDatabase.GetDataCount(0), 6) << first;
    const std::string log = TakeLog();
    EXPECT_TRUE(Logged(log, "CSV読込")) << log;
    EXPECT_FALSE(Logged(log, "マイナス")) << log;
  }
  gVariables.SetNumber(Var(0), kMaxDataEntries - 5);
  Csv(0, 0, Var(0), 5, "in.csv");
  EXPECT_EQ(gChangeableDatabase.GetDataCount(0), kMaxDataEntries);
  EXPECT_EQ(HP(0, kMaxDataEntries - 1), 5);
  EXPECT_EQ(TakeOverlayCount(), 0);
  gChangeableDatabase.ResizeType(0, 6);
  // A missing file is reported once and changes nothing.
  Csv(0, 1, 50, 3, "missing.csv");
  EXPECT_EQ(TakeOverlayCount(), 1);
  EXPECT_EQ(gChangeableDatabase.GetDataCount(1), 3);
  // The user database takes imports too.
  Csv(0, 1, 0, 1, "in.csv", 2);
  EXPECT_EQ(gUserDatabase.GetInt(1, 0, 0), 1);
}

// Past the 10,000 entries that inserting stops at: 100,000 rows come in whole and read back.
TEST_F(DatabaseCsv, CommandImportsAHundredThousandRows) {
  constexpr int32_t kRows = 100000;
  std::string text(kHeader);
  for (int32_t i = 0; i < kRows; ++i) text += std::to_string(i * 3) + ",\"n" + std::to_string(i) + "\",\r\n";
  WriteFile("big.csv", text);
  Csv(0, 1, 0, kRows, "big.csv");
  EXPECT_EQ(TakeOverlayCount(), 0);
  ASSERT_EQ(gChangeableDatabase.GetDataCount(1), kRows);
  for (int32_t i : {0, 1, 9999, 10000, 54321, kRows - 1}) {
    EXPECT_EQ(HP(1, i), i * 3) << i;
    EXPECT_EQ(Name(1, i), "n" + std::to_string(i)) << i;
  }
  // The same rows export back byte for byte.
  Csv(1, 1, 0, kRows, "back.csv");
  EXPECT_EQ(ReadFile("back.csv"), text);
}

}  // namespace
