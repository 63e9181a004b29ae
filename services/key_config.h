// Key configuration of the three action buttons and the input options that belong to a saved
// game, with the key-code and key-name functions of the key-configuration commands.
#pragma once
#include <cstdint>
#include <string>

struct KeyConfig {
  // Keyboard codes (100 + scan code) and pad button bits of confirm, cancel and sub.
  int32_t keys[3] = {144, 145, 146};
  int32_t padBits[3] = {0x10, 0x20, 0x40};
  // Frames at 60 frames per second before a held direction repeats and between repeats.
  int32_t keyRepeatDelay = 16;
  int32_t keyRepeatInterval = 5;
  uint8_t inputOption1 = 1;        // the pad's hat gives directions
  uint8_t inputOption2 = 1;        // the first stick gives directions
  uint8_t mouseCursorVisible = 1;  // 0: the cursor hides while it is over the window
};

// The live configuration of the running game.
extern KeyConfig& gKeyConfig;

// Key codes: keyboard 100..355 (100 + scan code); pad 301..320.
constexpr int kFirstKeyCode = 100;
constexpr int kLastKeyCode = 355;
constexpr int kFirstPadCode = 301;
constexpr int kLastPadCode = 320;

// The pad button bit of a pad code, 0 outside 301..320.
int PadCodeBit(int code);
// The pad code of a button bit, 0 for a bit no pad code gives.
int PadBitCode(int bit);

// Gives action 0 (confirm), 1 (cancel) or 2 (sub) a keyboard or pad code; an action that had
// the code takes the previous code of this action. Out-of-range codes change nothing (and are
// reported in test play). False when nothing was changed for that reason.
bool SetKeyConfig(int code, int action, bool keyboard, KeyConfig& config = gKeyConfig);
// The keyboard code of an action, or its pad code (0 for an action out of range).
int GetKeyConfigCode(int action, bool keyboard, const KeyConfig& config = gKeyConfig);

// The display name of a keyboard scan code; "???" for a code without one.
std::string KeyCodeName(int scanCode);
// The name of an action's configured key or pad button; empty for an action out of range.
void GetPadButtonName(std::string* text, int action, bool keyboard,
                      const KeyConfig& config = gKeyConfig);
