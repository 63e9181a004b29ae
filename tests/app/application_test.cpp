/*
 * Exercises start-up against shared globals: command-line splitting and its first pass over
 * gStartup, the screen set-up computed from basic-data bytes, the probing of archives and the
 * search for the game data in a temporary folder, and the loading screen drawn into a headless
 * window and read back from the back buffer. Each fixture builds a folder under the temporary
 * directory named after the running test and removes it afterwards. gStartup, gScreenFacts and
 * gBasicData are process-wide, so every test puts back the values it changed.
 */
#include "app/application.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "services/startup_facts.h"
#include "data/basic_data.h"
#include "platform/back_buffer.h"
#include "platform/dx_graphics.h"
#include "platform/dx_system.h"
#include "tests/support/headless_window.h"
#include "tools/writers/media_writer.h"
#include "data/archive_key_texts.h"
#include "data/archive_reader.h"
#include "dict/message_dictionary.h"

namespace fs = std::filesystem;

namespace {

TEST(CommandLine, SplitAndFirstPass) {
  // One line per case, with the testPlay flag and the game folder expected after the first pass;
  // each folder ends in "/".
  struct Case {
    std::string line;
    bool testPlay;
    std::string folder;
  } cases[] = {
      {"", false, "Data/"},
      {"Test_Of_Main", true, "Data/"},
      {"  -f   Game2  Test_Of_Main ", true, "Game2/"},
      {"test_of_main -F x", false, "Data/"},  // exact, case-sensitive
      {"Test_Of_Main -f", true, "/"},         // "-f" last: the folder is "/"
      {"-f Test_Of_Main", false, "Test_Of_Main/"},
  };
  // Both globals are reset before every case, so a case's result cannot come from the one before
  // it.
  for (const Case& c : cases) {
    gStartup.testPlay = false;
    gStartup.gameFolder = "Data/";
    // In "-f Test_Of_Main" the name is taken as the folder after "-f", so test play stays off.
    ApplyCommandLineFirstPass(SplitCommandLine(c.line));
    EXPECT_EQ(gStartup.testPlay, c.testPlay) << c.line;
    EXPECT_EQ(gStartup.gameFolder, c.folder) << c.line;
  }
  // Back to the defaults the other tests expect.
  gStartup.gameFolder = "Data/";
  gStartup.testPlay = false;
}

TEST(CommandLine, LimitsOfTokens) {
  std::string many;
  // Sixty tokens "t0 " to "t59 " are split; only 50 come back, and one token of 400 characters is
  // cut to 255.
  for (int i = 0; i < 60; ++i) many.append("t").append(std::to_string(i)).append(" ");
  auto tokens = SplitCommandLine(many);
  EXPECT_EQ(tokens.size(), 50u);
  EXPECT_EQ(SplitCommandLine(std::string(400, 'x'))[0].size(), 255u);

  // Only tokens 0..39 are examined.
  std::string line;
  // Forty "x" tokens put the switch at index 40, past the examined range, so neither the debug
  // window nor test play is seen; in "a Use_Debug_Window" it sits at index 1 and is found.
  for (int i = 0; i < 40; ++i) line += "x ";
  EXPECT_FALSE(CommandLineAsksDebugWindow(SplitCommandLine(line + "Use_Debug_Window")));
  EXPECT_TRUE(CommandLineAsksDebugWindow(SplitCommandLine("a Use_Debug_Window")));
  gStartup.testPlay = false;
  ApplyCommandLineFirstPass(SplitCommandLine(line + "Test_Of_Main"));
  EXPECT_FALSE(gStartup.testPlay);
}

TEST(ScreenSetup, FromBasicDataBytes) {
  struct Case {
    // Inputs first, then the expected tile size, draw scale, output size and frame divisor.
    int tileByte, width, height, scaleByte, byte21, fps;
    int tile, scale, outW, outH, divisor;
  } cases[] = {
      {0x20, 640, 480, 1, 0, 60, 32, 1, 640, 480, 1},
      {0x10, 320, 240, 1, 1, 30, 16, 2, 640, 480, 2},   // 320 x 240 with byte 21: scale 2
      {0x10, 320, 240, 5, 1, 60, 16, 2, 640, 480, 1},   // whatever byte 32 holds
      {0x30, 320, 480, 1, 1, 60, 48, 1, 320, 480, 1},
      {0x28, 320, 240, 3, 0, 20, 40, 3, 960, 720, 3},
      {24, 640, 480, 1, 0, 15, 32, 1, 640, 480, 4},      // unknown tile byte keeps 32
      {0x20, 640, 480, 0, 0, 0, 32, 1, 640, 480, 60},     // scale below 1 counts as 1
      {0x20, 640, 480, -3, 0, 120, 32, 1, 640, 480, 1},   // above 60 fps: divisor 1, not 0
      {0x20, 0, -5, 1, 0, 60, 32, 1, 640, 480, 1},        // no size: the default one
  };
  for (const Case& c : cases) {
    // The last argument, 32, is the tile size the unknown tile byte comes back with.
    ScreenSetup s = ComputeScreenSetup(c.tileByte, c.width, c.height, c.scaleByte, c.byte21, c.fps, 32);
    EXPECT_EQ(s.tileSize, c.tile);
    EXPECT_EQ(s.drawScale, c.scale);
    // The output size is the input size times the scale: 320 x 240 at scale 3 gives 960 x 720.
    EXPECT_EQ(s.width, c.outW);
    EXPECT_EQ(s.height, c.outH);
    // In the cases with 30, 20 and 15 fps the divisor is 60 / fps: 2, 3 and 4.
    EXPECT_EQ(s.frameDivisor, c.divisor);
  }
}

// An archive header: signature "DX", format version, kind in the high half of offset 44.
std::string ArchiveHeader(int version, int kind) {
  std::string h(64, '\0');
  h[0] = 'D';
  h[1] = 'X';
  h[2] = static_cast<char>(version);
  // The kind goes in little-endian, low byte first: 300 is stored as 0x2C, 0x01. The four bytes
  // "body" make the result 68 bytes long.
  h[46] = static_cast<char>(kind & 0xFF);
  h[47] = static_cast<char>((kind >> 8) & 0xFF);
  return h + "body";
}

class DataLocationTest : public ::testing::Test {
 protected:
  // The data root is the executable folder plus "Data/", so the tests look at root/Data and
  // root/Data.grux.
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("grux_loc_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root);
    fs::create_directories(root);
    gStartup.exeFolder = root.string() + "/";
    gStartup.gameFolder = "Data/";
    gStartup.dataRoot = gStartup.exeFolder + gStartup.gameFolder;
    gStartup.archiveExtension = ".grux";
    gLanguage = 1;
  }
  void TearDown() override {
    fs::remove_all(root);
    gStartup.exeFolder.clear();
    gStartup.dataRoot.clear();
  }
  void Write(const std::string& name, const std::string& bytes) {
    fs::create_directories((root / name).parent_path());
    std::ofstream(root / name, std::ios::binary) << bytes;
  }
  fs::path root;
};

TEST_F(DataLocationTest, ProbeClassifiesPaths) {
  // No file and no folder gives -1; once a folder named Data exists, the same path gives 0.
  EXPECT_EQ(ProbeDataArchive((root / "Data.grux").string()), -1);
  fs::create_directories(root / "Data");
  EXPECT_EQ(ProbeDataArchive((root / "Data.grux").string()), 0);
  // Expected probe results: empty data, text or a header cut to 40 bytes gives -2, version 6 gives
  // 9, version 8 gives 10, 11 or 12 by kind, and an unknown kind gives -3.
  struct { std::string bytes; int result; } cases[] = {
      {"", -2}, {"not an archive at all", -2}, {ArchiveHeader(8, 0).substr(0, 40), -2},
      {ArchiveHeader(6, 0), 9}, {ArchiveHeader(8, 0), 10}, {ArchiveHeader(8, 300), 11},
      {ArchiveHeader(8, 314), 12}, {ArchiveHeader(8, 7), -3}};
  for (auto& c : cases) {
    Write("x.grux", c.bytes);
    EXPECT_EQ(ProbeDataArchive((root / "x.grux").string()), c.result) << c.bytes.size();
  }
}

TEST_F(DataLocationTest, MissingDataFolder) {
  DataLocation loc = LocateGameData();
  EXPECT_FALSE(loc.ok);
  EXPECT_NE(loc.message.find("could not be found"), std::string::npos) << loc.message;
  // The message names the full path that was searched.
  EXPECT_NE(loc.message.find(root.string() + "/Data/"), std::string::npos);
}

TEST_F(DataLocationTest, SingleArchiveBesideTheExecutable) {
  // A single archive of kind 300 beside the executable, which the probe classes as 11.
  Write("Data.grux", ArchiveHeader(8, 300));
  DataLocation loc = LocateGameData();
  ASSERT_TRUE(loc.ok) << loc.message;
  EXPECT_EQ(loc.kind, 11);
  // The key text comes from the kind alone and fits in 63 characters.
  EXPECT_EQ(loc.keyText, BuildArchiveKindKeyText(11));
  EXPECT_LE(loc.keyText.size(), 63u);

  Write("Data.grux", ArchiveHeader(8, 999));
  loc = LocateGameData();
  EXPECT_FALSE(loc.ok);
  EXPECT_NE(loc.message.find("Failed to load"), std::string::npos) << loc.message;

  // Junk probes as -2, which start-up reports as a format too old.
  Write("Data.grux", "junk");
  loc = LocateGameData();
  EXPECT_FALSE(loc.ok);
  EXPECT_NE(loc.message.find("too old"), std::string::npos) << loc.message;
}

TEST_F(DataLocationTest, DataFolderWithArchives) {
  fs::create_directories(root / "Data/BasicData");
  DataLocation loc = LocateGameData();
  // A folder with no archives is taken as plain data, kind 0.
  ASSERT_TRUE(loc.ok);  // a plain folder
  EXPECT_EQ(loc.kind, 0);

  // A junk file listed before a real archive is ignored.
  Write("Data/a_junk.grux", "junk");
  Write("Data/b_map.grux", ArchiveHeader(8, 314));
  loc = LocateGameData();
  ASSERT_TRUE(loc.ok) << loc.message;
  EXPECT_EQ(loc.kind, 12);

  // Listed last, it stops start-up naming that file.
  Write("Data/c_junk.GRUX", "junk");
  loc = LocateGameData();
  EXPECT_FALSE(loc.ok);
  EXPECT_NE(loc.message.find("Data/c_junk.GRUX"), std::string::npos) << loc.message;
  fs::remove(root / "Data/c_junk.GRUX");

  // Two kinds: both are named.
  Write("Data/c_other.grux", ArchiveHeader(8, 0));
  loc = LocateGameData();
  EXPECT_FALSE(loc.ok);
  EXPECT_NE(loc.message.find("Data/b_map.grux"), std::string::npos) << loc.message;
  EXPECT_NE(loc.message.find("Data/c_other.grux"), std::string::npos);
  fs::remove(root / "Data/c_other.grux");

  // Version 5 is refused as too old, and kind 1 below as unknown.
  Write("Data/d_old.grux", ArchiveHeader(5, 0));
  loc = LocateGameData();
  EXPECT_FALSE(loc.ok);
  EXPECT_NE(loc.message.find("too old format"), std::string::npos) << loc.message;
  fs::remove(root / "Data/d_old.grux");

  Write("Data/d_new.grux", ArchiveHeader(8, 1));
  loc = LocateGameData();
  EXPECT_FALSE(loc.ok);
  EXPECT_NE(loc.message.find("unknown versions"), std::string::npos) << loc.message;
}

class LoadingScreenTest : public ::testing::Test {
 protected:
  // The background is a 32 x 24 image and the gauge 100 x 10; texts 9 and 10 name them, and values
  // 19 and 20 place the gauge at (10, 100).
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("grux_loading_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root);
    fs::create_directories(root);
    StartHeadlessWindow();
    gStartup.gameFolder = root.string() + "/";
    gScreenFacts.drawScale = 2;
    gScreenFacts.width = 640;
    gScreenFacts.height = 480;
    gBasicData.SetDefaults();
    WriteImage("bg.bmp", RgbaImage(32, 24, 0xFF0000FF));
    WriteImage("gauge.bmp", RgbaImage(100, 10, 0xFFFF0000));
    gBasicData.texts[9] = "bg.bmp";
    gBasicData.texts[10] = "gauge.bmp";
    gBasicData.values[19] = 10;
    gBasicData.values[20] = 100;
    gBasicData.settings[33] = 3;  // fade in and fade out
  }
  void TearDown() override {
    // -999 releases the loading images before the library shuts down.
    DrawLoadingScreen(-999);
    DxShutdownLibrary();
    gStartup.gameFolder = "Data/";
    gScreenFacts.drawScale = 1;
    gBasicData.SetDefaults();
    fs::remove_all(root);
  }
  void WriteImage(const std::string& name, const RgbaImage& image) {
    std::vector<uint8_t> bytes = EncodeBmp(image);
    std::ofstream(root / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
  }
  // The top byte is masked off so that only the colour is compared.
  static uint32_t Pixel(int x, int y) {
    platform::SurfaceView view = platform::BackBuffer();
    return view.pixels[y * view.stride + x] & 0xFFFFFF;
  }
  fs::path root;
};

TEST_F(LoadingScreenTest, GaugeAndFadesAtTheDrawScale) {
  // -1000 loads the images; a second load must leave the handle count as it was.
  DrawLoadingScreen(-1000);
  int handles = DxImageHandleCount();
  DrawLoadingScreen(-1000);  // loading again (the next title processing) replaces the images
  EXPECT_EQ(DxImageHandleCount(), handles);
  struct Case {
    int n, x, y;
    uint32_t rgb;
  } cases[] = {
      {50, 60, 40, 0x0000FF},    // the background, stretched by the draw scale
      {50, 70, 50, 0x000000},    // beyond it
      {50, 30, 210, 0xFF0000},   // the gauge's first half from (10, 100) at scale 2
      {50, 130, 210, 0x000000},  // its second half is not drawn yet
      {100, 210, 210, 0xFF0000},
      {150, 300, 210, 0x000000},  // beyond its width nothing is drawn
      {-100, 60, 40, 0x000000},   // fully faded in black at the start of the fade-in
      {199, 30, 210, 0x030000},   // nearly black at the end of the fade-out
      {-1, 60, 40, 0x0000FD},     // almost no shade at the end of the fade-in
  };
  for (const Case& c : cases) {
    DrawLoadingScreen(c.n);
    EXPECT_EQ(Pixel(c.x, c.y), c.rgb) << "n=" << c.n << " at " << c.x << "," << c.y;
  }
  // Once released, drawing at n = 50 leaves the pixel black.
  DrawLoadingScreen(-999);
  DrawLoadingScreen(50);
  EXPECT_EQ(Pixel(60, 40), 0x000000u);  // released: nothing left to draw
}

}  // namespace
