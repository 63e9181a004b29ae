// The demo's news board, reached by walking through the real frame loop: with a server on the
// demo's port the news lands in string variable 50 and shows; with none, the board shows the
// failed result and the missing status.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/http_download.h"
#include "interp/event_interpreter.h"
#include "interp/variable_store.h"
#include "present/text/window_hand_over.h"
#include "tests/support/demo_session.h"
#include "tests/support/test_deadline.h"
#include "tests/support/http_test_server.h"
#include "tools/writers/demo_news_board.h"

namespace {

using testsupport::DemoSession;

struct Outcome {
  std::string news;
  int result = 0, status = 0;
};

Outcome TalkToTheBoard(const std::string& folder) {
  DemoSession session;
  [&] { ASSERT_NO_FATAL_FAILURE(session.Start(folder)); }();
  const size_t done = session.RunSteps({
      DemoSession::Wait(5),
      // East along the start row to below the board, face it and talk.
      [](int elapsed) {
        if (elapsed == 0) DemoSession::Press(SDL_SCANCODE_RIGHT);
        if (gPlayer.x < 2 * demo::kNewsBoardX) return false;
        DemoSession::Release(SDL_SCANCODE_RIGHT);
        return true;
      },
      DemoSession::Until([] { return !gPlayer.IsBusy(); }),
      DemoSession::Tap(SDL_SCANCODE_UP),
      DemoSession::Wait(10),
      DemoSession::Tap(SDL_SCANCODE_RETURN),
      // The script waits for the download; the frames run faster than the network, so each gives
      // it some real time: the frame limit below then lets a loaded machine's download take about
      // 30 s (times GRUX_TEST_TIME_SCALE) before the test calls it stuck.
      DemoSession::Until([] {
        std::this_thread::sleep_for(grux_test::HangDeadline(30) / 3000);
        return gWindowHandOver.windowOpen;
      }),
  }, 3000);
  EXPECT_EQ(done, 7u) << "stuck at " << gPlayer.x << "," << gPlayer.y;
  Outcome outcome{gVariables.GetString(demo::kNewsVariable), gVariables.GetNumber(demo::kNewsResultVariable),
                  gVariables.GetNumber(demo::kNewsStatusVariable)};
  session.Stop();
  return outcome;
}

TEST(NewsBoardDemoTest, ShowsTheNewsOrWhyThereIsNone) {
  testsupport::TempFolder folder{"grux_demo_news"}, second{"grux_demo_news"};
  {
    testsupport::TestServer server(
        [](const testsupport::Request& r, int fd) {
          testsupport::Send(fd, r.path == "/news.txt" ? testsupport::Response("200 OK", demo::kNewsText)
                                                      : testsupport::Response("404 Not Found", ""));
        },
        demo::kNewsPort);
    if (!server.ok()) GTEST_SKIP() << "port " << demo::kNewsPort << " is in use";
    Outcome served = TalkToTheBoard(folder.path());
    EXPECT_EQ(served.news, demo::kNewsText);
    EXPECT_EQ(served.result, 0);  // the failure branch did not run
  }
  Outcome none = TalkToTheBoard(second.path());
  EXPECT_EQ(none.news, "");
  EXPECT_EQ(none.result, -1);
  EXPECT_EQ(none.status, -1);
}

}  // namespace
