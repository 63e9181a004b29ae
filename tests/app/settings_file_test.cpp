/*
 * Tests the reading and writing of Game.ini. ParseGameIniText reads a text into five out-values
 * and into the gShellSettings and gGameSettings globals. ResetGameIniSettings must run before each
 * parse, because the globals keep what an earlier test left. The file tests point
 * gStartup.exeFolder at a fresh folder for each test, so that WriteGameIni and ReadGameIni meet
 * Game.ini there.
 */
#include "app/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "services/startup_facts.h"
#include "dict/message_dictionary.h"

namespace fs = std::filesystem;

namespace {

// Each out-value starts at -99, so an expected default such as 0 shows that the reader really
// wrote it.
struct Read {
  int start = -99, soft = -99, window = -99, sound = -99, skip = -99;
};

Read Parse(const std::string& text) {
  Read r;
  // The globals are reset first, so no value from an earlier parse can pass for one read from this
  // text.
  ResetGameIniSettings();
  ParseGameIniText(text, &r.start, &r.soft, &r.window, &r.sound, &r.skip);
  return r;
}

TEST(GameIni, EmptyTextGivesDefaults) {
  Read r = Parse("");
  EXPECT_EQ(r.start, 0);
  EXPECT_EQ(r.soft, 0);
  EXPECT_EQ(r.window, 1);
  EXPECT_EQ(r.sound, 3);
  EXPECT_EQ(r.skip, 0);
  EXPECT_EQ(gShellSettings.screenShotFlag, 1);
  EXPECT_EQ(gShellSettings.f12Reset, 1);
  EXPECT_EQ(gShellSettings.displayNumber, 0);
  EXPECT_EQ(gGameSettings.clipBoardUse, 1);
  EXPECT_EQ(gGameSettings.proxy, "");
}

TEST(GameIni, EdgeCasesOfTheReader) {
  EXPECT_EQ(Parse("WindowModeFlag=-1\r\n").window, -1);
  EXPECT_EQ(Parse("WindowModeFlag=0\r\n").window, 0);
  EXPECT_EQ(Parse("SEandBGM = 2\r\n").sound, 2);   // blanks are removed
  EXPECT_EQ(Parse("SEandBGM=12\r\n").sound, 1);    // one character is read
  EXPECT_EQ(Parse("Start=1\r\n").start, 1);
  EXPECT_EQ(Parse("Start=123x\r\n").start, 123);
  EXPECT_EQ(Parse("Start=99999999999999\r\n").start, 2147483647);  // saturates, never overflows
  // As with SEandBGM=12 above, only the first character is read, so "10" gives 1.
  Parse("Display_Number=10\r\n");
  EXPECT_EQ(gShellSettings.displayNumber, 1);
  // The first occurrence wins, wherever it stands.
  EXPECT_EQ(Parse("xFrameSkip=2\r\nFrameSkip=1\r\n").skip, 2);
  // Garbage after "=" gives the key's default.
  EXPECT_EQ(Parse("WindowModeFlag=ab\r\nSEandBGM=?\r\n").window, 1);
  // "?" is not a digit, so SEandBGM keeps its default of 3.
  EXPECT_EQ(Parse("SEandBGM=?\r\n").sound, 3);
  // An empty value also gives the default.
  EXPECT_EQ(Parse("SoftModeFlag=\r\n").soft, 0);
}

TEST(GameIni, ProxyKeepsItsLastCharacterUnlessItIsACarriageReturn) {
  Parse("Proxy=proxy.example\r\nProxyPort=8080\r\n");
  EXPECT_EQ(gGameSettings.proxy, "proxy.example");
  EXPECT_EQ(gGameSettings.proxyPort, "8080");
  // With a bare "\n" or no line end at all, each value keeps every character.
  Parse("Proxy=host\nProxyPort=81");  // edited on Linux, last line without a line end
  EXPECT_EQ(gGameSettings.proxy, "host");
  EXPECT_EQ(gGameSettings.proxyPort, "81");
  Parse("Proxy=\r\n");
  EXPECT_EQ(gGameSettings.proxy, "");
}

TEST(GameIni, OverlongTextIsReadUpToItsLimit) {
  std::string text = "SEandBGM=1\r\n" + std::string(6000, '#') + "\r\nFrameSkip=2\r\n";
  Read r = Parse(text);
  EXPECT_EQ(r.sound, 1);
  // "SEandBGM=1\r\n" is 12 bytes and the 6000 '#' follow it, so FrameSkip starts past byte 6000
  // and stays at its default.
  EXPECT_EQ(r.skip, 0);  // beyond the first 5000 bytes
  // The NUL ends the text, so nothing after it is read.
  std::string nul = std::string("SEandBGM=2") + '\0' + "FrameSkip=2";
  EXPECT_EQ(Parse(nul).skip, 0);
}

class GameIniFile : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = gStartup.exeFolder;
    // Each test gets a folder named after itself. It is removed first, so nothing from an earlier
    // run is read.
    root = fs::temp_directory_path() / ("grux_ini_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root);
    fs::create_directories(root);
    gStartup.exeFolder = root.string() + "/";
  }
  void TearDown() override {
    gStartup.exeFolder = saved;
    fs::remove_all(root);
  }
  std::string saved;
  fs::path root;
};

TEST_F(GameIniFile, WriteThenReadRoundTrips) {
  gLanguage = 0;
  ResetGameIniSettings();
  gGameSettings.softModeFlag = 1;
  gGameSettings.windowModeFlag = -1;
  gGameSettings.seAndBgm = 2;
  gGameSettings.proxy = "proxy.local";
  gGameSettings.proxyPort = "3128";
  gShellSettings.displayNumber = 2;
  gShellSettings.selectedTextToClipBoardF2 = 1;
  // The two arguments are the start and frame-skip values, read back below as 1 and 2.
  ASSERT_TRUE(WriteGameIni(1, 2));
  std::ifstream in(root / "Game.ini", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // rfind at position 0 returns 0 only when the text begins with this prefix; with gLanguage 0 the
  // comment is in Japanese.
  EXPECT_EQ(text.rfind("Start=1\r\nSoftModeFlag=1\r\nWindowModeFlag=-1\r\nSEandBGM=2  # 0:SE･BGMなし", 0), 0u) << text;
  EXPECT_NE(text.find("FrameSkip=2\r\nProxy=proxy.local\r\nProxyPort=3128\r\n"), std::string::npos);
  // The written file has no empty line.
  EXPECT_EQ(text.find("\n\n"), std::string::npos);

  ResetGameIniSettings();
  int start = 0, soft = 0, window = 0, sound = 0, skip = 0;
  EXPECT_EQ(ReadGameIni(&start, &soft, &window, &sound, &skip), 1);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(soft, 1);
  EXPECT_EQ(window, -1);
  EXPECT_EQ(sound, 2);
  EXPECT_EQ(skip, 2);
  EXPECT_EQ(gGameSettings.proxy, "proxy.local");
  EXPECT_EQ(gGameSettings.proxyPort, "3128");
  EXPECT_EQ(gShellSettings.displayNumber, 2);
  EXPECT_EQ(gShellSettings.selectedTextToClipBoardF2, 1);
  gLanguage = 1;
  // With gLanguage 1 the comments are written in English.
  EXPECT_NE(FormatGameIniText(0, 0).find("# 0:No Sound"), std::string::npos);
}

TEST_F(GameIniFile, MissingOrUnwritableFile) {
  ResetGameIniSettings();
  int window = 0;
  // Null pointers skip the values that are not wanted; with no file, window gets its default of 1.
  ReadGameIni(nullptr, nullptr, &window, nullptr, nullptr);
  EXPECT_EQ(window, 1);
  // A folder at the file's path makes the write fail, and a read then still gives the default.
  fs::create_directories(root / "Game.ini");  // a folder where the file should be
  EXPECT_FALSE(WriteGameIni(0, 0));
  ReadGameIni(nullptr, nullptr, &window, nullptr, nullptr);
  EXPECT_EQ(window, 1);
}

}  // namespace
