// The system state's screen effects: colour tone, flash, screen filters, screenshots, Reset and
// what copies own.
#include <climits>

#include "data/basic_data.h"
#include "tests/screen/screen_test_support.h"

namespace {

using SystemStateTest = ScreenRecordTest;

// With zero frames, the first update still shows the start value (red 40) and sets remaining to 0.
// The second update jumps to the target and sets remaining to -1.
TEST_F(SystemStateTest, ToneOfZeroFramesShowsTheStartThenTheTarget) {
  SystemState s;
  s.toneCurrent[0] = 40;
  s.StartScreenTone(-100, 50, 0, 0);
  s.UpdateScreenTone();
  EXPECT_EQ(s.toneCurrent[0], 40);
  EXPECT_EQ(s.toneRemaining, 0);
  s.UpdateScreenTone();
  EXPECT_EQ(s.toneCurrent[0], -100);
  EXPECT_EQ(s.toneCurrent[1], 50);
  EXPECT_EQ(s.toneRemaining, -1);
}

// A 4-frame change steps 100 / 5 = 20 per update after a first update that shows the start. The
// six updates give 0, 20, 40, 60, 80, 100, so the target arrives at update 6 = n + 2.
TEST_F(SystemStateTest, ToneChangeReachesTheTargetAtUpdateNPlusTwo) {
  SystemState s;
  s.StartScreenTone(100, 0, 0, 4);
  std::vector<int> reds;
  for (int i = 0; i < 6; ++i) {
    s.UpdateScreenTone();
    reds.push_back(s.toneCurrent[0]);
  }
  EXPECT_EQ(reds, (std::vector<int>{0, 20, 40, 60, 80, 100}));
  EXPECT_EQ(s.toneRemaining, -1);
}

TEST_F(SystemStateTest, ToneOfNoLengthShowsTheTargetWithoutDividing) {
  // n + 1 is kept in 16 bits: -1 gives 0, 65535 gives 65536, which wraps to 0, and 131071 gives
  // 131072, which also wraps to 0. Each ends with duration 0, and one update shows the target.
  for (int n : {-1, 65535, 131071}) {
    SCOPED_TRACE(n);
    SystemState s;
    s.toneCurrent[2] = 70;
    s.StartScreenTone(10, 20, -30, n);
    EXPECT_EQ(s.toneDuration, 0);
    s.UpdateScreenTone();
    EXPECT_EQ(s.toneCurrent[0], 10);
    EXPECT_EQ(s.toneCurrent[2], -30);
    EXPECT_EQ(s.toneRemaining, -1);
  }
  // A damaged save: a running change of no length.
  SystemState s;
  // A remaining count of 5 with duration 0 would divide by zero if the change were stepped.
  // Instead, the update applies the target (9) and ends the change.
  s.toneTarget[0] = 9;
  s.toneRemaining = 5;
  s.toneDuration = 0;
  s.UpdateScreenTone();
  EXPECT_EQ(s.toneCurrent[0], 9);
  EXPECT_EQ(s.toneRemaining, -1);
  // Far negative: stored, never moving; the int16 wrap of n + 1 is kept.
  SystemState t;
  // -3 is stored as duration -2 and never moves, so red stays 0. INT_MAX + 1 has low 16 bits of 0,
  // and 65536 + 1 wraps to 1.
  t.StartScreenTone(50, 0, 0, -3);
  t.UpdateScreenTone();
  EXPECT_EQ(t.toneCurrent[0], 0);
  t.StartScreenTone(50, 0, 0, INT_MAX);
  EXPECT_EQ(t.toneDuration, 0);
  t.StartScreenTone(50, 0, 0, 65536);
  EXPECT_EQ(t.toneDuration, 1);
}

TEST_F(SystemStateTest, DarkToneSetsTheBrightnessAndBrightToneAddsARectangle) {
  struct Case {
    int r, g, b;
    int out[3];
    uint32_t added;  // colour the add layer leaves on black
  };
  // Negative channels darken to 255 + value, so -255 gives 0 and -128 gives 127. Channels at 0 or
  // above give 255. The add layer takes the positive parts clamped to 255: 100 gives 0x64, and 300
  // gives 0xFF. With red 300, out is left as filled in.
  for (Case c : {Case{-255, -255, -255, {0, 0, 0}, 0}, Case{100, 0, 0, {255, 255, 255}, 0x640000},
                 Case{-128, 60, 0, {127, 255, 255}, 0x003C00}, Case{300, 10, 20, {-1, -1, -1}, 0xFF0A14}}) {
    SCOPED_TRACE(c.r);
    SystemState s;
    s.toneCurrent[0] = static_cast<int16_t>(c.r);
    s.toneCurrent[1] = static_cast<int16_t>(c.g);
    s.toneCurrent[2] = static_cast<int16_t>(c.b);
    int out[3] = {-1, -1, -1};
    s.ApplyScreenTone(false, false, out);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], c.out[i] == -1 ? -1 : c.out[i]);
    // The darkening part scales what is drawn after it.
    DxClearDrawTarget();
    DxSetBlendMode(kDxBlendNone, 255);
    DxDrawRectangle(0, 0, 8, 8, DxColorValue(255, 255, 255), 1);
    // The darkening is checked only when out was written. A white rectangle drawn after it must
    // read back at the expected brightness, within 1.
    if (c.out[0] >= 0) {
      EXPECT_NEAR(Red(BackPixel(1, 1)), c.out[0], 1);
    }
    s.ApplyScreenTone(false, true, nullptr);
    DxClearDrawTarget();
    s.ApplyScreenTone(true, false, nullptr);
    EXPECT_EQ(BackPixel(320, 240), c.added);
    s.ApplyScreenTone(false, true, nullptr);
  }
}

TEST_F(SystemStateTest, FlashColoursAndFading) {
  struct Case {
    int r, g, b;
    uint32_t drawn;  // at full strength over black
  };
  for (Case c : {Case{0, 0, 0, 0xFFFFFF}, Case{-255, -255, -255, 0x000000}, Case{-155, 0, 300, 0x64FFFF}}) {
    SystemState s;
    s.StartScreenFlash(c.r, c.g, c.b, 9);
    // The stored colour is value + 255 and the duration is n + 1 = 10. Over black, -155 draws
    // 0x64, 0 draws 0xFF, and 300 is clamped to 0xFF.
    EXPECT_EQ(s.flashColour[0], c.r + 255);
    EXPECT_EQ(s.flashDuration, 10);
    DxClearDrawTarget();
    s.DrawScreenFlash();
    EXPECT_EQ(BackPixel(5, 5), c.drawn);
  }
  SystemState s;
  // A 1-frame flash has duration 2. After one update it draws at about half strength (red 127);
  // after the second, remaining is 0 and nothing is drawn.
  s.StartScreenFlash(0, 0, 0, 1);
  s.UpdateScreenTone();
  DxClearDrawTarget();
  s.DrawScreenFlash();
  EXPECT_NEAR(Red(BackPixel(5, 5)), 127, 1);
  s.UpdateScreenTone();
  EXPECT_EQ(s.flashRemaining, 0);
  DxClearDrawTarget();
  s.DrawScreenFlash();
  EXPECT_EQ(BackPixel(5, 5), 0u);
  // A saved flash of no length draws nothing.
  s.flashRemaining = 4;
  s.flashDuration = 0;
  s.DrawScreenFlash();
  EXPECT_EQ(BackPixel(5, 5), 0u);
}

// The frame drawn through the filter target with the filter's settings, against the same
// pattern filtered directly with the expected arguments.
class ScreenFilter : public ScreenRecordTest {
 protected:
  // The three phase calls bracket the drawing: phase 0 runs before the pattern is drawn, phases 1
  // and 2 after it. The result is read from the back buffer.
  std::vector<uint32_t> Filtered(SystemState& s) {
    s.ApplyScreenFilter(0);
    DxClearDrawTarget();
    DrawPattern();
    s.ApplyScreenFilter(1);
    s.ApplyScreenFilter(2);
    return BackBufferCopy();
  }
  // Draws the same pattern onto an offscreen 640x480 image and filters it directly with the given
  // arguments. It then selects target -2 again, reads the pixels and deletes the image.
  std::vector<uint32_t> Reference(int filter, int p1, int p2, int p3 = 0, int p4 = 0) {
    int image = DxCreateRenderImage(640, 480);
    DxSelectDrawTarget(image);
    DrawPattern();
    EXPECT_EQ(DxApplyImageFilter(image, filter, p1, p2, p3, p4), 0);
    DxSelectDrawTarget(-2);
    std::vector<uint32_t> pixels = ImagePixels(image);
    DxDeleteImage(image);
    return pixels;
  }
};

TEST_F(ScreenFilter, HuesAreWrappedIntoTheirMode) {
  struct Case {
    int kind, hue, mode, applied;
  };
  // Kind 1 wraps hues into -180..179 and kind 2 into 0..359. Examples: 200 - 360 = -160; INT_MAX
  // mod 360 = 127; INT_MIN mod 360 = -128, which is 232 in mode 1; -540 + 360 = -180.
  for (Case c : {Case{1, 200, 0, -160}, Case{2, -30, 1, 330}, Case{1, INT_MAX, 0, 127}, Case{1, INT_MIN, 0, -128},
                 Case{2, INT_MIN, 1, 232}, Case{1, -540, 0, -180}}) {
    SCOPED_TRACE(c.hue);
    SystemState s;
    s.SetScreenFilter(c.kind, c.hue, 20, -10, 0);
    EXPECT_EQ(Filtered(s), Reference(kDxFilterHsb, c.mode, c.applied, 20, -10));
    s.filterScreen = -1;
  }
}

TEST_F(ScreenFilter, BlurStrengthThroughAChangeIsLimited) {
  SystemState through;
  through.SetScreenFilter(3, 20, 0, 0, 5);
  for (int i = 0; i < 5; ++i) through.UpdateScreenTone();
  // After five updates of a five-frame change to 20, the frame matches kernel 16 with strength
  // 1600. The same 20 set at once matches strength 2000.
  std::vector<uint32_t> limited = Filtered(through);
  EXPECT_EQ(limited, Reference(kDxFilterGauss, 16, 1600));
  SystemState at;
  at.SetScreenFilter(3, 20, 0, 0, 0);
  std::vector<uint32_t> full = Filtered(at);
  EXPECT_EQ(full, Reference(kDxFilterGauss, 16, 2000));
  EXPECT_NE(limited, full);
  // Half way from 0 to 4: strength 200, the narrow kernel.
  SystemState half;
  half.SetScreenFilter(3, 4, 0, 0, 4);
  half.UpdateScreenTone();
  half.UpdateScreenTone();
  EXPECT_EQ(Filtered(half), Reference(kDxFilterGauss, 8, 200));
}

TEST_F(ScreenFilter, ExtremeValuesSaturateInsteadOfOverflowing) {
  SystemState s;
  // These calls feed INT_MAX and INT_MIN through every step of the filter: target changes part-way
  // through a change, each update, and all three phases. Only blurA[1] is checked; the rest only
  // has to run to the end.
  s.SetScreenFilter(3, INT_MAX, 0, 0, INT_MAX);
  s.UpdateScreenTone();
  s.SetScreenFilter(3, INT_MIN, 0, 0, INT_MAX);
  EXPECT_EQ(s.blurA[1], 1);  // INT_MAX + (0 - INT_MAX) x (INT_MAX - 1) / INT_MAX
  s.UpdateScreenTone();
  s.SetScreenFilter(1, INT_MIN, INT_MAX, INT_MIN, INT_MIN);
  s.SetScreenFilter(6, INT_MAX, INT_MIN, INT_MAX, 7);
  s.UpdateScreenTone();
  s.ApplyScreenFilter(0);
  s.ApplyScreenFilter(1);
  s.ApplyScreenFilter(2);
  SystemState big;
  big.SetScreenFilter(8, INT_MAX, 0, 0, 0);
  big.ApplyScreenFilter(0);
  big.ApplyScreenFilter(2);
}

TEST_F(ScreenFilter, KindZeroOnlySwitchesTheFilterOnAndMinusOneClearsEverything) {
  SystemState s;
  s.SetScreenFilter(2, 30, 40, 50, 6);
  // Kind 0 only turns the filter on. The hue 30 and time 6 set by the kind 2 call stay in place.
  s.SetScreenFilter(0, 1, 2, 3, 4);
  EXPECT_EQ(s.filterOn, 1);
  EXPECT_EQ(s.colourA[0][0], 30);
  EXPECT_EQ(s.colourATime[1], 6);
  int screen = s.filterScreen;
  EXPECT_NE(screen, -1);
  // -1 clears the on flag, the colours, the times and the mode, but keeps the filterScreen image
  // handle.
  s.SetScreenFilter(-1);
  EXPECT_EQ(s.filterOn, 0);
  EXPECT_EQ(s.colourA[0][0], 0);
  EXPECT_EQ(s.colourATime[1], 0);
  EXPECT_EQ(s.filterScreen, screen);
  EXPECT_EQ(s.filterModeA, 0);
  // A blur switched on after that leaves the colours alone (an absolute hue mode kept from before
  // would turn the screen red).
  s.SetScreenFilter(3, 0, 0, 0, 0);
  std::vector<uint32_t> blurOnly = Filtered(s);
  DxClearDrawTarget();
  DrawPattern();
  EXPECT_EQ(blurOnly, BackBufferCopy());
  s.SetScreenFilter(-1);
  // A relative colour filter with its whole change ahead draws the frame unchanged.
  s.SetScreenFilter(1, 90, 0, 0, 3);
  std::vector<uint32_t> pixels = Filtered(s);
  DxClearDrawTarget();
  DrawPattern();
  EXPECT_EQ(pixels, BackBufferCopy());
}

TEST_F(ScreenFilter, ChangingTargetsStartFromTheValueShownNow) {
  SystemState s;
  s.SetScreenFilter(6, 100, 0, 0, 10);
  for (int i = 0; i < 5; ++i) s.UpdateScreenTone();
  // Five of ten frames toward 100 show 50, so the new 4-frame change starts from 50.
  s.SetScreenFilter(7, 0, 0, 0, 4);
  EXPECT_EQ(s.colourB[1][0], 50);
  EXPECT_EQ(s.filterModeB, 1);
  EXPECT_EQ(s.colourBTime[0], 4);
}

TEST_F(SystemStateTest, TheFullScreenshotIsTakenAtMostOncePerFrame) {
  SystemState s;
  DxDrawRectangle(0, 0, 640, 480, DxColorValue(10, 20, 30), 1);
  // Mode 2 returns 1 when it takes a shot. A second request in the same frame returns 0 and keeps
  // the same image.
  EXPECT_EQ(s.CaptureScreenshot(2), 1);  // none exists yet
  int first = s.fullShotImage;
  s.fullShotRequest = 1;
  EXPECT_EQ(s.CaptureScreenshot(2), 0);  // taken this frame
  EXPECT_EQ(s.fullShotImage, first);
  // The update starts a new frame. The next capture replaces the image, deletes the old handle
  // (its size query returns -1) and clears the request. 0x28323C is the colour (40, 50, 60).
  s.UpdateScreenTone();
  DxDrawRectangle(0, 0, 640, 480, DxColorValue(40, 50, 60), 1);
  EXPECT_EQ(s.CaptureScreenshot(2), 1);
  EXPECT_EQ(s.fullShotRequest, 0);
  int w = 0, h = 0;
  EXPECT_EQ(DxGetImageSize(first, &w, &h), -1);
  EXPECT_EQ(ImagePixels(s.fullShotImage)[0], 0x28323Cu);
  // With no request pending, mode 2 returns 0. Mode 1 takes one shot per frame, and mode 5 returns
  // 0.
  EXPECT_EQ(s.CaptureScreenshot(2), 0);  // no request
  EXPECT_EQ(s.CaptureScreenshot(1), 1);
  EXPECT_EQ(s.CaptureScreenshot(1), 0);
  EXPECT_EQ(s.CaptureScreenshot(5), 0);
  s.Destroy();
}

TEST_F(SystemStateTest, RebuiltScreenshotsReplaceTheOldImages) {
  SystemState s;
  DxDrawRectangle(0, 0, 640, 480, DxColorValue(1, 2, 3), 1);
  s.CaptureScreenshot(1);
  s.CaptureScreenshot(2);
  int oldMap = s.mapShotImage;
  int oldFull = s.fullShotImage;
  int before = DxImageHandleCount();
  // Mode 99 rebuilds both shots and returns 0. The handle count stays the same because each old
  // image is deleted as its new one is made.
  EXPECT_EQ(s.CaptureScreenshot(99), 0);
  EXPECT_EQ(DxImageHandleCount(), before);
  int w = 0, h = 0;
  EXPECT_EQ(DxGetImageSize(oldMap, &w, &h), -1);
  EXPECT_EQ(DxGetImageSize(oldFull, &w, &h), -1);
  EXPECT_EQ(ImagePixels(s.mapShotImage)[7], 0x010203u);
  s.Destroy();
}

TEST_F(SystemStateTest, ADestroyedCopyLeavesTheLiveScreenshotsUsable) {
  SystemState live;
  DxDrawRectangle(0, 0, 640, 480, DxColorValue(90, 80, 70), 1);
  live.CaptureScreenshot(2);
  { SystemState copy = live; }
  { SystemState assigned; assigned = live; }
  live.fullShotRequest = 1;
  live.UpdateScreenTone();
  DxDrawRectangle(0, 0, 640, 480, DxColorValue(9, 8, 7), 1);
  EXPECT_EQ(live.CaptureScreenshot(2), 1);
  EXPECT_EQ(live.CaptureScreenshot(99), 0);
  EXPECT_EQ(ImagePixels(live.fullShotImage)[0], 0x090807u);
  live.Destroy();
  EXPECT_EQ(live.fullShotSoft, -1);
}

TEST_F(SystemStateTest, ResetSizesTextByTheUnscaledScreenWidth) {
  struct Case {
    int width, scale, text, ruby;
  };
  // Text size follows width / scale: 640/1 gives 22 and 10, while 640/2 counts as 320 and gives 12
  // and 5. 800/1 and 1600/2 both count as 800 and give 28 and 10. Any width below 640, such as
  // 639, gives 12 and 5.
  for (Case c : {Case{640, 1, 22, 10}, Case{640, 2, 12, 5}, Case{800, 1, 28, 10}, Case{1600, 2, 28, 10},
                 Case{320, 1, 12, 5}, Case{639, 1, 12, 5}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.scale);
    gScreenFacts.width = c.width;
    gScreenFacts.drawScale = c.scale;
    SystemState s;
    EXPECT_EQ(s.textFontSize, c.text);
    EXPECT_EQ(s.rubyFontSize, c.ruby);
  }
}

TEST_F(SystemStateTest, ResetPutsBackItsSettings) {
  // The tile size is set before construction, since the constructor runs Reset and these positions
  // are checked straight after.
  gScreenFacts.tileSize = 32;
  SystemState s;
  EXPECT_EQ(s.pageCursorX, 320);
  EXPECT_EQ(s.pageCursorY, 137);
  EXPECT_EQ(s.textInputX, 150);
  EXPECT_EQ(s.textInputY, 400);
  EXPECT_EQ(s.partyMemberIds, std::vector<int>(5, -1));
  s.bgmVolume = 3;
  s.fontThickness = 9;
  s.windowTitleText = "x";
  s.SetScreenFilter(3, 5, 0, 0, 0);
  s.fontFaceStatus.clear();
  s.frameSkipFactor = 0.25f;
  // Reset must undo every change above, including the filter, the font face status list (back to
  // five zeros) and the frame-skip factor.
  s.Reset();
  EXPECT_EQ(s.bgmVolume, 100);
  EXPECT_EQ(s.fontThickness, 5);
  EXPECT_TRUE(s.windowTitleText.empty());
  EXPECT_EQ(s.filterOn, 0);
  EXPECT_EQ(s.blurA[0], 0);
  EXPECT_EQ(s.fontFaceStatus, std::vector<int>(5, 0));
  EXPECT_EQ(s.frameSkipFactor, 1.0f);
}

}  // namespace
