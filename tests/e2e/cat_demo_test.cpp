// The demo's cat, walked to with keys through the real frame loop from below, from either side and
// from above: the player stops a whole tile short of it, Enter makes it join (its rug is laid), and
// the player walks away; back at the basket Enter makes it leave, and the player walks away again.
// Nowhere does the rug or the cat shut the player in. The test waits for states, never for times.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "interp/event_interpreter.h"
#include "interp/variable_store.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "present/text/window_hand_over.h"
#include "tests/support/demo_session.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/demo_party.h"

namespace {

using testsupport::DemoSession;
using CatStep = DemoSession::Step;
using CatCell = std::pair<int, int>;  // (x, y)

// One way to the cat: from `start`, first along a leg (when `leg` is a key) to `legEnd`, then
// toward the cat until the player is refused the step into it; away from it leads back to `start`.
struct CatApproach {
  const char* name;
  CatCell start;  // tiles
  SDL_Scancode leg;
  CatCell legEnd;  // tiles
  SDL_Scancode toward;
  int facing;    // the direction toward the cat
  CatCell stop;  // tiles: where the player stands to talk to it
  SDL_Scancode away;
};

CatCell CatPlayerCell() { return {gPlayer.x, gPlayer.y}; }  // half tiles
CatCell CatHalf(CatCell tiles) { return {2 * tiles.first, 2 * tiles.second}; }
bool CatPlayerFree() {
  return gPlayer.realX == gPlayer.TargetRealX() && gPlayer.realY == gPlayer.TargetRealY() && gMainInterpreter.IsIdle() &&
         !gWindowHandOver.windowOpen;
}

// Walks from the start along the leg, then holds the key toward the cat until the player has
// stood still facing it a while (it was refused the step into the cat), lets go and keeps where it
// stands.
void ApproachCat(std::vector<CatStep>& steps, const CatApproach& a, CatCell& stoodAt) {
  if (a.leg != SDL_SCANCODE_UNKNOWN) {
    steps.push_back(DemoSession::Do([a] { DemoSession::Press(a.leg); }));
    steps.push_back(DemoSession::Until([a] { return CatPlayerCell() == CatHalf(a.legEnd); }));
    steps.push_back(DemoSession::Do([a] { DemoSession::Release(a.leg); }));
    steps.push_back(DemoSession::Until(CatPlayerFree));
  }
  steps.push_back(DemoSession::Do([a] { DemoSession::Press(a.toward); }));
  steps.push_back(DemoSession::Until([a] {
    return gPlayer.realX == gPlayer.TargetRealX() && gPlayer.realY == gPlayer.TargetRealY() &&
           gPlayer.direction == a.facing && gPlayer.stopCount > 30;
  }));
  steps.push_back(DemoSession::Do([a, &stoodAt] {
    DemoSession::Release(a.toward);
    stoodAt = CatPlayerCell();
  }));
}

// Enter: the cat's page runs and leaves `follows` in its variable.
void ConfirmCat(std::vector<CatStep>& steps, int follows) {
  steps.push_back(DemoSession::Tap(SDL_SCANCODE_RETURN));
  steps.push_back(DemoSession::Until([follows] { return gVariables.GetNumber(demo::kCatFollowsVariable) == follows; }));
  steps.push_back(DemoSession::Until(CatPlayerFree));
}

// Holds the key away from the cat until the player is back at the start.
void WalkAway(std::vector<CatStep>& steps, const CatApproach& a) {
  steps.push_back(DemoSession::Do([a] { DemoSession::Press(a.away); }));
  steps.push_back(DemoSession::Until([a] { return CatPlayerCell() == CatHalf(a.start); }));
  steps.push_back(DemoSession::Do([a] { DemoSession::Release(a.away); }));
  steps.push_back(DemoSession::Until(CatPlayerFree));
}

TEST(CatDemoTest, ThePlayerTalksToTheCatFromEverySideAndWalksAwayBeforeAndAfterItLeaves) {
  constexpr int cx = demo::kCatX, cy = demo::kCatY;
  constexpr SDL_Scancode kNoLeg = SDL_SCANCODE_UNKNOWN;
  // Above the cat the position sign stands on the path's far side: the walk there comes along the
  // path, and from its stop the player only turns toward the cat.
  const CatApproach approaches[] = {
      {"below", {cx, cy + 3}, kNoLeg, {}, SDL_SCANCODE_UP, 8, {cx, cy + 1}, SDL_SCANCODE_DOWN},
      {"east", {cx + 2, cy}, kNoLeg, {}, SDL_SCANCODE_LEFT, 4, {cx + 1, cy}, SDL_SCANCODE_RIGHT},
      {"west", {cx - 2, cy}, kNoLeg, {}, SDL_SCANCODE_RIGHT, 6, {cx - 1, cy}, SDL_SCANCODE_LEFT},
      {"above", {cx - 2, cy - 1}, SDL_SCANCODE_RIGHT, {cx, cy - 1}, SDL_SCANCODE_DOWN, 2, {cx, cy - 1}, SDL_SCANCODE_LEFT},
  };
  for (const CatApproach& a : approaches) {
    SCOPED_TRACE(a.name);
    testsupport::TempFolder folder{"grux_demo_cat"};
    DemoSession session;
    ASSERT_NO_FATAL_FAILURE(session.Start(folder.path()));
    CatCell first{-1, -1}, second{-1, -1};
    bool rugLaid = false;
    std::vector<CatStep> steps;
    steps.push_back(DemoSession::Until(CatPlayerFree));
    steps.push_back(DemoSession::Do([a] { gPlayer.PlaceAt(2 * a.start.first, 2 * a.start.second, true); }));
    ApproachCat(steps, a, first);
    ConfirmCat(steps, 1);
    steps.push_back(DemoSession::Do([&] {
      rugLaid = gGameMap.mapData.GetTile(demo::kRugLayer - 1, demo::kRugX, demo::kRugY) / 100000 == demo::kRugAutotile;
    }));
    WalkAway(steps, a);
    // Back to the basket: the cat leaves, and the rug stays.
    ApproachCat(steps, a, second);
    ConfirmCat(steps, 0);
    WalkAway(steps, a);
    const size_t all = steps.size();
    const size_t done = session.RunSteps(std::move(steps), 3000);
    EXPECT_EQ(done, all) << "stuck at " << gPlayer.x << ", " << gPlayer.y << " facing " << gPlayer.direction;
    EXPECT_EQ(first, CatHalf(a.stop)) << "where the player talked to the cat";
    EXPECT_EQ(second, CatHalf(a.stop)) << "where the player talked to the basket";
    EXPECT_TRUE(rugLaid);
    EXPECT_EQ(CatPlayerCell(), CatHalf(a.start));
    session.Stop();
  }
}

// The position sign stands on the path's far side above the cat's row: reading it (facing it, the
// message read to its end) leaves the cat where it sits.
TEST(CatDemoTest, ReadingThePositionSignLeavesTheCatAlone) {
  testsupport::TempFolder folder{"grux_demo_cat"};
  DemoSession session;
  ASSERT_NO_FATAL_FAILURE(session.Start(folder.path()));
  bool read = false;
  const size_t done = session.RunSteps(
      {
          DemoSession::Until(CatPlayerFree),
          DemoSession::Do([] { gPlayer.PlaceAt(2 * demo::kPositionSignX, 2 * (demo::kPositionSignY + 1), true); }),
          DemoSession::Tap(SDL_SCANCODE_UP),
          DemoSession::Until(CatPlayerFree),
          DemoSession::Tap(SDL_SCANCODE_RETURN),
          DemoSession::Until([&] { return read = gWindowHandOver.windowOpen; }),
          // Confirms until the message has closed and nothing runs.
          [](int elapsed) {
            if (elapsed % 8 == 0) DemoSession::Press(SDL_SCANCODE_RETURN);
            if (elapsed % 8 == 3) DemoSession::Release(SDL_SCANCODE_RETURN);
            return elapsed % 8 == 4 && CatPlayerFree();
          },
      },
      1500);
  EXPECT_EQ(done, 7u) << "stuck at " << gPlayer.x << ", " << gPlayer.y;
  EXPECT_TRUE(read) << "the sign did not answer";
  EXPECT_EQ(gVariables.GetNumber(demo::kCatFollowsVariable), 0) << "the cat joined the party";
  EXPECT_TRUE(gPlayer.followers.empty() || gPlayer.followers[0].graphicName.empty());
}

}  // namespace
