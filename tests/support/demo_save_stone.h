// Steps that use the demo's save stone, shared by the tests that save and load through it.
#pragma once
#include <vector>

#include "interp/event_interpreter.h"
#include "map/game_player.h"
#include "present/text/choice_window.h"
#include "present/text/window_hand_over.h"
#include "tests/support/demo_run.h"

namespace testsupport {

// Talks to the stone north of the player and picks row `row` of its choice (0 Save, 1 Load).
inline std::vector<DemoRun::Step> UseSaveStone(int row) {
  std::vector<DemoRun::Step> steps = {
      DemoRun::Until([] { return !gPlayer.IsBusy() && gMainInterpreter.IsIdle(); }),
      DemoRun::Tap(SDL_SCANCODE_UP),
      DemoRun::Wait(6),
      DemoRun::Tap(SDL_SCANCODE_RETURN),
      DemoRun::Until([] {
        return gWindowHandOver.messageFullyShown && gCurrentChoiceWindow && gCurrentChoiceWindow->open &&
               gCurrentChoiceWindow->openDelay <= 0;
      }),
  };
  for (int i = 0; i < row; ++i) {
    steps.push_back(DemoRun::Tap(SDL_SCANCODE_DOWN));
    steps.push_back(DemoRun::Wait(4));
  }
  steps.push_back(DemoRun::Tap(SDL_SCANCODE_RETURN));
  return steps;
}

}  // namespace testsupport
