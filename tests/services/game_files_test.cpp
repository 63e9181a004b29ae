// The game's own files as every command that writes or deletes by a script's name sees them: the
// running executable, the basic data and the packed archives, by their text and by the file the
// case-insensitive file layer would reach.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "services/path_utils.h"
#include "services/startup_facts.h"
#include "tests/support/game_files.h"
#include "tests/support/temp_folder.h"

namespace {

class GameFileTest : public testing::Test {
 protected:
  void SetUp() override {
    savedExe = gStartup.exeFolder;
    gStartup.exeFolder = folder.path() + "/";
    files = std::make_unique<testsupport::GameFilesInFolder>(gStartup.exeFolder);
  }
  void TearDown() override {
    files.reset();
    gStartup.exeFolder = savedExe;
  }

  testsupport::TempFolder folder{"grux_gamefiles"};
  std::unique_ptr<testsupport::GameFilesInFolder> files;
  std::string savedExe;
};

TEST_F(GameFileTest, EachNameIsTheFileItReaches) {
  struct Case {
    std::string path;
    GameFile kind;
  } cases[] = {
      {"Game", GameFile::kExecutable},
      {"game", GameFile::kExecutable},
      {"GAME", GameFile::kExecutable},
      {gStartup.exeFolder + "gaME", GameFile::kExecutable},
      {"Data/BasicData/CommonEvent.dat", GameFile::kBasicData},
      {"data/basicdata/game.dat", GameFile::kBasicData},
      {"Data\\BasicData\\Game.project", GameFile::kBasicData},
      {"Data/BasicData/Missing.dat", GameFile::kBasicData},
      {"Ｄａｔａ/ＢａｓｉｃＤａｔａ/ＣｏｍｍｏｎＥｖｅｎｔ．ｄａｔ", GameFile::kBasicData},
      {"Data.grux", GameFile::kArchive},
      {"dATA.gRUX", GameFile::kArchive},
      {"Ｄａｔａ．ｇｒｕｘ", GameFile::kArchive},
      {"Data/MapData.grux", GameFile::kArchive},
      {gStartup.exeFolder + "Data.grux", GameFile::kArchive},
      {"Game.txt", GameFile::kNone},
      {"Game2", GameFile::kNone},
      {"Save/game.dat", GameFile::kNone},
      {"Save/Data.grux.txt", GameFile::kNone},
      {"Data/Picture/a.png", GameFile::kNone},
      // The layer keeps full-width names apart from ASCII ones: this is another file.
      {"Ｇａｍｅ", GameFile::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(GameFileAt(c.path), c.kind);
    EXPECT_EQ(IsGameFile(c.path), c.kind != GameFile::kNone);
  }
}

TEST_F(GameFileTest, TheFileOnDiskDecidesNotTheText) {
  // A file of its own whose name differs only in case is not the executable.
  std::ofstream(gStartup.exeFolder + "game") << "a player's file";
  EXPECT_EQ(GameFileAt("game"), GameFile::kNone);
  EXPECT_EQ(GameFileAt("Game"), GameFile::kExecutable);
  // A linked folder or a hard link is another way to the same file.
  std::filesystem::create_directory_symlink(".", gStartup.exeFolder + "Here");
  std::filesystem::create_hard_link(gStartup.exePath, gStartup.exeFolder + "Twin");
  EXPECT_EQ(GameFileAt("Here/Game"), GameFile::kExecutable);
  EXPECT_EQ(GameFileAt("Here/Here/Game"), GameFile::kExecutable);
  EXPECT_EQ(GameFileAt("Twin"), GameFile::kExecutable);
  EXPECT_EQ(GameFileAt("Here/game.txt"), GameFile::kNone);
  // Without a known executable only the name tests remain.
  gStartup.exePath.clear();
  EXPECT_EQ(GameFileAt("Game"), GameFile::kNone);
  EXPECT_EQ(GameFileAt("Data.grux"), GameFile::kArchive);
}

TEST_F(GameFileTest, ArchivesGoByTheGamesOwnExtension) {
  gStartup.archiveExtension = ".pak";  // chosen by a key file
  EXPECT_EQ(GameFileAt("Data.pak"), GameFile::kArchive);
  EXPECT_EQ(GameFileAt("data/basicdata.PAK"), GameFile::kArchive);
  EXPECT_EQ(GameFileAt("Data.grux"), GameFile::kNone);
}

}  // namespace
