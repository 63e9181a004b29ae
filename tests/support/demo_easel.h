// The walk of the in-process demo runs to the second pictures showcase's easel: from the start,
// two steps west to the hedge, a turn north (the easel blocks the step) and a confirm.
#pragma once
#include <SDL.h>

#include <vector>

#include "tests/support/demo_run.h"
#include "tools/writers/demo_game_writer.h"

namespace testsupport {

inline bool PlayerAtRest() { return gPlayer.realX == gPlayer.TargetRealX() && gPlayer.realY == gPlayer.TargetRealY(); }

// Appends the walk from the start to the easel and its confirm to `script` (seven steps).
inline void ConfirmTheEasel(std::vector<DemoRun::Step>& script) {
  script.push_back(DemoRun::Do([] { DemoRun::Press(SDL_SCANCODE_LEFT); }));
  script.push_back(DemoRun::Until([] { return gPlayer.x == 2 * demo::kEaselX; }));
  script.push_back(DemoRun::Do([] { DemoRun::Release(SDL_SCANCODE_LEFT); }));
  script.push_back(DemoRun::Until(PlayerAtRest));
  script.push_back(DemoRun::Hold(SDL_SCANCODE_UP, 6));
  script.push_back(DemoRun::Wait(4));
  script.push_back(DemoRun::Hold(SDL_SCANCODE_RETURN, 4));
}

}  // namespace testsupport
