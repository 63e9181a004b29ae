// The window and clock operations of the game library that input and random numbers use.
// They belong with the library's system operations; declared here until those are complete.
#pragma once
#include <cstdint>

// 1 while the main window has the input focus, else 0.
int DxIsWindowActive();
// Shows (1) or hides (0) the mouse cursor over the window.
int DxSetCursorVisible(int visible);
// Milliseconds since an arbitrary start (wrapping; read as unsigned 32 bits).
int DxTickCountMs();
