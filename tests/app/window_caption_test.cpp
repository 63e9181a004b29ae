/*
 * Checks the window-caption helpers: frame-skip clamping and its factor, the frame-time and
 * replay-clock texts, the start-up gauge and the title templates. It also drives the frame
 * counter, the live caption and the F8 data overlay in a headless window on a hand-driven clock,
 * and checks the error overlay's guards and its processing-point text. The tests share globals
 * (gGameSettings, gFrameState, gBasicData, gSystemState, gStartup, gInput), so each one sets what
 * it reads and puts the values back at its end.
 */
#include "app/window_caption.h"

#include <gtest/gtest.h>

#include "services/startup_facts.h"
#include "services/input_state.h"
#include "platform/back_buffer.h"
#include "platform/dx_graphics.h"
#include "platform/dx_system.h"

#include "services/error_report.h"
#include "app/settings_file.h"
#include "data/basic_data.h"
#include "dict/message_dictionary.h"
#include "interp/event_interpreter.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "interp/variable_store.h"
#include "present/sound/sound_manager.h"
#include "present/text/window_hand_over.h"
#include "state/system_state.h"
#include "tests/support/headless_window.h"
#include "map/game_map.h"
#include "tests/support/scene_records.h"

namespace {

TEST(WindowCaption, FrameSkipModes) {
  // Inputs above 2 clamp to 2 and negatives to 0, and each mode halves the factor: 5 gives mode 2
  // and factor 0.25, and -3 gives mode 0 and factor 1.
  struct { int in, mode; float factor; } cases[] = {{0, 0, 1.0f}, {1, 1, 0.5f}, {2, 2, 0.25f}, {5, 2, 0.25f}, {-3, 0, 1.0f}};
  for (auto& c : cases) {
    SetFrameSkipMode(c.in);
    // Both the running frame state and the saved setting are checked, since SetFrameSkipMode is
    // expected to write both.
    EXPECT_EQ(gFrameState.frameSkipMode, c.mode);
    EXPECT_EQ(gGameSettings.frameSkip, c.mode);
    EXPECT_FLOAT_EQ(gSystemState.GetFrameSkipFactor(), c.factor);
  }
}

TEST(WindowCaption, FrameTimeAndReplayClock) {
  // The input is in microseconds: 16600 prints as 16.6ms with ten bars and two squares, 2000 gives
  // two bars, and a negative time clamps to 0.0ms with no bars.
  EXPECT_EQ(FormatFrameTimeText(16600), "16.6ms||||||||||■■");
  EXPECT_EQ(FormatFrameTimeText(-5), "0.0ms");
  EXPECT_EQ(FormatFrameTimeText(2000), "2.0ms||");
  // At most 21 symbols, stars beyond 25 ms.
  std::string slow = FormatFrameTimeText(1000000);
  EXPECT_NE(slow.find("★"), std::string::npos);
  // The argument counts frames at 60 per second: 216000 frames make 1 hour, 7200 make 2 minutes
  // and 180 make 3 seconds, so the clock reads 01:02:03.
  EXPECT_EQ(FormatReplayClock(216000 + 3600 * 2 + 60 * 3), "01:02:03");
  EXPECT_EQ(FormatReplayClock(0), "00:00:00");
}

TEST(WindowCaption, StartupGauge) {
  gLanguage = 0;
  gGameSettings.softModeFlag = 0;
  // The gauge has four cells and the argument fills that many, so 2 shows two filled and two
  // empty; soft mode appends its marker.
  EXPECT_EQ(BuildStartupCaption(2), "起動中です、初期化処理を行っています ■ ■ □ □   ");
  gGameSettings.softModeFlag = 1;
  EXPECT_EQ(BuildStartupCaption(4), "起動中です、初期化処理を行っています ■ ■ ■ ■   【ソフトウェアモード】");
  gGameSettings.softModeFlag = 0;
}

TEST(WindowCaption, TitleCaptionTemplates) {
  gLanguage = 0;
  gGameSettings.softModeFlag = 0;
  gBasicData.SetDefaults();
  gBasicData.texts[0].assign(1, 'A');
  gBasicData.texts[8].assign(1, 'B');
  gBasicData.texts[12] = "";
  // An empty template in texts[12] gives the default layout: texts[0] and texts[8] joined, then
  // the F4/F8 key hints.
  EXPECT_EQ(BuildTitleCaption(false), "AB　 　 F4:画面変更 / F8:情報変更");
  gBasicData.texts[12] = "<TITLE> v1 <SOFT>";
  gGameSettings.softModeFlag = 1;
  // <TITLE> takes texts[0] only, not texts[8], and <SOFT> becomes the software-mode marker.
  EXPECT_EQ(BuildTitleCaption(false), "A v1 【ソフトウェアモード】");
  EXPECT_EQ(BuildTitleCaption(true), "A v1 ");  // the play caption of start-up leaves it out
  // A script's window title replaces the whole caption, but not the start-up one.
  gSystemState.windowTitleText = "Custom";
  EXPECT_EQ(BuildTitleCaption(false), "Custom");
  EXPECT_EQ(BuildTitleCaption(true), "A v1 ");
  gSystemState.windowTitleText.clear();
  gGameSettings.softModeFlag = 0;
  gBasicData.SetDefaults();
}

// The counter and the caption in a headless window, on a clock that moves only when told.
int64_t gNowMicros = 0;
// Sleep advances the fake clock instead of waiting, so timed loops inside the code under test
// finish at once.
int64_t Now() { return gNowMicros; }
void Sleep(int64_t micros) { gNowMicros += micros; }

class LiveCaption : public ::testing::Test {
 protected:
  void SetUp() override {
    gNowMicros = 10000000;
    // The time source is installed before StartHeadlessWindow and ResetFrameCounter so everything
    // after reads the hand-driven clock.
    platform::SetTimeSourceForTests(Now, Sleep);
    StartHeadlessWindow();
    ResetFrameCounter();
    gLanguage = 0;
    gStartup.testPlay = false;
    gGameSettings.softModeFlag = 0;
    gFrameState.frameSkipMode = 0;
    gFrameState.captionMode = 0;
    gCaptionState.lastCaptionMode = 0;
    gBasicData.SetDefaults();
    // This name is the one in the restored title checked in
    // InformationLineChangesOnlyWithItsValues.
    gBasicData.texts[0] = "Game";
    ResetSceneRecords();
    gTransferRequest = TransferRequest();
    gWindowHandOver = WindowHandOver();
  }
  void TearDown() override {
    DxShutdownLibrary();
    platform::SetTimeSourceForTests(nullptr, nullptr);
    ResetFrameCounter();
    gFrameState.captionMode = gCaptionState.lastCaptionMode = 0;
    gFrameState.frameSkipMode = 0;
    gBasicData.SetDefaults();
  }
  static std::string Caption() {
    // Reads the title back from the SDL window itself, so the tests see what was actually set and
    // not a cached copy.
    return SDL_GetWindowTitle(static_cast<SDL_Window*>(DxMainWindowHandle()));
  }
  static void SetCaption(const char* text) {
    SDL_SetWindowTitle(static_cast<SDL_Window*>(DxMainWindowHandle()), text);
  }
};

TEST_F(LiveCaption, CounterMeasuresTwoHalfSecondWindowsAndKeepsPlayTime) {
  EXPECT_EQ(CountFrame(false), 0);  // nothing measured yet
  int measured = 0;
  // 75 steps of 16667 µs add up to 1.25 s: two half-second windows are measured, giving about 60
  // frames per second.
  for (int frame = 0; frame < 75; ++frame) {  // 1.25 s at 60 frames per second
    gNowMicros += 16667;
    measured = CountFrame(true);
  }
  EXPECT_GE(measured, 58);
  EXPECT_LE(measured, 61);
  EXPECT_EQ(gSystemState.playTimeSeconds, 1);
  // 1.25 s of play gives 1 whole second, leaving about 250 ms since the last play-time stamp.
  EXPECT_GE(gCaptionState.msSincePlayStamp, 240);
  EXPECT_LE(gCaptionState.msSincePlayStamp, 260);
  // Frames stop: uncounted calls keep the play time going but measure nothing new.
  gNowMicros += 2500000;
  CountFrame(false);
  // 1.25 s plus 2.5 s is 3.75 s, so the play time reaches 3 even with no counted frames.
  EXPECT_EQ(gSystemState.playTimeSeconds, 3);
}

TEST_F(LiveCaption, InformationLineChangesOnlyWithItsValues) {
  gFrameState.captionMode = 1;  // F8 outside test play
  UpdateWindowTitle();
  std::string info = Caption();
  EXPECT_NE(info.find("高スペック用/なめらか"), std::string::npos) << info;
  SetCaption("untouched");
  // Two more updates with unchanged values leave a foreign title alone, showing the title is set
  // only when its text changes.
  UpdateWindowTitle();
  UpdateWindowTitle();
  EXPECT_EQ(Caption(), "untouched");  // nothing changed, nothing set
  // A new frame-skip mode changes the information text, so the next update writes it.
  SetFrameSkipMode(1);
  UpdateWindowTitle();
  EXPECT_NE(Caption().find("中スペック用/ノーマル"), std::string::npos) << Caption();
  // A request puts the title back, once.
  gFrameState.captionMode = -10;
  UpdateWindowTitle();
  EXPECT_EQ(Caption(), "Game　 　 F4:画面変更 / F8:情報変更");
  EXPECT_EQ(gFrameState.captionMode, 0);
  SetCaption("untouched");
  UpdateWindowTitle();
  EXPECT_EQ(Caption(), "untouched");
}

TEST_F(LiveCaption, DataOverlayDarkensTheFrameWhileF8IsHeldInTestPlay) {
  auto pixel = [] {
    platform::SurfaceView view = platform::BackBuffer();
    return view.pixels[470 * view.stride + 630] & 0xFF;  // blue of a corner away from any text
  };
  for (bool testPlay : {false, true}) {
    DxSetBlendMode(0, 255);
    // An opaque white fill makes any darkening show in the blue channel of the sampled pixel.
    DxDrawRectangle(0, 0, 640, 480, DxColorValue(255, 255, 255), 1);
    gStartup.testPlay = testPlay;
    gInput.functionHeld[8] = 1;
    UpdateWindowTitle();
    if (testPlay) {
      EXPECT_LT(pixel(), 60u);  // the overlay's shade and the darker band below it
    } else {
      EXPECT_EQ(pixel(), 255u);  // outside test play F8 only switches the caption
    }
  }
  gInput.functionHeld[8] = 0;
  gStartup.testPlay = false;
}

TEST(ErrorOverlay, SilentOutsideTheRunningScene) {
  gScene.state = 0;
  gScreen.lastErrorText.clear();
  // Scene state 0 is not the running scene, so no error text is recorded.
  ShowErrorOverlay(false, "a", "b", "c");
  EXPECT_EQ(gScreen.lastErrorText, "");
  gScene.state = 1;
  // Even in the running scene, a pending reload keeps the overlay silent.
  gScreen.reloadPending = true;
  ShowErrorOverlay(false, "a", "b", "c");
  EXPECT_EQ(gScreen.lastErrorText, "");
  ResetSceneRecords();
  gTransferRequest = TransferRequest();
  gWindowHandOver = WindowHandOver();
}

TEST(ErrorOverlay, ProcessingPoint) {
  gLanguage = 0;
  gRunningInterpreter = nullptr;
  gRunningPoint.mapEventId = 3;
  gRunningPoint.commonEventId = -1;
  gRunningPoint.line = 12;
  EXPECT_EQ(DescribeProcessingPoint(), "処理地点:【マップEv 3 行 12 】");
  EventInterpreter running;
  running.mapEventId = -1;
  running.commonEventId = 7;
  running.line = 4;
  // A running interpreter takes precedence, and its common event 7 (map event -1) is described
  // instead.
  gRunningInterpreter = &running;
  EXPECT_EQ(DescribeProcessingPoint(), "処理地点:【コモンEv 7 行 4 】");
  gRunningInterpreter = nullptr;
  gRunningPoint.mapEventId = -1;
  gRunningPoint.line = 0;
}

}  // namespace
