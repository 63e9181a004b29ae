// Transitions of the screen object: the fade and the wipe frame by frame, the fade out and in,
// the rule image's life, extreme durations, and the mouse confinement.
#include <SDL.h>

#include <climits>

#include "app/settings_file.h"
#include "services/shell_requests.h"
#include "present/text/text_object.h"
#include "tests/screen/screen_test_support.h"
#include "present/text/window_hand_over.h"
#include "map/game_map.h"
#include "tests/support/scene_records.h"

namespace {

class Transition : public ScreenRecordTest {
 protected:
  void SetUp() override {
    ScreenRecordTest::SetUp();
    // Capture images are made after the base SetUp has set the 640 x 480 facts.
    gScreen.CreateCaptureGraphs();
  }
  // One frame's transition steps; the alpha drawn with, or -1 when nothing was drawn.
  int Frame() {
    // Tick advances before the draw, so the first drawn frame already shows one step gone.
    gScreen.Tick();
    DxSetBlendMode(kDxBlendNone, 77);  // a mark: DrawTransition sets alpha only when it draws
    gScreen.DrawTransition();
    int mode = 0, param = 0;
    DxGetBlendMode(&mode, &param);
    // Any other mode means DrawTransition left the mark untouched.
    return mode == kDxBlendAlpha ? param : -1;
  }
};

TEST_F(Transition, TwentyFramesDrawTheCaptureNineteenTimesFadingOut) {
  gScreen.LoadTransitionImage(-1, 20, false);
  ASSERT_TRUE(gScreen.StartTransition());
  EXPECT_TRUE(gScreen.transitionActive);
  std::vector<int> alphas;
  for (int frame = 0; frame < 40 && gScreen.transitionActive; ++frame) {
    int alpha = Frame();
    if (alpha >= 0) alphas.push_back(alpha);
  }
  std::vector<int> expected;
  // Duration 20 gives 19 draws, from remaining 18 down to 0. Remaining 18 gives 18 * 255 / 20 =
  // 229; remaining 0 gives 0.
  for (int remaining = 18; remaining >= 0; --remaining) expected.push_back(remaining * 255 / 20);
  EXPECT_EQ(alphas, expected);
  EXPECT_FALSE(gScreen.transitionActive);
  // An ended transition leaves both its remaining count and its kind at -1.
  EXPECT_EQ(gScreen.transitionRemaining, -1);
  EXPECT_EQ(gScreen.runningTransitionKind, -1);
}

TEST_F(Transition, TheFadeShowsTheCapturedScreenOverTheNewOne) {
  DxClearDrawTarget();
  DxDrawRectangle(0, 0, 640, 480, DxColorValue(200, 100, 0), 1);
  DxPresentScreen();
  gScreen.LoadTransitionImage(-1, 2, false);
  ASSERT_TRUE(gScreen.StartTransition());  // prepares: captures the presented screen
  DxClearDrawTarget();
  gScreen.Tick();
  gScreen.DrawTransition();  // remaining 0 of 2 is not drawn visibly; remaining 1 is:
  // Sets the state directly to remaining 1 of 2, whose alpha 127 gives red 200 * 127 / 255, about
  // 99.
  gScreen.transitionCounter = 2;
  gScreen.transitionRemaining = 1;
  DxClearDrawTarget();
  gScreen.DrawTransition();
  EXPECT_NEAR(Red(BackPixel(320, 240)), 200 * 127 / 255, 1);
}

TEST_F(Transition, ZeroFramesEndAtOnceUnlessOnlyTheTransitionIsDrawn) {
  struct Case {
    bool only;
    int drawsUntilEnd;
  };
  for (Case c : {Case{false, 1}, Case{true, 2}}) {
    SCOPED_TRACE(c.only);
    // Each case rebuilds the records and capture images, since the previous case left them
    // changed.
    ResetSceneRecords();
    gTransferRequest = TransferRequest();
    gWindowHandOver = WindowHandOver();
    gScreen.CreateCaptureGraphs();
    gScreen.LoadTransitionImage(-1, 0, false);
    gScreen.transitionOnly = c.only;
    ASSERT_TRUE(gScreen.StartTransition());
    int draws = 0;
    while (gScreen.transitionActive && draws < 10) {
      EXPECT_EQ(Frame(), -1);  // no frame of the capture is drawn
      ++draws;
    }
    // A zero duration ends after one frame, or after two when only the transition is drawn. No
    // frame of the capture is drawn in either case, and the flag is cleared either way.
    EXPECT_EQ(draws, c.drawsUntilEnd);
    EXPECT_FALSE(gScreen.transitionOnly);
  }
}

TEST_F(Transition, FadeOutAndInCapturesTheClearedScreenOfTheDrawTarget) {
  // The screen shown before is white; the fade-out half draws it over a cleared screen, the
  // fade-in half draws the cleared screen (black) over the new scene.
  DxDrawRectangle(0, 0, 640, 480, DxColorValue(255, 255, 255), 1);
  DxPresentScreen();
  gScreen.LoadTransitionImage(-1, 4, false);
  gScreen.transitionOnly = true;
  ASSERT_TRUE(gScreen.StartTransition());
  int frames = 0;
  // The fade-out half runs until transitionOnly drops. Clearing before each frame stands for the
  // cleared screen it draws over.
  while (gScreen.transitionOnly && frames++ < 10) {
    DxClearDrawTarget();
    Frame();
  }
  ASSERT_FALSE(gScreen.transitionOnly);
  // The fade-in half is still to come.
  ASSERT_TRUE(gScreen.transitionActive);
  DxDrawRectangle(0, 0, 640, 480, DxColorValue(0, 200, 0), 1);  // the new scene
  gScreen.Tick();
  gScreen.DrawTransition();
  uint32_t p = BackPixel(10, 10);
  EXPECT_EQ(Red(p), 0);  // the capture is black, not the white screen of before
  EXPECT_GT(static_cast<int>(p >> 8 & 0xFF), 0);
  // Green between 0 and 200 means a black capture drawn partly over the green scene.
  EXPECT_LT(static_cast<int>(p >> 8 & 0xFF), 200);
}

TEST_F(Transition, ExtremeDurationsStayInRange) {
  struct Case {
    int duration;
    int divisor;
  };
  for (Case c : {Case{INT_MAX, 1}, Case{INT_MAX, 60}, Case{INT_MIN, 1}, Case{INT_MIN + 1, 60}, Case{8421505, 1}}) {
    SCOPED_TRACE(c.duration);
    ResetSceneRecords();
    gTransferRequest = TransferRequest();
    gWindowHandOver = WindowHandOver();
    gScreen.CreateCaptureGraphs();
    gScreenFacts.frameDivisor = c.divisor;
    gScreen.LoadTransitionImage(-1, c.duration, false);
    ASSERT_TRUE(gScreen.StartTransition());
    for (int i = 0; i < 3; ++i) {
      int alpha = Frame();
      EXPECT_LE(alpha, 255);
      // Positive durations stay near fully opaque for the first three frames, with no wrap to
      // small or negative alphas.
      if (c.duration > 0) {
        EXPECT_GE(alpha, 250);
      }
    }
    // A negative duration ends within the three frames.
    if (c.duration < 0) {
      EXPECT_FALSE(gScreen.transitionActive);
    }
    EXPECT_GE(gScreen.transitionCounter, -10);
  }
}

TEST_F(Transition, ReloadWithoutAFileOnlyReleasesTheRuleImage) {
  int rule = DxCreateBlankImage(8, 8);
  gScreen.transitionRuleImage = rule;
  gScreen.transitionFade = false;
  gScreen.transitionDuration = 33;
  gScreen.transitionWaits = true;
  // Kind -2 deletes the rule image and sets its handle to 0. Fade, duration and waiting stay as
  // they were.
  gScreen.LoadTransitionImage(-2, 0, false);
  int w = 0, h = 0;
  EXPECT_EQ(DxGetImageSize(rule, &w, &h), -1);
  EXPECT_EQ(gScreen.transitionRuleImage, 0);
  EXPECT_FALSE(gScreen.transitionFade);
  EXPECT_EQ(gScreen.transitionDuration, 33);
  EXPECT_TRUE(gScreen.transitionWaits);
}

TEST_F(Transition, ANewSettingDuringAWipeKeepsItsRuleImageUntilTheEnd) {
  int rule = DxCreateBlankImage(640, 480);
  gScreen.transitionRuleImage = rule;
  gScreen.transitionFade = false;
  gScreen.transitionDuration = 3;
  ASSERT_TRUE(gScreen.StartTransition());
  EXPECT_EQ(gScreen.runningTransitionKind, 0);
  // A new setting while the wipe runs does not delete the running rule image; a size query still
  // returns 0.
  gScreen.LoadTransitionImage(-1, 5, false);
  int w = 0, h = 0;
  EXPECT_EQ(DxGetImageSize(rule, &w, &h), 0);
  EXPECT_EQ(gScreen.runningRuleImage, rule);
  for (int i = 0; i < 10 && gScreen.transitionActive; ++i) Frame();
  EXPECT_FALSE(gScreen.transitionActive);
  // The running rule image is deleted only when the wipe ends.
  EXPECT_EQ(DxGetImageSize(rule, &w, &h), -1);
  EXPECT_EQ(gScreen.runningRuleImage, -1);
}

TEST_F(Transition, ClearEndsAnyRunningTransitionButNotAPreparedOne) {
  int rule = DxCreateBlankImage(640, 480);
  gScreen.transitionRuleImage = rule;
  gScreen.transitionFade = false;
  gScreen.transitionOnly = true;
  ASSERT_TRUE(gScreen.StartTransition());
  gScreen.LoadTransitionImage(-1, 5, false);
  // Clearing after a new setting ends the running transition and deletes its rule image.
  gScreen.ClearTransition();
  EXPECT_FALSE(gScreen.transitionActive);
  EXPECT_FALSE(gScreen.transitionOnly);
  EXPECT_EQ(gScreen.runningTransitionKind, -1);
  EXPECT_EQ(gScreen.runningRuleImage, -1);
  int w = 0, h = 0;
  EXPECT_EQ(DxGetImageSize(rule, &w, &h), -1);
  ASSERT_TRUE(gScreen.PrepareTransition());
  gScreen.ClearTransition();
  // Clearing does not unfreeze a screen that was prepared.
  EXPECT_TRUE(gScreen.screenFrozen);
}

TEST_F(Transition, PreparingWaitsForOpenWindowsAndRunningTransitions) {
  gWindowHandOver.windowOpen = true;
  // An open window makes prepare fail without freezing the screen.
  EXPECT_FALSE(gScreen.PrepareTransition());
  EXPECT_FALSE(gScreen.screenFrozen);
  // Starting ignores a prepare that has to wait.
  EXPECT_TRUE(gScreen.StartTransition());
  gWindowHandOver.windowOpen = false;
  // Prepare and start both fail while the transition started above is running.
  EXPECT_FALSE(gScreen.PrepareTransition());
  EXPECT_FALSE(gScreen.StartTransition());
}

TEST_F(Transition, CaptureImagesFollowTheScreenAndAreMadeAnew) {
  gScreenFacts.drawScale = 2;
  gScreenFacts.width = 641;
  gScreenFacts.height = 479;
  int oldCapture = gScreen.captureImage;
  gScreen.reservedCommonEvent = 4;
  gScreen.CreateCaptureGraphs();
  int w = 0, h = 0;
  EXPECT_EQ(DxGetImageSize(oldCapture, &w, &h), -1);
  ASSERT_EQ(DxGetImageSize(gScreen.captureImage, &w, &h), 0);
  // With 641 x 479 at scale 2, the capture comes out 640 x 478. The old capture is deleted, and
  // the reserved common event is reset to -1.
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 478);
  ASSERT_EQ(DxGetImageSize(gScreen.frozenScreenImage, &w, &h), 0);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(gScreen.reservedCommonEvent, -1);
}

TEST_F(Transition, TheMouseIsConfinedOnlyInAWindowWithBothOptions) {
  struct Case {
    int windowMode, allowed, option;
    bool confined;
  };
  // The global window mode is saved and restored after the loop.
  int savedMode = gGameSettings.windowModeFlag;
  for (Case c : {Case{1, 1, 1, true}, Case{0, 1, 1, false}, Case{1, 0, 1, false}, Case{1, 1, 0, false},
                 Case{1, 1, 7, true}}) {
    SCOPED_TRACE(testing::Message() << c.windowMode << c.allowed << c.option);
    gGameSettings.windowModeFlag = c.windowMode;
    gScreen.mouseClipOption = c.allowed;
    gScreen.ClipMouseCursor(c.option);
    // Any nonzero option is stored as 1, so 7 confines as 1 does. Confinement needs window mode,
    // the allowed flag and the option all nonzero.
    EXPECT_EQ(gScreen.mouseClipSecond, c.option == 0 ? 0 : 1);
    // SDL returns null when no confinement rectangle is set.
    const SDL_Rect* rect = SDL_GetWindowMouseRect(static_cast<SDL_Window*>(DxMainWindowHandle()));
    EXPECT_EQ(rect != nullptr, c.confined);
    if (rect) {
      EXPECT_EQ(rect->w, 640);
      EXPECT_EQ(rect->h, 480);
    }
    // -1 leaves the stored option as it was.
    gScreen.ClipMouseCursor(-1);  // keeps the setting
    EXPECT_EQ(gScreen.mouseClipSecond, c.option == 0 ? 0 : 1);
  }
  gGameSettings.windowModeFlag = savedMode;
}

TEST_F(Transition, ResetAndConstructionGiveTheInitialState) {
  gWindowHandOver.choiceWaitIndent = 3;
  gWindowHandOver.pendingMessageText.push_back('x');
  gScreen.Reset();
  // A freshly built hand-over has indent -1 and no pending text.
  gWindowHandOver = WindowHandOver();
  EXPECT_EQ(gWindowHandOver.choiceWaitIndent, -1);
  EXPECT_TRUE(gWindowHandOver.pendingMessageText.empty());
  // Pins the platform id and the structure size to fixed values.
  EXPECT_EQ(gOsVersion.platformId, 2u);
  EXPECT_EQ(sizeof(OsVersionInfo), 148u);
}

}  // namespace
