/*
 * Tests the per-frame input update. Each test resets the input globals through InputFixture's
 * SetUp, then calls UpdateInputFrom once per frame with a RawInputSample built by KeysDown or by
 * hand, and checks the fields left in gInput. Hold counters, repeat timers, the hat's centred flag
 * and the previous frame's keys carry over from one call to the next, so the order of the calls
 * matters. Loops over cases call SetUp again so that each case starts from reset globals.
 * ScanKeyCode and ScanPadCode are tested against the state the last update left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input_test_support.h"

namespace {

// Keyboard scan codes written into RawInputSample::keys; other keys appear as bare numbers, such
// as 30, 31, 60, 68, 80 and 88.
constexpr int kUp = 200, kDown = 208, kLeft = 203, kRight = 205, kEnter = 28, kEscape = 1;

using InputStateTest = InputFixture;

// Frames (1-based) in which the direction repeat and the confirm repeat fire while Up and
// Enter are held from frame 1.
struct RepeatCase {
  // The divisor goes to gScreenFacts.frameDivisor, and the delay and interval go to gKeyConfig.
  // The expected frames show both counts divided by the divisor: with divisor 2, delay 24 gives a
  // first direction repeat 12 frames after the press (frame 13), and interval 6 gives a repeat
  // every 3 frames after that.
  int divisor, delay, interval;
  std::vector<int> directionFrames, confirmFrames;
};

// In the first case (delay 16, interval 5) direction repeats at 1+16=17 and then every 5 frames.
// Confirm repeats one frame earlier each time, at 16, 21 and 26.
TEST_F(InputStateTest, KeyRepeatScalesWithTheFrameDivisor) {
  const RepeatCase cases[] = {
      // The press itself counts as the first direction repeat.
      {1, 16, 5, {1, 17, 22, 27}, {16, 21, 26}},
      {2, 24, 6, {1, 13, 16, 19, 22, 25, 28}, {12, 15, 18, 21, 24, 27}},
      // Delays and intervals shorter than the divisor still count one frame.
      {3, 2, 1, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
  };
  for (const RepeatCase& c : cases) {
    SetUp();
    gScreenFacts.frameDivisor = c.divisor;
    gKeyConfig.keyRepeatDelay = c.delay;
    gKeyConfig.keyRepeatInterval = c.interval;
    // The run lasts until the last expected direction repeat, so confirm repeats can be counted
    // only up to there.
    int frames = c.directionFrames.back();
    std::vector<int> direction, confirm;
    for (int f = 1; f <= frames; ++f) {
      UpdateInputFrom(KeysDown({kUp, kEnter}));
      // dir4Repeat is nonzero only on a repeat frame. Its value is the direction in keypad layout:
      // 8 up, 2 down, 4 left, 6 right, 7 up-left, 9 up-right, 3 down-right.
      if (gInput.dir4Repeat != 0) {
        EXPECT_EQ(gInput.dir4Repeat, 8);
        EXPECT_EQ(gInput.dir8Repeat, 8);
        EXPECT_EQ(gInput.verticalRepeat, 8);
        direction.push_back(f);
      }
      // The frame cap limits the recorded confirm repeats to the range the case lists.
      if (gInput.confirmRepeat && f <= c.confirmFrames.back()) confirm.push_back(f);
    }
    EXPECT_EQ(direction, c.directionFrames) << "divisor " << c.divisor;
    EXPECT_EQ(confirm, c.confirmFrames) << "divisor " << c.divisor;
  }
}

// With Up and Left held, the first frame repeats 7. Letting go of Left changes dir8 to 8, and
// dir8Changed reports it, but the release counts as no repeat.
TEST_F(InputStateTest, ReleasingADiagonalKeyFiresNoRepeat) {
  UpdateInputFrom(KeysDown({kUp, kLeft}));
  EXPECT_EQ(gInput.dir8Repeat, 7);
  UpdateInputFrom(KeysDown({kUp}));
  EXPECT_EQ(gInput.dir8, 8);
  EXPECT_EQ(gInput.dir8Changed, 8);
  EXPECT_EQ(gInput.dir8Repeat, 0);
}

// Held keys per frame and the direction values expected after each frame.
struct DirectionStep {
  std::vector<int> keys;
  // pressed is the expected dirPressed, the direction newly pressed in that frame; it is 0 on
  // frames that only release a key.
  int dir4, dir8, vertical, horizontal, pressed;
};

// dir4 follows the newest press, while dir8 combines the newest vertical and horizontal. With Down
// newer than Up, adding Right gives 3. Releasing Down hands the vertical back to the still-held
// Up, giving 9.
TEST_F(InputStateTest, FourAndEightDirectionValuesFollowTheNewestPress) {
  const DirectionStep steps[] = {
      {{kUp}, 8, 8, 8, 0, 8},
      {{kUp, kLeft}, 4, 7, 8, 4, 4},         // holding Up, pressing Left
      {{kUp}, 8, 8, 8, 0, 0},                // releasing Left returns to Up
      {{kUp, kDown}, 2, 2, 2, 0, 2},         // the newer of a pair wins
      {{kUp, kDown, kRight}, 6, 3, 2, 6, 6},
      {{kUp, kRight}, 6, 9, 8, 6, 0},        // Down released: Up takes the vertical over
      {{kUp}, 8, 8, 8, 0, 0},                // after right: left, up, down
      {{kDown}, 2, 2, 2, 0, 2},
      {{kLeft, kRight}, 6, 6, 0, 6, 6},      // same frame: the last tested wins
      {{kLeft}, 4, 4, 0, 4, 0},
      {{}, 0, 0, 0, 0, 0},
  };
  // A 1-based step number that labels the failure messages.
  int n = 0;
  for (const DirectionStep& s : steps) {
    RawInputSample sample;
    for (int k : s.keys) sample.keys[k] = 1;
    UpdateInputFrom(sample);
    ++n;
    EXPECT_EQ(gInput.dir4, s.dir4) << "step " << n;
    EXPECT_EQ(gInput.dir8, s.dir8) << "step " << n;
    EXPECT_EQ(gInput.vertical, s.vertical) << "step " << n;
    EXPECT_EQ(gInput.horizontal, s.horizontal) << "step " << n;
    EXPECT_EQ(gInput.dirPressed, s.pressed) << "step " << n;
    // Exactly one of the four current4 flags is set while dir4 is nonzero, and none of them while
    // it is 0.
    EXPECT_EQ(gInput.current4Up + gInput.current4Down + gInput.current4Left + gInput.current4Right,
              s.dir4 ? 1 : 0);
  }
}

// Hat readings in order, and what the last one gives.
struct HatCase {
  // pov angles use DirectInput's convention of hundredths of a degree, with -1 meaning centred.
  // hat4 is the four-way angle taken from the last reading, or -1 while the hat is ignored.
  std::vector<int> angles;
  int hat4;
  bool up, down, left, right;
};

// A diagonal sets both of its neighbours' flags. hat4 becomes the neighbour the previous reading
// was not: from 0, the reading 4500 gives 9000, and from 9000 it gives 0. An off-grid angle such
// as 1234 is kept as hat4 and sets only up.
TEST_F(InputStateTest, HatGivesDirectionsOnlyAfterReadingCentred) {
  const HatCase cases[] = {
      {{0, 0, 0}, -1, false, false, false, false},  // never centred: ignored
      {{-1, 0}, 0, true, false, false, false},
      {{-1, 0, 4500}, 9000, true, false, false, true},  // diagonal: the other neighbour
      {{-1, 9000, 4500}, 0, true, false, false, true},
      {{-1, 18000, 13500}, 9000, false, true, false, true},
      {{-1, 9000, 13500}, 18000, false, true, false, true},
      {{-1, 18000, 22500}, 27000, false, true, true, false},
      {{-1, 27000, 22500}, 18000, false, true, true, false},
      {{-1, 0, 31500}, 27000, true, false, true, false},
      {{-1, 27000, 31500}, 0, true, false, true, false},
      {{-1, 27000, 1234}, 1234, true, false, false, false},  // other angles pass as they are
  };
  for (const HatCase& c : cases) {
    // Resetting between cases clears the centred reading, so every case must read -1 first for its
    // angles to count.
    SetUp();
    for (int angle : c.angles) {
      RawInputSample s;
      s.padPresent = true;
      s.pad.pov[0] = angle;
      UpdateInputFrom(s);
    }
    std::string label = "last angle " + std::to_string(c.angles.back());
    EXPECT_EQ(gInput.hat4, c.hat4) << label;
    EXPECT_EQ(gInput.up != 0, c.up) << label;
    EXPECT_EQ(gInput.down != 0, c.down) << label;
    EXPECT_EQ(gInput.left != 0, c.left) << label;
    EXPECT_EQ(gInput.right != 0, c.right) << label;
  }
}

// After the hat reads centred, a pad check whose hat reads 0 makes the update forget that centred
// reading. The next 0 then gives no up, and hatAngle is -1.
TEST_F(InputStateTest, HatAndStickOptionsAndPadCheck) {
  RawInputSample s;
  s.padPresent = true;
  s.pad.pov[0] = -1;
  UpdateInputFrom(s);
  // The check before the frame loop forgets a hat that does not read centred now.
  DxPadState stuck;
  stuck.pov[0] = 0;
  CheckPadPresentFrom(true, stuck);
  s.pad.pov[0] = 0;
  UpdateInputFrom(s);
  EXPECT_FALSE(gInput.up);
  EXPECT_EQ(gInput.hatAngle, -1);

  SetUp();
  // With inputOption1 at 0 the hat's 0 no longer gives up. The stick at x 1000 still gives right,
  // until inputOption2 is also set to 0.
  gKeyConfig.inputOption1 = 0;  // hat off
  s.pad.pov[0] = -1;
  UpdateInputFrom(s);
  s.pad.pov[0] = 0;
  s.pad.x = 1000;
  UpdateInputFrom(s);
  EXPECT_FALSE(gInput.up);
  EXPECT_TRUE(gInput.right);
  gKeyConfig.inputOption2 = 0;  // stick off
  UpdateInputFrom(s);
  EXPECT_FALSE(gInput.right);
}

// Pad button n shows as bit n+3 of padMask: button 2 is 0x20 and button 15 is 0x40000. A left
// trigger at 10 adds 0x4000 and sets fourth, while a right trigger at 9 adds no bit here.
TEST_F(InputStateTest, PadButtonsTriggersAndConfiguredActions) {
  RawInputSample s;
  s.padPresent = true;
  s.xinputPresent = true;
  s.padMask = 0x20;  // button 2: cancel by default
  s.xinput.leftTrigger = 10;
  s.xinput.rightTrigger = 9;
  UpdateInputFrom(s);
  EXPECT_EQ(gInput.padMask, 0x20 | 0x4000);
  EXPECT_TRUE(gInput.cancel);
  EXPECT_TRUE(gInput.fourth);
  EXPECT_EQ(gInput.leftTrigger, 10);

  // A configured key code (100 + scan code) acts as the action's key.
  ASSERT_TRUE(SetKeyConfig(100 + 30, 0, true));  // A confirms
  // Configured code 130 is scan code 30. confirmPressed holds only in the first frame the key is
  // down, and confirmHoldFrames counts 2 after the second frame.
  UpdateInputFrom(KeysDown({30}));
  EXPECT_TRUE(gInput.confirm);
  EXPECT_TRUE(gInput.confirmPressed);
  UpdateInputFrom(KeysDown({30}));
  EXPECT_FALSE(gInput.confirmPressed);
  EXPECT_EQ(gInput.confirmHoldFrames, 2);
}

// A switched-off input still shows in rawKeys, but keys and the action flags read 0.
TEST_F(InputStateTest, SwitchedOffAndForcedInputs) {
  gInput.confirmEnabled = 0;
  gInput.keyEnabled[kUp] = 0;
  UpdateInputFrom(KeysDown({kEnter, kUp}));
  EXPECT_FALSE(gInput.confirm);
  EXPECT_FALSE(gInput.up);
  EXPECT_EQ(gInput.rawKeys[kUp], 1);
  EXPECT_EQ(gInput.keys[kUp], 0);

  // Forced inputs act for one frame, even against a switched-off input.
  gInput.forceConfirm = 1;
  gInput.forceLeft = 1;
  // Forcing Escape sets cancel and escapePressed, the same as pressing the key.
  gInput.forcedKeys[kEscape] = 1;
  UpdateInputFrom(RawInputSample());
  EXPECT_TRUE(gInput.confirm);
  EXPECT_TRUE(gInput.left);
  EXPECT_TRUE(gInput.cancel);
  EXPECT_TRUE(gInput.escapePressed);
  UpdateInputFrom(RawInputSample());
  EXPECT_FALSE(gInput.confirm);
  EXPECT_FALSE(gInput.left);
  EXPECT_FALSE(gInput.escape);
}

// A script's switch-off of a direction holds for every device that gives it, the pad's hat
// included; forcing still gives it.
TEST_F(InputStateTest, ASwitchedOffDirectionIgnoresKeysStickAndHat) {
  // Member pointers let one loop read and set the held, enabled and forced field of whichever
  // direction a case tests.
  struct Case {
    const char* device;
    int key, stickX, stickY, hat;
    uint8_t InputState::*held;
    uint8_t InputState::*enabled;
    uint8_t InputState::*forced;
  };
  const Case cases[] = {
      {"Up key", kUp, 0, 0, -1, &InputState::up, &InputState::upEnabled, &InputState::forceUp},
      {"Numpad 2", 80, 0, 0, -1, &InputState::down, &InputState::downEnabled, &InputState::forceDown},
      {"stick left", 0, -1000, 0, -1, &InputState::left, &InputState::leftEnabled, &InputState::forceLeft},
      {"stick up", 0, 0, -60, -1, &InputState::up, &InputState::upEnabled, &InputState::forceUp},
      {"hat right", 0, 0, 0, 9000, &InputState::right, &InputState::rightEnabled, &InputState::forceRight},
      {"hat up", 0, 0, 0, 0, &InputState::up, &InputState::upEnabled, &InputState::forceUp},
  };
  for (const Case& c : cases) {
    // Each case runs enabled first and then switched off; the held field is expected to equal the
    // enabled value.
    for (int enabled = 1; enabled >= 0; --enabled) {
      SetUp();
      RawInputSample s;
      s.padPresent = true;
      s.pad.pov[0] = -1;
      UpdateInputFrom(s);  // the hat reads centred once
      if (c.key != 0) s.keys[c.key] = 1;
      // Stick x -1000 gives left and y -60 gives up; scan code 80 gives down.
      s.pad.x = c.stickX;
      s.pad.y = c.stickY;
      s.pad.pov[0] = c.hat;
      gInput.*c.enabled = static_cast<uint8_t>(enabled);
      UpdateInputFrom(s);
      EXPECT_EQ(gInput.*c.held, enabled) << c.device << " enabled " << enabled;
      // Forcing sets the direction even while it is switched off.
      gInput.*c.forced = 1;
      UpdateInputFrom(s);
      EXPECT_EQ(gInput.*c.held, 1) << c.device << " forced";
    }
  }
}

// With the window inactive, keys, F2 (scan code 60), the mouse button and the trigger all read as
// released. The trigger reads -1.
TEST_F(InputStateTest, InactiveWindowReadsEverythingReleased) {
  RawInputSample s = KeysDown({kEnter, kUp, 60});
  s.windowActive = false;
  s.mouseButtons = 1;
  UpdateInputFrom(s);
  EXPECT_FALSE(gInput.confirm);
  EXPECT_FALSE(gInput.up);
  EXPECT_FALSE(gInput.functionHeld[2]);
  EXPECT_FALSE(gInput.mouseLeft);
  EXPECT_EQ(gInput.leftTrigger, -1);
}

// functionPressed holds only in the first frame a key is down. f10Released is set in the frame F10
// goes up and cleared in the next frame.
TEST_F(InputStateTest, FunctionKeysPressedAndF10Released) {
  UpdateInputFrom(KeysDown({60, 68, 88}));  // F2, F10, F12
  EXPECT_TRUE(gInput.functionPressed[2]);
  EXPECT_TRUE(gInput.functionPressed[10]);
  EXPECT_TRUE(gInput.functionHeld[12]);
  UpdateInputFrom(KeysDown({60}));
  EXPECT_FALSE(gInput.functionPressed[2]);
  EXPECT_TRUE(gInput.functionHeld[2]);
  EXPECT_TRUE(gInput.f10Released);
  UpdateInputFrom(KeysDown({}));
  EXPECT_FALSE(gInput.f10Released);
}

// At drawScale 2 the mouse is clamped to the 1280x960 screen and then halved: x 1300 becomes 1280,
// which becomes 640. A press that starts outside the screen is not counted.
TEST_F(InputStateTest, MousePressCountsOnlyOverTheScreen) {
  gScreenFacts.width = 1280;
  gScreenFacts.height = 960;
  gScreenFacts.drawScale = 2;
  RawInputSample s;
  s.mouseX = 1300;  // outside
  s.mouseY = 100;
  s.mouseButtons = 1;
  UpdateInputFrom(s);
  EXPECT_FALSE(gInput.mouseLeft);
  EXPECT_EQ(gInput.mouseX, 640);  // clamped, then halved

  // The button goes up first, so that the next frame is a fresh press inside the screen.
  s.mouseButtons = 0;
  UpdateInputFrom(s);
  s.mouseX = 200;
  s.mouseButtons = 1;
  UpdateInputFrom(s);
  EXPECT_TRUE(gInput.mouseLeft);
  EXPECT_TRUE(gInput.mouseLeftPressed);
  EXPECT_EQ(gInput.mouseX, 100);
  // The previous x was 640, so moving to 100 gives a dx of -540.
  EXPECT_EQ(gInput.mouseDx, 100 - 640);

  // A press that started on the screen stays held when dragged off it; x clamps to 0.
  s.mouseX = -50;  // dragged off the screen: stays held
  UpdateInputFrom(s);
  EXPECT_TRUE(gInput.mouseLeft);
  EXPECT_FALSE(gInput.mouseLeftPressed);
  EXPECT_EQ(gInput.mouseX, 0);
  s.mouseButtons = 0;
  UpdateInputFrom(s);
  EXPECT_FALSE(gInput.mouseLeft);
}

// Forced position, right button and wheel values replace the sample's values for this frame.
TEST_F(InputStateTest, ForcedMouseAndCursorVisibility) {
  gInput.forcedMouseX = 30;
  gInput.forcedMouseY = 40;
  gInput.forceMouseRight = 1;
  gInput.forceWheel = 1;
  gInput.forcedWheel = -3;
  UpdateInputFrom(RawInputSample());
  EXPECT_EQ(gInput.mouseX, 30);
  EXPECT_EQ(gInput.mouseY, 40);
  EXPECT_TRUE(gInput.mouseRightPressed);
  EXPECT_EQ(gInput.mouseWheel, -3);
  EXPECT_EQ(gInput.cursorRequest, -1);  // the cursor stays as configured

  // With the cursor configured hidden, y 0 requests 0 and y -2 requests 1. An inactive window
  // leaves the last request at 1.
  gKeyConfig.mouseCursorVisible = 0;
  RawInputSample s;
  s.mouseY = 0;
  UpdateInputFrom(s);
  EXPECT_EQ(gInput.cursorRequest, 0);
  s.mouseY = -2;
  UpdateInputFrom(s);
  EXPECT_EQ(gInput.cursorRequest, 1);
  s.windowActive = false;
  s.mouseY = 5;
  UpdateInputFrom(s);
  EXPECT_EQ(gInput.cursorRequest, 1);
}

TEST_F(InputStateTest, TouchPointsAreKeptAsReported) {
  RawInputSample s;
  s.touchCount = 2;
  // Touch ids are kept as reported, negative ones included.
  s.touches[0] = {7, 10, 20};
  s.touches[1] = {-3, 30, 40};
  UpdateInputFrom(s);
  ASSERT_EQ(gInput.touchCount, 2);
  EXPECT_EQ(gInput.touches[1].id, -3);
  EXPECT_EQ(gInput.touches[1].y, 40);
  // A count over capacity is clamped to kMaxTouchPoints, and an inactive window reports no
  // touches.
  s.touchCount = 1000;  // more than a sample can hold
  UpdateInputFrom(s);
  EXPECT_EQ(gInput.touchCount, kMaxTouchPoints);
  s.windowActive = false;
  UpdateInputFrom(s);
  EXPECT_EQ(gInput.touchCount, 0);
}

// Key codes are 100 plus the scan code, so A (30) is 130. Scanning everything skips Enter, but
// asking for 128 finds it. Asking for 131 returns 0 because scan code 31 is up, and an
// out-of-range request such as 99 scans everything.
TEST_F(InputStateTest, ScanKeyCodeSkipsTheMenuKeys) {
  UpdateInputFrom(KeysDown({kEnter, 30}));
  int last = 0;
  EXPECT_EQ(ScanKeyCode(false, false, &last, 0), 130);
  EXPECT_EQ(ScanKeyCode(false, false, &last, 128), 128);  // asked for Enter itself
  EXPECT_EQ(ScanKeyCode(false, false, &last, 131), 0);
  EXPECT_EQ(ScanKeyCode(false, false, &last, 99), 130);   // out of range: scan all
  // Edge-only: the key was not held in the last frame.
  EXPECT_EQ(ScanKeyCode(false, true, &last, 0), 130);
  UpdateInputFrom(KeysDown({kEnter, 30}));
  EXPECT_EQ(ScanKeyCode(false, true, &last, 0), 0);
  EXPECT_EQ(ScanKeyCode(false, false, &last, 0), 130);
  UpdateInputFrom(KeysDown({30, 31}));
  // With the first argument true and 30 and 31 held, the scan returns 131 and stores 31 in last.
  EXPECT_EQ(ScanKeyCode(true, false, &last, 0), 131);
  EXPECT_EQ(last, 31);
}

// Pad codes are 300 plus the button number: button 3 gives 303 and button 15 gives 315. Scans
// follow the same request and edge rules as keys, and padEnabled 0 hides every button.
TEST_F(InputStateTest, ScanPadCodeTestsButtonsOneToFifteen) {
  RawInputSample s;
  s.padPresent = true;
  s.padMask = 0x40 | 0x40000;  // buttons 3 and 15
  UpdateInputFrom(s);
  int last = 0;
  EXPECT_EQ(ScanPadCode(false, false, &last, 0), 303);
  EXPECT_EQ(ScanPadCode(false, false, &last, 315), 315);
  EXPECT_EQ(ScanPadCode(false, false, &last, 304), 0);
  EXPECT_EQ(ScanPadCode(false, true, &last, 0), 303);
  UpdateInputFrom(s);
  EXPECT_EQ(ScanPadCode(false, true, &last, 0), 0);
  gInput.padEnabled = 0;
  UpdateInputFrom(s);
  EXPECT_EQ(ScanPadCode(false, false, &last, 0), 0);
}

}  // namespace
