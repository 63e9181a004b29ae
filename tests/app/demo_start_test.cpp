// The demo as a newcomer meets it, in process: the start greets briefly and lets the player walk at
// once, the map's events move meanwhile, and each showcase below the start row runs when confirmed
// and leaves no picture behind.
#include <algorithm>

#include "interp/event_interpreter.h"
#include "present/picture/picture_list.h"
#include "tests/support/demo_session.h"

namespace {

using testsupport::DemoSession;

bool AtRest() { return gPlayer.realX == gPlayer.TargetRealX() && gPlayer.realY == gPlayer.TargetRealY(); }

const Game_Event* EventById(int id) {
  for (const Game_Event& e : gGameMap.events)
    if (e.id == id) return &e;
  return nullptr;
}

TEST(DemoStartTest, ArrowKeysAloneWalkTheFirstTileWithinSixtyFrames) {
  testsupport::TempFolder folder{"grux_demo_start"};
  DemoSession session;
  ASSERT_NO_FATAL_FAILURE(session.Start(folder.path(), false));
  int arrived = -1;
  bool greeted = false;
  int64_t target = -1;  // the real position of the tile below the start, once the step began
  session.Run([&](int frame) {
    greeted = greeted || gWindowHandOver.windowOpen;
    // As a player would: the arrow held from the map's first frames on.
    if (frame == 2) DemoSession::Press(SDL_SCANCODE_DOWN);
    if (target < 0 && gPlayer.y == 2 * (demo::kStartY + 1)) target = gPlayer.TargetRealY();
    if (target >= 0 && gPlayer.realY >= target) {
      arrived = frame;
      return false;
    }
    return frame < 120;
  });
  DemoSession::Release(SDL_SCANCODE_DOWN);
  EXPECT_TRUE(greeted) << "the greeting showed";
  ASSERT_GE(arrived, 0) << "the player never reached the path below the start";
  EXPECT_LE(arrived, 60);
}

// Needs the map's events to move while the start-up event runs (the move-during-events command).
TEST(DemoStartTest, TheVillagerWalksWhileTheGreetingShows) {
  testsupport::TempFolder folder{"grux_demo_start"};
  DemoSession session;
  ASSERT_NO_FATAL_FAILURE(session.Start(folder.path(), false));
  int at30 = -1, at150 = -1, greetingFrames = 0, movedDuringGreeting = 0, lastX = -1;
  session.Run([&](int frame) {
    const Game_Event* villager = EventById(1);
    if (!villager) return false;
    if (gWindowHandOver.windowOpen) {
      ++greetingFrames;
      if (lastX >= 0 && villager->realX != lastX) ++movedDuringGreeting;
    }
    lastX = villager->realX;
    if (frame == 30) at30 = villager->realX;
    if (frame == 150) at150 = villager->realX;
    return frame < 150;
  });
  ASSERT_GE(at30, 0);
  EXPECT_NE(at150, at30);
  ASSERT_GT(greetingFrames, 0);
  EXPECT_GT(movedDuringGreeting, 0) << "the villager stood still while the greeting showed";
}

struct Showcase {
  const char* name;
  int x;  // the showcase's column; it stands below the path row
};

class DemoShowcases : public ::testing::TestWithParam<Showcase> {};

TEST_P(DemoShowcases, ConfirmedFromThePathItRunsOnceAndErasesEveryPictureItShowed) {
  const Showcase c = GetParam();
  testsupport::TempFolder folder{"grux_demo_showcases"};
  DemoSession session;
  ASSERT_NO_FATAL_FAILURE(session.Start(folder.path()));
  const SDL_Scancode side = c.x < demo::kStartX ? SDL_SCANCODE_LEFT : SDL_SCANCODE_RIGHT;
  size_t mostPictures = 0, before = 99, after = 99;
  int runs = 0;
  bool wasRunning = false;
  size_t done = session.RunSteps(
      {
          DemoSession::Do([&] { before = gPictureList.records.size(); }),
          DemoSession::Do([] { DemoSession::Press(SDL_SCANCODE_DOWN); }),
          DemoSession::Until([] { return gPlayer.y == 2 * (demo::kStartY + 1); }),
          DemoSession::Do([] { DemoSession::Release(SDL_SCANCODE_DOWN); }),
          DemoSession::Until(AtRest),
          DemoSession::Do([&] { DemoSession::Press(side); }),
          DemoSession::Until([&] { return gPlayer.x == 2 * c.x; }),
          DemoSession::Do([&] { DemoSession::Release(side); }),
          DemoSession::Until(AtRest),
          // The showcase blocks the step down: the player turns to face it.
          DemoSession::Hold(SDL_SCANCODE_DOWN, 6),
          DemoSession::Wait(4),
          DemoSession::Do([&] { runs = 0; }),
          DemoSession::Hold(SDL_SCANCODE_RETURN, 4),
          DemoSession::Until([] { return gMainInterpreter.IsRunning(); }),
          DemoSession::Until([] { return !gMainInterpreter.IsRunning(); }),
          DemoSession::Wait(30),
          DemoSession::Do([&] { after = gPictureList.records.size(); }),
      },
      1500, [&](int) {
        mostPictures = std::max(mostPictures, gPictureList.records.size());
        const bool running = gMainInterpreter.IsRunning();
        if (running && !wasRunning) ++runs;
        wasRunning = running;
      });
  ASSERT_EQ(done, 17u) << c.name;
  EXPECT_EQ(before, 0u) << c.name;
  EXPECT_GT(mostPictures, 0u) << c.name << " showed no picture";
  EXPECT_EQ(after, 0u) << c.name << " left a picture";
  EXPECT_EQ(runs, 1) << c.name << " ran once for one confirm";
}

INSTANTIATE_TEST_SUITE_P(BelowTheStartRow, DemoShowcases,
                         ::testing::Values(Showcase{"picture gallery", demo::kGalleryX},
                                           Showcase{"music box", demo::kMusicBoxX},
                                           Showcase{"piano", demo::kPianoX}),
                         [](const ::testing::TestParamInfo<Showcase>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

}  // namespace
