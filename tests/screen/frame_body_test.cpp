// The screen effects inside the real frame body of the game scene, on the generated demo game in
// a headless window: tone, fade, wipe, fade out and in, filters, screenshots and the mask, each
// checked on the back buffer.
#include <filesystem>
#include <fstream>

#include "app/error_overlay.h"
#include "services/shell_requests.h"
#include "app/game_scene.h"
#include "services/input_state.h"
#include "data/database.h"
#include "interp/variable_store.h"
#include "map/game_map.h"
#include "tests/screen/screen_test_support.h"
#include "tools/writers/demo_game_writer.h"
#include "tests/support/demo_session.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// While the overlay waits, time moves only by its own waits, and after many the window closes:
// an overlay that missed its key fails the test instead of hanging it.
int64_t gOverlayNow = 0;
int gOverlaySleeps = 0;
int64_t OverlayNow() { return gOverlayNow; }
void OverlaySleep(int64_t micros) {
  gOverlayNow += micros;
  if (++gOverlaySleeps == 400) PushQuit();
}

class FrameBody : public ScreenRecordTest {
 protected:
  void SetUp() override {
    ScreenRecordTest::SetUp();
    root = fs::path(folder.path());
    // The demo greets the player and runs its showcases at the start; these checks want the map
    // without a message or a picture, so the session skips them. The window is already open.
    ASSERT_NO_FATAL_FAILURE(session.Start(folder.path()));
    scene.mapView.Rebuild();
    scene.pacer.drawFlag = true;
    Frame();  // the transfer to the start map
    ASSERT_EQ(gGameMap.mapId, demo::kFieldMapId);
  }
  void TearDown() override {
    session.Stop();
    ScreenRecordTest::TearDown();
  }
  // One frame of the game scene, then shown as the frame loop shows it.
  void Frame() {
    scene.UpdateFrame();
    DxPresentScreen();
  }
  // The frozen map display shows one colour in place of the map.
  static void SetScene(int r, int g, int b) {
    gSystemState.mapDisplayLive = 0;
    int target = DxCurrentDrawTarget();
    DxSelectDrawTarget(gScreen.frozenScreenImage);
    DxSetBlendMode(kDxBlendNone, 255);
    DxSetBrightness(255, 255, 255);
    DxDrawRectangle(0, 0, 640, 480, DxColorValue(r, g, b), 1);
    DxSelectDrawTarget(target);
  }
  static int Channel(uint32_t rgb, int shift) { return static_cast<int>(rgb >> shift & 0xFF); }
  // A colour through the platform's hue-saturation-brightness filter.
  static uint32_t HsbFiltered(int r, int g, int b, int mode, int h, int s, int v) {
    int image = DxCreateRenderImage(640, 480);
    DxSelectDrawTarget(image);
    DxSetBlendMode(kDxBlendNone, 255);
    DxDrawRectangle(0, 0, 640, 480, DxColorValue(r, g, b), 1);
    DxApplyImageFilter(image, kDxFilterHsb, mode, h, s, v);
    DxSelectDrawTarget(-2);
    uint32_t pixel = ImagePixels(image)[0];
    DxDeleteImage(image);
    return pixel;
  }

  testsupport::TempFolder folder;
  fs::path root;
  testsupport::DemoSession session;
  GameScene& scene = session.scene;
};

TEST_F(FrameBody, DarkToneScalesTheMapAndBrightToneAddsToIt) {
  SetScene(200, 100, 50);
  Frame();
  EXPECT_EQ(BackPixel(320, 240), 0xC86432u);
  gSystemState.StartScreenTone(-128, 0, 0, 0);
  Frame();
  EXPECT_EQ(BackPixel(320, 240), 0xC86432u);  // the first update still shows the start
  Frame();
  EXPECT_NEAR(Channel(BackPixel(320, 240), 16), 200 * 127 / 255, 1);
  EXPECT_EQ(Channel(BackPixel(320, 240), 8), 100);
  gSystemState.StartScreenTone(0, 60, 0, -1);
  Frame();
  EXPECT_EQ(BackPixel(320, 240), 0xC8A032u);
}

TEST_F(FrameBody, TheFadeStartsWithTheCaptureNearlyOpaqueOverTheNewScene) {
  SetScene(240, 0, 0);
  Frame();
  gScreen.LoadTransitionImage(-1, 20, false);
  ASSERT_TRUE(gScreen.PrepareTransition());
  SetScene(0, 0, 240);
  Frame();  // frozen: nothing is drawn, the last frame stays
  EXPECT_EQ(BackPixel(320, 240), 0xF00000u);
  ASSERT_TRUE(gScreen.StartTransition());
  Frame();
  uint32_t p = BackPixel(320, 240);
  EXPECT_NEAR(Channel(p, 16), 240 * 229 / 255, 2);
  EXPECT_NEAR(Channel(p, 0), 240 * 26 / 255, 2);
  for (int i = 0; i < 25 && gScreen.transitionActive; ++i) Frame();
  EXPECT_FALSE(gScreen.transitionActive);
  EXPECT_EQ(BackPixel(320, 240), 0x0000F0u);
}

TEST_F(FrameBody, TheWipeFollowsTheRuleImagesGreyOrder) {
  gScreen.LoadTransitionImage(0, 20, false);
  EXPECT_EQ(gScreen.transitionImageFile, gStartup.dataRoot + demo::kTransitionRule);
  EXPECT_GT(gScreen.transitionRuleImage, 0);
  SetScene(255, 255, 255);
  Frame();
  ASSERT_TRUE(gScreen.StartTransition());
  SetScene(0, 0, 0);
  for (int i = 0; i < 10; ++i) Frame();
  // The demo's rule grows grey from the top left to the bottom right: the old screen has gone
  // where the rule is dark and stays where it is light.
  std::vector<int> along;
  for (int t = 0; t <= 10; ++t) along.push_back(Channel(BackPixel(t * 639 / 10, t * 479 / 10), 16));
  EXPECT_EQ(along.front(), 0);
  EXPECT_EQ(along.back(), 255);
  EXPECT_TRUE(std::is_sorted(along.begin(), along.end()));
  for (int i = 0; i < 15 && gScreen.transitionActive; ++i) Frame();
  EXPECT_FALSE(gScreen.transitionActive);
  EXPECT_EQ(BackPixel(639, 479), 0u);
  EXPECT_EQ(gScreen.runningRuleImage, gScreen.transitionRuleImage);  // the settings keep it
}

TEST_F(FrameBody, ARuleNameLeavingTheDataFolderIsNotLoaded) {
  ASSERT_TRUE(gSystemDatabase.SetString(11, 0, 0, "../../outside.png"));
  std::ofstream(root / "outside.png") << "x";
  gScreen.LoadTransitionImage(0, 4, false);
  EXPECT_EQ(gScreen.transitionRuleImage, -1);
  EXPECT_TRUE(gScreen.transitionImageFile.empty());
  SetScene(200, 200, 200);
  Frame();
  ASSERT_TRUE(gScreen.StartTransition());
  SetScene(10, 20, 30);
  Frame();
  EXPECT_EQ(BackPixel(1, 1), 0x0A141Eu);  // the wipe draws nothing of the old screen
  for (int i = 0; i < 8 && gScreen.transitionActive; ++i) Frame();
  EXPECT_FALSE(gScreen.transitionActive);
  EXPECT_EQ(BackPixel(1, 1), 0x0A141Eu);
}

TEST_F(FrameBody, FadeOutThenInDrawsOnlyTheTransitionFirst) {
  SetScene(240, 0, 0);
  Frame();
  gScreen.LoadTransitionImage(-1, 4, false);
  gScreen.transitionOnly = true;
  ASSERT_TRUE(gScreen.StartTransition());
  SetScene(0, 0, 240);
  std::vector<int> reds, blues;
  for (int i = 0; i < 8; ++i) {
    Frame();
    reds.push_back(Channel(BackPixel(320, 240), 16));
    blues.push_back(Channel(BackPixel(320, 240), 0));
  }
  // Out (remaining 2, 1, 0 of 4): the old screen over black, nothing of the new scene. Then the
  // cleared screen is captured, and in: that black capture over the new scene.
  std::vector<int> fadingOut = {240 * 127 / 255, 240 * 63 / 255, 0, 0, 0, 0, 0, 0};
  std::vector<int> fadingIn = {0, 0, 0, 0, 240 - 240 * 127 / 255, 240 - 240 * 63 / 255, 240, 240};
  for (size_t i = 0; i < reds.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(reds[i], fadingOut[i], 1);
    EXPECT_NEAR(blues[i], fadingIn[i], 1);
  }
  EXPECT_FALSE(gScreen.transitionActive);
}

TEST_F(FrameBody, FilterAWorksOnTheMapAndFilterBOnTheWholeFrame) {
  SetScene(200, 40, 40);
  gSystemState.SetScreenFilter(2, 120, 0, 0, 0);
  Frame();
  EXPECT_EQ(BackPixel(320, 240), HsbFiltered(200, 40, 40, 1, 120, 0, 0));
  EXPECT_NE(BackPixel(320, 240), 0xC82828u);
  // A full flash is drawn after filter A: it is not filtered.
  gSystemState.flashColour[0] = 255;
  gSystemState.flashColour[1] = gSystemState.flashColour[2] = 0;
  gSystemState.flashRemaining = 2;
  gSystemState.flashDuration = 1;
  DxDeleteImage(gSystemState.mapShotImage);
  gSystemState.mapShotImage = -1;  // taken again only when none exists
  Frame();
  EXPECT_EQ(BackPixel(320, 240), 0xFF0000u);
  // The map screenshot is taken after filter A, before the flash.
  EXPECT_EQ(ImagePixels(gSystemState.mapShotImage)[0], HsbFiltered(200, 40, 40, 1, 120, 0, 0));
  // Filter B covers the flash too.
  gSystemState.SetScreenFilter(-1);
  gSystemState.SetScreenFilter(7, 120, 0, 0, 0);
  gSystemState.flashRemaining = 2;
  Frame();
  EXPECT_EQ(BackPixel(320, 240), HsbFiltered(255, 0, 0, 1, 120, 0, 0));
  // Off again: the frame goes straight to the back screen.
  gSystemState.SetScreenFilter(-1);
  Frame();
  EXPECT_EQ(BackPixel(320, 240), 0xC82828u);
}

// An error reported while a frame is drawn into the filter target (as the text renderer reports
// during drawing) is shown on the back screen; the frame then goes on into the filter target.
TEST_F(FrameBody, AnOverlayRaisedWhileFilterAIsOnIsVisible) {
  SetScene(0, 0, 0);
  gSystemState.SetScreenFilter(2, 120, 0, 0, 0);
  Frame();
  ASSERT_EQ(gScene.state, 1);
  gSystemState.ApplyScreenFilter(0);  // the drawing pass has begun
  ResetInputGlobals();
  platform::SetTimeSourceForTests(OverlayNow, OverlaySleep);
  PushFocusGained();
  PushKey(SDL_SCANCODE_RETURN, true);
  ShowErrorOverlay(false, "MMMMMMMM", "detail", "point");
  platform::SetTimeSourceForTests(nullptr, nullptr);
  ASSERT_EQ(gScene.state, 1) << "the overlay missed the confirm key";
  EXPECT_EQ(Channel(BackPixel(600, 195), 8), 47);  // the overlay's band on the back screen
  EXPECT_EQ(DxCurrentDrawTarget(), gSystemState.filterScreen);
  PushKey(SDL_SCANCODE_RETURN, false);
  DxPumpMessages();
  DxSelectDrawTarget(-2);
}

TEST_F(FrameBody, TheMaskLimitsOnlyWhatSwitchesItOn) {
  SetScene(30, 60, 90);
  MaskStampArgs stamp;
  stamp.x = 10;
  stamp.y = 10;
  stamp.file = demo::kTransitionRule;  // dark top left (clear), light bottom right (set)
  gScreenMask.Fill(0);
  gScreenMask.DrawMaskImage(stamp);
  Frame();
  EXPECT_FALSE(gScreenMask.maskInUse);
  EXPECT_EQ(BackPixel(600, 450), 0x1E3C5Au);  // the map display does not use the mask
  gScreenMask.SetMaskEnabled(1);
  DxSetBlendMode(kDxBlendNone, 255);
  DxDrawRectangle(0, 0, 640, 480, DxColorValue(255, 255, 255), 1);
  gScreenMask.SetMaskEnabled(0);
  EXPECT_EQ(BackPixel(20, 20), 0xFFFFFFu);
  EXPECT_EQ(BackPixel(600, 450), 0x1E3C5Au);
}

}  // namespace
