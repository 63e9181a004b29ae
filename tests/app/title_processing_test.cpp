// Title processing on a generated game: the start position, which data it reloads, the basic
// data's fallback, and that nothing is left pointing into the state it replaces.
#include "app/title_processing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "services/startup_facts.h"
#include "app/http_download.h"
#include "services/key_config.h"
#include "data/basic_data.h"
#include "data/database.h"
#include "data/tile_set.h"
#include "interp/variable_store.h"
#include "map/game_map.h"
#include "platform/dx_system.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "present/text/window_hand_over.h"
#include "state/system_state.h"
#include "interp/event_interpreter.h"
#include "tools/writers/basic_data_writer.h"
#include "tools/writers/database_writer.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/map_writer.h"

namespace fs = std::filesystem;

namespace {

// A clock that moves only when the program sleeps, so the waits can be measured.
int64_t gTitleClockNow = 0;
int64_t TitleClockNow() { return gTitleClockNow; }
void TitleClockSleep(int64_t micros) { gTitleClockNow += micros; }

class TitleProcessing : public testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("grux_title_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    ASSERT_TRUE(WriteDemoGame(root.string() + "/Data/"));
    // The loading screen reads its images beside the running program, which here is the test
    // program: without them it would wait to show that they are missing.
    BasicDataFile basic = DemoBasicData();
    basic.texts[9].clear();
    basic.texts[10].clear();
    ASSERT_TRUE(WriteGameDataBytes(root.string() + "/Data/BasicData/Game.dat", WriteGameDat(basic)));
    savedExe = gStartup.exeFolder;
    gStartup.exeFolder = root.string() + "/";
    gStartup.gameFolder = "Data/";
    gStartup.dataRoot = gStartup.exeFolder + gStartup.gameFolder;
    // MIDI songs are preloaded from the game folder, which the platform resolves beside the
    // running program (the test program here): the demo's MIDI row is emptied, or preloading
    // would report its song missing and wait.
    Database system;
    system.kind = kSystemDb;
    ASSERT_TRUE(LoadDatabaseFiles(system, "BasicData/SysDataBase"));
    system.SetString(1, demo::kMidiSongRow, 0, "");
    ASSERT_TRUE(SaveDatabaseFiles(gStartup.dataRoot, "BasicData/SysDataBase", system));
    DxSetScreenMode(640, 480, 32, 60);
    ASSERT_EQ(DxStartLibrary(), 0);
  }
  void TearDown() override {
    platform::SetTimeSourceForTests(nullptr, nullptr);
    DxShutdownLibrary();
    gStartup.exeFolder = savedExe;
    gStartup.dataRoot = gStartup.exeFolder + gStartup.gameFolder;
    gStartup.testPlay = false;
    gDownloadState = DownloadState();
    gSystemState = SystemState();
    // The demo's basic data and the player it made would give later tests the demo's graphic.
    gBasicData = BasicData();
    gPlayer = Game_Player();
    ResetMainInterpreter();
    fs::remove_all(root);
  }
  // What start-up does before the first title processing.
  void StartUp(bool testPlay) {
    gStartup.testPlay = testPlay;
    LoadBasicData(gStartup.dataRoot + "BasicData/Game.dat", true);
    gFirstTitle = true;
    gFirstFade = true;
    LoadDatabases(false);
  }

  fs::path root;
  std::string savedExe;
};

TEST_F(TitleProcessing, RestartLeavesNothingPointingIntoTheReplacedState) {
  StartUp(false);
  RunTitleProcessing();
  // A game in progress: a map shown, a call waiting for a message, a choice and a download.
  gGameMap.mapId = 3;
  gTransferRequest.requested = true;
  EventInterpreter& call = gMainInterpreter.AddChild();
  EventInterpreter& inner = call.AddChild();
  gWindowHandOver.RegisterMessageWait(1, &call);
  gWindowHandOver.RegisterChoiceWait(2, &inner);
  gDownloadState.waitFlag = &inner.blockingWait;
  ASSERT_TRUE(SetKeyConfig(101, 0, true));  // a script changed the confirm key
  gScene.state = 0;

  RunTitleProcessing();
  EXPECT_EQ(gWindowHandOver.messageWaitRecord, nullptr);
  EXPECT_EQ(gWindowHandOver.choiceWaitRecord, nullptr);
  EXPECT_EQ(gDownloadState.waitFlag, nullptr);
  EXPECT_TRUE(gMainInterpreter.children.empty());
  EXPECT_EQ(gVariables.systemState, &gSystemState);
  EXPECT_EQ(GetKeyConfigCode(0, true), GetKeyConfigCode(0, true, KeyConfig()));
  for (Database* db : {&gSystemDatabase, &gUserDatabase, &gChangeableDatabase}) {
    EXPECT_EQ(db->systemDb, &gSystemDatabase);
    EXPECT_EQ(db->userDb, &gUserDatabase);
    EXPECT_EQ(db->changeableDb, &gChangeableDatabase);
  }
  // The first frame transfers to the start position, in half tiles.
  EXPECT_EQ(gScene.state, 1);
  EXPECT_EQ(gGameMap.mapId, -1);
  EXPECT_FALSE(gTransferRequest.requested);
  EXPECT_EQ(gTransferRequest.mapId, demo::kFieldMapId);
  EXPECT_EQ(gTransferRequest.x, 2 * demo::kStartX);
  EXPECT_EQ(gTransferRequest.y, 2 * demo::kStartY);
  EXPECT_EQ(gPlayer.graphicName, demo::kPlayerSheet);
  EXPECT_EQ(gTileSets.GetCount(), 1);
}

// Start-up has just faded the loading screen in: the first pass only fades out (four 16 ms
// steps), every later one fades in first.
TEST_F(TitleProcessing, FadesInOnlyAfterTheFirstPass) {
  StartUp(false);
  platform::SetTimeSourceForTests(TitleClockNow, TitleClockSleep);
  for (int64_t expected : {4 * 16000, 8 * 16000, 8 * 16000}) {
    int64_t before = gTitleClockNow;
    RunTitleProcessing();
    EXPECT_EQ(gTitleClockNow - before, expected);
  }
}

// Start-up has just loaded the databases, so outside test play the first pass keeps what it
// holds; every later pass, and every pass in test play, reads them again. A changed start
// position shows which happened.
TEST_F(TitleProcessing, ReloadsTheDatabasesExceptOnTheFirstPassOutsideTestPlay) {
  struct Case {
    bool testPlay;
    bool reloadsOnFirst;
  } cases[] = {{false, false}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.testPlay ? "test play" : "play");
    StartUp(c.testPlay);
    ASSERT_TRUE(gSystemDatabase.SetInt(7, 0, 1, 30));
    RunTitleProcessing();
    EXPECT_EQ(gTransferRequest.x, 2 * (c.reloadsOnFirst ? demo::kStartX : 30));
    ASSERT_TRUE(gSystemDatabase.SetInt(7, 0, 1, 30));
    RunTitleProcessing();
    EXPECT_EQ(gTransferRequest.x, 2 * demo::kStartX);
  }
}

// "Game.dat" of the data folder first; when it cannot be read, the one beside the executable.
TEST_F(TitleProcessing, BasicDataFallsBackBesideTheExecutable) {
  BasicDataFile beside = DefaultBasicDataFile();
  beside.texts[0] = "Beside";
  beside.texts[7] = "CharaChip/other.png";
  std::string dataFile = gStartup.dataRoot + "BasicData/Game.dat";
  std::string original;
  {
    std::ifstream in(dataFile, std::ios::binary);
    original.assign(std::istreambuf_iterator<char>(in), {});
  }
  struct Case {
    const char* name;
    std::string dataFolderBytes;  // empty: no file
    bool besideExists;
    const char* title;
  } cases[] = {
      {"both", original, true, demo::kTitle},
      {"data folder's missing", "", true, "Beside"},
      {"data folder's damaged", original.substr(0, 40), true, "Beside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartUp(false);
    fs::remove(dataFile);
    if (!c.dataFolderBytes.empty()) std::ofstream(dataFile, std::ios::binary) << c.dataFolderBytes;
    fs::remove(root / "Game.dat");
    if (c.besideExists) WriteGameDataBytes((root / "Game.dat").string(), WriteGameDat(beside));
    RunTitleProcessing();
    EXPECT_EQ(gBasicData.Text(0), c.title);
    EXPECT_EQ(gPlayer.graphicName, gBasicData.Text(7));
  }
}

}  // namespace
