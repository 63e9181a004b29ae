/*
 * Defines the per-frame input record, with every key enabled at start, and the key-input scans
 * over it. Each scan either tests one given code or walks keys and pad buttons in order. It
 * returns the first that qualifies and updates *last according to remember and edgeOnly.
 */
#include "services/input_state.h"

#include <cstring>

#include "services/key_config.h"

InputState gInput;

InputState::InputState() {
  // memset writes 1 into each byte, so every key starts enabled.
  std::memset(keyEnabled, 1, sizeof keyEnabled);
}

int ScanKeyCode(bool remember, bool edgeOnly, int* last, int code) {
  if (remember) *last = 0;
  if (code >= kFirstKeyCode && code <= kLastKeyCode) {
    return gInput.keys[code - kFirstKeyCode] ? code : 0;
  }
  for (int k = 2; k <= 146; ++k) {
    if (k == kBackspace || k == kEnter || k == kLeftShift || k == kRightShift || k == kSpace ||
        k == 58 /* Caps Lock */ || k == 112 /* Kana */) {
      continue;
    }
    if (!gInput.keys[k]) continue;
    // Without remember or edgeOnly, the first held key counts even if it was held last frame.
    if (!remember && !edgeOnly) return k + kFirstKeyCode;
    if (k != *last && !gInput.lastKeys[k]) {
      *last = remember ? k : 0;
      return k + kFirstKeyCode;
    }
  }
  *last = 0;
  return 0;
}

int ScanPadCode(bool remember, bool edgeOnly, int* last, int code) {
  if (remember) *last = 0;
  // Button n is bit 0x10 shifted by n-1. For example, button 1 is 0x10 and button 3 is 0x40.
  auto held = [](int mask, int n) { return (mask & (0x10 << (n - 1))) != 0; };
  if (code >= 301 && code <= 315) return held(gInput.padMask, code - 300) ? code : 0;
  for (int n = 1; n <= 15; ++n) {
    if (!held(gInput.padMask, n)) continue;
    if (!remember && !edgeOnly) return 300 + n;
    if (n != *last && !held(gInput.lastPadMask, n)) {
      *last = remember ? n : 0;
      return 300 + n;
    }
  }
  *last = 0;
  return 0;
}
