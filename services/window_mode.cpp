/*
 * Switches window modes through the Dx platform calls and records the result in
 * gGameSettings.windowModeFlag: 1 after a windowed or maximised mode, 0 after full screen.
 * SetWindowMode reads that flag first to tell whether full screen is being left. The scale helpers
 * compare the gScreenFacts screen size with the display's usable area.
 */
#include "services/window_mode.h"

#include <algorithm>
#include <cstdint>

#include "platform/dx_graphics.h"
#include "platform/dx_second_window.h"
#include "platform/dx_system.h"
#include "services/game_settings.h"
#include "services/shell_requests.h"
#include "services/startup_facts.h"

void KeepWindowOnDisplay() {
  int x = 0, y = 0;
  if (DxGetWindowPos(&x, &y) == 0 && y < 0) DxSetWindowPosition(x, 0);
}

void ShowWindowAtScale(double scale) {
  DxRestoreWindow();
  DxSetWindowStyle(7);
  DxSetWindowScale(scale + 0.001);
  DxSetWindowStyle(7);
  DxSetWindowScale(scale);
  DxSetWindowIcon(100);
  KeepWindowOnDisplay();
}

void ShowWindowMaximised() {
  DxSetWindowStyle(2);
  DxMaximizeWindow();
}

void SetWindowMode(int mode, int cursorVisible) {
  if (mode < 0 || mode > 2) return;
  // Any flag value other than 1 counts as full screen.
  const bool fromFullScreen = gGameSettings.windowModeFlag != 1;
  const bool wasMaximized = DxIsWindowMaximized() == 1;
  if (mode == 2) {
    DxChangeWindowMode(0);
    DxSelectDrawTarget(-2);
    RequestGraphicsReload();
    DxSetCursorVisible(cursorVisible);
    gGameSettings.windowModeFlag = 0;
    return;
  }
  DxChangeWindowMode(1);
  DxSelectDrawTarget(-2);
  if (mode == 0) {
    double scale = 1.0;
    DxGetWindowScale(&scale);
    // Below 0.01 no usable scale was read; a full-screen or maximised size is not a fixed-window
    // scale, so 1.0 is used.
    if (scale < 0.01 || fromFullScreen || wasMaximized) scale = 1.0;
    DxRestoreWindow();
    DxSetCursorVisible(cursorVisible);
    if (fromFullScreen) RequestGraphicsReload();
    ShowWindowAtScale(scale);
  } else {
    ShowWindowMaximised();
    DxSetCursorVisible(cursorVisible);
    if (fromFullScreen) RequestGraphicsReload();
  }
  gGameSettings.windowModeFlag = 1;
}

int FitWindowScalePercent(int percent) {
  int v = std::max(percent, 25);
  int width = 0, height = 0;
  if (DxGetUsableDisplaySize(&width, &height) == 0 && gScreenFacts.width > 0 && gScreenFacts.height > 0) {
    // Example: usable 1920x1040 and screen 640x480 give caps 300 and 216, so a wish of 400 becomes
    // 216.
    int64_t cap = std::min(int64_t{width} * 100 / gScreenFacts.width, int64_t{height} * 100 / gScreenFacts.height);
    v = static_cast<int>(std::min<int64_t>(v, cap));
  }
  // A display smaller than a quarter of the screen, or none at all, must not make a window of
  // scale 0.
  return std::max(v, 25);
}

bool WindowScaleFits(int scale) {
  int width = 0, height = 0;
  if (DxGetUsableDisplaySize(&width, &height) != 0) return false;
  // Example: a 640x480 screen at scale 2 needs at least 1286.4x964.8.
  return gScreenFacts.width * (scale + 0.01) <= width && gScreenFacts.height * (scale + 0.01) <= height;
}
