/*
 * Turns one raw device sample per frame into gInput: held states, press edges, hold counts, key
 * repeats, the 8-way and 4-way directions and the hat. UpdateInput reads the platform and hands
 * the sample to UpdateInputFrom, which tests can call directly. Without a playing replay, the game
 * actions come from the devices, the script switches and the forced inputs, and each frame is
 * recorded into gReplay. While a replay plays, those actions come from gReplay.PlayFrame and the
 * raw actions only steer the playback. Forced inputs are cleared at the end of each update, so
 * each one lasts exactly one frame.
 */
#include "app/input_update.h"

#include "services/input_state.h"

#include <climits>
#include <cstring>

#include "services/startup_facts.h"
#include "platform/dx_system.h"
#include "app/input_replay.h"
#include "services/key_config.h"

namespace {

// The XInput triggers are folded into the pad mask as these two bits when they reach
// kTriggerThreshold; the left trigger bit is the fourth action.
constexpr int kTriggerBitLeft = 0x4000;
constexpr int kTriggerBitRight = 0x8000;
constexpr int kTriggerThreshold = 10;
// Stick axis value that counts as a direction, on either side of zero.
constexpr int kStickThreshold = 50;

// The first pad's dead zone is set once, on the first UpdateInput.
bool gDeadZoneSet = false;

// A configured keyboard code (100 + scan code) held in `table`; other codes never are.
bool CodeHeld(const uint8_t* table, int code) {
  return code >= kFirstKeyCode && code <= kLastKeyCode && table[code - kFirstKeyCode] != 0;
}

bool Within(int v, int lo, int hi) { return v >= lo && v <= hi; }

// The repeat rule of a hold count: once at `delay`, then every `interval` frames.
bool RepeatFires(int count, int delay, int interval) {
  // With delay 20 and interval 4 this fires at counts 20, 24, 28 and so on, and never below 20.
  return count == delay || (count > delay && (count - delay) % interval == 0);
}

void CountUp(int& count) {
  // Saturating keeps a very long hold from wrapping to a negative count.
  if (count < INT_MAX) ++count;
}

// Frame counts are divided by the frame divisor (at least 1) and never drop below 1. For example,
// 25 with divisor 2 gives 12, and 1 with divisor 2 gives 1; a nonzero interval keeps the modulo in
// RepeatFires defined.
int ScaledFrames(int frames) {
  int divisor = gScreenFacts.frameDivisor < 1 ? 1 : gScreenFacts.frameDivisor;
  int scaled = frames / divisor;
  return scaled < 1 ? 1 : scaled;
}

// The four-way form of a hat angle: straight angles as they are; a diagonal becomes the
// neighbour that was not the last straight angle, so a rolled thumb turns the corner.
int FourWayHat(int angle, int& lastStraight) {
  // Angles run in steps where 9000 is a right angle; -1 (centred) fails the first test and passes
  // through the default case unchanged. Example: with lastStraight 0 (up), the diagonal 4500
  // becomes 9000.
  if (angle >= 0 && angle % 9000 == 0) {
    lastStraight = angle;
    return angle;
  }
  switch (angle) {
    case 4500: return lastStraight == 0 ? 9000 : 0;
    case 13500: return lastStraight == 18000 ? 9000 : 18000;
    case 22500: return lastStraight == 18000 ? 27000 : 18000;
    case 31500: return lastStraight == 0 ? 27000 : 0;
    default: return angle;
  }
}

// Numeric keypad layout: 8 up, 2 down, 4 left, 6 right, diagonals 7, 9, 1 and 3. Without a
// vertical the horizontal value stands alone, 0 when none; vertical 8 with horizontal 6 gives 9.
int DirectionValue(int vertical, int horizontal) {
  if (vertical == 8) return horizontal == 4 ? 7 : horizontal == 6 ? 9 : 8;
  if (vertical == 2) return horizontal == 4 ? 1 : horizontal == 6 ? 3 : 2;
  return horizontal;
}

// Held directions, actions and recording while no replay plays.
void ReadGameInput(InputState& in, int hatAngle) {
  const KeyConfig& cfg = gKeyConfig;
  const bool active = in.windowActive;
  const bool stick = cfg.inputOption2 != 0;
  // The hat angle is -1 unless the window is active and the hat has read centred.
  const bool hat = cfg.inputOption1 != 0 && hatAngle >= 0;
  const uint8_t* k = in.keys;

  // A direction switched off by a script stays off for the hat too.
  in.up = in.forceUp ||
          (active && in.upEnabled &&
           ((stick && in.stickY <= -kStickThreshold) || k[kUp] || k[kNumpad8])) ||
          (hat && in.upEnabled && (Within(hatAngle, 0, 4500) || Within(hatAngle, 31500, 36000)));
  in.down = in.forceDown ||
            (active && in.downEnabled &&
             ((stick && in.stickY >= kStickThreshold) || k[kDown] || k[kNumpad2])) ||
            (hat && in.downEnabled && Within(hatAngle, 13500, 22500));
  in.left = in.forceLeft ||
            (active && in.leftEnabled &&
             ((stick && in.stickX <= -kStickThreshold) || k[kLeft] || k[kNumpad4])) ||
            (hat && in.leftEnabled && Within(hatAngle, 22500, 31500));
  in.right = in.forceRight ||
             (active && in.rightEnabled &&
              ((stick && in.stickX >= kStickThreshold) || k[kRight] || k[kNumpad6])) ||
             (hat && in.rightEnabled && Within(hatAngle, 4500, 13500));

  // No window test is needed here: when inactive, rawKeys and padMask are already zero, and only
  // forced keys can still be held.
  in.confirmRaw = in.forceConfirm ||
                  (in.confirmEnabled && ((in.padMask & cfg.padBits[0]) || CodeHeld(k, cfg.keys[0]) ||
                                         k[kEnter] || k[kSpace] || k[kNumpadEnter]));
  in.cancelRaw = in.forceCancel ||
                 (in.cancelEnabled && ((in.padMask & cfg.padBits[1]) || CodeHeld(k, cfg.keys[1]) ||
                                       k[kNumpad0] || k[kInsert] || k[kEscape] || k[kBackspace]));
  in.subRaw = in.forceSub || (in.subEnabled && ((in.padMask & cfg.padBits[2]) || k[kLeftShift] ||
                                                k[kRightShift] || CodeHeld(k, cfg.keys[2])));
  // The fourth action has only the left trigger as a source; no key, switch or forced input sets
  // it.
  in.fourthRaw = active && (in.padMask & kTriggerBitLeft);
  in.escape = k[kEscape] != 0;

  in.confirm = in.confirmRaw;
  in.cancel = in.cancelRaw;
  in.sub = in.subRaw;
  in.fourth = in.fourthRaw;
  ReplayFrame frame;
  frame.up = in.up;
  frame.down = in.down;
  frame.left = in.left;
  frame.right = in.right;
  frame.confirm = in.confirm;
  frame.cancel = in.cancel;
  frame.sub = in.sub;
  frame.fourth = in.fourth;
  // A frame is recorded on every update, idle ones included, so playback advances one entry frame
  // per update.
  gReplay.RecordFrame(frame);
}

// While a replay plays the raw actions steer the playback (fast play, stop) and come from the
// devices alone: no switches, no forced inputs.
void ReadReplayControls(InputState& in, int deviceMask) {
  const KeyConfig& cfg = gKeyConfig;
  const uint8_t* r = in.rawKeys;
  // These use rawKeys and deviceMask, so the key switches, forced keys and padEnabled do not
  // affect the playback controls.
  in.confirmRaw = (deviceMask & cfg.padBits[0]) || CodeHeld(r, cfg.keys[0]) || r[kEnter] || r[kSpace];
  in.cancelRaw = (deviceMask & cfg.padBits[1]) || CodeHeld(r, cfg.keys[1]) || r[kNumpad0] ||
                 r[kInsert] || r[kKanji] || r[kEscape] || r[kBackspace];
  in.subRaw = (deviceMask & cfg.padBits[2]) || r[kLeftShift] || r[kRightShift] ||
              CodeHeld(r, cfg.keys[2]);
  in.fourthRaw = 0;

  ReplayFrame frame;
  if (ReplayOverlayOpen()) {
    // The replay's overlay is waiting: the player's own actions dismiss it; no frame is played.
    frame.confirm = in.confirmRaw;
    frame.cancel = in.cancelRaw;
    frame.sub = in.subRaw;
  } else {
    frame = gReplay.PlayFrame();
  }
  in.up = frame.up;
  in.down = frame.down;
  in.left = frame.left;
  in.right = frame.right;
  in.confirm = frame.confirm;
  in.cancel = frame.cancel;
  in.sub = frame.sub;
  in.fourth = frame.fourth;
}

void UpdateMouse(InputState& in, const RawInputSample& s) {
  const KeyConfig& cfg = gKeyConfig;
  // With the cursor configured hidden, it is shown when the window is inactive or the pointer is
  // above the screen (y below -1), and hidden at y 0 or more. y exactly -1 leaves the request at
  // -1, meaning no change.
  if (cfg.mouseCursorVisible == 0) {
    if (!in.windowActive) {
      in.cursorRequest = 1;
    } else if (s.mouseY >= 0) {
      in.cursorRequest = 0;
    } else if (s.mouseY < -1) {
      in.cursorRequest = 1;
    }
  }
  const uint8_t wasLeft = in.mouseLeft, wasRight = in.mouseRight, wasMiddle = in.mouseMiddle;
  if (!in.windowActive || !in.mouseEnabled) {
    // The devices do not reach the game now: nothing stays held or counts as new.
    in.mouseLeft = in.mouseRight = in.mouseMiddle = 0;
    in.mouseLeftPressed = in.mouseRightPressed = in.mouseMiddlePressed = 0;
    in.mouseWheel = 0;
    in.mouseDx = in.mouseDy = 0;
    return;
  }
  int x = s.mouseX, y = s.mouseY;
  // -1000 marks "no forced position", the value ClearForcedInputs puts back.
  if (in.forcedMouseX != -1000) {
    x = in.forcedMouseX;
    y = in.forcedMouseY;
  }
  // A press counts only over the screen; one dragged off the screen stays held.
  const bool inside = x >= 0 && x < gScreenFacts.width && y >= 0 && y < gScreenFacts.height;
  auto held = [&](bool forced, int bit, uint8_t was) -> uint8_t {
    // A button counts as held if forced, or if it is down and either over the screen or already
    // held last frame.
    return forced || ((s.mouseButtons & bit) && (inside || was));
  };
  in.mouseLeft = held(in.forceMouseLeft, 0x1, wasLeft);
  in.mouseRight = held(in.forceMouseRight, 0x2, wasRight);
  in.mouseMiddle = held(in.forceMouseMiddle, 0x4, wasMiddle);
  in.mouseLeftPressed = in.mouseLeft && !wasLeft;
  in.mouseRightPressed = in.mouseRight && !wasRight;
  in.mouseMiddlePressed = in.mouseMiddle && !wasMiddle;
  in.mouseWheel = in.forceWheel ? in.forcedWheel : s.wheel;

  // The position is clamped to 0..width and 0..height inclusive, then divided by a draw scale of 2
  // or more; x 639 at scale 2 gives 319.
  x = x < 0 ? 0 : x > gScreenFacts.width ? gScreenFacts.width : x;
  y = y < 0 ? 0 : y > gScreenFacts.height ? gScreenFacts.height : y;
  if (gScreenFacts.drawScale >= 2) {
    x /= gScreenFacts.drawScale;
    y /= gScreenFacts.drawScale;
  }
  in.mouseX = x;
  in.mouseY = y;
  // Inactive frames return before this point, so the first active frame reports the whole move
  // since the last one.
  in.mouseDx = x - in.lastMouseX;
  in.mouseDy = y - in.lastMouseY;
  in.lastMouseX = x;
  in.lastMouseY = y;
}

void UpdateDirections(InputState& in) {
  const bool upNew = in.up && !in.lastUp, downNew = in.down && !in.lastDown;
  const bool leftNew = in.left && !in.lastLeft, rightNew = in.right && !in.lastRight;

  // Vertical and horizontal pairs: the newer press wins; a release hands over to the other.
  in.verticalPressed = 0;
  if (upNew) in.vertical = in.verticalPressed = 8;
  if (downNew) in.vertical = in.verticalPressed = 2;
  if (in.vertical == 8 && !in.up) in.vertical = in.down ? 2 : 0;
  else if (in.vertical == 2 && !in.down) in.vertical = in.up ? 8 : 0;
  in.horizontalPressed = 0;
  if (leftNew) in.horizontal = in.horizontalPressed = 4;
  if (rightNew) in.horizontal = in.horizontalPressed = 6;
  if (in.horizontal == 4 && !in.left) in.horizontal = in.right ? 6 : 0;
  else if (in.horizontal == 6 && !in.right) in.horizontal = in.left ? 4 : 0;
  in.dir8 = DirectionValue(in.vertical, in.horizontal);

  // Four directions: the newest press is current; a released current one hands over.
  int current = in.current4Up ? 8 : in.current4Down ? 2 : in.current4Left ? 4 : in.current4Right ? 6 : 0;
  if (upNew) current = 8;
  if (downNew) current = 2;
  if (leftNew) current = 4;
  if (rightNew) current = 6;
  // When the current direction is released, the first still-held direction in the listed order
  // takes over.
  if (current == 8 && !in.up) current = in.down ? 2 : in.left ? 4 : in.right ? 6 : 0;
  else if (current == 2 && !in.down) current = in.up ? 8 : in.left ? 4 : in.right ? 6 : 0;
  else if (current == 4 && !in.left) current = in.right ? 6 : in.up ? 8 : in.down ? 2 : 0;
  else if (current == 6 && !in.right) current = in.left ? 4 : in.up ? 8 : in.down ? 2 : 0;
  in.current4Up = current == 8;
  in.current4Down = current == 2;
  in.current4Left = current == 4;
  in.current4Right = current == 6;
  in.dir4 = current;

  // The priority differs from dir4: right, then left, down and up.
  in.dirPressed = rightNew ? 6 : leftNew ? 4 : downNew ? 2 : upNew ? 8 : 0;

  const int delay = ScaledFrames(gKeyConfig.keyRepeatDelay);
  const int interval = ScaledFrames(gKeyConfig.keyRepeatInterval);
  // The hold count restarts at each change of dir8, including a release to 0, so repeats are timed
  // from the last change; going from up to up-right starts again at 0.
  if (in.dir8 != in.lastDir8) {
    in.dir8Changed = in.dir8;
    in.dir8HoldFrames = 0;
  } else {
    in.dir8Changed = 0;
    CountUp(in.dir8HoldFrames);
  }
  in.lastDir8 = in.dir8;
  // A new press counts as the first repeat, so a tap moves a cursor once.
  const bool fires = in.dirPressed != 0 || RepeatFires(in.dir8HoldFrames, delay, interval);
  in.dir4Repeat = fires ? in.dir4 : 0;
  in.dir8Repeat = fires ? in.dir8 : 0;
  in.verticalRepeat = fires ? in.vertical : 0;
  in.horizontalRepeat = fires ? in.horizontal : 0;

  // The press frame already makes the hold count 1, so this fires on the press only when delay is
  // 1; confirmPressed covers the press itself.
  in.confirmRepeat = in.confirm && RepeatFires(in.confirmHoldFrames, delay, interval);
  in.cancelRepeat = in.cancel && RepeatFires(in.cancelHoldFrames, delay, interval);
}

// Scripts must set forced inputs again before every update for them to last.
void ClearForcedInputs(InputState& in) {
  in.simulationPresent = 0;
  in.forceConfirm = in.forceCancel = in.forceSub = 0;
  in.forceUp = in.forceDown = in.forceLeft = in.forceRight = 0;
  std::memset(in.forcedKeys, 0, sizeof in.forcedKeys);
  in.forceMouseLeft = in.forceMouseRight = in.forceMouseMiddle = 0;
  in.forcedMouseX = in.forcedMouseY = -1000;
  in.forceWheel = 0;
  in.forcedWheel = 0;
}

}  // namespace

void ResetInputGlobals() {
  gInput = InputState();
  gReplayStopRequest = false;
}

void CheckPadPresentFrom(bool padPresent, const DxPadState& pad) {
  // Pad 1 is the first pad. The hat stays ignored until UpdateInputFrom sees it read -1 (centred)
  // while active and enabled.
  if (!padPresent || pad.pov[0] != -1) gInput.hatSeenCentred = 0;
}

void CheckPadPresent() {
  DxPadState pad;
  bool present = DxGetPadState(1, &pad) == 0;
  CheckPadPresentFrom(present, pad);
}

void ReadRawInputSample(RawInputSample* out) {
  *out = RawInputSample();
  out->windowActive = DxIsWindowActive() != 0;
  DxGetAllKeys(out->keys);
  out->padMask = DxGetPadMask(1);
  out->padPresent = DxGetPadState(1, &out->pad) == 0;
  out->xinputPresent = DxGetXInputState(1, &out->xinput) == 0;
  DxMousePosition(&out->mouseX, &out->mouseY);
  out->mouseButtons = DxGetMouseButtons();
  out->wheel = DxTakeMouseWheel();
  int touches = DxTouchCount();
  // Only points that read successfully are kept, packed from index 0.
  if (touches > kMaxTouchPoints) touches = kMaxTouchPoints;
  for (int i = 0; i < touches; ++i) {
    if (DxGetTouchPoint(i, &out->touches[out->touchCount]) == 0) ++out->touchCount;
  }
}

void UpdateInput() {
  // After a stop request during a replay, the input stays frozen until the frame loop ends the
  // replay.
  if (gReplayPlaying && gReplayStopRequest) return;
  if (!gDeadZoneSet) {
    gDeadZoneSet = true;
    DxSetPadDeadZone(1, 0.15);
  }
  RawInputSample sample;
  ReadRawInputSample(&sample);
  UpdateInputFrom(sample);
  // A request of -1 leaves the cursor as it is.
  if (gInput.cursorRequest >= 0) DxSetCursorVisible(gInput.cursorRequest);
}

void UpdateInputFrom(const RawInputSample& s) {
  if (gReplayPlaying && gReplayStopRequest) return;
  InputState& in = gInput;

  // The previous directions are saved before clearing, for the edges computed in UpdateDirections.
  in.lastUp = in.up;
  in.lastDown = in.down;
  in.lastLeft = in.left;
  in.lastRight = in.right;
  in.up = in.down = in.left = in.right = 0;
  in.escape = 0;
  in.cursorRequest = -1;
  in.windowActive = s.windowActive;
  const bool active = s.windowActive;

  // Pad.
  in.lastPadMask = in.padMask;
  DxPadState pad;
  DxXInputState xinput;
  int triggerBits = 0;
  if (active && s.xinputPresent) {
    if (s.xinput.leftTrigger >= kTriggerThreshold) triggerBits |= kTriggerBitLeft;
    if (s.xinput.rightTrigger >= kTriggerThreshold) triggerBits |= kTriggerBitRight;
  }
  // deviceMask ignores padEnabled, so ReadReplayControls can still use the pad.
  const int deviceMask = active ? (s.padMask | triggerBits) : 0;
  if (active && in.padEnabled) {
    in.padMask = deviceMask;
    // Otherwise pad and xinput keep their types' default values, which then feed the axes and
    // triggers below.
    if (s.padPresent) pad = s.pad;
    if (s.xinputPresent) xinput = s.xinput;
    if (s.padPresent && pad.pov[0] == -1) in.hatSeenCentred = 1;
  } else {
    in.padMask = 0;
  }

  // Keyboard and axes.
  std::memcpy(in.lastKeys, in.keys, sizeof in.keys);
  for (int k = 0; k < 256; ++k) in.rawKeys[k] = active && s.keys[k] ? 1 : 0;
  in.stickX = pad.x;
  in.stickY = pad.y;
  in.stickZ = pad.z;
  in.stickRx = pad.rx;
  in.stickRy = pad.ry;
  in.stickRz = pad.rz;
  // -1 reports "no trigger reading" while the window is inactive.
  in.leftTrigger = active ? xinput.leftTrigger : -1;
  in.rightTrigger = active ? xinput.rightTrigger : -1;

  // Hat.
  if (active && in.hatSeenCentred) {
    in.hatAngle = pad.pov[0];
    in.hat4 = FourWayHat(in.hatAngle, in.lastStraightHat);
  } else {
    in.hatAngle = -1;
    in.hat4 = -1;
  }

  // Effective keys.
  for (int k = 0; k < 256; ++k) {
    // A switched-off key blocks only the device; a forced key is held regardless.
    in.keys[k] = (in.rawKeys[k] && in.keyEnabled[k]) || in.forcedKeys[k] ? 1 : 0;
  }

  // The previous actions are taken before the readers below overwrite them, for the press edges.
  const uint8_t lastConfirmRaw = in.confirmRaw, lastCancelRaw = in.cancelRaw;
  const uint8_t lastSubRaw = in.subRaw, lastFourthRaw = in.fourthRaw;
  const uint8_t lastConfirm = in.confirm, lastCancel = in.cancel;
  const uint8_t lastSub = in.sub, lastFourth = in.fourth;
  if (!gReplayPlaying) {
    ReadGameInput(in, in.hatAngle);
  } else {
    ReadReplayControls(in, deviceMask);
  }
  in.confirmRawPressed = in.confirmRaw && !lastConfirmRaw;
  in.cancelRawPressed = in.cancelRaw && !lastCancelRaw;
  in.subRawPressed = in.subRaw && !lastSubRaw;
  in.fourthRawPressed = in.fourthRaw && !lastFourthRaw;
  in.escapePressed = in.escape && !in.lastKeys[kEscape];

  // Recorded buttons.
  in.confirmPressed = in.confirm && !lastConfirm;
  in.cancelPressed = in.cancel && !lastCancel;
  in.subPressed = in.sub && !lastSub;
  in.fourthPressed = in.fourth && !lastFourth;
  // A hold count is 1 on the first held frame and 0 once released.
  if (in.confirm) CountUp(in.confirmHoldFrames); else in.confirmHoldFrames = 0;
  if (in.cancel) CountUp(in.cancelHoldFrames); else in.cancelHoldFrames = 0;

  // Mouse and touch are not replayed: while a replay plays they keep their start values.
  if (!gReplayPlaying) {
    UpdateMouse(in, s);
    in.touchCount = active ? (s.touchCount < 0 ? 0 : s.touchCount > kMaxTouchPoints ? kMaxTouchPoints : s.touchCount) : 0;
    for (int i = 0; i < in.touchCount; ++i) in.touches[i] = s.touches[i];
  }

  UpdateDirections(in);

  // Function keys F2..F12.
  for (int n = 2; n <= 12; ++n) {
    // F2..F10 are taken as following kF1 in order; F11 and F12 use their own codes.
    int scan = n <= 10 ? kF1 + n - 1 : n == 11 ? kF11 : kF12;
    uint8_t was = in.functionHeld[n];
    in.functionHeld[n] = active && in.keys[scan];
    in.functionPressed[n] = in.functionHeld[n] && !was;
    // True only on the frame F10 goes from held to released.
    if (n == 10) in.f10Released = !in.functionHeld[n] && was;
  }

  // This comes last, so forced inputs set between updates act on exactly one frame.
  ClearForcedInputs(in);
}
