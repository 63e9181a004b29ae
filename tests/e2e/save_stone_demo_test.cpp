// The demo's save stone, played with SDL keys through the real frame loop: walk to it and save,
// walk on and change things, come back and load; the position, the variables and the pictures of
// the save are back, the count read out of slot 1 is shown, and slot 2 holds the note. The save is
// taken while the message backdrop (picture 92) is up, so the load brings it back; the load's
// transition holds every interpreter, the backdrop's event too, and once it has ended that event
// erases the picture. The test waits for each state, never for a count of frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "app/save_game.h"
#include "interp/event_interpreter.h"
#include "interp/variable_store.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "present/screen/screen_object.h"
#include "present/picture/picture_list.h"
#include "present/text/choice_window.h"
#include "present/text/window_hand_over.h"
#include "tests/support/demo_save_stone.h"
#include "tests/support/demo_session.h"
#include "tools/writers/demo_game_writer.h"

namespace {

using testsupport::DemoSession;
using Step = DemoSession::Step;

constexpr int32_t kMarker = 3000046;  // a string variable of the stone's range that only this test sets

// Walks with the key held until the player stands at tile column x, then lets go.
Step WalkTo(SDL_Scancode key, int x) {
  return [key, x](int elapsed) {
    if (elapsed == 0) DemoSession::Press(key);
    if (gPlayer.x != 2 * x) return false;
    DemoSession::Release(key);
    return true;
  };
}


TEST(SaveStoneDemoTest, WalkSaveWalkOnLoadBringsTheSavedGameBack) {
  testsupport::TempFolder folder{"grux_demo_save"};
  DemoSession session;
  ASSERT_NO_FATAL_FAILURE(session.Start(folder.path()));
  const std::string slot1 = folder.path() + "/Save/SaveData01.sav";
  const std::string slot2 = folder.path() + "/Save/SaveData02.sav";
  std::vector<int> picturesAfterLoad;
  bool transitionAfterLoad = false;
  int shownBeforeLoad = -1;
  int savedX = -1, savedY = -1;

  std::vector<Step> steps = {DemoSession::Wait(5), WalkTo(SDL_SCANCODE_RIGHT, demo::kSaveStoneX)};
  steps.push_back(DemoSession::Do([&] { gVariables.SetString(kMarker, "saved"); }));
  for (Step& s : testsupport::UseSaveStone(0)) steps.push_back(std::move(s));
  steps.push_back(DemoSession::Until([&] { return std::filesystem::exists(slot1) && gMainInterpreter.IsIdle(); }));
  steps.push_back(DemoSession::Do([&] {
    savedX = gPlayer.x;
    savedY = gPlayer.y;
  }));
  // Walk on and change what the save holds.
  steps.push_back(WalkTo(SDL_SCANCODE_LEFT, demo::kSaveStoneX - 3));
  steps.push_back(DemoSession::Do([] { gVariables.SetString(kMarker, "changed"); }));
  steps.push_back(WalkTo(SDL_SCANCODE_RIGHT, demo::kSaveStoneX));
  for (Step& s : testsupport::UseSaveStone(1)) steps.push_back(std::move(s));
  steps.insert(steps.end() - 1, DemoSession::Do([&] { shownBeforeLoad = gVariables.GetNumber(demo::kSaveStoneShownVariable); }));
  // The frame the load came in: the saved pictures are back, under the load's transition.
  steps.push_back(DemoSession::Until([&] {
    if (gVariables.GetString(kMarker) != "saved") return false;
    for (const PictureRecord& p : gPictureList.records) picturesAfterLoad.push_back(p.number);
    transitionAfterLoad = gScreen.transitionActive;
    return true;
  }));
  steps.push_back(DemoSession::Until([] { return !gScreen.transitionActive; }));
  // The backdrop's event goes on and erases its picture (the window it lay behind is gone).
  steps.push_back(DemoSession::Until([] { return gPictureList.records.empty(); }));
  const size_t all = steps.size();
  const size_t done = session.RunSteps(std::move(steps), 3000);
  ASSERT_EQ(done, all) << "stuck at " << gPlayer.x << "," << gPlayer.y;

  EXPECT_EQ(shownBeforeLoad, 1);  // read out of slot 1 by the stone: one save so far
  EXPECT_EQ(gPlayer.x, 2 * demo::kSaveStoneX);
  EXPECT_EQ(gPlayer.x, savedX);
  EXPECT_EQ(gPlayer.y, savedY);
  EXPECT_EQ(savedY, 2 * (demo::kSaveStoneY + 1));  // a whole tile below the stone: the step up was refused
  EXPECT_EQ(gVariables.GetNumber(demo::kSaveStoneCountVariable), 1);
  EXPECT_EQ(picturesAfterLoad, std::vector<int>{demo::kBackdropPicture});
  EXPECT_TRUE(transitionAfterLoad);
  EXPECT_TRUE(gPictureList.records.empty());
  EXPECT_FALSE(LoadPending());
  ASSERT_TRUE(std::filesystem::exists(slot2));
  EXPECT_EQ(PeekSaveString(demo::kSaveStoneNoteSlot, demo::kSaveStoneNoteVariable, "Save/SaveData"), demo::kSaveStoneNote);
}

}  // namespace
