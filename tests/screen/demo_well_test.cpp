// The demo's well, end to end in process: the player walks to it with held keys, talks to it with
// Enter, and for the 40 frames of the freeze the screen keeps the picture taken when the freeze began
// while the villager goes on walking behind it; once released, the live map shows again.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "services/random.h"
#include "tests/support/demo_session.h"

namespace {

using testsupport::DemoSession;

std::vector<uint32_t> Frame() {
  platform::SurfaceView s = platform::BackBuffer();
  std::vector<uint32_t> out;
  out.reserve(static_cast<size_t>(s.width) * static_cast<size_t>(s.height));
  for (int y = 0; y < s.height; ++y) {
    const uint32_t* row = s.pixels + static_cast<size_t>(y) * static_cast<size_t>(s.stride);
    for (int x = 0; x < s.width; ++x) out.push_back(row[x] & 0xFFFFFFu);
  }
  return out;
}

// Where the villager stands and how it is drawn.
struct Villager {
  int realX, realY, pattern, direction;
  bool operator==(const Villager&) const = default;
};

Villager VillagerNow() {
  Game_Event* v = gGameMap.FindEvent(1);
  if (v == nullptr) return {-1, -1, -1, -1};
  return {v->realX, v->realY, v->pattern, v->direction};
}

TEST(DemoWellTest, TalkingToTheWellFreezesTheMapDisplayForFortyFrames) {
  testsupport::TempFolder folder{"grux_demo_well"};
  DemoSession session;
  ASSERT_NO_FATAL_FAILURE(session.Start(folder.path()));
  // A fixed start for the villager's random walk, so that it is known to move during the freeze.
  GenerateRandom(2, 20261212u);
  bool frozenBeforeEnter = false;
  int freezeFrame = -1, releaseFrame = -1;
  std::vector<uint32_t> first, twentyLater, released;
  Villager villagerFirst{}, villagerLater{};
  size_t done = session.RunSteps({
      DemoSession::Wait(5),
      // Down from the start: the path, the grass, then the well stops the walk, facing it.
      DemoSession::Hold(SDL_SCANCODE_DOWN, 60),
      DemoSession::Wait(5),
      DemoSession::Do([&] { frozenBeforeEnter = gSystemState.mapDisplayLive == 0; }),
      DemoSession::Tap(SDL_SCANCODE_RETURN),
      DemoSession::Until([&] {
        freezeFrame = gGameMap.frameCounter;
        return gSystemState.mapDisplayLive == 0;
      }),
      DemoSession::Wait(5),
      DemoSession::Do([&] {
        first = Frame();
        villagerFirst = VillagerNow();
      }),
      DemoSession::Wait(20),
      DemoSession::Do([&] {
        twentyLater = Frame();
        villagerLater = VillagerNow();
      }),
      DemoSession::Until([&] {
        releaseFrame = gGameMap.frameCounter;
        return gSystemState.mapDisplayLive != 0;
      }),
      DemoSession::Wait(3),
      DemoSession::Do([&] { released = Frame(); }),
  }, 600);
  ASSERT_EQ(done, 13u) << "the script got stuck";
  EXPECT_FALSE(frozenBeforeEnter);  // the well never starts by itself
  // Positions are in half tiles: the walk ends in the row above the well, facing down.
  EXPECT_EQ(gPlayer.x, 2 * demo::kWellX);
  EXPECT_EQ(gPlayer.y / 2, demo::kWellY - 1);
  EXPECT_EQ(gPlayer.direction, 2);
  // The freeze lasts the well's wait (and the frames its commands take around it).
  EXPECT_GE(releaseFrame - freezeFrame, demo::kWellFreezeFrames - 1);
  EXPECT_LE(releaseFrame - freezeFrame, demo::kWellFreezeFrames + 3);
  EXPECT_FALSE(villagerFirst == villagerLater) << "the villager should move behind the frozen picture";
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first == twentyLater) << "the frozen picture changed";
  EXPECT_FALSE(released == first) << "the live map did not come back";
}

}  // namespace
