// The shared in-process demo session: keys pushed as SDL events take the real input path, a script
// of steps runs in order, and the greeting shows unless it is skipped.
#include "tests/support/demo_session.h"
#include "present/text/window_hand_over.h"

namespace {

using testsupport::DemoSession;

TEST(DemoSessionTest, HeldLeftWalksThePlayerToTheHedge) {
  testsupport::TempFolder folder{"grux_demo_session"};
  DemoSession session;
  ASSERT_NO_FATAL_FAILURE(session.Start(folder.path()));
  int xBefore = -1;
  size_t done = session.RunSteps({
      DemoSession::Wait(5),
      DemoSession::Do([&] { xBefore = gPlayer.x; }),
      DemoSession::Hold(SDL_SCANCODE_LEFT, 120),
      DemoSession::Wait(5),
  });
  EXPECT_EQ(done, 4u);
  EXPECT_FALSE(gWindowHandOver.windowOpen);  // the greeting was skipped
  EXPECT_EQ(xBefore, 2 * demo::kStartX);
  EXPECT_EQ(gPlayer.x, 2 * (demo::kHedgeColumn + 1));
  EXPECT_EQ(gPlayer.y, 2 * demo::kStartY);
}

TEST(DemoSessionTest, WithoutSkippingTheGreetingShows) {
  testsupport::TempFolder folder{"grux_demo_session"};
  DemoSession session;
  ASSERT_NO_FATAL_FAILURE(session.Start(folder.path(), false));
  session.Run([](int frame) { return frame < 60 && !gWindowHandOver.windowOpen; });
  EXPECT_TRUE(gWindowHandOver.windowOpen);
}

}  // namespace
