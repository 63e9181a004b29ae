// End to end on the generated demo: title processing and the frame loop set the field map up,
// place the player and centre the view; the field's walls, the sign and the villager's pages
// behave as the demo lays them out, and the objects that stand on it stop a player a whole tile
// short of them from every side and answer there.
#include <algorithm>
#include <cctype>
#include <climits>
#include <functional>
#include <string>

#include "interp/event_interpreter.h"
#include "interp/variable_store.h"
#include "services/shell_requests.h"
#include "map/game_map.h"
#include "tests/map/map_test_support.h"
#include "tests/support/demo_session.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/demo_ledger.h"

namespace maptest {
namespace {

// The shared demo session with the walking checks' start: the run-once automatic pages count as
// done, so the player is free.
class DemoFieldTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(session.Start(folder.path()));
  }
  void TearDown() override {
    session.Stop();
    MapTest::TearDown();
  }
  // Runs the frame loop until the map has run `frames` updates (the window then closes); `onFrame`
  // is called between frames with the number of map updates so far.
  void RunFrames(int frames) {
    session.Run([this](int frame) {
      if (onFrame) onFrame(frame);
      return true;
    }, frames);
  }

  testsupport::TempFolder folder;
  testsupport::DemoSession session;
  std::function<void(int)> onFrame;
};

TEST_F(DemoFieldTest, FieldIsSetUpWithItsEventsAndThePlayerAtTheStart) {
  RunFrames(30);
  EXPECT_EQ(gScene.state, 1);
  EXPECT_GE(gGameMap.frameCounter, 30);
  EXPECT_EQ(gGameMap.mapId, demo::kFieldMapId);
  EXPECT_EQ(gGameMap.GetWidth(), demo::kFieldWidth);
  EXPECT_EQ(gGameMap.GetHeight(), demo::kFieldHeight);
  EXPECT_EQ(gPlayer.x, 24);
  EXPECT_EQ(gPlayer.y, 18);
  EXPECT_EQ(gGameMap.displayX, 320);
  EXPECT_EQ(gGameMap.displayY, 256);
  // With the variable demo's two counters, the sound and MIDI showcases, the pictures page, the
  // notice board, the well, the pictures showcase's easel, the scenery's walker, the four walkers
  // and the ledger board, and the showcases added since (house door, cat, ...).
  ASSERT_EQ(gGameMap.events.size(), 28u);
  const Game_Event& sign = gGameMap.events[0];
  EXPECT_EQ(sign.pageIndex, 0);
  EXPECT_EQ(sign.tileGraphic, demo::kChipSign);
  EXPECT_EQ(sign.x, 2 * (demo::kStartX + 1));
  EXPECT_EQ(sign.y, 2 * (demo::kStartY - 1));
  const Game_Event& villager = gGameMap.events[1];
  EXPECT_EQ(villager.pageIndex, 0);
  EXPECT_EQ(villager.graphicName, demo::kVillagerSheet);
  EXPECT_EQ(villager.moveType, 1);
  EXPECT_EQ(villager.triggerType, 0);
  EXPECT_EQ(villager.passThrough, 0);
  for (const Game_Event& e : gGameMap.events) {
    if (e.id == demo::kAutoEraseId) EXPECT_EQ(e.pageIndex, -1);  // marked done: no page holds
    else EXPECT_EQ(e.pageIndex, 0) << e.id;
  }
}

TEST_F(DemoFieldTest, HedgeLakeAndSignBlockThePlayerUnlessItPassesThrough) {
  RunFrames(30);
  struct Case { const char* name; int x, y, d; };
  const Case cases[] = {
      {"left, east of the hedge", 2 * (demo::kHedgeColumn + 1), 18, 4},
      {"down, above the lake", 2 * demo::kLakeNorthX, 2 * demo::kLakeNorthY, 2},
      {"right, into the sign", 24, 16, 6},
      // The half row below the sign (its front tile's upper half), and the music box's half row
      // above it, taken from the path.
      {"up, from below the sign", 26, 18, 8},
      {"down, from the path to the music box", 2 * demo::kMusicBoxX, 2 * (demo::kStartY + 1), 2},
  };
  for (const Case& c : cases) {
    gPlayer.passThrough = 0;
    EXPECT_FALSE(gPlayer.CanMove(c.x, c.y, c.d)) << c.name;
    gPlayer.passThrough = 1;
    EXPECT_TRUE(gPlayer.CanMove(c.x, c.y, c.d)) << c.name;
  }
  gPlayer.passThrough = 0;
  // Walking left from the start ends against the hedge.
  int steps = 0;
  while (gPlayer.MoveLeft(false) && steps < 100) ++steps;
  EXPECT_EQ(gPlayer.x, 2 * (demo::kHedgeColumn + 1));
}

TEST_F(DemoFieldTest, VariableZeroSwitchesTheVillagersPageOnTheNextFrame) {
  int pageBefore = -2;
  onFrame = [&](int frame) {
    if (frame != 30) return;
    pageBefore = gGameMap.events[1].pageIndex;
    gVariables.SetNumber(2000000, 1);
    gEventsNeedRefresh = true;
  };
  RunFrames(31);
  EXPECT_EQ(pageBefore, 0);
  EXPECT_EQ(gGameMap.events[1].pageIndex, 1);
  EXPECT_EQ(gGameMap.events[1].graphicName, demo::kVillagerSheet);
  EXPECT_EQ(gGameMap.events[1].moveType, 0);
}

TEST_F(DemoFieldTest, ReloadingTheDataKeepsTheViewAndTheMap) {
  RunFrames(30);
  gGameMap.displayX = 123;
  gGameMap.displayY = 45;
  ReloadGameData();
  EXPECT_EQ(gScene.state, 1);
  EXPECT_EQ(gGameMap.mapId, demo::kFieldMapId);
  EXPECT_EQ(gGameMap.displayX, 123);
  EXPECT_EQ(gGameMap.displayY, 45);
  EXPECT_EQ(gGameMap.events.size(), 28u);
  EXPECT_EQ(gSystemState.panoramaImage, 0);  // the sky of the panorama and fog type's row 0
}

// The objects that stand on the field and answer the confirm key, each with the tile (same
// column) where a walk up toward it begins.
struct StandingObject {
  const char* name;
  int x, y;   // tiles
  int fromY;  // tiles
};

void PrintTo(const StandingObject& o, std::ostream* out) { *out << o.name; }

class DemoStandingObjectTest : public DemoFieldTest, public ::testing::WithParamInterface<StandingObject> {};

// A player walking up from below stops a whole tile short of the object, as it does from above and
// from the sides, and the confirm key makes the object answer from there.
TEST_P(DemoStandingObjectTest, WalkingUpFromBelowStopsAWholeTileShortAndEnterMakesItAnswer) {
  const StandingObject o = GetParam();
  int objectId = -1;
  bool placed = false;
  int highest = INT_MAX;  // the smallest y the player took on the way
  const int stop = 2 * (o.y + 1);
  using testsupport::DemoSession;
  const size_t done = session.RunSteps(
      {
          DemoSession::Do([&] {
            for (const Game_Event& e : gGameMap.events)
              if (e.x == 2 * o.x && e.y == 2 * o.y && !e.passThrough && (e.tileGraphic >= 0 || !e.graphicName.empty()))
                objectId = e.id;
            gPlayer.PlaceAt(2 * o.x, 2 * o.fromY, true);
            placed = true;
            DemoSession::Press(SDL_SCANCODE_UP);
          }),
          // The key stays held until the player has stood still, facing up, for half a second.
          DemoSession::Until([] {
            return gPlayer.realY == gPlayer.TargetRealY() && gPlayer.direction == 8 && gPlayer.stopCount > 30;
          }),
          DemoSession::Do([] { DemoSession::Release(SDL_SCANCODE_UP); }),
          DemoSession::Tap(SDL_SCANCODE_RETURN),
          DemoSession::Until([&] { return gMainInterpreter.IsRunning() && gMainInterpreter.mapEventId == objectId; }),
      },
      3000, [&](int) {
        if (placed) highest = std::min(highest, gPlayer.y);
      });
  ASSERT_GE(objectId, 0) << o.name << " is not on the map";
  EXPECT_EQ(done, 5u) << o.name << ": the walk got stuck at " << gPlayer.x << ", " << gPlayer.y;
  EXPECT_GE(highest, stop) << o.name << ": the player stepped into its tile";
  EXPECT_EQ(gPlayer.y, stop) << o.name;
  EXPECT_EQ(gPlayer.x, 2 * o.x) << o.name;
}

INSTANTIATE_TEST_SUITE_P(
    Field, DemoStandingObjectTest,
    ::testing::Values(StandingObject{"sign", demo::kStartX + 1, demo::kStartY - 1, demo::kStartY + 1},
                      StandingObject{"easel", demo::kEaselX, demo::kEaselY, demo::kStartY + 1},
                      StandingObject{"ledger board", demo::kLedgerX, demo::kLedgerY, demo::kStartY + 1},
                      StandingObject{"notice board", demo::kNoticeBoardX, demo::kNoticeBoardY, demo::kStartY + 1},
                      StandingObject{"save stone", demo::kSaveStoneX, demo::kSaveStoneY, demo::kStartY + 1},
                      // The cat sits at (4, 11), below and west of the position sign: the walk begins next to it.
                      StandingObject{"position sign", demo::kPositionSignX, demo::kPositionSignY, demo::kPositionSignY + 1},
                      StandingObject{"well", demo::kWellX, demo::kWellY, demo::kWellY + 2},
                      StandingObject{"piano's sign", demo::kPianoX, demo::kShowcaseSignY, demo::kShowcaseSignY + 2}),
    [](const ::testing::TestParamInfo<StandingObject>& info) {
      std::string name = info.param.name;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace
}  // namespace maptest
