// The string operation: the text operators at their edges, the queries, files and folders kept
// inside the game folder, and the text input with the frame runner's decision table.
#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>

#include "services/text_utils.h"
#include "data/basic_data.h"
#include "interp/script_text.h"
#include "interp/string_operation_internal.h"
#include "map/game_event.h"
#include "platform/text_input.h"
#include "tests/interp/interp_fixture.h"
#include "tests/support/game_files.h"

namespace interptest {
namespace {

// Every Op writes here unless it names another target, and most cases read their result back from
// it.
constexpr int32_t kTarget = 3000000;  // string variable 0
// Variable-kind sources read this string, and the cut operators write the remainder back into it.
constexpr int32_t kSource = 3000001;
// Used both as a number target and as a holder of a variable id for the indirect forms, where its
// value is kSource.
constexpr int32_t kNumber = 2000000;  // normal variable 0

// The parameters of one string-operation command (code 122). Run turns them into command arguments
// in the order target, flags, arg3, then arg4.
struct Op {
  int32_t flags;
  int32_t arg3 = 0;
  std::vector<std::string> strings = {};
  // In these tests a file read takes 0 or 2 and a file write takes 1, which puts a BOM in front of
  // the text.
  int arg4 = -1;  // -1: absent
  int32_t target = kTarget;
};

// Each test drives one EventInterpreter directly through its current command, without starting a
// command list.
class StringOperationTest : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    // Test play is forced on because refused paths are reported only in test play.
    // FileReadsStayInsideTheGameFolder turns it off to check the silent case.
    savedTestPlay = gStartup.testPlay;
    gStartup.testPlay = true;
    gBasicData = BasicData();
    // Literal strings in the cases are UTF-8. The legacy-code-page write sets this to 0 and
    // restores it.
    gBasicData.textIsUtf8 = 1;
  }
  void TearDown() override {
    // Runs before the flag and data are restored, so an input left open by a failing case does not
    // reach the next test.
    DropOpenTextInput();
    gStartup.testPlay = savedTestPlay;
    gBasicData = BasicData();
    InterpTest::TearDown();
  }
  bool Run(const Op& op) {
    // Rebuilt on each call, so no argument or string carries over from an earlier Op.
    command = Cmd({122, op.target, op.flags, op.arg3});
    if (op.arg4 >= 0) command.args.push_back(op.arg4);
    command.strings = op.strings;
    // The interpreter keeps a pointer to the member command, not a copy, so command must outlive
    // the call.
    run.currentCommand = &command;
    // Every test expects true, even for refused paths and oversized results. Refusals show up only
    // in the log and in what is stored.
    return run.CmdStringOperation();
  }
  // A literal source with operator `op` on target text `t`; the target's text afterwards.
  std::string Literal(int32_t op, const std::string& t, const std::string& s, std::vector<std::string> more = {}) {
    gVariables.SetString(kTarget, t);
    std::vector<std::string> strings{s};
    strings.insert(strings.end(), more.begin(), more.end());
    // Any extra strings follow the first. The replace operator reads the second string as the
    // replacement text.
    EXPECT_TRUE(Run({op, 0, strings}));
    return gVariables.GetString(kTarget);
  }
  // Plain concatenation, so exeFolder must already end in a separator.
  std::string Path(const std::string& relative) const { return gStartup.exeFolder + relative; }
  std::string FileBytes(const std::string& relative) const {
    // A missing file leaves the stream failed, and FileBytes then returns an empty string.
    std::ifstream in(Path(relative), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void WriteBytes(const std::string& relative, const std::string& bytes) const {
    // Makes the parent folders first, so fixtures can go into subfolders that do not exist yet.
    std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
    std::ofstream(Path(relative), std::ios::binary) << bytes;
  }

  EventCommand command;
  EventInterpreter run;
  bool savedTestPlay = false;
};

TEST_F(StringOperationTest, TextOperatorsAtTheirEdges) {
  struct Case {
    const char* what;
    int32_t op;
    std::string t, s;
    std::string expected;
  } cases[] = {
      {"assign replaces", 0x000, "old", "new", "new"},
      {"append", 0x100, "ab", "cd", "abcd"},
      {"append as 0xF00", 0xF00, "ab", "cd", "abcd"},
      {"an unknown operator assigns", 0xC00, "old", "x", "x"},
      {"first line", 0x200, "", "ab\r\ncd", "ab"},
      {"strip control codes", 0x40000, "", "a\\c[2]b", "ab"},
      {"before the separator", 0xA00, "key=value", "=", "key"},
      {"after the separator", 0xB00, "key=value", "=", "value"},
      {"a missing separator", 0xA00, "keyvalue", "=", "<<NotFound>>"},
      {"a missing separator after", 0xB00, "keyvalue", "=", "<<NotFound>>"},
      {"replace grows without looping", 0x900, "aaa", "a", "aaaaaa"},
      {"replace with nothing to find", 0x900, "abc", "", "abc"},
      {"removal joins and removes again", 0x800, "aabb", "ab", ""},
      {"removal of a longer pattern", 0x800, "xabcabcdd", "abcd", "x"},
      {"removal of nothing", 0x800, "abc", "", "abc"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> more;
    // Only replacement needs a second string. For "aaa" with "a" replaced by "aa", each "a"
    // becomes "aa", giving six letters, so inserted text is never searched again.
    if (c.op == 0x900) more.push_back(c.s == "a" ? "aa" : "z");
    // The removal cases apply the pattern again after each join: "xabcabcdd" without "abcd"
    // becomes "xabcd", and that loses "abcd" again, leaving "x".
    EXPECT_EQ(Literal(c.op, c.t, c.s, more), c.expected) << c.what;
  }
}

TEST_F(StringOperationTest, CutsGoBackIntoTheSourceVariable) {
  struct Case {
    const char* what;
    int32_t op;
    std::string source;
    std::string taken, left;
  } cases[] = {
      {"line cut", 0x300, "ab\r\ncd\nef", "ab", "cd\nef"},
      {"line cut without a line break", 0x300, "abc", "abc", ""},
      {"first character", 0x400, "あい", "あ", "い"},
      {"first character of nothing", 0x400, "", "", ""},
      {"last character", 0x40100, "aあい", "い", "aあ"},
      {"last character of nothing", 0x40100, "", "", ""},
      {"a control code is one character", 0x400, "\x01\x02\x01z", "\x01\x02\x01", "z"},
      {"a cut control code ends the walk", 0x40100, "ab\x01\x05x", "\x01\x05x", "ab"},
      {"a cut control code is the rest", 0x400, "\x01\x05x", "\x01\x05x", ""},
  };
  for (const Case& c : cases) {
    gVariables.SetString(kSource, c.source);
    // The target starts as "old", so a cut that takes nothing must still overwrite it with "".
    gVariables.SetString(kTarget, "old");
    // Low flag bits 1 make arg3 a string-variable id, so the source is kSource and the cut
    // remainder goes back into it.
    EXPECT_TRUE(Run({c.op | 1, kSource}));
    // A control-code sequence counts as one character, so a first-character cut of "\x01\x02\x01z"
    // takes all three leading bytes.
    EXPECT_EQ(gVariables.GetString(kTarget), c.taken) << c.what;
    EXPECT_EQ(gVariables.GetString(kSource), c.left) << c.what;
  }
  // Kind 2: the line cut writes back through the variable named by a number variable.
  gVariables.SetNumber(kNumber, kSource);
  gVariables.SetString(kSource, "x\ny");
  // With kind 2, kNumber holds kSource's id, so the remainder is written back through that
  // indirection.
  EXPECT_TRUE(Run({0x300 | 2, kNumber}));
  EXPECT_EQ(gVariables.GetString(kTarget), "x");
  EXPECT_EQ(gVariables.GetString(kSource), "y");
}

TEST_F(StringOperationTest, NumberTargetsAndIndirectTargets) {
  // A number target takes the leading digits of the text, so "12abc" stores 12.
  EXPECT_TRUE(Run({0, 0, {"12abc"}, -1, kNumber}));
  EXPECT_EQ(gVariables.GetNumber(kNumber), 12);
  // Values past the 32-bit range clamp to INT_MAX or INT_MIN instead of wrapping.
  EXPECT_TRUE(Run({0, 0, {"99999999999"}, -1, kNumber}));
  EXPECT_EQ(gVariables.GetNumber(kNumber), INT_MAX);
  EXPECT_TRUE(Run({0, 0, {"-99999999999"}, -1, kNumber}));
  EXPECT_EQ(gVariables.GetNumber(kNumber), INT_MIN);
  gVariables.SetNumber(kNumber, kSource);
  // Flag 0x10 makes the target indirect: kNumber holds kSource's id, so the text lands in kSource.
  EXPECT_TRUE(Run({0x10, 0, {"via"}, -1, kNumber}));
  EXPECT_EQ(gVariables.GetString(kSource), "via");
}

TEST_F(StringOperationTest, Queries) {
  gCommonEventIdsByName = {{"Known", 2}};
  gGameMap.tileImageNames = {"base.png", "auto1.png"};
  // Both events carry id 4. The name lookup for id 4 answers "second", while the file-name query
  // answers with the graphics of the first event.
  gGameMap.events.resize(2);
  gGameMap.events[0].record.id = 4;
  gGameMap.events[0].record.name = "first";
  gGameMap.events[0].graphicName = "hero.png";
  gGameMap.events[0].extraGraphics = {"a.png", "b.png"};
  gGameMap.events[1].record.id = 4;
  gGameMap.events[1].record.name = "second";
  gGameMap.events[1].tileGraphic = 5;
  gGameMap.eventIdByName = {{"first", 4}};
  WriteBytes("Data/here.txt", "x");
  struct Case {
    std::string query, expected;
  } cases[] = {
      {"<<GET_COMMONEVENT_ID_FROM_NAME>>Known", "2"},
      {"<<GET_COMMONEVENT_ID_FROM_NAME>>Nobody", "-1"},
      {"<<GET_MAPEVENT_ID_FROM_NAME>>first", "4"},
      {"<<GET_MAPEVENT_ID_FROM_NAME>>none", "-1"},
      {"<<GET_MAPEVENT_NAME_FROM_ID>>4", "second"},
      {"<<GET_MAPEVENT_NAME_FROM_ID>>9", "<<NotFound>>"},
      {"<<GET_MAPEV_FILENAME>>4", "hero.png\na.png\nb.png"},
      {"<<GET_TILE_FILENAME>>1", "auto1.png"},
      {"<<GET_TILE_FILENAME>>2", "<<NotFound>>"},
      {"<<GET_TILE_FILENAME>>32", "<<NotFound>>"},
      {"<<GET_TILE_FILENAME>>-1", "<<NotFound>>"},
      {"<<GET_TILE_FILENAME>>99999999999", "<<NotFound>>"},
      {"<<GET_FILENAME_FROM_PICTURE>>3", "<<NotFound>>"},
      {"<<GET_STRING_WIDTH_COUNT>>ab\\c", "4"},
      {"<<GET_STRING_WIDTH_COUNT>>あa", "3"},
      {"<<GET_FILE_EXIST>>Data/here.txt", "1"},
      {"<<GET_FILE_EXIST>>Data/gone.txt", "0"},
      {"<<GET_FILE_EXIST>>/etc/hostname", "0"},
      {"<<GET_FILE_EXIST>>../x.txt", "0"},
      {"<<GET_SOUNDTIME>>/etc/hostname", "-1"},
      {"<<GET_SOUNDTIME>>Data/missing.ogg", "-1"},
  };
  // Each query is a literal source under operator 0x500, and every miss is a text marker rather
  // than an error.
  for (const Case& c : cases) EXPECT_EQ(Literal(0x500, "", c.query), c.expected) << c.query;
  // Once the event has a tile graphic, the file-name query answers in the "<TILE>" form instead of
  // listing image names.
  gGameMap.events[0].tileGraphic = 1;
  EXPECT_EQ(Literal(0x500, "", "<<GET_MAPEV_FILENAME>>4"), "<TILE>33");
  // Misses such as an unknown name or an out-of-range tile index must not write to the log.
  EXPECT_EQ(TakeLog(), "") << "queries report nothing";
}

TEST_F(StringOperationTest, FileReadsStayInsideTheGameFolder) {
  WriteBytes("Save/bom.txt", "\xEF\xBB\xBFtext\r\nline");
  // The embedded NUL ends the read text, so only "ab" comes back.
  WriteBytes("Save/zero.txt", std::string("ab\0cd", 5));
  // A file holding only a BOM reads as empty, not as missing.
  WriteBytes("Save/bomonly.txt", "\xEF\xBB\xBF");
  WriteBytes("Save/legacy.txt", "\x82\xA0");  // "あ" in the legacy code page
  WriteBytes("Save/bytes.bin", std::string("\x00\xFFz", 3));
  struct Case {
    std::string path;
    int arg4;
    std::string expected;
  } cases[] = {
      // The text is expanded as every result is, which drops carriage returns.
      {"Save/bom.txt", -1, "text\nline"},
      {"save/BOM.TXT", 0, "text\nline"},
      {"Save/zero.txt", -1, "ab"},
      {"Save/bomonly.txt", -1, ""},
      {"Save/legacy.txt", 0, "あ"},
      {"Save/legacy.txt", 2, "あ"},
      {"Save/missing.txt", -1, "<NoFile>"},
  };
  for (const Case& c : cases) {
    gVariables.SetString(kTarget, "old");
    // arg4 -1 leaves the fourth argument out. The "save/BOM.TXT" case shows that the path is
    // matched regardless of case.
    EXPECT_TRUE(Run({0x500, 0, {c.path}, c.arg4}));
    EXPECT_EQ(gVariables.GetString(kTarget), c.expected) << c.path;
  }
  gVariables.SetString(kTarget, "old");
  // 0xE00 returns the file as Base64. The bytes 00 FF 7A split into the 6-bit groups 0, 15, 61,
  // 58, which encode as "AP96".
  EXPECT_TRUE(Run({0xE00, 0, {"Save/bytes.bin"}}));
  EXPECT_EQ(gVariables.GetString(kTarget), "AP96");
  EXPECT_TRUE(Run({0xE00, 0, {"Save/none.bin"}}));
  EXPECT_EQ(gVariables.GetString(kTarget), "<NoFile>");
  TakeLog();

  // Escapes, absolute and drive paths, a leading backslash and an environment-style name are all
  // refused before any file is opened.
  for (const char* path : {"../x.txt", "C:/x.txt", "/etc/hostname", "\\x.txt", "a/../../x", "%HOME%/x", ""}) {
    for (int32_t op : {0x500, 0xE00}) {
      gVariables.SetString(kTarget, "kept");
      EXPECT_TRUE(Run({op, 0, {path}}));
      // A refused path leaves the target untouched, while the empty path reads as a missing file.
      EXPECT_EQ(gVariables.GetString(kTarget), std::string(*path ? "kept" : "<NoFile>")) << path;
    }
  }
  EXPECT_TRUE(Logged(TakeLog(), "絶対ｱﾄﾞﾚｽ指定")) << "reported in test play";
  // With test play off the same refusal must not log anything.
  gStartup.testPlay = false;
  EXPECT_TRUE(Run({0x500, 0, {"../x.txt"}}));
  EXPECT_EQ(TakeLog(), "") << "silent outside test play";
}

TEST_F(StringOperationTest, FileWritesKeepLineEndsAndRefuseGameData) {
  gVariables.SetString(kTarget, "a\nb");
  EXPECT_TRUE(Run({0x600, 0, {"Save/new/x.txt"}}));
  // A write turns each LF into CR LF.
  EXPECT_EQ(FileBytes("Save/new/x.txt"), "a\r\nb");
  gVariables.SetString(kTarget, "c\r\n");
  EXPECT_TRUE(Run({0x600, 0, {"Save/new/x.txt"}, 1}));
  // A CR already before an LF is kept, so "c\r\n" is written as "c\r\r\n".
  EXPECT_EQ(FileBytes("Save/new/x.txt"), "\xEF\xBB\xBF" "c\r\r\n") << "BOM; a CR LF already there keeps its CR";
  EXPECT_EQ(gVariables.GetString(kTarget), "c\r\n") << "a write stores nothing";

  // Legacy games write and read their own code page.
  gBasicData.textIsUtf8 = 0;
  // With textIsUtf8 at 0, writing and reading back go through the legacy code page, so the round
  // trip gives back the same text.
  gVariables.SetString(kTarget, "あ");
  EXPECT_TRUE(Run({0x600, 0, {"Save/legacy.txt"}}));
  EXPECT_EQ(FileBytes("Save/legacy.txt"), "\x82\xA0");
  EXPECT_TRUE(Run({0x500, 0, {"Save/legacy.txt"}}));
  EXPECT_EQ(gVariables.GetString(kTarget), "あ");
  gBasicData.textIsUtf8 = 1;
  TakeLog();

  gVariables.SetString(kTarget, "data");
  // Game data is refused in any letter case and in full-width letters, and with or without the
  // Data prefix.
  for (const char* path : {"BasicData/x.dat", "Data/basicdata/x.DAT", "Data/ＢａｓｉｃＤａｔａ/CommonEvent.dat",
                           "Data/BasicData/Game.project"}) {
    EXPECT_TRUE(Run({0x600, 0, {path}}));
    EXPECT_TRUE(Logged(TakeLog(), "Basicdata")) << path;
  }
  // A refused write must be checked before any folder is made.
  EXPECT_FALSE(std::filesystem::exists(Path("BasicData"))) << "no folder made for a refused write";
  EXPECT_FALSE(std::filesystem::exists(Path("Data")));
  // The folder on disk decides too: an existing game-data folder in another spelling.
  std::filesystem::create_directories(Path("Data/BASICDATA"));
  // The existing folder Data/BASICDATA is matched against a full-width lower-case spelling, so the
  // check looks at the disk as well as the name.
  EXPECT_TRUE(Run({0x600, 0, {"Data/ｂａｓｉｃｄａｔａ/CommonEvent.dat"}}));
  EXPECT_TRUE(Logged(TakeLog(), "Basicdata"));

  for (const char* path : {"../x.txt", "/tmp/x.txt", "a/../../x", "\\x.txt", "C:/x.txt"}) {
    EXPECT_TRUE(Run({0x600, 0, {path}}));
    EXPECT_NE(TakeLog(), "") << path;
  }
  EXPECT_FALSE(std::filesystem::exists(Path("../x.txt")));
  // An empty destination has its own message, separate from the outside-folder refusal.
  EXPECT_TRUE(Run({0x600, 0, {""}}));
  EXPECT_TRUE(Logged(TakeLog(), "書き込み先が空欄"));

  // A write onto a folder fails and changes nothing.
  std::filesystem::create_directories(Path("Save/folder"));
  // The file inside the folder shows that the failed write neither replaced nor emptied the
  // folder.
  WriteBytes("Save/folder/inside.txt", "kept");
  EXPECT_TRUE(Run({0x600, 0, {"Save/folder"}}));
  EXPECT_TRUE(Logged(TakeLog(), "ファイルを出力できませんでした"));
  EXPECT_TRUE(std::filesystem::is_directory(Path("Save/folder")));
  EXPECT_EQ(FileBytes("Save/folder/inside.txt"), "kept");
}

// A write makes every folder of its path, however deep, reusing folders that exist in another
// letter case; a path longer than the system can name is refused as an unsafe one is.
TEST_F(StringOperationTest, FileWritesMakeDeepPathsAndRefuseOverlongOnes) {
  std::string deep;
  // A thousand nested folders give a path of about 2000 characters that must still be written
  // without any log entry.
  for (int i = 0; i < 1000; ++i) deep += "d/";
  gVariables.SetString(kTarget, "deep");
  EXPECT_TRUE(Run({0x600, 0, {deep + "deep.txt"}}));
  EXPECT_EQ(TakeLog(), "");
  EXPECT_EQ(FileBytes(deep + "deep.txt"), "deep");

  std::filesystem::create_directories(Path("Save/Mid/Inner"));
  // Mixed case and a backslash separator must resolve to the existing Save/Mid/Inner.
  EXPECT_TRUE(Run({0x600, 0, {"SAVE/mid\\INNER/New/x.txt"}}));
  EXPECT_EQ(FileBytes("Save/Mid/Inner/New/x.txt"), "deep");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Path("Save")))
    names.push_back(std::filesystem::relative(entry.path(), Path("Save")).generic_string());
  std::sort(names.begin(), names.end());
  // The listing proves that no second folder was made in another letter case.
  EXPECT_EQ(names, (std::vector<std::string>{"Mid", "Mid/Inner", "Mid/Inner/New", "Mid/Inner/New/x.txt"}));

  std::string overlong;
  while (overlong.size() < 4096) overlong += "e/";
  overlong += "x.txt";
  EXPECT_TRUE(Run({0x600, 0, {overlong}}));
  const std::string refused = TakeLog();
  EXPECT_TRUE(Logged(refused, kOutsideMessage)) << refused.substr(0, 200);
  // Refused before its first folder is made, so the top-level "e" must not exist.
  EXPECT_FALSE(std::filesystem::exists(Path("e"))) << "no folder made for a refused write";
}

TEST_F(StringOperationTest, FolderLists) {
  WriteBytes("Save/list/b.txt", "");
  WriteBytes("Save/list/A.txt", "");
  std::filesystem::create_directories(Path("Save/list/c"));
  WriteBytes("Save/file.txt", "");
  // Saved so the test can check that listing does not change the process's current folder.
  auto cwd = std::filesystem::current_path();
  EXPECT_TRUE(Run({0x700, 0, {"Save/list"}}));
  // Both files and subfolders are listed, one name per line.
  EXPECT_EQ(gVariables.GetString(kTarget), "A.txt\nb.txt\nc");
  EXPECT_EQ(std::filesystem::current_path(), cwd) << "the current folder stays";
  EXPECT_TRUE(Run({0x700, 0, {"Save/file.txt"}}));
  // Listing a file instead of a folder stores the error marker, while a missing folder leaves the
  // target alone and logs.
  EXPECT_EQ(gVariables.GetString(kTarget), "<<ERROR>>");
  gVariables.SetString(kTarget, "kept");
  EXPECT_TRUE(Run({0x700, 0, {"Save/none"}}));
  EXPECT_EQ(gVariables.GetString(kTarget), "kept");
  EXPECT_TRUE(Logged(TakeLog(), "指定されたフォルダが存在しません"));
  // Paths that leave the game folder are refused and keep the target as it was.
  for (const char* path : {"..", "/etc", "Save/../.."}) {
    EXPECT_TRUE(Run({0x700, 0, {path}}));
    EXPECT_EQ(gVariables.GetString(kTarget), "kept") << path;
  }
  EXPECT_TRUE(Run({0x700, 0, {""}}));
  // An empty path lists the game folder itself, so its Save subfolder appears.
  EXPECT_NE(gVariables.GetString(kTarget).find("Save"), std::string::npos) << "the game folder itself";
}

TEST_F(StringOperationTest, FileWritesNeverReachTheGamesOwnFiles) {
  testsupport::GameFilesInFolder files(gStartup.exeFolder);
  const auto before = files.Snapshot();
  gVariables.SetString(kTarget, "save data");
  for (const char* name : testsupport::kGameFileNames) {
    SCOPED_TRACE(name);
    // Every name in the list of the game's own files is refused, and the snapshot compare proves
    // that none was touched.
    EXPECT_TRUE(Run({0x600, 0, {name}}));
    std::string log = TakeLog();
    // The basic data keep their own message; the others are refused as a path outside.
    EXPECT_TRUE(Logged(log, "Basicdata") || Logged(log, "ゲームフォルダ外部")) << log;
    EXPECT_EQ(files.Snapshot(), before);
  }
  // Reading them stays allowed.
  EXPECT_TRUE(Run({0x500, 0, {"Game"}}));
  EXPECT_EQ(gVariables.GetString(kTarget), testsupport::kExecutableBytes);
  gVariables.SetString(kTarget, "text");
  for (const char* name : testsupport::kOrdinaryNames) {
    EXPECT_TRUE(Run({0x600, 0, {name}}));
    EXPECT_EQ(FileBytes(name), "text") << name;
  }
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(StringOperationTest, OversizedResultsAreRefused) {
  struct Limit {
    // The guard lowers the limit to 1000 bytes for this test only, and its destructor puts back
    // the real limit even if an expectation fails.
    Limit() { gStringResultLimit = 1000; }
    ~Limit() { gStringResultLimit = kMaxStringResultBytes; }
  } limit;
  // A loop that doubles a text with append stops at the limit, nothing stored past it.
  gVariables.SetString(kTarget, std::string(600, 'x'));
  // Appending the 600-character target to itself would make 1200 bytes, over the 1000-byte limit,
  // so nothing is stored and the size stays 600.
  EXPECT_TRUE(Run({0x100 | 1, kTarget}));
  EXPECT_EQ(gVariables.GetString(kTarget).size(), 600u) << "nothing stored";
  EXPECT_TRUE(Logged(TakeLog(), "256MB"));
  // Replacement that grows past it.
  gVariables.SetString(kTarget, std::string(100, 'a'));
  // The 100 "a"s would become 1200 bytes, so the replacement is refused.
  EXPECT_TRUE(Run({0x900, 0, {"a", "aaaaaaaaaaaa"}}));
  EXPECT_EQ(gVariables.GetString(kTarget).size(), 100u);
  EXPECT_TRUE(Logged(TakeLog(), "256MB"));
  // A file larger than a result may be reads as missing, and so does its Base64 form.
  WriteBytes("Save/big.txt", std::string(1001, 'b'));
  // At 1001 bytes the file is over the limit, so the read reports a missing file instead of
  // storing a partial one.
  EXPECT_TRUE(Run({0x500, 0, {"Save/big.txt"}}));
  EXPECT_EQ(gVariables.GetString(kTarget), "<NoFile>");
  EXPECT_TRUE(Run({0xE00, 0, {"Save/big.txt"}}));
  EXPECT_EQ(gVariables.GetString(kTarget), "<NoFile>");
}

TEST_F(StringOperationTest, RemovalAndReplacementMatchTheRepeatedSearch) {
  // The one-pass forms against the plain repeated search on small texts.
  auto slowRemove = [](std::string t, const std::string& p) {
    // The reference removes the first match and searches again from the start, repeating until
    // nothing is found.
    for (int at; (at = FindInCodedText(t, p)) >= 0;) t.erase(static_cast<size_t>(at), p.size());
    return t;
  };
  const std::string alphabet = "ab";
  // Every text of length 10 over "ab" is checked, 1024 in all, against the overlapping patterns
  // below.
  for (int n = 0; n < 1 << 10; ++n) {
    std::string t;
    // Bit i of n picks character i, so each n gives a different text.
    for (int i = 0; i < 10; ++i) t += alphabet[static_cast<size_t>((n >> i) & 1)];
    for (const std::string p : {"ab", "aab", "abb", "ba", "aba"}) EXPECT_EQ(RemoveEveryOccurrence(t, p), slowRemove(t, p));
  }
  // Control codes are not searched inside.
  EXPECT_EQ(RemoveEveryOccurrence("\x01\x03" "ab" "ab", "ab"), "\x01\x03" "ab");
  // The pattern "a" inside the control-code sequence must not be replaced. Only the two letters
  // after it are searched.
  std::string replaced = "x\x01\x02" "a" "a";
  ASSERT_TRUE(ReplaceEveryOccurrence(&replaced, "a", "b"));
  EXPECT_EQ(replaced, "x\x01\x02" "ab");
}

// --- Text input ---------------------------------------------------------------------------------

class TextInputTest : public StringOperationTest {
 protected:
  // Opens an input into kTarget with the given flags; the run waits on its next frame.
  void Open(int32_t flags, const std::string& before = "before") {
    gVariables.SetString(kTarget, before);
    // Flags 3 plus the caller's bits open an input into kTarget. The one empty string is the
    // literal source.
    list = List({Cmd({122, kTarget, 3 | flags, 8})});
    list[0].strings = {""};
    run.Start(&list, -1, 0);
    // The first frame opens the input, and the assertion stops the test if no handle was made.
    run.RunFrame();
    ASSERT_NE(run.textInputHandle, 0);
  }
  void Type(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // SDL_strlcpy cuts the text to fit the event's fixed buffer.
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    SDL_PushEvent(&e);
  }
  void Frame() {
    DxPumpMessages();
    run.RunFrame();
    // Clears the forced confirm and cancel and the key state, so one frame's input does not leak
    // into the next.
    ResetInputGlobals();
  }
  std::vector<EventCommand> list;
};

TEST_F(TextInputTest, TheFrameRunnersDecisionTable) {
  struct Case {
    const char* what;
    int32_t flags;
    int dataVersion;
    bool accept, cancel;
    int library;  // what the field reports: 0 typing, 1 finished, 2 cancelled
    bool ends;
    std::string stored;
    int state;
  } cases[] = {
      {"typing goes on", 0, 250, false, false, 0, false, "", 1},
      {"the library finishes", 0, 250, false, false, 1, true, "typed", 0},
      {"the library cancels", 0x1000, 250, false, false, 2, true, "before", -1},
      {"accept takes the text while typing", 0, 250, true, false, 0, true, "typed", 0},
      {"cancel blocked: the signal alone does not end", 0, 250, false, true, 0, false, "", 1},
      {"cancel blocked, but the library ends while cancel is set", 0, 250, false, true, 1, true, "before", -1},
      {"cancel allowed: the signal ends", 0x1000, 250, false, true, 0, true, "before", -1},
      {"data version 202 knows no block", 0, 202, false, true, 0, true, "before", -1},
  };
  for (const Case& c : cases) {
    gBasicData = BasicData();
    gBasicData.textIsUtf8 = 1;
    // Resized first so that index 15, the data version, exists. Version 202 has no cancel block,
    // so cancel ends the input even without 0x1000.
    gBasicData.values.resize(16);
    gBasicData.values[15] = c.dataVersion;
    // Appending: the target's text is what a cancel restores; the target is emptied at once.
    Open(c.flags | 0x100);
    // With 0x100 the text is kept aside for a cancel, and the target is emptied as soon as the
    // input opens.
    EXPECT_EQ(gVariables.GetString(kTarget), "") << c.what;
    // System variable 39 is 1 while typing, 0 after a finish and -1 after a cancel.
    EXPECT_EQ(gVariables.GetSystemVariable(39), 1);
    DxSetTextInputString(run.textInputHandle, "typed");
    if (c.library == 1) PushKey(SDL_SCANCODE_RETURN, true);
    if (c.library == 2) PushKey(SDL_SCANCODE_ESCAPE, true);
    DxPumpMessages();
    // Accept and cancel are forced here, apart from the keys that make the library itself finish
    // or cancel.
    gInput.forceConfirm = c.accept;
    gInput.forceCancel = c.cancel;
    run.RunFrame();
    ResetInputGlobals();
    EXPECT_EQ(run.textInputHandle == 0, c.ends) << c.what;
    EXPECT_EQ(gTextInputOpen == 0, c.ends) << c.what;
    EXPECT_EQ(gVariables.GetString(kTarget), c.stored) << c.what;
    EXPECT_EQ(gVariables.GetSystemVariable(39), c.state) << c.what;
    // Destroy and the reset of gTextInputOpen give each case a fresh start with no input open.
    run.Destroy();
    gTextInputOpen = 0;
  }
}

TEST_F(TextInputTest, BackslashesSecondInputsAndDroppedRuns) {
  // 0x2000 starts from the target's text with its literal backslashes as typed ones.
  Open(0x2000 | 0x100, "a\x01\x02\x01" "b");
  std::string shown;
  DxGetTextInputString(run.textInputHandle, &shown);
  EXPECT_EQ(shown, "a\\b");
  EXPECT_EQ(run.textInputBuffer, "a\x01\x02\x01" "b") << "append: a cancel restores the text";
  // The typed "\\c" is stored back in the same coded form, and the "\x01" typed after it does not
  // appear in the stored text.
  Type("\\c\x01");
  PushKey(SDL_SCANCODE_RETURN, true);
  Frame();
  EXPECT_EQ(gVariables.GetString(kTarget), "a\x01\x02\x01" "b\x01\x02\x01" "c");

  // A second input waits while one is open.
  Open(0x100);
  EventInterpreter other;
  std::vector<EventCommand> second = List({Cmd({122, kSource, 3, 8})});
  other.Start(&second, -1, 0);
  other.RunFrame();
  EXPECT_EQ(other.textInputHandle, 0);
  // While another input is open the second interpreter does not advance its line, so command 122
  // runs again next frame.
  EXPECT_EQ(other.line, 0) << "the command runs again next frame";
  // A dropped run restores the buffer; destroying a copy leaves the live input.
  {
    // A copy going out of scope must leave the live input open. Only destroying the owning run
    // closes it.
    EventInterpreter copy(run);
  }
  EXPECT_EQ(gTextInputOpen, 1);
  gVariables.SetString(kTarget, "typing");
  run.Destroy();
  EXPECT_EQ(gTextInputOpen, 0);
  // Destroying the owning run puts back the text kept aside and marks the state -1, as a cancel
  // does.
  EXPECT_EQ(gVariables.GetString(kTarget), "before");
  EXPECT_EQ(gVariables.GetSystemVariable(39), -1);
  other.RunFrame();
  EXPECT_NE(other.textInputHandle, 0) << "the waiting input opens now";

  // A replaced game state drops the input: nothing is stored when its interpreter goes.
  gVariables.SetString(kSource, "new game");
  // After the input is dropped, destroying the interpreter that owned it stores nothing into
  // kSource.
  DropOpenTextInput();
  EXPECT_EQ(gTextInputOpen, 0);
  other.Destroy();
  EXPECT_EQ(gVariables.GetString(kSource), "new game");
}

TEST_F(TextInputTest, TheAbortRestoresTheBuffer) {
  // The abort request is honoured because the run is marked as the main interpreter. It closes the
  // input and puts back the text kept aside.
  run.isMain = 1;
  Open(0x100);
  gMainEventAbortRequest = 1;
  run.RunFrame();
  EXPECT_EQ(run.textInputHandle, 0);
  EXPECT_EQ(gTextInputOpen, 0);
  EXPECT_EQ(gVariables.GetString(kTarget), "before");
}

}  // namespace
}  // namespace interptest
