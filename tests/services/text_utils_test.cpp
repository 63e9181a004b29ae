#include "services/text_utils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "services/startup_facts.h"
#include "dict/message_dictionary.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "services/error_report.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST(TextConversion, RingKeepsTenResultsPerFunction) {
  const std::u16string* first = &ConvertUtf8ToWide("first");
  for (int i = 0; i < 9; ++i) ConvertUtf8ToWide("other");
  EXPECT_EQ(*first, u"first");  // still valid after nine more calls
  const std::u16string* eleventh = &ConvertUtf8ToWide("eleventh");
  EXPECT_EQ(first, eleventh);    // the eleventh call reuses the first call's slot
  EXPECT_EQ(*first, u"eleventh");
}

TEST(TextConversion, Utf8AndUtf16RoundTrip) {
  std::string text = "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80";  // a, é, あ, an emoji
  const std::u16string& wide = ConvertUtf8ToWide(text);
  EXPECT_EQ(wide, std::u16string(u"aéあ\U0001F600"));
  EXPECT_EQ(ConvertWideToUtf8(wide), text);
  // Broken UTF-8 becomes replacement characters, never a read past the end.
  EXPECT_EQ(ConvertUtf8ToWide(Bytes({'x', 0xE3, 0x81})), std::u16string(u"x\uFFFD\uFFFD"));
}

TEST(TextConversion, Cp932KnownBytes) {
  // 日本 表 (its trail byte is 0x5C) and a lone backslash, which stays a backslash.
  std::string legacy = Bytes({0x93, 0xFA, 0x96, 0x7B, 0x95, 0x5C, 0x5C});
  size_t length = 0;
  std::string utf8 = ConvertLegacyToUtf8("jpn_jpn.932", legacy, &length);
  EXPECT_EQ(utf8, "日本表\\");
  EXPECT_EQ(length, utf8.size());
  EXPECT_EQ(ConvertUtf8ToLegacy("jpn_jpn.932", "日本表\\"), legacy);
  EXPECT_EQ(ConvertLegacyToWide("jpn_jpn.932", legacy), std::u16string(u"日本表\\"));
  // A leading byte-order mark is dropped on the way to the code page.
  EXPECT_EQ(ConvertWideToLegacy("jpn_jpn.932", u"\uFEFF日"), Bytes({0x93, 0xFA}));
  EXPECT_EQ(ConvertLegacyToUtf8("jpn_jpn.932", "", &length), "");
  EXPECT_EQ(length, 0u);
  // The empty locale is the system's code page (UTF-8 here).
  EXPECT_EQ(ConvertLegacyToUtf8("", "plain é"), "plain é");
  EXPECT_EQ(CodePageOfLocale("KOR_KOR.949"), 949);
  EXPECT_EQ(CodePageOfLocale("nodot"), 0);
}

TEST(TextConversion, CodedTextKeepsControlCodes) {
  // 日, a control code (class 3: four bytes) whose bytes are not valid CP932, then 本.
  std::string code = Bytes({0x01, 0x03, 0x17, 0x82});
  std::string legacy = Bytes({0x93, 0xFA}) + code + Bytes({0x96, 0x7B});
  EXPECT_EQ(ConvertLegacyCodedToUtf8("jpn_jpn.932", legacy), std::string("日") + code + "本");
  // A class byte of 16 or more: the whole text converts as plain text.
  std::string wide = Bytes({'a', 0x01, 0x10, 'b'});
  EXPECT_EQ(ConvertLegacyCodedToUtf8("jpn_jpn.932", wide), wide);
  // A class byte that claims more bytes than are left: the rest is plain text.
  std::string cut = Bytes({0x93, 0xFA, 0x01, 0x0F, 'x'});
  EXPECT_EQ(ConvertLegacyCodedToUtf8("jpn_jpn.932", cut), std::string("日") + Bytes({0x01, 0x0F, 'x'}));
  EXPECT_EQ(ConvertLegacyCodedToUtf8("jpn_jpn.932", Bytes({0x01})), Bytes({0x01}));
}

TEST(CodedText, FindSkipsControlCodes) {
  std::string text = std::string("x") + Bytes({0x01, 0x04, 0x05, 'a', 0x01}) + "ya";
  EXPECT_EQ(FindInCodedText(text, "a", 0), 7);  // not the 'a' inside the code
  EXPECT_EQ(FindInCodedText(text, Bytes({0x01}), 0), 1);
  EXPECT_EQ(FindInCodedText(text, "", 0), -1);
  EXPECT_EQ(FindInCodedText("abcdabcd", "abcd", 1), 4);  // longer patterns: plain search
  EXPECT_EQ(FindInCodedText("<LIGHT>gauge.png", "<LIGHT>", 0), 0);
  // A cut code ends the skipping: the rest is searched as plain text.
  EXPECT_EQ(FindInCodedText(std::string("q") + Bytes({0x01, 0x09, 'a'}), "a", 0), 3);
  EXPECT_EQ(FindInCodedText("abc", "c", 5), -1);
}

TEST(CodedText, StripControlCodes) {
  std::string backslash = Bytes({0x01, 0x02, 0x01});
  std::string ruby = Bytes({0x01, 0x02, 0x09});
  std::string image = Bytes({0x01, 0x02, 0x17});
  std::string colour = Bytes({0x01, 0x04, 0x05, 0x02, 0x01});
  EXPECT_EQ(StripControlCodes(std::string("a") + backslash + "b"), "a\\b");
  EXPECT_EQ(StripControlCodes(ruby + "漢字,かんじ]後"), "漢字後");
  EXPECT_EQ(StripControlCodes(ruby + "no comma"), "no comma");
  EXPECT_EQ(StripControlCodes(std::string("x") + image + "pic.png]y"), "xy");
  EXPECT_EQ(StripControlCodes(std::string("c") + colour + "d"), "cd");
  EXPECT_EQ(StripControlCodes(std::string("e") + Bytes({0x01, 0x30, 'z'})), std::string("e") + Bytes({0x01, 0x30, 'z'}));
}

TEST(TextHelpers, ReplaceFormatAndEncodings) {
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");  // the search goes on after the inserted text
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceAllWide(u"a/b/c", u"/", u"\\"), u"a\\b\\c");
  EXPECT_EQ(FormatInt(-42), "-42");
  EXPECT_EQ(FormatText("%d-%s-%lld-%%-%I64d", {"1", "two", "3", "4"}), "1-two-3-%-4");
  EXPECT_EQ(FormatText("%s and %s", {"only"}), "only and ");

  struct { std::string in, out; } base64[] = {
      {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="},
      {std::string(60, 'x'), ""}};
  for (int i = 0; i < 20; ++i) base64[5].out += "eHh4";  // long input: no line breaks
  for (auto& c : base64) EXPECT_EQ(EncodeBase64(c.in.data(), c.in.size()), c.out) << c.in;

  EXPECT_EQ(EncodeUrl("a b&c/ü"), "a+b&c%2F%C3%BC");
  EXPECT_EQ(EncodeUrl("*-.=_~"), "*-.=_%7E");
}

TEST(TextHelpers, Utf8ValidityAndColumns) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("aあ\xF0\x9F\x98\x80"));
  EXPECT_FALSE(IsValidUtf8(Bytes({0xE3, 0x81})));
  EXPECT_FALSE(IsValidUtf8(Bytes({0xC3, 0x00})));
  EXPECT_FALSE(IsValidUtf8(Bytes({0xFF})));

  struct { std::string text; int columns; } cases[] = {
      {"ｱ", 1}, {"あ", 2}, {"\xE7\xBE\x8E", 2}, {"\xC3\xA9", 2}, {"\t", 0}, {"ab", 2},
      {Bytes({'a', 0xE3, 0x81}), 3},  // a character cut short counts 2
  };
  for (auto& c : cases) EXPECT_EQ(CountDisplayColumns(c.text), c.columns) << c.text;

  EXPECT_TRUE(IsMovieFileName("intro.OGV"));
  EXPECT_TRUE(IsMovieFileName("a.mp4"));
  EXPECT_FALSE(IsMovieFileName("mp4"));
  EXPECT_FALSE(IsMovieFileName("a.png"));
}

TEST(TextHelpers, ChipNumbers) {
  gScene.state = 0;  // the overlay stays silent
  struct { int in, out; } cases[] = {{0, 0}, {7, 7}, {8, 32}, {-11, 8}, {-12, 9}, {-34, 31}, {-5, 0}, {-35, 0}};
  for (auto& c : cases) EXPECT_EQ(ConvertChipNumber(c.in), c.out) << c.in;
}

class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("grux_app_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override {
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root);
  }
  void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path root;
};

TEST_F(FolderTest, CopyOrDeleteFolderTreeMovesContents) {
  Write(root / "src/a.txt", "A");
  Write(root / "src/sub/b.txt", "B");
  Write(root / "src/.hidden", "H");
  Write(root / "src/keep/.config", "K");
  Write(root / "src/keep/c.txt", "C");
  EXPECT_EQ(CopyOrDeleteFolderTree((root / "src").string(), (root / "dst").string()), 1);
  EXPECT_EQ(Read(root / "dst/a.txt"), "A");
  EXPECT_EQ(Read(root / "dst/sub/b.txt"), "B");
  EXPECT_FALSE(fs::exists(root / "src/a.txt"));
  EXPECT_FALSE(fs::exists(root / "src/sub"));
  EXPECT_TRUE(fs::exists(root / "src/.hidden"));
  EXPECT_TRUE(fs::exists(root / "src"));
  // A sub-folder that still holds an entry that stays is kept with it.
  EXPECT_EQ(Read(root / "dst/keep/c.txt"), "C");
  EXPECT_EQ(Read(root / "src/keep/.config"), "K");
  EXPECT_FALSE(fs::exists(root / "dst/keep/.config"));
}

TEST_F(FolderTest, CopyOrDeleteFolderTreeRefusesTargetInsideSource) {
  Write(root / "src/a.txt", "A");
  std::string src = (root / "src").string();
  EXPECT_EQ(CopyOrDeleteFolderTree(src, src), 0);
  EXPECT_EQ(CopyOrDeleteFolderTree(src, src + "/"), 0);
  EXPECT_EQ(CopyOrDeleteFolderTree(src, src + "/inner"), 0);
  EXPECT_EQ(CopyOrDeleteFolderTree((root / "a/../src").string(), src + "/inner"), 0);  // spelt longer
  EXPECT_EQ(CopyOrDeleteFolderTree((root / "SRC").string() + "\\inner", src), 0);  // missing source
  EXPECT_EQ(CopyOrDeleteFolderTree(src, ""), 0);
  EXPECT_EQ(CopyOrDeleteFolderTree((root / "missing").string(), (root / "x").string()), 0);
  EXPECT_TRUE(fs::exists(root / "src/a.txt"));
  // A sibling whose name merely starts like the source is fine.
  EXPECT_EQ(CopyOrDeleteFolderTree(src, src + "2"), 1);
  EXPECT_EQ(Read(root / "src2/a.txt"), "A");
}

TEST_F(FolderTest, CreateDirectoryPathAndTextFiles) {
  std::string base = root.string() + "/";
  EXPECT_EQ(CreateDirectoryPath("save\\slot/../data.txt", base), "data.txt");
  EXPECT_TRUE(fs::is_directory(root / "save/slot"));
  EXPECT_EQ(CreateDirectoryPath("file.txt", base), "file.txt");
  EXPECT_TRUE(WriteTextFile("hello", (root / "save/slot/data.txt").string()));
  EXPECT_EQ(Read(root / "save/slot/data.txt"), "hello");
  EXPECT_FALSE(WriteTextFile("x", (root / "no/such/folder/f.txt").string()));
}

TEST_F(FolderTest, ErrorLogAppendsAndNeverDeletesOnFailure) {
  std::string saved = gStartup.exeFolder;
  gStartup.exeFolder = root.string() + "/";
  EXPECT_TRUE(AppendErrorLog("one"));
  EXPECT_TRUE(AppendErrorLog("two"));
  EXPECT_EQ(Read(root / "Game_ErrorLog.txt"), "one\r\ntwo\r\n");
  if (::geteuid() != 0) {  // permissions do not bind root
    fs::permissions(root / "Game_ErrorLog.txt", fs::perms::owner_read);
    EXPECT_FALSE(AppendErrorLog("three"));
    EXPECT_EQ(Read(root / "Game_ErrorLog.txt"), "one\r\ntwo\r\n");
    fs::permissions(root / "Game_ErrorLog.txt", fs::perms::owner_all);
  }
  // A full log takes no more lines.
  fs::resize_file(root / "Game_ErrorLog.txt", kErrorLogLimitBytes);
  EXPECT_FALSE(AppendErrorLog("four"));
  EXPECT_EQ(fs::file_size(root / "Game_ErrorLog.txt"), static_cast<uintmax_t>(kErrorLogLimitBytes));
  RemoveErrorLog();
  EXPECT_FALSE(fs::exists(root / "Game_ErrorLog.txt"));
  gStartup.exeFolder = saved;
}

}  // namespace
