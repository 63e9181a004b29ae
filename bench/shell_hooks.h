// Benchmarks run the game's code as the game does: the shell's hooks (the error overlay, the
// text escapes' variables, the map that pictures follow) are installed before the first one.
#pragma once
#include "app/application.h"

inline const bool kBenchShellHooks = [] {
  InstallShellHooks();
  return true;
}();
