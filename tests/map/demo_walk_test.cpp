// End to end on the demo with keys pushed as SDL events (the real input path): the player walks to
// the hedge and to the path above the lake, talks to the villager on its route, steps on the
// stone twice; the frame counter, the self-erasing event and the wanderer's pen are checked on
// the way. The recorded replay played back gives the same positions, and the same walk at 30
// frames per second ends on the same cells.
#include <string>
#include <vector>

#include "services/random.h"
#include "interp/event_interpreter.h"
#include "tests/support/demo_session.h"
#include "present/text/window_hand_over.h"

namespace {

using testsupport::DemoSession;
using Step = DemoSession::Step;

// Where the characters stand; sampled every 10 frames for the replay comparison.
struct Positions {
  int frame, playerX, playerY, villagerX, villagerY, wandererX, wandererY;
  bool operator==(const Positions&) const = default;
};

// What the walk saw at its stops.
struct WalkResult {
  size_t stepsDone = 0;
  int endFrame = 0;
  int hedgeX = -1, hedgeDisplayX = -1;
  int lakeX = -1, lakeY = -1, lakeDisplayX = -1, lakeDisplayY = -1;
  int variable0 = -1, villagerPage = -1;
  int afterFirstPushY = -1, afterSecondPushY = -1;
  int stoneCount = -1, frameCount = -1, framesRun = -1, autoDone = -1;
  bool autoErased = false;
  std::vector<int> villagerTileX;  // by map frame; -1 before the walk began
  std::vector<Positions> samples;
};

Game_Event& DemoEventById(int id) {
  for (Game_Event& e : gGameMap.events)
    if (e.id == id) return e;
  ADD_FAILURE() << "no event " << id;
  return gGameMap.events.front();
}

// Precise positions of the walk's stops.
constexpr int kStonePX = 2 * demo::kStoneX, kStonePY = 2 * demo::kStoneY;
constexpr int kRouteEndPX = 2 * (demo::kVillagerX + demo::kVillagerRouteTiles);
constexpr int kBesidePX = kRouteEndPX + 2;  // east of the villager's route end
constexpr int kRowPY = 2 * demo::kStartY;

bool StopsAtRest(const Game_Character& c) { return c.realX == c.TargetRealX() && c.realY == c.TargetRealY(); }
bool PlayerFreeToWalk() { return StopsAtRest(gPlayer) && !gPlayer.forcedRoute && gMainInterpreter.IsIdle() && !gWindowHandOver.windowOpen; }
int SelfVariable0(int eventId) { return gVariables.GetNumber(demo::MapEventSelf(eventId, 0)); }

class DemoWalkTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kSeed = 20261212;
  void TearDown() override {
    session.Stop();
    gScreenFacts.frameDivisor = 1;
    gReplay.Clear();
    gReplayPlaying = false;
  }

  // Starts the demo with the greeting skipped but the self-erasing event left to run. The
  // generator starts from a fixed state, which the record's seed marker keeps for the replay.
  void Start(int frameDivisor) {
    GenerateRandom(2, kSeed);
    ASSERT_NO_FATAL_FAILURE(session.Start(folder.path()));
    gVariables.SetNumber(demo::kAutoEraseDoneVariable, 0);
    gScreenFacts.frameDivisor = frameDivisor;
  }

  // Holds `key` until the player's step toward the cell where `arrived` holds has begun, then
  // lets go and waits until it stands there.
  static std::vector<Step> WalkUntil(SDL_Scancode key, std::function<bool()> arrived) {
    return {DemoSession::Do([key] { DemoSession::Press(key); }), DemoSession::Until(arrived),
            DemoSession::Do([key] { DemoSession::Release(key); }), DemoSession::Until(PlayerFreeToWalk)};
  }

  WalkResult Walk() {
    WalkResult r;
    std::vector<Step> steps;
    auto add = [&](std::vector<Step> more) { steps.insert(steps.end(), more.begin(), more.end()); };
    // Left from the start: the player stops east of the hedge, and the view follows it.
    add({DemoSession::Do([] { DemoSession::Press(SDL_SCANCODE_LEFT); }),
         DemoSession::Until([] { return StopsAtRest(gPlayer) && gPlayer.x == 2 * (demo::kHedgeColumn + 1); }),
         DemoSession::Wait(20),
         DemoSession::Do([&] {
           DemoSession::Release(SDL_SCANCODE_LEFT);
           r.hedgeX = gPlayer.x;
           r.hedgeDisplayX = gGameMap.displayX;
         })});
    // Along the row to the lake's column, then down: it stops on the path above the water.
    add(WalkUntil(SDL_SCANCODE_RIGHT, [] { return gPlayer.x == 2 * demo::kLakeNorthX; }));
    add({DemoSession::Do([] { DemoSession::Press(SDL_SCANCODE_DOWN); }),
         DemoSession::Until([] { return StopsAtRest(gPlayer) && gPlayer.y == 2 * demo::kLakeNorthY; }),
         DemoSession::Wait(20),
         DemoSession::Do([&] {
           DemoSession::Release(SDL_SCANCODE_DOWN);
           r.lakeX = gPlayer.x;
           r.lakeY = gPlayer.y;
           r.lakeDisplayX = gGameMap.displayX;
           r.lakeDisplayY = gGameMap.displayY;
         })});
    // Back up to the row, west to the column beside the villager's route end, down beside it.
    add(WalkUntil(SDL_SCANCODE_UP, [] { return gPlayer.y == kRowPY; }));
    add(WalkUntil(SDL_SCANCODE_LEFT, [] { return gPlayer.x == kBesidePX; }));
    add(WalkUntil(SDL_SCANCODE_DOWN, [] { return gPlayer.y == 2 * demo::kVillagerY; }));
    // While the villager waits at the route's end: face it (it blocks the step) and talk.
    add({DemoSession::Until([] {
           const Game_Event& v = DemoEventById(1);
           return v.x == kRouteEndPX && StopsAtRest(v) && v.waitCount > 10;
         }),
         DemoSession::Tap(SDL_SCANCODE_LEFT), DemoSession::Tap(SDL_SCANCODE_RETURN),
         DemoSession::Until([] { return DemoEventById(1).pageIndex == 1; }),
         DemoSession::Do([&] {
           r.variable0 = gVariables.GetNumber(demo::kDemoVariable0);
           r.villagerPage = DemoEventById(1).pageIndex;
         }),
         // The message closes by the confirm key; the page's script then ends.
         [](int elapsed) {
           if (elapsed % 6 == 0) DemoSession::Press(SDL_SCANCODE_RETURN);
           if (elapsed % 6 == 2) DemoSession::Release(SDL_SCANCODE_RETURN);
           return elapsed % 6 == 3 && PlayerFreeToWalk();
         }});
    // Up the column, west onto the row below the stone, and up onto it: it counts and pushes the
    // player a tile up. Stepping down onto it again does the same.
    add(WalkUntil(SDL_SCANCODE_UP, [] { return gPlayer.y == kStonePY + 2; }));
    add(WalkUntil(SDL_SCANCODE_LEFT, [] { return gPlayer.x == kStonePX; }));
    add({DemoSession::Do([] { DemoSession::Press(SDL_SCANCODE_UP); }),
         DemoSession::Until([] { return SelfVariable0(demo::kStoneId) == 1; }),
         DemoSession::Do([] { DemoSession::Release(SDL_SCANCODE_UP); }), DemoSession::Until(PlayerFreeToWalk),
         DemoSession::Do([&] { r.afterFirstPushY = gPlayer.y; }),
         DemoSession::Do([] { DemoSession::Press(SDL_SCANCODE_DOWN); }),
         DemoSession::Until([] { return SelfVariable0(demo::kStoneId) == 2; }),
         DemoSession::Do([] { DemoSession::Release(SDL_SCANCODE_DOWN); }), DemoSession::Until(PlayerFreeToWalk),
         DemoSession::Do([&] { r.afterSecondPushY = gPlayer.y; }), DemoSession::Wait(10)});
    // Every frame: the villager's tile and, every 10 frames, everyone's position.
    for (Step& step : steps) {
      step = [step, &r](int elapsed) {
        const int frame = gGameMap.frameCounter;
        if (frame >= static_cast<int>(r.villagerTileX.size())) r.villagerTileX.resize(static_cast<size_t>(frame) + 1, -1);
        r.villagerTileX[static_cast<size_t>(frame)] = DemoEventById(1).x / 2;
        if (frame % 10 == 0 && (r.samples.empty() || r.samples.back().frame != frame)) {
          const Game_Event& v = DemoEventById(1);
          const Game_Event& w = DemoEventById(demo::kWandererId);
          r.samples.push_back({frame, gPlayer.x, gPlayer.y, v.x, v.y, w.x, w.y});
        }
        return step(elapsed);
      };
    }
    r.stepsDone = session.RunSteps(steps, 4000);
    EXPECT_EQ(r.stepsDone, steps.size()) << "the walk got stuck at " << gPlayer.x << "," << gPlayer.y << " frame " << gGameMap.frameCounter << " main idle " << gMainInterpreter.IsIdle() << " window " << int(gWindowHandOver.windowOpen) << " forced " << int(gPlayer.forcedRoute) << " dir " << gPlayer.direction;
    r.endFrame = gGameMap.frameCounter;
    r.stoneCount = SelfVariable0(demo::kStoneId);
    r.frameCount = SelfVariable0(demo::kFrameCounterId);
    r.framesRun = gGameMap.frameCounter;
    r.autoDone = gVariables.GetNumber(demo::kAutoEraseDoneVariable);
    r.autoErased = DemoEventById(demo::kAutoEraseId).erased != 0;
    return r;
  }

  testsupport::TempFolder folder{"grux_demo_walk"};
  DemoSession session;
};

TEST_F(DemoWalkTest, KeysWalkTheFieldAndTheReplayRepeatsIt) {
  ASSERT_NO_FATAL_FAILURE(Start(1));
  const WalkResult walk = Walk();
  EXPECT_EQ(walk.hedgeX, 2 * (demo::kHedgeColumn + 1));
  EXPECT_EQ(walk.hedgeDisplayX, 64);  // the view centred on the player: (2x + 2) x 32 - 2 x 640
  EXPECT_EQ(walk.lakeX, 2 * demo::kLakeNorthX);
  EXPECT_EQ(walk.lakeY, 2 * demo::kLakeNorthY);
  EXPECT_EQ(walk.lakeDisplayX, (40 * 32 - 640) * 4);  // scrolled to the map's east edge
  EXPECT_EQ(walk.lakeDisplayY, (2 * 2 * demo::kLakeNorthY + 2) * 32 - 2 * 480);
  EXPECT_EQ(walk.variable0, 1);
  EXPECT_EQ(walk.villagerPage, 1);
  EXPECT_EQ(walk.afterFirstPushY, 2 * demo::kStoneY - 2);
  EXPECT_EQ(walk.afterSecondPushY, 2 * demo::kStoneY - 2);
  EXPECT_EQ(walk.stoneCount, 2);
  EXPECT_EQ(walk.frameCount, walk.framesRun);
  EXPECT_EQ(walk.autoDone, 1);
  EXPECT_TRUE(walk.autoErased);
  // The wanderer never left its pen.
  for (const Positions& p : walk.samples) {
    // Its two-unit box inside the ring's columns; its feet (y + 1) inside the ring's rows.
    EXPECT_GE(p.wandererX, 2 * (demo::kPenLeft + 1)) << p.frame;
    EXPECT_LE(p.wandererX, 2 * (demo::kPenRight - 1)) << p.frame;
    EXPECT_GE(p.wandererY + 1, 2 * (demo::kPenTop + 1)) << p.frame;
    EXPECT_LE(p.wandererY + 1, 2 * demo::kPenBottom - 1) << p.frame;
  }

  // The villager's lap, by its tile from the frame its second lap leaves the start: speed 4
  // walks a tile in 8 frames, frequency 0 takes the next step on arrival, the wait holds it 30
  // frames at the route's end, and the repeat begins the frame after its return.
  const std::vector<int>& tiles = walk.villagerTileX;
  size_t f0 = 0;
  while (f0 < tiles.size() && (tiles[f0] == -1 || tiles[f0] == demo::kVillagerX)) ++f0;
  while (f0 + 1 < tiles.size() && !(tiles[f0] == demo::kVillagerX && tiles[f0 + 1] == demo::kVillagerX + 1)) ++f0;
  ++f0;
  ASSERT_LT(f0 + 100, tiles.size());
  struct Case { size_t frame; int tile; };
  const Case lap[] = {{0, 19},  {7, 19},  {8, 20},  {15, 20}, {16, 21}, {53, 21}, {54, 20},
                      {61, 20}, {62, 19}, {69, 19}, {70, 18}, {78, 18}, {79, 19}, {87, 20}};
  for (const Case& c : lap) EXPECT_EQ(tiles[f0 + c.frame], c.tile) << "frame " << c.frame << " of the lap";

  // Played back from the record in a second run, the same positions every 10 frames.
  InputReplay recorded = gReplay;
  if (recorded.runCount > 0) {
    recorded.entryCodes.push_back(static_cast<uint8_t>(recorded.runCount));
    recorded.entryValues.push_back(recorded.currentCode);
  }
  session.Stop();
  gReplay = recorded;
  gReplay.playPosition = 0;
  gReplay.playedFrames = 0;
  gReplayPlaying = true;
  DemoSession second;  // a session's window closes for good when its loop ends
  ASSERT_NO_FATAL_FAILURE(second.Start(folder.path()));
  gVariables.SetNumber(demo::kAutoEraseDoneVariable, 0);
  gReplayPlaying = true;
  std::vector<Positions> replayed;
  second.Run([&](int frame) {
    if (frame % 10 == 0) {
      const Game_Event& v = DemoEventById(1);
      const Game_Event& w = DemoEventById(demo::kWandererId);
      replayed.push_back({frame, gPlayer.x, gPlayer.y, v.x, v.y, w.x, w.y});
    }
    return frame < walk.endFrame;
  }, walk.endFrame + 1);
  EXPECT_FALSE(gReplayStopRequest);
  ASSERT_EQ(replayed.size(), walk.samples.size());
  for (size_t i = 0; i < replayed.size(); ++i) EXPECT_EQ(replayed[i], walk.samples[i]) << "sample " << i;
  EXPECT_EQ(SelfVariable0(demo::kStoneId), 2);
  EXPECT_EQ(gVariables.GetNumber(demo::kDemoVariable0), 1);
}

TEST_F(DemoWalkTest, AtThirtyFramesPerSecondTheWalkEndsOnTheSameCells) {
  ASSERT_NO_FATAL_FAILURE(Start(2));
  const WalkResult walk = Walk();
  EXPECT_EQ(walk.hedgeX, 2 * (demo::kHedgeColumn + 1));
  EXPECT_EQ(walk.lakeX, 2 * demo::kLakeNorthX);
  EXPECT_EQ(walk.lakeY, 2 * demo::kLakeNorthY);
  EXPECT_EQ(walk.variable0, 1);
  EXPECT_EQ(walk.villagerPage, 1);
  EXPECT_EQ(walk.afterFirstPushY, 2 * demo::kStoneY - 2);
  EXPECT_EQ(walk.afterSecondPushY, 2 * demo::kStoneY - 2);
  EXPECT_EQ(walk.stoneCount, 2);
  EXPECT_EQ(gPlayer.x, 2 * demo::kStoneX);
  EXPECT_EQ(walk.frameCount, walk.framesRun);
  EXPECT_TRUE(walk.autoErased);
}

}  // namespace
