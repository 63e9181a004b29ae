// The demo's cat in the running game, walked to with keys through the real input path: talked to,
// it follows behind the player and its rug lies on the grass with shaped edges; talked to at its
// basket, it leaves the party.
#include <functional>
#include <vector>

#include "interp/event_interpreter.h"
#include "map/game_map.h"
#include "present/text/window_hand_over.h"
#include "tests/support/demo_session.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/demo_party.h"

namespace {

using testsupport::DemoSession;
using Step = DemoSession::Step;

bool AtRest(const Game_Character& c) { return c.realX == c.TargetRealX() && c.realY == c.TargetRealY(); }
bool PlayerFree() { return AtRest(gPlayer) && gMainInterpreter.IsIdle() && !gWindowHandOver.windowOpen; }

// Holds `key` until the player's step towards the cell where `arrived` holds has begun, then lets
// go and waits until it stands there.
void WalkUntil(std::vector<Step>& steps, SDL_Scancode key, std::function<bool()> arrived) {
  steps.push_back(DemoSession::Do([key] { DemoSession::Press(key); }));
  steps.push_back(DemoSession::Until(arrived));
  steps.push_back(DemoSession::Do([key] { DemoSession::Release(key); }));
  steps.push_back(DemoSession::Until(PlayerFree));
}

// Faces the cat's cell from the east and presses confirm; the page runs within the frame and
// leaves `follows` in the cat's variable.
void TalkToCat(std::vector<Step>& steps, int follows) {
  steps.push_back(DemoSession::Tap(SDL_SCANCODE_LEFT));
  steps.push_back(DemoSession::Until(PlayerFree));
  steps.push_back(DemoSession::Tap(SDL_SCANCODE_RETURN));
  steps.push_back(DemoSession::Until([follows] { return gVariables.GetNumber(demo::kCatFollowsVariable) == follows; }));
  steps.push_back(DemoSession::Until(PlayerFree));
}

int CountPartyPixels(uint32_t rgb) {
  int n = 0;
  for (int y = 0; y < gScreenFacts.height; ++y)
    for (int x = 0; x < gScreenFacts.width; ++x) n += DemoSession::Pixel(x, y) == rgb;
  return n;
}

class DemoPartyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(session.Start(folder.path())); }
  void TearDown() override { session.Stop(); }

  testsupport::TempFolder folder{"grux_demo_party"};
  DemoSession session;
};

TEST_F(DemoPartyTest, TheCatFollowsOnARugWithShapedEdgesAndLeavesAgain) {
  constexpr uint32_t kFur = 0xE08A2C;
  // The player stands east of the cat; the hedge closes the path further west.
  constexpr int kRowPY = 2 * demo::kCatY, kBesidePX = 2 * (demo::kCatX + 1);
  const int layer = demo::kRugLayer - 1;
  int furBefore = -1, furFollowing = -1;
  std::string catGraphicAfter;
  std::vector<int32_t> rug;
  std::vector<uint32_t> rugPixels;
  int catX = -1, catY = -1, playerX = -1, playerY = -1;
  std::string followerAfter = "?";

  std::vector<Step> steps;
  steps.push_back(DemoSession::Until(PlayerFree));
  // The showcases and the well stand between the start and the cat: round them, east along the
  // path and west along row 13.
  constexpr int kPathPY = 2 * (demo::kStartY + 1), kDetourPY = kRowPY + 4;
  WalkUntil(steps, SDL_SCANCODE_DOWN, [] { return gPlayer.y == kPathPY; });
  WalkUntil(steps, SDL_SCANCODE_RIGHT, [] { return gPlayer.x == 2 * (demo::kStartX + 3); });
  WalkUntil(steps, SDL_SCANCODE_DOWN, [] { return gPlayer.y == kDetourPY; });
  WalkUntil(steps, SDL_SCANCODE_LEFT, [] { return gPlayer.x == kBesidePX; });
  WalkUntil(steps, SDL_SCANCODE_UP, [] { return gPlayer.y == kRowPY; });
  TalkToCat(steps, 1);
  WalkUntil(steps, SDL_SCANCODE_RIGHT, [] { return gPlayer.x == kBesidePX + 6; });
  steps.push_back(DemoSession::Wait(20));
  steps.push_back(DemoSession::Do([&] {
    for (int y = demo::kRugY - 1; y <= demo::kRugY + demo::kRugHeight; ++y)
      for (int x = demo::kRugX - 1; x <= demo::kRugX + demo::kRugWidth; ++x)
        rug.push_back(gGameMap.mapData.GetTile(layer, x, y));
    ASSERT_FALSE(gPlayer.followers.empty());
    catX = gPlayer.followers[0].x;
    catY = gPlayer.followers[0].y;
    playerX = gPlayer.x;
    playerY = gPlayer.y;
    furFollowing = CountPartyPixels(kFur);
    // A quarter's corner pixel of a rug cell: an edge shape frames it, the joined shape is filled.
    auto corner = [](int cx, int cy, int dx, int dy) {
      return DemoSession::Pixel(cx * demo::kTileSize - gGameMap.displayX / 4 + dx,
                                cy * demo::kTileSize - gGameMap.displayY / 4 + dy);
    };
    rugPixels = {corner(demo::kRugX, demo::kRugY, 1, 1), corner(demo::kRugX + 2, demo::kRugY + 1, 1, 1),
                 corner(demo::kRugX + 4, demo::kRugY + 1, 30, 30)};
  }));
  WalkUntil(steps, SDL_SCANCODE_LEFT, [] { return gPlayer.x == kBesidePX; });
  TalkToCat(steps, 0);
  steps.push_back(DemoSession::Wait(5));
  steps.push_back(DemoSession::Do([&] {
    followerAfter = gPlayer.followers.empty() ? "none" : gPlayer.followers[0].graphicName;
    for (const Game_Event& ev : gGameMap.events)
      if (ev.x == 2 * demo::kCatX && ev.y == kRowPY) catGraphicAfter = ev.graphicName;
  }));
  // The fur count before the talk: the cat sits in view at its place.
  steps.insert(steps.begin() + 1, DemoSession::Do([&] { furBefore = CountPartyPixels(kFur); }));

  const size_t expected = steps.size();
  ASSERT_EQ(session.RunSteps(steps, 3000), expected) << "the step that did not finish";
  EXPECT_GT(furBefore, 50) << "the cat sits on the grass";
  EXPECT_GT(furFollowing, 50) << "the cat is drawn behind the player";
  EXPECT_EQ(catY, playerY);
  EXPECT_LT(catX, playerX) << "walking east, the cat is behind";
  EXPECT_GE(catX, playerX - 4);

  // The rug (x 3..7, y 12..13) with its ring: edges and corners shaped, the grass around it bare.
  const int32_t n = demo::kRugAutotile * 100000, e = 100000;
  const std::vector<int32_t> shaped = {
      e, e,          e,          e,          e,          e,          e,
      e, n + 214,    n + 2244,   n + 2244,   n + 2244,   n + 2041,   e,
      e, n + 1402,   n + 4422,   n + 4422,   n + 4422,   n + 4120,   e,
      e, e,          e,          e,          e,          e,          e,
  };
  EXPECT_EQ(rug, shaped);
  constexpr uint32_t kEdge = 0xDCE6FA, kFill = 0x386EC8;  // the water autotile's colours
  EXPECT_EQ(rugPixels, std::vector<uint32_t>({kEdge, kFill, kEdge})) << "upper-left corner, inside, lower-right corner";
  EXPECT_EQ(followerAfter, "") << "the cat left the party";
  EXPECT_EQ(gVariables.GetNumber(demo::kCatFollowsVariable), 0);
  EXPECT_EQ(catGraphicAfter, demo::kCatGraphic) << "the cat sits at its place again";
}

}  // namespace
