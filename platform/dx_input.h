// Input devices: keyboard in the game library's scan-code numbering (Escape 0x01, Enter 0x1C,
// Space 0x39, Up 0xC8, Left 0xCB, Right 0xCD, Down 0xD0, ...), the first pads, mouse and touch.
// States are those seen by the last DxPumpMessages.
#pragma once

// Fills keys[0..255] with 1 for held keys and 0 otherwise; returns 0.
int DxGetAllKeys(unsigned char keys[256]);

// Pad button mask of pad `pad` (1-based; 1 is the first pad): down 0x1, left 0x2, right 0x4,
// up 0x8, buttons 1..16 from 0x10 upwards (button n is 0x10 << (n - 1)). 0 with no pad.
int DxGetPadMask(int pad);
// Any input held on the keyboard (bit 0x1000 set) or the first pad (its mask); the game reads
// the pad part of it each frame.
int DxAnyInputDown();

struct DxPadState {        // the generic ("DirectInput") view of a pad
  int x = 0, y = 0, z = 0;       // stick axes, -1000..1000 after the dead zone
  int rx = 0, ry = 0, rz = 0;    // other axes, -1000..1000
  int pov[4] = {-1, -1, -1, -1}; // hats in hundredths of a degree clockwise from up, -1 centred
  unsigned char buttons[32] = {};
};
// 0 and `out` filled; -1 (and a cleared state) when the pad is missing.
int DxGetPadState(int pad, DxPadState* out);

struct DxXInputState {     // the controller view of a pad with a standard layout
  unsigned char buttons[16] = {};
  unsigned char leftTrigger = 0, rightTrigger = 0;  // 0..255
  short thumbLX = 0, thumbLY = 0, thumbRX = 0, thumbRY = 0;
};
// 0 and `out` filled when the pad is a game controller; -1 otherwise.
int DxGetXInputState(int pad, DxXInputState* out);
// Dead zone of a pad's sticks as a fraction 0..1 of the travel.
int DxSetPadDeadZone(int pad, double zone);
int DxCountPads();

// Mouse position in game-screen pixels (the window's scale taken out).
int DxMousePosition(int* x, int* y);
int DxMoveMouseCursor(int x, int y);
// Held buttons: left 0x1, right 0x2, middle 0x4.
int DxGetMouseButtons();
// Wheel notches since the last call (up positive).
int DxTakeMouseWheel();

struct DxTouchPoint {
  int id = 0;
  int x = 0, y = 0;  // game-screen pixels
};
int DxTouchCount();
// 0 and `out` filled for touch index 0..count-1; -1 otherwise.
int DxGetTouchPoint(int index, DxTouchPoint* out);
