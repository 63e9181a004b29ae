// Key numbering, mouse and touch mapping, pads, headless.
#include "platform/dx_input.h"
#include "platform/dx_system.h"
#include "platform/window_state.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

// Each scancode must give the game's own key number, and the unknown scancode must give 0. Keypad
// Enter gets 0x9C, apart from Return's 0x1C, so the two Enter keys stay separate keys.
TEST(InputKeyTable, SdlScancodesGiveTheGameKeyNumbers) {
  struct Case {
    SDL_Scancode sdl;
    int game;
  };
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02},      {SDL_SCANCODE_0, 0x0B},
      {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_Q, 0x10},
      {SDL_SCANCODE_P, 0x19},      {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D},
      {SDL_SCANCODE_A, 0x1E},      {SDL_SCANCODE_L, 0x26},      {SDL_SCANCODE_LSHIFT, 0x2A},
      {SDL_SCANCODE_Z, 0x2C},      {SDL_SCANCODE_M, 0x32},      {SDL_SCANCODE_RSHIFT, 0x36},
      {SDL_SCANCODE_LALT, 0x38},   {SDL_SCANCODE_SPACE, 0x39},  {SDL_SCANCODE_CAPSLOCK, 0x3A},
      {SDL_SCANCODE_F1, 0x3B},     {SDL_SCANCODE_F10, 0x44},    {SDL_SCANCODE_SCROLLLOCK, 0x46},
      {SDL_SCANCODE_KP_7, 0x47},   {SDL_SCANCODE_KP_8, 0x48},   {SDL_SCANCODE_KP_9, 0x49},
      {SDL_SCANCODE_KP_4, 0x4B},   {SDL_SCANCODE_KP_5, 0x4C},   {SDL_SCANCODE_KP_6, 0x4D},
      {SDL_SCANCODE_KP_1, 0x4F},   {SDL_SCANCODE_KP_2, 0x50},   {SDL_SCANCODE_KP_3, 0x51},
      {SDL_SCANCODE_KP_0, 0x52},   {SDL_SCANCODE_F11, 0x57},    {SDL_SCANCODE_F12, 0x58},
      {SDL_SCANCODE_INTERNATIONAL3, 0x7D}, {SDL_SCANCODE_LANG5, 0x94}, {SDL_SCANCODE_KP_ENTER, 0x9C},
      {SDL_SCANCODE_RCTRL, 0x9D},  {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_PRINTSCREEN, 0xB7},
      {SDL_SCANCODE_RALT, 0xB8},   {SDL_SCANCODE_PAUSE, 0xC5},  {SDL_SCANCODE_HOME, 0xC7},
      {SDL_SCANCODE_UP, 0xC8},     {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_LEFT, 0xCB},
      {SDL_SCANCODE_RIGHT, 0xCD},  {SDL_SCANCODE_END, 0xCF},    {SDL_SCANCODE_DOWN, 0xD0},
      {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3},
      {SDL_SCANCODE_LGUI, 0xDB},   {SDL_SCANCODE_RGUI, 0xDC},   {SDL_SCANCODE_UNKNOWN, 0},
  };
  // The scancode's name labels any failing case, so a wrong entry can be told from the output
  // without counting through the table.
  for (const Case& c : cases) EXPECT_EQ(platform::GameKeyFromSdlScancode(c.sdl), c.game) << SDL_GetScancodeName(c.sdl);
  // Values outside the scancode range, below 0 and at SDL_NUM_SCANCODES (one past the last
  // scancode), must read as 0 like an unknown key.
  EXPECT_EQ(platform::GameKeyFromSdlScancode(-1), 0);
  EXPECT_EQ(platform::GameKeyFromSdlScancode(SDL_NUM_SCANCODES), 0);
}

// Starts the real library on a 320x240 screen at window scale 2. The mouse test relies on the
// resulting window being 640 pixels wide.
class InputTest : public testing::Test {
 protected:
  // The screen mode and window scale are set before DxStartLibrary.
  void SetUp() override {
    DxSetScreenMode(320, 240, 32, 60);
    DxSetWindowScale(2.0);
    DxChangeWindowMode(1);
    ASSERT_EQ(DxStartLibrary(), 0);
    window = static_cast<SDL_Window*>(DxMainWindowHandle());
    DxPumpMessages();
  }
  // The scale is put back to 1.0 so that code running after this fixture does not start at scale
  // 2.
  void TearDown() override {
    DxShutdownLibrary();
    DxSetWindowScale(1.0);
  }
  // The event is queued and then handled by one pump at once. Any state read straight after Push
  // therefore already reflects it, and a non-zero pump result fails the test.
  void Push(SDL_Event e) {
    SDL_PushEvent(&e);
    ASSERT_EQ(DxPumpMessages(), 0);
  }
  void Key(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    // The event carries the library window's ID, like a real key event on that window.
    e.key.windowID = SDL_GetWindowID(window);
    e.key.keysym.scancode = code;
    Push(e);
  }
  void Motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(window);
    e.motion.x = x;
    e.motion.y = y;
    Push(e);
  }
  SDL_Window* window = nullptr;
};

TEST_F(InputTest, KeyEventsFillTheTableAndTheAnyInputBit) {
  unsigned char keys[256];
  Key(SDL_SCANCODE_UP, true);
  Key(SDL_SCANCODE_KP_ENTER, true);
  DxGetAllKeys(keys);
  EXPECT_EQ(keys[0xC8], 1);
  EXPECT_EQ(keys[0x9C], 1);
  EXPECT_EQ(keys[0x1C], 0);
  // With no pad attached, only the keyboard bit 0x1000 is set. The pad test shows pad bits without
  // this bit once no key is held.
  EXPECT_EQ(DxAnyInputDown(), 0x1000) << "no pad: only the keyboard bit";
  Key(SDL_SCANCODE_UP, false);
  Key(SDL_SCANCODE_KP_ENTER, false);
  DxGetAllKeys(keys);
  // Summing all 256 entries proves that both releases cleared their keys and that no other entry
  // was ever set.
  int held = 0;
  for (unsigned char k : keys) held += k;
  EXPECT_EQ(held, 0);
  EXPECT_EQ(DxAnyInputDown(), 0);
}

TEST(InputFit, WindowPointsMapToGamePixelsWithTheLetterboxTakenOut) {
  struct Case {
    int areaW, areaH, screenW, screenH;
    double ax, ay;
    int gx, gy;
  };
  // Each case maps an area point to game pixels. The area is scaled uniformly to fit the screen
  // and centred, the offset is taken out, and the result is divided by the scale and rounded down.
  // For 1280x720 over 640x480 the scale is min(2, 1.5) = 1.5, so the picture is 960x720 starting
  // at x 160. Then 1119.9 gives (1119.9 - 160) / 1.5 = 639.93, so 639. The point 159 gives -0.67,
  // which floors to -1 rather than truncating to 0.
  const Case cases[] = {
      {640, 480, 640, 480, 10, 20, 10, 20},        // 1:1
      {1280, 960, 640, 480, 101, 51, 50, 25},      // scale 2, rounded down
      {1280, 720, 640, 480, 160, 0, 0, 0},         // pillarbox: picture starts at x 160
      {1280, 720, 640, 480, 159, 0, -1, 0},        // left of the picture
      {1280, 720, 640, 480, 1119.9, 719.9, 639, 479},
      {640, 960, 640, 480, 0, 240, 0, 0},          // letterbox above and below
      {960, 720, 640, 480, 959, 719, 639, 479},    // scale 1.5
  };
  for (const Case& c : cases) {
    platform::ScreenFit fit = platform::FitScreen(c.areaW, c.areaH, c.screenW, c.screenH);
    int gx = 0, gy = 0;
    platform::AreaToScreen(fit, c.ax, c.ay, &gx, &gy);
    EXPECT_EQ(gx, c.gx) << c.areaW << "x" << c.areaH << " at " << c.ax;
    EXPECT_EQ(gy, c.gy) << c.areaW << "x" << c.areaH << " at " << c.ay;
  }
  platform::ScreenFit wide = platform::FitScreen(1280, 720, 640, 480);
  // The fit keeps the picture's offset and size in area pixels.
  EXPECT_EQ(wide.x, 160);
  EXPECT_EQ(wide.w, 960);
  EXPECT_EQ(wide.h, 720);
  platform::ScreenFit empty = platform::FitScreen(0, 0, 640, 480);
  int gx = 0, gy = 0;
  // With a zero-sized area, the point comes back unscaled and unshifted.
  platform::AreaToScreen(empty, 5, 5, &gx, &gy);  // a zero-sized window divides by nothing
  EXPECT_EQ(gx, 5);
}

TEST_F(InputTest, MouseInGamePixelsButtonsAndWheel) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  // 320 at scale 2 gives 640, which makes the expected halving of mouse points below hold.
  ASSERT_EQ(w, 640);
  // (101, 51) at scale 2 gives 50.5 and 25.5, rounded down to (50, 25).
  Motion(101, 51);
  int x = 0, y = 0;
  DxMousePosition(&x, &y);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 25);

  SDL_Event b{};
  b.type = SDL_MOUSEBUTTONDOWN;
  b.button.windowID = SDL_GetWindowID(window);
  b.button.button = SDL_BUTTON_RIGHT;
  b.button.x = 20;
  b.button.y = 40;
  Push(b);
  // Buttons read as a mask: left 0x1, right 0x2.
  EXPECT_EQ(DxGetMouseButtons(), 0x2);
  b.button.button = SDL_BUTTON_LEFT;
  Push(b);
  EXPECT_EQ(DxGetMouseButtons(), 0x3);
  b.type = SDL_MOUSEBUTTONUP;
  b.button.button = SDL_BUTTON_RIGHT;
  Push(b);
  EXPECT_EQ(DxGetMouseButtons(), 0x1);
  // Button events also move the position: the release at (20, 40) reads as (10, 20).
  DxMousePosition(&x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);

  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 2;
  Push(wheel);
  wheel.wheel.y = -1;
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  Push(wheel);
  // The flipped direction turns the -1 into +1, so the total is 2 + 1 = 3. Taking the wheel value
  // empties it, so the second read is 0.
  EXPECT_EQ(DxTakeMouseWheel(), 3);
  EXPECT_EQ(DxTakeMouseWheel(), 0);

  // The cursor is moved in game pixels and reads back unchanged.
  EXPECT_EQ(DxMoveMouseCursor(100, 120), 0);
  DxMousePosition(&x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 120);
}

// Finger coordinates from 0 to 1 scale to the 320x240 game screen. 0.5 gives x 160 and 0.25 gives
// y 60. 1.0 gives 320, not 319.
TEST_F(InputTest, TouchPointsInGamePixels) {
  SDL_Event f{};
  f.type = SDL_FINGERDOWN;
  f.tfinger.fingerId = 7;
  f.tfinger.x = 0.5f;
  f.tfinger.y = 0.25f;
  Push(f);
  f.tfinger.fingerId = 9;
  f.tfinger.x = 1.0f;
  f.tfinger.y = 1.0f;
  Push(f);
  ASSERT_EQ(DxTouchCount(), 2);
  DxTouchPoint p;
  ASSERT_EQ(DxGetTouchPoint(0, &p), 0);
  EXPECT_EQ(p.id, 7);
  EXPECT_EQ(p.x, 160);
  EXPECT_EQ(p.y, 60);
  // An index at or past the count, or below 0, fails with -1.
  EXPECT_EQ(DxGetTouchPoint(2, &p), -1);
  EXPECT_EQ(DxGetTouchPoint(-1, &p), -1);
  f.type = SDL_FINGERUP;
  f.tfinger.fingerId = 7;
  Push(f);
  // Lifting finger 7 removes it, and finger 9 moves up to index 0.
  ASSERT_EQ(DxTouchCount(), 1);
  ASSERT_EQ(DxGetTouchPoint(0, &p), 0);
  EXPECT_EQ(p.id, 9);
  EXPECT_EQ(p.x, 320);
}

// Pads are numbered from 1. Both pad 1 and number 0 read as no buttons.
TEST_F(InputTest, MissingPadReadsAsNoPad) {
  EXPECT_EQ(DxGetPadMask(1), 0);
  EXPECT_EQ(DxGetPadMask(0), 0);
  DxPadState s;
  s.x = 5;
  // A failed read still clears the state, setting x to 0 and the first hat to centred (-1), so
  // callers never see stale values.
  EXPECT_EQ(DxGetPadState(1, &s), -1);
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.pov[0], -1);
  DxXInputState xs;
  EXPECT_EQ(DxGetXInputState(1, &xs), -1);
  EXPECT_EQ(DxSetPadDeadZone(1, 0.15), -1);
}

// A virtual pad with a standard layout stands in for a real one.
TEST_F(InputTest, PadSticksHatTriggersAndDeadZone) {
  // A virtual controller with every standard axis and button and no hats. SDL gives it a known
  // layout.
  int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                         SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(device, 0) << SDL_GetError();
  ASSERT_EQ(DxPumpMessages(), 0);
  ASSERT_EQ(DxCountPads(), 1);
  SDL_Joystick* j = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(DxSetPadDeadZone(1, 0.15), 0);

  // The 0.15 zone covers up to about 0.15 * 32767 = 4915, so 3000 reads as 0.
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, 3000);    // inside the dead zone
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // fully up
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_B, 1);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
  ASSERT_EQ(DxPumpMessages(), 0);

  DxPadState s;
  ASSERT_EQ(DxGetPadState(1, &s), 0);
  EXPECT_EQ(s.x, 0);
  // Axes scale to ±1000 with up negative. The d-pad right reads as a hat at 9000 hundredths of a
  // degree, and pressed buttons read as 128.
  EXPECT_EQ(s.y, -1000);
  EXPECT_EQ(s.pov[0], 9000);
  EXPECT_EQ(s.buttons[1], 128);
  // Stick up 0x8, d-pad right 0x4, and button 1 (B) at 0x10 << 1 = 0x20.
  EXPECT_EQ(DxGetPadMask(1), 0x8 | 0x4 | 0x20);
  EXPECT_EQ(DxAnyInputDown(), 0x8 | 0x4 | 0x20);

  DxXInputState xs;
  ASSERT_EQ(DxGetXInputState(1, &xs), 0);
  EXPECT_EQ(xs.rightTrigger, 255);
  EXPECT_EQ(xs.leftTrigger, 0);
  // The controller view keeps raw axis units but flips Y, so -32768 up becomes 32767. A full
  // trigger of 32767 becomes 255.
  EXPECT_EQ(xs.thumbLY, 32767) << "controller view: up is positive";
  EXPECT_EQ(xs.buttons[13], 1);  // B
  EXPECT_EQ(xs.buttons[3], 1);   // d-pad right

  // Half travel beyond a 0.15 zone: (0.5 - 0.15) / 0.85 of the range.
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, 16384);
  ASSERT_EQ(DxPumpMessages(), 0);
  DxGetPadState(1, &s);
  // 16384 / 32767 is about 0.5, and (0.5 - 0.15) / 0.85 * 1000 is about 412.
  EXPECT_NEAR(s.x, 412, 2);

  SDL_JoystickDetachVirtual(device);
  // The detach takes effect at the next pump, after which the pad count and mask drop to 0.
  ASSERT_EQ(DxPumpMessages(), 0);
  EXPECT_EQ(DxCountPads(), 0);
  EXPECT_EQ(DxGetPadMask(1), 0);
}

}  // namespace

namespace {

// A pad without a known layout reads through the generic view: every hat in hundredths of a
// degree, the first two axes through the dead zone, the others as they stand.
TEST_F(InputTest, GenericPadHatsAxesAndButtons) {
  // Three axes, 24 buttons and two hats, with no layout SDL knows.
  int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 3, 24, 2);
  ASSERT_GE(device, 0) << SDL_GetError();
  ASSERT_EQ(DxPumpMessages(), 0);
  ASSERT_EQ(DxCountPads(), 1);
  SDL_Joystick* j = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
  ASSERT_NE(j, nullptr);
  DxXInputState xs;
  EXPECT_EQ(DxGetXInputState(1, &xs), -1) << "no controller view without a layout";

  struct HatCase {
    Uint8 hat;
    int angle;
    int directionBits;  // down 0x1, left 0x2, right 0x4, up 0x8
  };
  // Angles run clockwise from up in hundredths of a degree, and centred is -1. Diagonals set two
  // direction bits.
  const HatCase hats[] = {
      {SDL_HAT_CENTERED, -1, 0},         {SDL_HAT_UP, 0, 0x8},
      {SDL_HAT_RIGHTUP, 4500, 0xC},      {SDL_HAT_RIGHT, 9000, 0x4},
      {SDL_HAT_RIGHTDOWN, 13500, 0x5},   {SDL_HAT_DOWN, 18000, 0x1},
      {SDL_HAT_LEFTDOWN, 22500, 0x3},    {SDL_HAT_LEFT, 27000, 0x2},
      {SDL_HAT_LEFTUP, 31500, 0xA},
  };
  DxPadState s;
  for (const HatCase& c : hats) {
    SDL_JoystickSetVirtualHat(j, 0, c.hat);
    SDL_JoystickSetVirtualHat(j, 1, SDL_HAT_LEFT);
    ASSERT_EQ(DxPumpMessages(), 0);
    ASSERT_EQ(DxGetPadState(1, &s), 0);
    EXPECT_EQ(s.pov[0], c.angle) << int(c.hat);
    EXPECT_EQ(s.pov[1], 27000);
    EXPECT_EQ(s.pov[2], -1) << "a hat the pad lacks reads centred";
    // Hat 1 is held left throughout, yet the mask carries only hat 0's bits.
    EXPECT_EQ(DxGetPadMask(1), c.directionBits) << int(c.hat);
  }
  // Centring hat 0 keeps hat bits out of the mask checked below.
  SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_CENTERED);

  ASSERT_EQ(DxSetPadDeadZone(1, 0.25), 0);
  // -8000 / 32767 is about 0.244, under the 0.25 zone, so it reads as 0.
  SDL_JoystickSetVirtualAxis(j, 0, -8000);   // inside a quarter of the travel
  SDL_JoystickSetVirtualAxis(j, 1, 32767);
  SDL_JoystickSetVirtualAxis(j, 2, -16384);  // no dead zone beyond the stick
  SDL_JoystickSetVirtualButton(j, 0, 1);
  SDL_JoystickSetVirtualButton(j, 20, 1);
  ASSERT_EQ(DxPumpMessages(), 0);
  ASSERT_EQ(DxGetPadState(1, &s), 0);
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.y, 1000);
  EXPECT_EQ(s.z, -500);
  EXPECT_EQ(s.buttons[0], 128);
  EXPECT_EQ(s.buttons[20], 128);
  EXPECT_EQ(s.buttons[1], 0);
  // The positive Y axis sets the down bit 0x1. Button n sets 0x10 << n, so button 0 gives 0x10 and
  // button 20 gives 0x10 << 20.
  EXPECT_EQ(DxGetPadMask(1), 0x1 | 0x10 | (0x10 << 20));

  SDL_JoystickSetVirtualAxis(j, 0, -24576);  // three quarters: half of what is beyond the zone
  ASSERT_EQ(DxPumpMessages(), 0);
  DxGetPadState(1, &s);
  // 24576 / 32767 is 0.75, and (0.75 - 0.25) / 0.75 * -1000 is about -667.
  EXPECT_NEAR(s.x, -667, 2);

  SDL_JoystickDetachVirtual(device);
  ASSERT_EQ(DxPumpMessages(), 0);
  EXPECT_EQ(DxCountPads(), 0);
}

}  // namespace
