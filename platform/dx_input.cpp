// Keyboard, pads, mouse and touch on SDL2. States come from the events that DxPumpMessages
// hands over, so they change only between frames.
#include "platform/dx_input.h"
#include "platform/dx_system.h"
#include "platform/window_state.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// SDL scancode -> the game's key number (the classic PC keyboard scan codes, extended keys
// with 0x80 added). Keys with no number stay 0.
struct KeyPair {
  SDL_Scancode sdl;
  unsigned char game;
};
// Several SDL keys share one game number (both backslash positions give 0x2B, three kana keys give
// 0x70, print screen and sysreq give 0xB7), so the table is read only from SDL to game.
constexpr KeyPair kKeyPairs[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58}, {SDL_SCANCODE_F13, 0x64},
    {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},  // katakana/hiragana
    {SDL_SCANCODE_LANG3, 0x70}, {SDL_SCANCODE_LANG4, 0x70},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},  // "ro" / underscore
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},  // henkan (convert)
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},  // muhenkan (no convert)
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},  // yen
    {SDL_SCANCODE_KP_EQUALS, 0x8D}, {SDL_SCANCODE_AUDIOPREV, 0x90},
    {SDL_SCANCODE_LANG5, 0x94},  // zenkaku/hankaku (kanji)
    {SDL_SCANCODE_STOP, 0x95}, {SDL_SCANCODE_AUDIONEXT, 0x99}, {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_MUTE, 0xA0}, {SDL_SCANCODE_CALCULATOR, 0xA1},
    {SDL_SCANCODE_AUDIOPLAY, 0xA2}, {SDL_SCANCODE_AUDIOSTOP, 0xA4}, {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {SDL_SCANCODE_VOLUMEUP, 0xB0}, {SDL_SCANCODE_AC_HOME, 0xB2}, {SDL_SCANCODE_KP_COMMA, 0xB3},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_SYSREQ, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RGUI, 0xDC}, {SDL_SCANCODE_APPLICATION, 0xDD},
    {SDL_SCANCODE_POWER, 0xDE}, {SDL_SCANCODE_SLEEP, 0xDF}, {SDL_SCANCODE_AC_SEARCH, 0xE5},
    {SDL_SCANCODE_AC_BOOKMARKS, 0xE6}, {SDL_SCANCODE_AC_REFRESH, 0xE7}, {SDL_SCANCODE_AC_STOP, 0xE8},
    {SDL_SCANCODE_AC_FORWARD, 0xE9}, {SDL_SCANCODE_AC_BACK, 0xEA}, {SDL_SCANCODE_COMPUTER, 0xEB},
    {SDL_SCANCODE_MAIL, 0xEC}, {SDL_SCANCODE_MEDIASELECT, 0xED},
};

// Dense lookup indexed by SDL scancode, filled once from the pairs; scancodes that are not listed
// keep 0.
struct KeyMap {
  std::array<unsigned char, SDL_NUM_SCANCODES> game{};
  KeyMap() {
    for (const KeyPair& p : kKeyPairs) game[p.sdl] = p.game;
  }
};
// Built on the first call and kept for the whole run.
const KeyMap& Keys() {
  static const KeyMap map;
  return map;
}

// One connected device; `id` is SDL's instance id, which stays fixed while the device is
// connected, unlike its device index.
struct Pad {
  SDL_JoystickID id = -1;
  SDL_GameController* controller = nullptr;  // set when SDL knows the pad's layout
  // When `controller` is set, this joystick is the one the controller opened and owns.
  SDL_Joystick* joystick = nullptr;
  // Fraction of full stick deflection (0..1) read as centred.
  double deadZone = 0.15;
};

struct Finger {
  SDL_FingerID id = 0;
  float x = 0, y = 0;  // normalized to the window
};

// `held` is indexed by SDL scancode, not by game key number; `presses` only counts up; `wheel`
// sums the wheel steps until DxTakeMouseWheel takes them.
struct InputState {
  std::array<bool, SDL_NUM_SCANCODES> held{};
  std::vector<Pad> pads;
  double defaultDeadZone = 0.15;
  int mouseX = 0, mouseY = 0;  // window coordinates
  int mouseButtons = 0;
  int wheel = 0;
  std::vector<Finger> fingers;
  uint64_t presses = 0;
};

InputState& Input() {
  static InputState* state = new InputState();  // never destroyed: used up to process exit
  return *state;
}

// Pads are numbered from 1 in the order they connected; removing one shifts every later pad down
// by one number.
Pad* FindPad(int pad) {
  InputState& in = Input();
  if (pad < 1 || pad > (int)in.pads.size()) return nullptr;
  return &in.pads[pad - 1];
}

// Only the controller is closed when both pointers are set, because the controller owns its
// joystick.
void ClosePad(Pad& p) {
  if (p.controller) SDL_GameControllerClose(p.controller);
  else if (p.joystick) SDL_JoystickClose(p.joystick);
  p.controller = nullptr;
  p.joystick = nullptr;
}

// `deviceIndex` is an SDL device index; a device whose instance id is already in the list is not
// opened again.
void AddPad(int deviceIndex) {
  InputState& in = Input();
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  for (const Pad& p : in.pads)
    if (p.id == id) return;
  Pad pad;
  // Tries the known-layout controller first; when that fails or the layout is unknown, the raw
  // joystick is opened, and a device that opens neither way is dropped.
  if (SDL_IsGameController(deviceIndex)) {
    pad.controller = SDL_GameControllerOpen(deviceIndex);
    if (pad.controller) pad.joystick = SDL_GameControllerGetJoystick(pad.controller);
  }
  if (!pad.joystick) pad.joystick = SDL_JoystickOpen(deviceIndex);
  if (!pad.joystick) return;
  pad.id = SDL_JoystickInstanceID(pad.joystick);
  // A new pad takes the dead zone most recently given for a missing pad.
  pad.deadZone = in.defaultDeadZone;
  in.pads.push_back(pad);
}

// Looks the pad up by instance id and closes it before removing it from the list.
void RemovePad(SDL_JoystickID id) {
  InputState& in = Input();
  for (size_t i = 0; i < in.pads.size(); ++i) {
    if (in.pads[i].id == id) {
      ClosePad(in.pads[i]);
      in.pads.erase(in.pads.begin() + (ptrdiff_t)i);
      return;
    }
  }
}

// SDL axis -32768..32767 -> -1000..1000, with the dead zone cut out and the rest stretched.
int StickValue(Sint16 raw, double deadZone) {
  // Example with dead zone 0.15: raw 16384 gives v ≈ 0.5, (0.5 − 0.15) / 0.85 ≈ 0.412, so 412; raw
  // −32768 clamps to −1.0 and gives −1000.
  double v = std::clamp(raw / 32767.0, -1.0, 1.0);
  double a = std::fabs(v);
  if (a <= deadZone) return 0;
  double out = deadZone < 1.0 ? (a - deadZone) / (1.0 - deadZone) : 0.0;
  return (int)std::lround(std::copysign(std::min(out, 1.0) * 1000.0, v));
}

// No dead zone here: 16384 gives 500 and −32768 gives −1000.
int AxisValue(Sint16 raw) { return (int)std::lround(std::clamp(raw / 32767.0, -1.0, 1.0) * 1000.0); }

// Angles are hundredths of a degree, clockwise from up; centred, or any combination not listed,
// gives −1.
int HatAngle(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return -1;
  }
}

// Builds hat bits from the four d-pad buttons; opposite buttons held together (up and down) form a
// combination HatAngle does not list, so the result is −1.
int ControllerHat(SDL_GameController* c) {
  Uint8 hat = 0;
  if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
  if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
  if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
  if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
  return HatAngle(hat);
}

// Maps 0..32767 to 0..255 with integer division, e.g. 16384 gives 127; negative values clamp to 0.
int TriggerValue(Sint16 raw) { return std::clamp((int)raw, 0, 32767) * 255 / 32767; }

// Buttons of a pad with a known layout in the order a generic driver numbers them.
constexpr SDL_GameControllerButton kControllerButtons[] = {
    SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE,
};

// Clears the output first, so fields that a device lacks keep their default values.
void ReadPad(const Pad& p, DxPadState* out) {
  *out = DxPadState();
  if (p.controller) {
    SDL_GameController* c = p.controller;
    out->x = StickValue(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX), p.deadZone);
    out->y = StickValue(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY), p.deadZone);
    // The triggers share one axis, as a generic driver reports them (left positive).
    int lt = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    // Full left trigger alone gives z = 1000, full right alone gives −1000, and both fully pressed
    // cancel to 0.
    int rt = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    out->z = AxisValue((Sint16)std::clamp((lt - rt), -32768, 32767));
    out->rx = AxisValue(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX));
    out->ry = AxisValue(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    // Only the first hat is filled for a controller; it comes from the d-pad buttons.
    out->pov[0] = ControllerHat(c);
    // A pressed button reads 128 and a released one 0, in the order of kControllerButtons.
    int n = 0;
    for (SDL_GameControllerButton b : kControllerButtons)
      out->buttons[n++] = SDL_GameControllerGetButton(c, b) ? 128 : 0;
    return;
  }
  SDL_Joystick* j = p.joystick;
  int axes = SDL_JoystickNumAxes(j);
  // Raw joysticks have no layout: the first two axes get the dead zone as the stick, the rest are
  // read plainly; at most 6 axes, 4 hats and 32 buttons are read.
  int* slots[6] = {&out->x, &out->y, &out->z, &out->rx, &out->ry, &out->rz};
  for (int i = 0; i < std::min(axes, 6); ++i) {
    Sint16 raw = SDL_JoystickGetAxis(j, i);
    *slots[i] = i < 2 ? StickValue(raw, p.deadZone) : AxisValue(raw);
  }
  for (int i = 0; i < std::min(SDL_JoystickNumHats(j), 4); ++i) out->pov[i] = HatAngle(SDL_JoystickGetHat(j, i));
  for (int i = 0; i < std::min(SDL_JoystickNumButtons(j), 32); ++i)
    out->buttons[i] = SDL_JoystickGetButton(j, i) ? 128 : 0;
}

void TrackMouse(int x, int y) {
  Input().mouseX = x;
  Input().mouseY = y;
}

// Window id 0 is accepted, as SDL uses it for events that are not tied to a window.
bool ForMainWindow(Uint32 windowId) {
  SDL_Window* w = platform::MainWindow();
  return windowId == 0 || (w && SDL_GetWindowID(w) == windowId);
}

// Linear search; the index is also the touch point's number for DxGetTouchPoint.
int FingerIndex(SDL_FingerID id) {
  const std::vector<Finger>& f = Input().fingers;
  for (size_t i = 0; i < f.size(); ++i)
    if (f[i].id == id) return (int)i;
  return -1;
}

}  // namespace

// ================================================================================================
namespace platform {

// Scancodes outside SDL's range, and keys with no game number, give 0.
int GameKeyFromSdlScancode(int sdlScancode) {
  if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES) return 0;
  return Keys().game[(size_t)sdlScancode];
}

// Clears key, mouse-button, wheel and touch state but keeps connected pads; enabling the SDL event
// state lets device add and remove events reach InputHandleEvent.
void InputStart() {
  InputState& in = Input();
  in.held.fill(false);
  in.mouseButtons = 0;
  in.wheel = 0;
  in.fingers.clear();
  SDL_GameControllerEventState(SDL_ENABLE);
  SDL_JoystickEventState(SDL_ENABLE);
}

// Closes and forgets every pad, so the pads must be reopened through device-added events before
// they can be read again.
void InputShutdown() {
  InputState& in = Input();
  for (Pad& p : in.pads) ClosePad(p);
  in.pads.clear();
  in.held.fill(false);
  in.mouseButtons = 0;
  in.fingers.clear();
}

// Keeps the pads, the wheel sum and the press count; only the held state is dropped.
void InputReleaseAll() {
  InputState& in = Input();
  in.held.fill(false);
  in.mouseButtons = 0;
  in.fingers.clear();
}

// A counter that only grows, so callers compare two readings to see whether anything was pressed
// in between.
uint64_t InputPressCount() { return Input().presses; }

void InputHandleEvent(const SDL_Event& e) {
  InputState& in = Input();
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      int sc = e.key.keysym.scancode;
      if (sc < 0 || sc >= SDL_NUM_SCANCODES) break;
      bool down = e.type == SDL_KEYDOWN;
      // A press is counted only on the change from released: auto-repeat and a second down event
      // for a key already held add nothing.
      if (down && !e.key.repeat && !in.held[(size_t)sc]) ++in.presses;
      in.held[(size_t)sc] = down;
      break;
    }
    case SDL_MOUSEMOTION:
      if (ForMainWindow(e.motion.windowID)) TrackMouse(e.motion.x, e.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // Buttons other than left, right and middle get bit 0: they still move the tracked position
      // and count as a press, but set no button bit.
      int bit = e.button.button == SDL_BUTTON_LEFT ? 1 : e.button.button == SDL_BUTTON_RIGHT ? 2
                : e.button.button == SDL_BUTTON_MIDDLE ? 4 : 0;
      // Position is updated only from events of the main window or of no window.
      if (ForMainWindow(e.button.windowID)) TrackMouse(e.button.x, e.button.y);
      if (e.type == SDL_MOUSEBUTTONDOWN) {
        in.mouseButtons |= bit;
        ++in.presses;
      } else {
        in.mouseButtons &= ~bit;
      }
      break;
    }
    case SDL_MOUSEWHEEL: {
      int y = e.wheel.y;
      // Flipped-direction devices are negated so that every device reports the same sign for the
      // same scroll direction.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      in.wheel += y;
      break;
    }
    case SDL_JOYDEVICEADDED:
      // For an added device SDL gives the device index, and for a removed device the instance id,
      // which matches what AddPad and RemovePad expect.
      AddPad(e.jdevice.which);
      break;
    case SDL_JOYDEVICEREMOVED:
      RemovePad(e.jdevice.which);
      break;
    case SDL_JOYBUTTONDOWN:
      ++in.presses;
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION: {
      int i = FingerIndex(e.tfinger.fingerId);
      if (i < 0) {
        // At most 32 fingers are tracked; a new finger beyond that is ignored even when it moves.
        if (in.fingers.size() >= 32) break;
        in.fingers.push_back(Finger{e.tfinger.fingerId, 0, 0});
        i = (int)in.fingers.size() - 1;
      }
      in.fingers[(size_t)i].x = e.tfinger.x;
      in.fingers[(size_t)i].y = e.tfinger.y;
      break;
    }
    case SDL_FINGERUP: {
      int i = FingerIndex(e.tfinger.fingerId);
      // Erasing shifts the touch points after it down by one index.
      if (i >= 0) in.fingers.erase(in.fingers.begin() + i);
      break;
    }
    default:
      break;
  }
}

}  // namespace platform

// ================================================================================================

int DxGetAllKeys(unsigned char keys[256]) {
  // The buffer is cleared first, so an inactive window reads as all keys released.
  std::memset(keys, 0, 256);
  // An inactive window reads every key released.
  if (!platform::WindowIsActive()) return 0;
  const InputState& in = Input();
  const KeyMap& map = Keys();
  for (size_t sc = 0; sc < in.held.size(); ++sc)
    if (in.held[sc] && map.game[sc] != 0) keys[map.game[sc]] = 1;
  return 0;
}

// Bits: 0x1 down, 0x2 left, 0x4 right, 0x8 up, then button i at 0x10 << i; a missing pad gives 0.
int DxGetPadMask(int pad) {
  Pad* p = FindPad(pad);
  if (!p) return 0;
  DxPadState s;
  ReadPad(*p, &s);
  int mask = 0;
  // Directions from the stick (beyond the dead zone) and from the first hat.
  int hat = s.pov[0];
  // The ranges share their edges, so diagonals set two directions: 4500 sets up and right, and
  // 13500 sets right and down; a centred hat (−1) sets none.
  bool hatUp = hat >= 0 && (hat <= 4500 || hat >= 31500);
  bool hatRight = hat >= 4500 && hat <= 13500;
  bool hatDown = hat >= 13500 && hat <= 22500;
  bool hatLeft = hat >= 22500 && hat <= 31500;
  // Stick y grows downwards here, so a positive y means down.
  if (s.y > 0 || hatDown) mask |= 0x1;
  if (s.x < 0 || hatLeft) mask |= 0x2;
  if (s.x > 0 || hatRight) mask |= 0x4;
  if (s.y < 0 || hatUp) mask |= 0x8;
  // Only the first 28 buttons have a bit.
  for (int i = 0; i < 28; ++i)
    if (s.buttons[i]) mask |= 0x10 << i;
  return mask;
}

// Reads keyboard and pad 1 only; the mouse and touch are not looked at.
int DxAnyInputDown() {
  unsigned char keys[256];
  DxGetAllKeys(keys);
  int result = DxGetPadMask(1);
  for (unsigned char k : keys) {
    if (k) {
      result |= 0x1000;
      break;
    }
  }
  return result;
}

// A null `out` returns −1 without writing anything; a missing pad writes the default state and
// returns −1.
int DxGetPadState(int pad, DxPadState* out) {
  Pad* p = FindPad(pad);
  if (!out) return -1;
  if (!p) {
    *out = DxPadState();
    return -1;
  }
  ReadPad(*p, out);
  return 0;
}

// Works only for pads with a known layout; a raw joystick or a missing pad returns −1 with the
// output reset to its defaults.
int DxGetXInputState(int pad, DxXInputState* out) {
  Pad* p = FindPad(pad);
  if (!out) return -1;
  *out = DxXInputState();
  if (!p || !p->controller) return -1;
  SDL_GameController* c = p->controller;
  // Button slots of the controller view: d-pad up, down, left, right, start, back, left and right
  // stick, left and right shoulder, two unused, then A, B, X, Y.
  static constexpr int kSlots[16] = {
      SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT,
      SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_BACK,
      SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK,
      SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, -1, -1,
      SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y};
  // The two −1 slots are skipped and keep their default value.
  for (int i = 0; i < 16; ++i)
    if (kSlots[i] >= 0) out->buttons[i] = SDL_GameControllerGetButton(c, (SDL_GameControllerButton)kSlots[i]) ? 1 : 0;
  out->leftTrigger = (unsigned char)TriggerValue(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  out->rightTrigger = (unsigned char)TriggerValue(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  // Thumb Y grows upwards in the controller view.
  auto up = [](Sint16 v) { return (short)std::clamp(-(int)v, -32768, 32767); };
  out->thumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
  // Negation clamps at the ends: raw −32768 becomes 32767 and raw 32767 becomes −32767.
  out->thumbLY = up(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
  out->thumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
  out->thumbRY = up(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
  return 0;
}

int DxSetPadDeadZone(int pad, double zone) {
  // The `!(zone >= 0.0)` form rejects NaN as well as negative values; values above 1 are cut to 1.
  if (!(zone >= 0.0)) return -1;
  zone = std::min(zone, 1.0);
  InputState& in = Input();
  Pad* p = FindPad(pad);
  if (!p) {
    // Pads that connect later take the zone given for a missing pad.
    in.defaultDeadZone = zone;
    return -1;
  }
  // Only this pad changes; pads that connect later still take the default zone.
  p->deadZone = zone;
  return 0;
}

int DxCountPads() { return (int)Input().pads.size(); }

int DxMousePosition(int* x, int* y) {
  const InputState& in = Input();
  int gx = 0, gy = 0;
  // The tracked position is in window coordinates; the current window fit converts it to
  // game-screen pixels.
  platform::AreaToScreen(platform::CurrentWindowFit(), in.mouseX, in.mouseY, &gx, &gy);
  if (x) *x = gx;
  if (y) *y = gy;
  return 0;
}

// The tracked position is updated even when there is no window, so later reads return the new
// position even though −1 is returned.
int DxMoveMouseCursor(int x, int y) {
  SDL_Window* w = platform::MainWindow();
  int wx = 0, wy = 0;
  platform::ScreenToArea(platform::CurrentWindowFit(), x, y, &wx, &wy);
  TrackMouse(wx, wy);
  if (!w) return -1;
  SDL_WarpMouseInWindow(w, wx, wy);
  return 0;
}

int DxGetMouseButtons() { return Input().mouseButtons; }

// Returns the steps summed since the last call and resets the sum, so each step is reported once.
int DxTakeMouseWheel() {
  int w = Input().wheel;
  Input().wheel = 0;
  return w;
}

int DxTouchCount() { return (int)Input().fingers.size(); }

// Finger positions are fractions of the window: x = 0.5 in a window 1280 pixels wide gives 640
// before the conversion to screen coordinates.
int DxGetTouchPoint(int index, DxTouchPoint* out) {
  const InputState& in = Input();
  if (!out || index < 0 || index >= (int)in.fingers.size()) return -1;
  const Finger& f = in.fingers[(size_t)index];
  int ww = 0, wh = 0;
  if (SDL_Window* w = platform::MainWindow()) SDL_GetWindowSize(w, &ww, &wh);
  platform::ScreenFit fit = platform::CurrentWindowFit();
  // When the window size is unknown, the fit's size is used in its place.
  if (ww <= 0 || wh <= 0) ww = fit.w, wh = fit.h;
  // SDL's 64-bit finger id is narrowed to int.
  out->id = (int)f.id;
  platform::AreaToScreen(fit, f.x * ww, f.y * wh, &out->x, &out->y);
  return 0;
}
