/*
 * Maps the three action buttons to keyboard codes, 100 plus a scan code, and to pad codes
 * 301..320, which the configuration stores as button bits. SetKeyConfig checks a code and stores
 * it, handing the action's previous code to any other action that held it. GetKeyConfigCode and
 * GetPadButtonName read a stored value back through PadBitCode or KeyCodeName. Each function takes
 * the configuration by reference, the live one unless another is passed.
 */
#include "services/key_config.h"

#include "services/startup_facts.h"
#include "services/error_report.h"
#include "dict/message_dictionary.h"

// The configuration lives in the system state, so title processing and loads replace it with it.

int PadCodeBit(int code) {
  // Codes 301..317 take one bit each from 0x10 up: 301 gives 0x10, 305 gives 0x100, 317 gives
  // 0x100000.
  if (code >= 301 && code <= 317) return 0x10 << (code - 301);
  if (code == 318) return 0x400;  // the same button as 307
  if (code == 319) return 0x2000;  // the same button as 310
  if (code == 320) return 0x400000;
  return 0;
}

// The bits of 318 and 319 come back as 307 and 310, which share them.
int PadBitCode(int bit) {
  for (int code = 301; code <= 317; ++code) {
    if (bit == (0x10 << (code - 301))) return code;
  }
  if (bit == 0x400000) return 320;
  return 0;
}

bool SetKeyConfig(int code, int action, bool keyboard, KeyConfig& config) {
  if (action < 0 || action > 2) return false;
  if (keyboard) {
    if (code < kFirstKeyCode || code > kLastKeyCode) {
      if (gStartup.testPlay) {
        // Reported only in test play; elsewhere the refusal is silent.
        ShowErrorOverlay(true,
                         LookupMessage("ERROR:キー設定(キーボード)で範囲外(100～355外)の値を与えました"),
                         "", DescribeProcessingPoint());
      }
      return false;
    }
    // Swaps rather than duplicates: with keys {144, 145, 146}, giving action 0 the code 145 leaves
    // {145, 144, 146}.
    int previous = config.keys[action];
    for (int other = 0; other < 3; ++other) {
      if (other != action && config.keys[other] == code) config.keys[other] = previous;
    }
    config.keys[action] = code;
    return true;
  }
  int bit = PadCodeBit(code);
  if (bit == 0) {
    if (gStartup.testPlay) {
      ShowErrorOverlay(true,
                       LookupMessage("ERROR:キー設定(パッド)で範囲外(301～320外)の値を与えました"),
                       "", DescribeProcessingPoint());
    }
    return false;
  }
  int previous = config.padBits[action];
  for (int other = 0; other < 3; ++other) {
    // Pad bits swap the same way, so setting 318 swaps with an action holding 307.
    if (other != action && config.padBits[other] == bit) config.padBits[other] = previous;
  }
  config.padBits[action] = bit;
  return true;
}

int GetKeyConfigCode(int action, bool keyboard, const KeyConfig& config) {
  if (action < 0 || action > 2) return 0;
  // A pad action whose bit no pad code gives reads as 0.
  return keyboard ? config.keys[action] : PadBitCode(config.padBits[action]);
}

std::string KeyCodeName(int k) {
  static const char* const kLetters1 = "QWERTYUIOP";  // 16..25
  static const char* const kLetters2 = "ASDFGHJKL";   // 30..38
  static const char* const kLetters3 = "ZXCVBNM";     // 44..50
  static const char* const kNumpad[] = {"Num 7", "Num 8", "Num 9", "Num -", "Num 4",
                                        "Num 5", "Num 6", "Num +", "Num 1", "Num 2",
                                        "Num 3", "Num 0", "Num ."};  // 71..83
  // Codes 2..10 give '1'..'9' (2 + 47 is the character code of '1'); 11 gives '0' in the switch
  // below.
  if (k >= 2 && k <= 10) return std::string(1, static_cast<char>(k + 47));
  if (k >= 16 && k <= 25) return std::string(1, kLetters1[k - 16]);
  if (k >= 30 && k <= 38) return std::string(1, kLetters2[k - 30]);
  if (k >= 44 && k <= 50) return std::string(1, kLetters3[k - 44]);
  if (k >= 59 && k <= 68) {
    std::string name = "F";
    name += std::to_string(k - 58);  // appended, not "F" + ...: g++ 12 warns falsely on that form
    return name;
  }
  // Scan codes 71..83 are named by position: 71 is "Num 7", 83 is "Num .".
  if (k >= 71 && k <= 83) return kNumpad[k - 71];
  switch (k) {
    case 1: return "ESC";
    case 11: return "0";
    case 12: return "-";
    case 14: return "BS";
    case 15: return "TAB";
    case 28: return "Enter";
    case 26: return "[";
    case 27: return "]";
    case 39: return ";";
    case 43: return "\\";
    case 125: return "\\";
    case 51: return ",";
    case 52: return ".";
    case 53: return "/";
    case 29: return LookupMessage("左Ctrl");
    case 157: return LookupMessage("右Ctrl");
    case 42: return LookupMessage("左Shift");
    case 54: return LookupMessage("右Shift");
    case 56: return LookupMessage("左Alt");
    case 184: return LookupMessage("右Alt");
    case 55: return "Num *";
    case 57: return "SPACE";
    case 58: return "Caps";
    case 87: return "F11";
    case 88: return "F12";
    case 69: return "NumLock";
    case 70: return "Scroll";
    case 144: return "^";
    case 145: return "@";
    case 146: return ":";
    case 156: return "Num Enter";
    case 181: return "Num /";
    case 197: return "Pause";
    case 199: return "HOME";
    case 201: return "PageUp";
    case 207: return "END";
    case 209: return "PageDown";
    case 211: return "DEL";
    case 200: return LookupMessage("↑");
    case 203: return LookupMessage("←");
    case 205: return LookupMessage("→");
    case 208: return LookupMessage("↓");
    default: return "???";
  }
}

void GetPadButtonName(std::string* text, int action, bool keyboard, const KeyConfig& config) {
  text->clear();
  if (action < 0 || action > 2) return;
  if (keyboard) {
    *text = KeyCodeName(config.keys[action] - 100);
    return;
  }
  int code = PadBitCode(config.padBits[action]);
  // The button number is the pad code minus 300 (301 gives 1); an unknown bit leaves the text
  // empty.
  if (code != 0) *text = LookupMessage("ボタン" + std::to_string(code - 300));
}
