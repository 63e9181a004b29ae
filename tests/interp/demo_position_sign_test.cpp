// The demo's position sign in process: the player walks round the hedge to the sign, talks to it,
// and the sign prints the tile and half-tile position that the variable operation plus read.
#include <functional>

#include "tests/support/demo_session.h"

namespace {

using testsupport::DemoSession;

// Holds `key` until `there` holds (the step under way then ends on its own).
DemoSession::Step WalkUntil(SDL_Scancode key, std::function<bool()> there) {
  return [key, there](int elapsed) {
    if (elapsed == 0) DemoSession::Press(key);
    if (!there()) return false;
    DemoSession::Release(key);
    return true;
  };
}

TEST(DemoPositionSign, PrintsWhereThePlayerStands) {
  testsupport::TempFolder folder{"grux_position_sign"};
  DemoSession session;
  ASSERT_NO_FATAL_FAILURE(session.Start(folder.path()));
  // The hedge crosses the path west of the start, and the showcases of row 11 and the well stand
  // south of it: go east along the path, down through the tall grass to row 13, west to column 8,
  // up to the path and west to the sign. Positions are in half tiles.
  const int pathY = demo::kStartY + 1, southY = pathY + 3, crossX = demo::kPositionSignX + 3;
  size_t done = session.RunSteps({
      DemoSession::Wait(5),
      WalkUntil(SDL_SCANCODE_DOWN, [=] { return gPlayer.y == 2 * pathY; }),
      DemoSession::Wait(12),
      WalkUntil(SDL_SCANCODE_RIGHT, [] { return gPlayer.x == 2 * (demo::kStartX + 3); }),
      DemoSession::Wait(12),
      WalkUntil(SDL_SCANCODE_DOWN, [=] { return gPlayer.y == 2 * southY; }),
      DemoSession::Wait(12),
      WalkUntil(SDL_SCANCODE_LEFT, [=] { return gPlayer.x == 2 * crossX; }),
      DemoSession::Wait(12),
      WalkUntil(SDL_SCANCODE_UP, [=] { return gPlayer.y == 2 * pathY; }),
      DemoSession::Wait(12),
      WalkUntil(SDL_SCANCODE_LEFT, [] { return gPlayer.x == 2 * demo::kPositionSignX; }),
      DemoSession::Wait(12),
      DemoSession::Hold(SDL_SCANCODE_UP, 4),
      DemoSession::Wait(4),
      DemoSession::Tap(SDL_SCANCODE_RETURN),
      DemoSession::Until([] {
        return gWindowHandOver.messageFullyShown && gWindowHandOver.lastMessageText.find("tile (") != std::string::npos;
      }),
  }, 1500);
  ASSERT_EQ(done, 17u) << "the walk got stuck at " << gPlayer.x << ", " << gPlayer.y;
  // The step up against the sign is refused: the numbers are those of the tile right below it.
  const int x = gPlayer.x, y = gPlayer.y;
  EXPECT_EQ(x, 2 * demo::kPositionSignX);
  EXPECT_EQ(y, 2 * (demo::kPositionSignY + 1));
  EXPECT_EQ(gVariables.GetNumber(demo::kPositionTileXVariable), x / 2);
  EXPECT_EQ(gVariables.GetNumber(demo::kPositionTileYVariable), y / 2);
  EXPECT_EQ(gVariables.GetNumber(demo::kPositionHalfXVariable), x);
  EXPECT_EQ(gVariables.GetNumber(demo::kPositionHalfYVariable), y);
  const std::string& shown = gWindowHandOver.lastMessageText;
  const std::string tile = "tile (" + std::to_string(x / 2) + ", " + std::to_string(y / 2) + ")";
  const std::string half = "half tile (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  EXPECT_NE(shown.find(tile), std::string::npos) << shown;
  EXPECT_NE(shown.find(half), std::string::npos) << shown;
}

}  // namespace
