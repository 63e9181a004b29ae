// The demo drawn in process, checked on the back buffer against the colours of its generated
// images at points worked out from map cells and the display origin: the villager on its route
// with the ground it left and the tree tops over it, the hedge that ends a walk left, the water's
// frames below the lake path, and cells that move with the scroll; at 60 and at 30 frames a second.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/demo_colours.h"
#include "tests/support/demo_session.h"

namespace {

using testsupport::DemoSession;

using testsupport::Rgb;
using namespace testsupport::demo_colours;

Rgb Screen(int x, int y) {
  if (x < 0 || y < 0 || x >= gScreenFacts.width || y >= gScreenFacts.height) return {-1, -1, -1};
  const uint32_t c = DemoSession::Pixel(x, y);
  return {static_cast<int>(c >> 16 & 0xFF), static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c & 0xFF)};
}
int Tile() { return gScreenFacts.tileSize > 0 ? gScreenFacts.tileSize : 32; }
// Screen point (dx, dy) pixels into map cell (cx, cy), from the display origin of the last draw.
Rgb CellPixel(int cx, int cy, int dx, int dy) {
  return Screen(cx * Tile() - gGameMap.displayX / 4 + dx, cy * Tile() - gGameMap.displayY / 4 + dy);
}
bool Standing(const Game_Character& c) {
  return !c.moving && c.realX == c.TargetRealX() && c.realY == c.TargetRealY();
}
// True when the villager (event 1) stands still at tile column x of its row.
bool VillagerStandsAt(int x) {
  for (const Game_Event& e : gGameMap.events)
    if (e.id == 1) return Standing(e) && e.x == 2 * x && e.y == 2 * demo::kVillagerY;
  return false;
}
bool Empty(int layer, int x, int y) {
  const int id = gGameMap.mapData.GetTile(layer, x, y);
  return id == 0 || id == kEmptyTileId;
}
// True when an event stands on tile (x, y) or the one below it (whose sprite may reach up).
bool EventNear(int x, int y) {
  for (const Game_Event& e : gGameMap.events)
    if (e.x / 2 == x && (e.y / 2 == y || e.y / 2 == y + 1)) return true;
  return false;
}
// A point on the ground of a grass cell clear of flowers, tall-grass blades and grass spots.
constexpr int kGroundDx = 28, kGroundDy = 28;

// The parameter is the frame divisor: 1 at 60 frames a second, 2 at 30.
class DemoPixelsTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(session.Start(folder.path()));
    gScreenFacts.frameDivisor = GetParam();
  }
  void TearDown() override {
    session.Stop();
    gScreenFacts.frameDivisor = 1;
  }
  testsupport::TempFolder folder{"grux_demo_pixels"};
  DemoSession session;
};

TEST_P(DemoPixelsTest, VillagerWalksUnderTheTreeTopsAndLeavesTheGrassBehind) {
  const int routeStart = demo::kVillagerX, routeEnd = demo::kVillagerX + demo::kVillagerRouteTiles;
  int arrivedAt = -1;
  size_t done = session.RunSteps({
      // Standing at its start, before the canopy: its head shows in the row above.
      DemoSession::Until([&] { return VillagerStandsAt(routeStart); }),
      DemoSession::Do([&] {
        EXPECT_EQ(CellPixel(routeStart, demo::kVillagerY, 16, 8), kVillagerBody);
        EXPECT_EQ(CellPixel(routeStart, demo::kVillagerY - 1, 16, 26), kVillagerHead);
      }),
      // At the route's end, under the tree tops: body on its cell, the tree top where its head
      // is, and plain ground on the cell it has just left.
      DemoSession::Until([&] { return VillagerStandsAt(routeEnd); }),
      DemoSession::Do([&] {
        arrivedAt = gGameMap.frameCounter;
        EXPECT_EQ(CellPixel(routeEnd, demo::kVillagerY, 16, 8), kVillagerBody);
        EXPECT_EQ(CellPixel(routeEnd, demo::kVillagerY - 1, 16, 26), kTreeTop);
        EXPECT_EQ(CellPixel(routeEnd - 1, demo::kVillagerY, kGroundDx, kGroundDy), kGrass);
      }),
  }, 1200);
  EXPECT_EQ(done, 4u) << "the villager did not walk its route";
  EXPECT_GT(arrivedAt, 0);
}

TEST_P(DemoPixelsTest, HeldLeftStopsEastOfTheHedge) {
  size_t done = session.RunSteps({DemoSession::Hold(SDL_SCANCODE_LEFT, 120), DemoSession::Wait(10)});
  ASSERT_EQ(done, 2u);
  ASSERT_EQ(gPlayer.x, 2 * (demo::kHedgeColumn + 1));
  ASSERT_EQ(gPlayer.y, 2 * demo::kStartY);
  const int x = demo::kHedgeColumn + 1, y = demo::kStartY;
  EXPECT_EQ(CellPixel(x, y, 16, 8), kHeroBody);
  EXPECT_EQ(CellPixel(x - 1, y, 16, 16), kHedgeFill);
  EXPECT_EQ(CellPixel(x - 1, y, Tile() - 2, 16), kHedgeEdge);
}

TEST_P(DemoPixelsTest, TheLakePathShowsTheWaterFramesAndCellsMoveWithTheScroll) {
  // A plain water cell (all four quarters of pattern 4) three rows below the path's end.
  const int waterX = demo::kLakeNorthX, waterY = demo::kLakeNorthY + 3;
  // The pond's middle, where its four cells meet, is water fill wherever the scroll puts it.
  int scrolledFrames = 0, firstDisplayX = -1, lastDisplayX = -1;
  auto pondFollowsTheScroll = [&] {
    const int sx = (demo::kPondX + 1) * Tile() - gGameMap.displayX / 4;
    if (sx < 4 || sx >= gScreenFacts.width - 4) return;
    EXPECT_EQ(CellPixel(demo::kPondX + 1, demo::kPondY + 1, 2, 2), kWaterFill) << "display x " << gGameMap.displayX;
    if (firstDisplayX < 0) firstDisplayX = gGameMap.displayX;
    if (gGameMap.displayX != lastDisplayX) ++scrolledFrames;
    lastDisplayX = gGameMap.displayX;
  };
  // The glint of frame f sits 5 x 2 pixels at (6 + 7 f, 10 + 5 f mod 12) of each water tile.
  auto glintAt = [&](int f) {
    return CellPixel(waterX, waterY, 6 + 7 * f + 2, 10 + (5 * f) % 12);
  };
  int n = -1;
  size_t done = session.RunSteps({
      DemoSession::Do([&] { EXPECT_EQ(gGameMap.mapData.GetTile(1, waterX, waterY), demo::kWater * 100000 + 4444); }),
      DemoSession::Do([] { DemoSession::Press(SDL_SCANCODE_RIGHT); }),
      DemoSession::Until([&] {
        pondFollowsTheScroll();
        return gPlayer.x >= 2 * demo::kLakeNorthX;
      }),
      DemoSession::Do([] { DemoSession::Release(SDL_SCANCODE_RIGHT); }),
      DemoSession::Until([] { return Standing(gPlayer); }),
      DemoSession::Do([] { DemoSession::Press(SDL_SCANCODE_DOWN); }),
      DemoSession::Until([] { return gPlayer.y >= 2 * demo::kLakeNorthY; }),
      DemoSession::Do([] { DemoSession::Release(SDL_SCANCODE_DOWN); }),
      DemoSession::Until([] { return Standing(gPlayer); }),
      // Mid-way through an animation frame, so the draw and the counter agree; then twenty map
      // frames later.
      DemoSession::Until([&] {
        if (gGameMap.frameCounter % 20 != 10) return false;
        n = gGameMap.frameCounter;
        const int f = n / 20 % 3;
        EXPECT_EQ(CellPixel(waterX, waterY, 16, 28), kWaterFill);
        EXPECT_EQ(glintAt(f), kWaterGlint) << "frame " << f;
        EXPECT_EQ(glintAt((f + 1) % 3), kWaterFill);
        return true;
      }),
      DemoSession::Until([&] {
        if (gGameMap.frameCounter < n + 20) return false;
        const int f = (n / 20 + 1) % 3;
        EXPECT_EQ(gGameMap.frameCounter, n + 20);
        EXPECT_EQ(glintAt(f), kWaterGlint) << "frame " << f;
        EXPECT_EQ(glintAt((f + 2) % 3), kWaterFill);
        return true;
      }),
  }, 2000);
  ASSERT_EQ(done, 11u) << "the walk to the lake path got stuck";
  EXPECT_EQ(gPlayer.x, 2 * demo::kLakeNorthX);
  EXPECT_EQ(gPlayer.y, 2 * demo::kLakeNorthY);
  // The view scrolled east while the pond was on screen, and the pond moved with it.
  EXPECT_GT(scrolledFrames, 3);
  EXPECT_GT(lastDisplayX, firstDisplayX);
}

// At night (the lantern switch draws the field from its image list) the layers keep their places
// among the characters: the tree tops still cover the villager's head at the route's end, and a
// flower cell, opaque ground in the night images, stays under the player standing on it.
TEST_P(DemoPixelsTest, AtNightTheTreeTopsStayOverTheVillagerAndTheGroundUnderThePlayer) {
  const Rgb nightTreeTop{16, 44, 30};
  const int routeEnd = demo::kVillagerX + demo::kVillagerRouteTiles;
  int flowerX = -1, flowerY = -1;
  size_t done = session.RunSteps({
      DemoSession::Do([] {
        for (Game_Event& e : gGameMap.events)
          if (e.record.name == "Lantern switch") e.StartIfHasCommands();
      }),
      DemoSession::Until([] { return gSystemState.tileOption == 1 && !gScreen.tileSetReloadRequested; }),
      // A flower cell with nothing over it, on screen: the player stands on it.
      DemoSession::Do([&] {
        const int left = gGameMap.displayX / 4 / Tile(), top = gGameMap.displayY / 4 / Tile();
        for (int y = top + 1; y < top + gScreenFacts.height / Tile() - 1 && flowerX < 0; ++y)
          for (int x = left + 1; x < left + gScreenFacts.width / Tile() - 1 && flowerX < 0; ++x)
            if (gGameMap.mapData.GetTile(0, x, y) == demo::kChipFlowers && Empty(1, x, y) && Empty(2, x, y) &&
                !EventNear(x, y))
              flowerX = x, flowerY = y;
        ASSERT_GE(flowerX, 0);
        gPlayer.PlaceAt(2 * flowerX, 2 * flowerY, true);
      }),
      DemoSession::Wait(2),
      DemoSession::Do([&] { EXPECT_EQ(CellPixel(flowerX, flowerY, 16, 8), kHeroBody); }),
      DemoSession::Until([&] { return VillagerStandsAt(routeEnd); }),
      DemoSession::Do([&] {
        EXPECT_EQ(CellPixel(routeEnd, demo::kVillagerY, 16, 8), kVillagerBody);
        EXPECT_EQ(CellPixel(routeEnd, demo::kVillagerY - 1, 16, 26), nightTreeTop);
      }),
  }, 1500);
  EXPECT_EQ(done, 7u) << "the night or the villager's walk did not come";
}

INSTANTIATE_TEST_SUITE_P(FrameRates, DemoPixelsTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 1 ? std::string("At60Fps") : std::string("At30Fps");
                         });

}  // namespace
