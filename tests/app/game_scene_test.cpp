// The frame loop of the game scene in a headless window, on a stepped clock.
#include "app/game_scene.h"

#include <gtest/gtest.h>

#include "services/startup_facts.h"
#include "app/input_replay.h"
#include "app/input_update.h"
#include "services/input_state.h"
#include "app/window_caption.h"
#include "data/database.h"
#include "map/game_map.h"
#include "platform/dx_system.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "interp/variable_store.h"
#include "present/sound/sound_manager.h"
#include "services/fatal_request.h"
#include "tests/support/headless_window.h"
#include "tests/support/temp_folder.h"
#include "tools/writers/database_writer.h"
#include "tools/writers/map_writer.h"
#include "present/text/window_hand_over.h"
#include "tests/support/scene_records.h"

namespace {

// Time moves by the loop's waits and a little per pump; the window closes after `closeAfter`
// waits, which ends the loop.
class SteppedClock : public PacingClock {
 public:
  int64_t NowMicros() override { return now; }
  void SleepPumping(int ms) override {
    now += int64_t{ms} * 1000;
    if (++sleeps == closeAfter) PushQuit();
  }
  bool Pump() override {
    now += 100;
    return DxPumpMessages() != 0;
  }
  int64_t now = 5000000;
  int sleeps = 0;
  int closeAfter = 8;
};

class FrameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessWindow();
    gPacingClock = &clock;
    gScreenFacts.frameDivisor = 2;
    gFrameState.measuredFps = 0;
    gFrameState.extraFrameWaitMs = 0;
    ResetInputGlobals();
    ResetSceneRecords();
    gWindowHandOver = WindowHandOver();
    gTransferRequest = TransferRequest();
    gScene.state = 1;
    gGameMap = GameMap();
    gPlayer = Game_Player();
    gReplayPlaying = false;
    gReplayStopRequest = false;
  }
  void TearDown() override {
    gSystemDatabase = Database();
    if (!savedRoot.empty()) gStartup.dataRoot = savedRoot;
    scene.Destroy();
    DxShutdownLibrary();
    gPacingClock = &defaultClock;
    gScreenFacts.frameDivisor = 1;
    ResetSceneRecords();
    gWindowHandOver = WindowHandOver();
    gTransferRequest = TransferRequest();
    gGameMap = GameMap();
    gReplayPlaying = false;
    gReplayStopRequest = false;
  }
  // The first frame goes to map 3 of the system database, `map` in a game folder of its own, at (4, 6).
  void StartOnMap(const MapData& map) {
    savedRoot = gStartup.dataRoot;
    gStartup.dataRoot = folder.path() + "/";
    ASSERT_TRUE(WriteGameDataBytes(gStartup.dataRoot + "MapData/start.mps", WriteMapFile(map)));
    gSystemDatabase = Database();
    AddDatabaseType(gSystemDatabase, "Maps", {2}, 4);
    gSystemDatabase.SetString(0, 3, 0, "MapData/start.mps");
    gTransferRequest.mapId = 3;
    gTransferRequest.x = 4;
    gTransferRequest.y = 6;
  }
  testsupport::TempFolder folder;
  std::string savedRoot;
  SteppedClock clock;
  PacingClock defaultClock;
  GameScene scene;
};

TEST_F(FrameLoopTest, FirstFrameGoesToTheStartMapAndAClosedWindowEndsTheLoop) {
  MapData map;
  map.ResetTiles();
  ASSERT_NO_FATAL_FAILURE(StartOnMap(map));
  scene.RunFrameLoop();
  EXPECT_EQ(gGameMap.mapId, 3);
  EXPECT_EQ(gPlayer.x, 4);
  EXPECT_EQ(gPlayer.y, 6);
  EXPECT_EQ(gScene.state, 1);  // closing the window leaves the state as it was
  EXPECT_TRUE(scene.presentPending);
  // The newest frame time is the update pass's duration, not the frame's start time.
  EXPECT_GE(gFrameState.frameTimes[0], 0);
  EXPECT_LT(gFrameState.frameTimes[0], 1000000);
}

// A tile id below 0 found while drawing ends nothing on the spot: the frame is finished, then the
// loop hands the request (exit code 1 and the report) to the outer loop.
TEST_F(FrameLoopTest, NegativeTileIdIsHandedOnAfterTheFrame) {
  MapData map;
  map.ResetTiles();
  map.SetTile(0, 5, 7, -5);
  ASSERT_NO_FATAL_FAILURE(StartOnMap(map));
  gCaptionState.lastDrawMicros = -1;
  scene.RunFrameLoop();
  FatalRequest request = TakeFatalRequest();
  ASSERT_TRUE(request.pending);
  EXPECT_EQ(request.exitCode, 1);
  EXPECT_FALSE(request.lines[1].empty());
  EXPECT_NE(request.lines[2].find(" -5 "), std::string::npos) << request.lines[2];
  EXPECT_GE(gCaptionState.lastDrawMicros, 0);  // set as the last step of the frame's drawing
  EXPECT_LT(clock.sleeps, clock.closeAfter);  // the loop returned before the window closed
  EXPECT_EQ(gScene.state, 1);
}

TEST_F(FrameLoopTest, StoppingAReplaySendsTheGameBackToTheTitle) {
  gReplayPlaying = true;
  gReplayStopRequest = true;
  scene.RunFrameLoop();
  EXPECT_EQ(gScene.state, 0);
  EXPECT_FALSE(gReplayPlaying);
  EXPECT_FALSE(gReplayStopRequest);
  EXPECT_EQ(gGameMap.mapId, -1);  // no frame body ran
}

}  // namespace
