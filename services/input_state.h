// The per-frame input record every subsystem reads (gInput): keyboard, first pad, mouse and
// touch turned into held and newly pressed states, direction values with key repeat, and the
// scripts' switches and forced inputs. The shell's input update (app/input_update.h) fills it
// once per frame.
#pragma once
#include <cstdint>

#include "platform/dx_input.h"

constexpr int kMaxTouchPoints = 16;

// Keyboard scan codes the input update and the key scans read.
enum ScanCode : int {
  kEscape = 1, kBackspace = 14, kEnter = 28, kLeftShift = 42, kRightShift = 54, kSpace = 57,
  kF1 = 59, kF11 = 87, kF12 = 88, kNumpad8 = 72, kNumpad4 = 75, kNumpad6 = 77, kNumpad2 = 80,
  kNumpad0 = 82, kKanji = 148, kNumpadEnter = 156, kUp = 200, kLeft = 203, kRight = 205,
  kDown = 208, kInsert = 210,
};

struct InputState {
  // --- Mouse buttons: held, newly pressed
  uint8_t mouseLeft = 0, mouseRight = 0, mouseMiddle = 0;
  uint8_t mouseLeftPressed = 0, mouseRightPressed = 0, mouseMiddlePressed = 0;

  // --- Directions held, and last frame's
  uint8_t up = 0, down = 0, left = 0, right = 0;
  uint8_t lastUp = 0, lastDown = 0, lastLeft = 0, lastRight = 0;
  // The current direction of the four-direction logic (at most one set).
  uint8_t current4Up = 0, current4Down = 0, current4Left = 0, current4Right = 0;

  // --- Direction values in keypad notation (8 up, 2 down, 4 left, 6 right, 7 9 1 3, 0 none)
  int dir8 = 0;
  int dir4 = 0;
  int dirPressed = 0;       // the direction newly pressed in this frame
  int dir4Repeat = 0;       // dir4 in a frame where the key repeat fires, else 0
  int dir8Repeat = 0;
  int dir8Changed = 0;      // dir8 when it changed since the last frame, else 0
  int vertical = 0, horizontal = 0;                // 8/2/0 and 4/6/0
  int verticalPressed = 0, horizontalPressed = 0;  // set by a new press in this frame
  int verticalRepeat = 0, horizontalRepeat = 0;
  int lastDir8 = 0;
  int dir8HoldFrames = 0;   // 0 in the frame dir8 changes, +1 per frame after

  // --- Mouse position (game pixels), movement, wheel
  int mouseX = 0, mouseY = 0;
  int mouseDx = 0, mouseDy = 0;
  int lastMouseX = 0, lastMouseY = 0;
  int mouseWheel = 0;
  // Cursor visibility the update asks of the window: -1 no change, 0 hide, 1 show.
  int cursorRequest = -1;

  // --- Actions: raw (from the devices), and the recorded ones (replayed)
  uint8_t confirmRaw = 0, cancelRaw = 0, subRaw = 0, fourthRaw = 0;
  uint8_t confirmRawPressed = 0, cancelRawPressed = 0, subRawPressed = 0, fourthRawPressed = 0;
  uint8_t confirm = 0, cancel = 0, sub = 0, fourth = 0;
  uint8_t confirmPressed = 0, cancelPressed = 0, subPressed = 0, fourthPressed = 0;
  int confirmHoldFrames = 0, cancelHoldFrames = 0;
  uint8_t confirmRepeat = 0, cancelRepeat = 0;

  // --- Function keys F2..F12 (index 2..12), Escape
  uint8_t functionHeld[13] = {};
  uint8_t functionPressed[13] = {};
  uint8_t f10Released = 0;
  uint8_t escape = 0, escapePressed = 0;

  // --- Key tables by scan code: effective, raw from the device, last frame's effective
  uint8_t keys[256] = {};
  uint8_t rawKeys[256] = {};
  uint8_t lastKeys[256] = {};

  // --- Pad
  int padMask = 0;      // buttons from 0x10; XInput triggers add 0x4000 and 0x8000
  int lastPadMask = 0;
  int stickX = 0, stickY = 0, stickZ = 0;  // -1000..1000
  int stickRx = 0, stickRy = 0, stickRz = 0;
  int leftTrigger = 0, rightTrigger = 0;   // 0..255; -1 while the window is inactive
  int hatAngle = -1;    // hundredths of a degree clockwise from up, -1 none
  int hat4 = -1;        // its four-way form
  int lastStraightHat = -1;
  uint8_t hatSeenCentred = 0;  // a hat that never reads centred is ignored
  uint8_t windowActive = 0;

  // --- Switches of the scripts (1 = on)
  uint8_t confirmEnabled = 1, cancelEnabled = 1, subEnabled = 1;
  uint8_t upEnabled = 1, downEnabled = 1, leftEnabled = 1, rightEnabled = 1;
  uint8_t mouseEnabled = 1, padEnabled = 1;
  uint8_t keyEnabled[256];
  // Player use of the basic keys (read by the player's update only).
  uint8_t confirmPlayerUse = 1, cancelPlayerUse = 1, subPlayerUse = 1;
  uint8_t upPlayerUse = 1, downPlayerUse = 1, leftPlayerUse = 1, rightPlayerUse = 1;

  // --- Forced inputs for one frame (cleared at the end of each update)
  uint8_t simulationPresent = 0;
  uint8_t forceConfirm = 0, forceCancel = 0, forceSub = 0;
  uint8_t forceUp = 0, forceDown = 0, forceLeft = 0, forceRight = 0;
  uint8_t forcedKeys[256] = {};
  uint8_t forceMouseLeft = 0, forceMouseRight = 0, forceMouseMiddle = 0;
  int forcedMouseX = -1000, forcedMouseY = -1000;  // -1000: none
  uint8_t forceWheel = 0;
  int forcedWheel = 0;

  // --- Touch points (game-screen pixels), as the device reports them
  int touchCount = 0;
  DxTouchPoint touches[kMaxTouchPoints];

  InputState();
};

extern InputState gInput;

// Key-input scans of the key-input command. With `code` 100..355 (keyboard) or 301..315 (pad)
// that one key or button is tested (its code, or 0). Otherwise the first pressed key (scan
// codes 2..146 without Backspace, Enter, the Shifts, Space, Caps Lock and Kana) or pad button
// (1..15) gives its code; with `remember` or `edgeOnly` only one that is not `*last` and was
// not held in the last frame counts. `*last` is updated as the key-input command expects.
int ScanKeyCode(bool remember, bool edgeOnly, int* last, int code);
int ScanPadCode(bool remember, bool edgeOnly, int* last, int code);
