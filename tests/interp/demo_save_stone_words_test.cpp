// The demo's save stone tells the player that it saved, as the game itself shows nothing on a
// save: a message that closes by itself. A load says nothing of the kind (the loaded game starts
// with no script under way).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "interp/event_interpreter.h"
#include "interp/variable_store.h"
#include "map/game_player.h"
#include "present/text/choice_window.h"
#include "present/text/window_hand_over.h"
#include "tests/support/demo_save_stone.h"
#include "tests/support/demo_session.h"
#include "tools/writers/demo_game_writer.h"

namespace {

using testsupport::DemoSession;
using Step = DemoSession::Step;

// Talks to the stone north of the player, picks row `row` of its choice, and waits until the
// stone's script has ended with no window open; `said` gets the last message shown.
std::vector<Step> UseStone(int row, std::string& said) {
  std::vector<Step> steps = testsupport::UseSaveStone(row);
  // No key from here on: the message closes by itself.
  steps.push_back(DemoSession::Until([&said] {
    said = gWindowHandOver.lastMessageText;
    return gMainInterpreter.IsIdle() && !gWindowHandOver.windowOpen;
  }));
  return steps;
}

TEST(DemoSaveStoneWords, TheStoneSaysItSavedAndNothingOfTheKindAfterALoad) {
  testsupport::TempFolder folder{"grux_demo_save_words"};
  DemoSession session;
  ASSERT_NO_FATAL_FAILURE(session.Start(folder.path()));
  const std::string kept = "your journey is kept in slot 1";
  std::string afterSave, afterLoad, afterSecondSave;
  std::vector<Step> steps = {DemoSession::Wait(5), [](int elapsed) {
                               if (elapsed == 0) DemoSession::Press(SDL_SCANCODE_RIGHT);
                               if (gPlayer.x != 2 * demo::kSaveStoneX) return false;
                               DemoSession::Release(SDL_SCANCODE_RIGHT);
                               return true;
                             }};
  for (auto [row, said] : {std::pair{0, &afterSave}, std::pair{1, &afterLoad}, std::pair{0, &afterSecondSave}})
    for (Step& s : UseStone(row, *said)) steps.push_back(std::move(s));
  const size_t all = steps.size();
  const size_t done = session.RunSteps(std::move(steps), 3000);
  ASSERT_EQ(done, all) << "stuck at " << gPlayer.x << "," << gPlayer.y << ", last said: "
                       << gWindowHandOver.lastMessageText;
  EXPECT_NE(afterSave.find(kept), std::string::npos) << afterSave;
  EXPECT_EQ(afterLoad.find(kept), std::string::npos) << afterLoad;
  EXPECT_NE(afterSecondSave.find(kept), std::string::npos) << afterSecondSave;
  EXPECT_EQ(gVariables.GetNumber(demo::kSaveStoneCountVariable), 2);
  EXPECT_TRUE(std::filesystem::exists(folder.path() + "/Save/SaveData01.sav"));
}

}  // namespace
