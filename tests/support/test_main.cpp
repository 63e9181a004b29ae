// Test programs run headless whether started by CTest or by hand.
#include <cstdlib>

#include <gtest/gtest.h>

#include "app/application.h"

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  InstallShellHooks();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
