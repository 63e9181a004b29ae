// The demo's ledger board, reached by walking with SDL keys through the real frame loop: the price
// read by names, the entry count after the inserts, copy and removal, and the first imported row
// come out as "MessageBox:" lines on standard error, the same on a second visit; the exported CSV
// file holds the ledger.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/demo_session.h"
#include "tools/writers/demo_ledger.h"
#include "interp/event_interpreter.h"
#include "present/text/window_hand_over.h"

namespace {

using testsupport::DemoSession;

TEST(LedgerDemoTest, TheBoardReshapesTheLedgerAndRoundTripsItThroughCsv) {
  testsupport::TempFolder folder{"grux_demo_ledger"};
  DemoSession session;
  ASSERT_NO_FATAL_FAILURE(session.Start(folder.path()));
  testing::internal::CaptureStderr();
  // Each of the three messages waits for the confirm key.
  const DemoSession::Step readAll = [](int elapsed) {
    if (elapsed % 8 == 0) DemoSession::Press(SDL_SCANCODE_RETURN);
    if (elapsed % 8 == 3) DemoSession::Release(SDL_SCANCODE_RETURN);
    return gMainInterpreter.IsIdle() && !gWindowHandOver.windowOpen && elapsed % 8 == 4;
  };
  const size_t done = session.RunSteps({
      DemoSession::Wait(5),
      // One tile west of the start, below the board; then face it and talk.
      [](int elapsed) {
        if (elapsed == 0) DemoSession::Press(SDL_SCANCODE_LEFT);
        if (gPlayer.x > 2 * demo::kLedgerX) return false;
        DemoSession::Release(SDL_SCANCODE_LEFT);
        return true;
      },
      DemoSession::Until([] { return !gPlayer.IsBusy(); }),
      DemoSession::Tap(SDL_SCANCODE_UP),
      DemoSession::Wait(10),
      DemoSession::Tap(SDL_SCANCODE_RETURN),
      DemoSession::Until([] { return gWindowHandOver.windowOpen; }),
      readAll,
      // A second visit shows the same: the board starts from the same ledger each time.
      DemoSession::Tap(SDL_SCANCODE_RETURN),
      DemoSession::Until([] { return gWindowHandOver.windowOpen; }),
      readAll,
  }, 800);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(done, 11u) << "stuck at " << gPlayer.x << "," << gPlayer.y << " idle " << gMainInterpreter.IsIdle()
                       << " window " << int(gWindowHandOver.windowOpen) << "\n" << err;
  EXPECT_EQ(gPlayer.x, 2 * demo::kLedgerX);
  EXPECT_EQ(gPlayer.y, 2 * (demo::kLedgerY + 1));  // a whole tile below the board: the step up was refused

  std::vector<std::string> shown;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("[Message] ", 0) == 0) shown.push_back(line.substr(10));
  const std::vector<std::string> visit = {"Lamp price 25", "Ledger entries 4", "Imported first row Bread 3"};
  std::vector<std::string> twice = visit;
  twice.insert(twice.end(), visit.begin(), visit.end());
  EXPECT_EQ(shown, twice) << err;

  std::ifstream in(folder.path() + "/" + demo::kLedgerCsv, std::ios::binary);
  const std::string csv((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(csv, "\xEF\xBB\xBF\"Item\",\"Amount\",\r\n\"Bread\",3,\r\n\"Apple\",5,\r\n\"Lamp\",25,\r\n\"Lamp\",25,\r\n");
  std::ifstream log(folder.path() + "/Game_ErrorLog.txt", std::ios::binary);
  EXPECT_FALSE(log.is_open()) << std::string((std::istreambuf_iterator<char>(log)), {});
}

}  // namespace
