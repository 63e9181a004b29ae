// A second top-level window beside the game window (the debug window of test play): it shows an
// image drawn by the software renderer and hands its clicks and close box to a handler that runs
// inside the message pump. Also the display's usable area and the main window's rectangle.
#pragma once
#include <cstdint>

union SDL_Event;

// What the second window reports to its handler.
enum DxSecondWindowMessage { kDxSecondClose = 0, kDxSecondClick = 1 };
using DxSecondWindowProc = void (*)(int message, int x, int y);

// Opens the window (UTF-8 title, desktop position, client size in pixels); -1 without a real
// display (a headless video driver) or when the window cannot be made. One window at a time.
int DxOpenSecondWindow(const char* title, int x, int y, int width, int height, DxSecondWindowProc proc);
// Closes it; harmless when none is open.
int DxCloseSecondWindow();
int DxIsSecondWindowOpen();
// Shows `image` (a live image handle) in the window, top-left aligned; -1 when none is open.
int DxShowImageInSecondWindow(int image);
// Gives the input focus back to the game window.
int DxFocusMainWindow();
// The main window's outer rectangle in desktop coordinates (right and bottom exclusive).
int DxGetMainWindowRect(int* left, int* top, int* right, int* bottom);
// The usable area (without panels and docks) of the display holding the main window.
int DxGetUsableDisplaySize(int* width, int* height);

namespace platform {
// The pump offers every event here first: true when it belonged to the second window.
bool SecondWindowHandleEvent(const SDL_Event& event);
// Replaces the usable display size (0 x 0 restores the system's) so that tests choose the room.
void SetUsableDisplaySizeForTests(int width, int height);
}  // namespace platform
