// The error overlay in a running headless window: what it logs, how it ends, and what it leaves
// for the frame loop.
#include "services/error_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "services/startup_facts.h"
#include "app/input_update.h"
#include "services/input_state.h"
#include "platform/back_buffer.h"
#include "interp/event_interpreter.h"
#include "platform/dx_system.h"
#include "platform/dx_graphics.h"
#include "present/screen/screen_mask.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "interp/variable_store.h"
#include "present/sound/sound_manager.h"
#include "present/text/window_hand_over.h"
#include "tests/support/headless_window.h"
#include "map/game_map.h"
#include "app/error_overlay.h"
#include "platform/font_face.h"
#include "tests/support/scene_records.h"

namespace fs = std::filesystem;

namespace {

// Time moves only by the overlay's own waits; after many waits the window closes, so a key the
// overlay misses fails the test instead of hanging it.
int64_t gFakeNow = 0;
int gSleeps = 0;
int64_t FakeNow() { return gFakeNow; }
void FakeSleep(int64_t micros) {
  gFakeNow += micros;
  if (++gSleeps == 400) PushQuit();
}

class OverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("grux_overlay_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    savedExe = gStartup.exeFolder;
    gStartup.exeFolder = root.string() + "/";
    gScreenFacts.width = 640;
    gScreenFacts.height = 480;
    gFakeNow = 1000000;
    gSleeps = 0;
    platform::SetTimeSourceForTests(FakeNow, FakeSleep);
    StartHeadlessWindow();
    ResetInputGlobals();
    ResetSceneRecords();
    gTransferRequest = TransferRequest();
    gWindowHandOver = WindowHandOver();
    gScene.state = 1;
    gCommandsThisFrame = 0;
    TakeOverlayDebugKeyRequest();
    // The pushed window events below answer the overlay, as a player at a window would.
    SetErrorOverlayWaitsWithoutDisplay(true);
  }
  void TearDown() override {
    SetErrorOverlayWaitsWithoutDisplay(false);
    platform::fonts::SetFontFilesHiddenForTests(false);
    DxShutdownLibrary();
    platform::SetTimeSourceForTests(nullptr, nullptr);
    ResetInputGlobals();
    ResetSceneRecords();
    gTransferRequest = TransferRequest();
    gWindowHandOver = WindowHandOver();
    gCommandsThisFrame = 0;
    gStartup.exeFolder = savedExe;
    fs::remove_all(root);
  }
  std::string Log() {
    std::ifstream in(root / "Game_ErrorLog.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path root;
  std::string savedExe;
};

TEST_F(OverlayTest, ClosedWindowLogsTheShortenedLinesAndEndsTheGame) {
  PushQuit();
  DxPumpMessages();
  std::string exe = gStartup.exeFolder;
  ShowErrorOverlay(false, "cannot read " + exe + "Data/a.png", exe + "Data/b", "x " + exe);
  EXPECT_EQ(Log(), "Data/a.png\r\nData/b\r\nx " + exe + "\r\n--------------------\r\n");
  EXPECT_EQ(gScene.state, -1);
  EXPECT_EQ(gCommandsThisFrame, 5000000);
  // The game is ending: a further error adds nothing.
  ShowErrorOverlay(false, "again", "", "");
  EXPECT_EQ(Log(), "Data/a.png\r\nData/b\r\nx " + exe + "\r\n--------------------\r\n");
}

TEST_F(OverlayTest, ConfirmDismissesAndEachOverlayIsLoggedWithItsSeparator) {
  for (const char* first : {"one", "two"}) {
    PushFocusGained();
    PushKey(SDL_SCANCODE_RETURN, true);
    ShowErrorOverlay(false, first, "detail", "point");
    PushKey(SDL_SCANCODE_RETURN, false);
    DxPumpMessages();
    UpdateInput();
    ASSERT_EQ(gScene.state, 1) << "the overlay missed the confirm key";
  }
  EXPECT_EQ(Log(),
            "one\r\ndetail\r\npoint\r\n--------------------\r\n"
            "two\r\ndetail\r\npoint\r\n--------------------\r\n");
  EXPECT_EQ(gScreen.lastErrorText, "two\ndetail\npoint");
  EXPECT_EQ(TakeOverlayDebugKeyRequest(), 0);
}

// With the installed fonts, and with no font file at all (the overlay's own text then comes from
// the compiled-in face): every line is readable on the band.
TEST_F(OverlayTest, LinesAreDrawnInWhiteOnTheBand) {
  for (bool noFontFiles : {false, true}) {
    platform::fonts::SetFontFilesHiddenForTests(noFontFiles);
    DxDeleteAllFonts();
    DxSelectDrawTarget(-2);
    DxClearDrawTarget();
    PushFocusGained();
    PushKey(SDL_SCANCODE_RETURN, true);
    ShowErrorOverlay(false, "MMMMMMMM", "detail", "point");
    PushKey(SDL_SCANCODE_RETURN, false);
    DxPumpMessages();
    UpdateInput();
    ASSERT_EQ(gScene.state, 1) << "the overlay missed the confirm key";
    platform::SurfaceView view = platform::BackBuffer();
    auto at = [&](int x, int y) { return view.pixels[y * view.stride + x]; };
    EXPECT_EQ((at(600, 195) >> 8) & 0xFF, 47u);  // the band: green 50 at alpha 240 over black
    for (int lineTop : {198, 232, 258}) {
      int white = 0;
      for (int y = lineTop; y < lineTop + 16; ++y)
        for (int x = 10; x < 120; ++x)
          if (((at(x, y) >> 16) & 0xFF) > 200) ++white;
      EXPECT_GT(white, 20) << "the line at " << lineTop << " is not visible; no font files: " << noFontFiles;
    }
  }
}

// Without a display and without a replay nobody can answer the overlay: it is logged, written to
// stderr and drawn, and returns at once, as the headless message boxes do.
TEST_F(OverlayTest, HeadlessOverlayIsReportedOnStderrAndDoesNotWait) {
  SetErrorOverlayWaitsWithoutDisplay(false);
  testing::internal::CaptureStderr();
  ShowErrorOverlay(false, "first " + gStartup.exeFolder + "Data/x.png", "second", "third");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(gSleeps, 0) << "the overlay waited";
  EXPECT_EQ(gScene.state, 1);
  EXPECT_EQ(Log(), "Data/x.png\r\nsecond\r\nthird\r\n--------------------\r\n");
  EXPECT_NE(err.find("Data/x.png\nsecond\nthird\n"), std::string::npos) << err;
  EXPECT_EQ(gScreen.lastErrorText, "Data/x.png\nsecond\nthird");
}

TEST_F(OverlayTest, ResetKeyIsLeftForTheFrameLoop) {
  PushFocusGained();
  PushKey(SDL_SCANCODE_F12, true);
  ShowErrorOverlay(false, "a", "b", "c");
  ASSERT_EQ(gScene.state, 1) << "the overlay missed the key";
  // Nothing was reloaded under the caller; the frame loop takes the request once.
  EXPECT_EQ(TakeOverlayDebugKeyRequest(), 12);
  EXPECT_EQ(TakeOverlayDebugKeyRequest(), 0);
}

}  // namespace

namespace {

// Raised in the middle of a frame drawn into a render target with the mask on and a blend set:
// the overlay still reaches the back screen unmasked, and the frame goes on as it was.
TEST_F(OverlayTest, MidDrawOverlayShowsOnTheBackScreenAndRestoresTheDrawState) {
  int target = DxCreateRenderImage(640, 480);
  DxSelectDrawTarget(target);
  gScreenMask.Fill(1);  // blocks everything while mask use is on
  gScreenMask.SetMaskEnabled(1);
  DxSetBlendMode(kDxBlendAdd, 99);
  PushFocusGained();
  PushKey(SDL_SCANCODE_RETURN, true);
  ShowErrorOverlay(false, "MMMMMMMM", "detail", "point");
  ASSERT_EQ(gScene.state, 1) << "the overlay missed the confirm key";
  platform::SurfaceView view = platform::BackBuffer();
  EXPECT_EQ((view.pixels[195 * view.stride + 600] >> 8) & 0xFF, 47u);
  EXPECT_EQ(DxCurrentDrawTarget(), target);
  int mode = 0, param = 0;
  DxGetBlendMode(&mode, &param);
  EXPECT_EQ(mode, kDxBlendAdd);
  EXPECT_EQ(param, 99);
  EXPECT_TRUE(gScreenMask.maskInUse);
  // Mask use is back on: drawing into the target is still blocked.
  DxSetBlendMode(kDxBlendNone, 255);
  DxDrawRectangle(0, 0, 640, 480, DxColorValue(255, 255, 255), 1);
  DxSelectDrawTarget(-2);
  gScreenMask.SetMaskEnabled(0);
  DxClearDrawTarget();
  DxDrawImageAt(0, 0, target, 0);
  EXPECT_EQ(view.pixels[10 * view.stride + 10] & 0xFFFFFFu, 0u);
  gScreenMask = ScreenMask();
}

}  // namespace
