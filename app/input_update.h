// The shell's input update: reads the platform once per frame, derives gInput, and records the
// input replay or plays it back in place of the devices.
#pragma once
#include "services/input_state.h"

// One frame of raw device state. ReadRawInputSample fills it from the platform; tests fill it
// directly.
struct RawInputSample {
  bool windowActive = true;
  unsigned char keys[256] = {};
  int padMask = 0;            // the first pad's button mask (0 without a pad)
  bool padPresent = false;    // `pad` holds the first pad's state
  DxPadState pad;
  bool xinputPresent = false; // `xinput` holds the first pad's controller state
  DxXInputState xinput;
  int mouseX = 0, mouseY = 0; // game-screen pixels, not clamped
  int mouseButtons = 0;       // left 0x1, right 0x2, middle 0x4
  int wheel = 0;              // notches since the last sample
  int touchCount = 0;         // 0..kMaxTouchPoints
  DxTouchPoint touches[kMaxTouchPoints];
};

void ReadRawInputSample(RawInputSample* out);

// Every field of gInput to its start value and the replay's stop request cleared.
void ResetInputGlobals();
// Before the frame loop: the hat is ignored unless the first pad's hat reads centred.
void CheckPadPresent();
void CheckPadPresentFrom(bool padPresent, const DxPadState& pad);

// One frame: reads the platform, derives gInput, records or plays the replay, and applies the
// cursor visibility.
void UpdateInput();
// The same from a given sample (no platform calls).
void UpdateInputFrom(const RawInputSample& sample);

