// The test-play tools: debug keys through the demo session's real input path, screenshots, the
// debug window's log and its stderr fallback, saving the log and the clipboard copy.
#include "app/debug_window.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/http_download.h"
#include "app/settings_file.h"
#include "app/window_caption.h"
#include "data/data_file_cursor.h"
#include "data/database.h"
#include "interp/variable_store.h"
#include "platform/dx_graphics.h"
#include "platform/dx_second_window.h"
#include "platform/system_services.h"
#include "present/picture/picture_list.h"
#include "present/screen/screen_mask.h"
#include "present/text/window_hand_over.h"
#include "services/frame_state.h"
#include "services/game_settings.h"
#include "services/shell_requests.h"
#include "services/text_utils.h"
#include "services/window_mode.h"
#include "tests/app/scripted_keys.h"
#include "tests/support/demo_session.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_deadline.h"
#include "tests/support/read_file.h"

namespace {

namespace fs = std::filesystem;
using testsupport::DemoSession;

// Runs the body with the process's current folder elsewhere, so that files written "beside the
// program" cannot land there by accident.
class CurrentFolderElsewhere {
 public:
  CurrentFolderElsewhere() : old_(fs::current_path()) { fs::current_path(other_.path()); }
  ~CurrentFolderElsewhere() { fs::current_path(old_); }
  bool Empty() const { return fs::is_empty(other_.path()); }

 private:
  testsupport::TempFolder other_{"grux_cwd"};
  fs::path old_;
};

// The demo in test play with every debug key switched on, a normal window at scale 1 and a
// display of 2000 x 1500 usable pixels (room for scale 3 of 640 x 480).
class DebugKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(session.Start(folder.path()));
    gStartup.testPlay = true;
    if (gBasicData.settings.size() < 28) gBasicData.settings.resize(28);
    for (int b = 22; b <= 27; ++b) gBasicData.settings[b] = 1;
    DxSetMessageHook(WindowStateHook);
    platform::SetUsableDisplaySizeForTests(2000, 1500);
    gGameSettings.windowModeFlag = 1;
    ShowWindowAtScale(1.0);
  }
  void TearDown() override {
    ShowWindowAtScale(1.0);
    DxSetMessageHook(nullptr);
    platform::SetUsableDisplaySizeForTests(0, 0);
    gStartup.testPlay = false;
    gWindowMaximised = 0;
    session.Stop();
  }
  static double Scale() {
    double x = 0;
    DxGetWindowScale(&x);
    return x;
  }
  testsupport::TempFolder folder{"grux_debug_keys"};
  DemoSession session;
};

TEST_F(DebugKeysTest, FrameSkipCyclesBackAndCaptionModeAlternates) {
  SetFrameSkipMode(1);
  gFrameState.captionMode = 0;
  std::vector<int> skips, captions;
  auto record = [&] {
    skips.push_back(gFrameState.frameSkipMode);
    captions.push_back(gFrameState.captionMode);
  };
  size_t done = session.RunSteps({
      DemoSession::Tap(SDL_SCANCODE_F5), DemoSession::Do(record), DemoSession::Tap(SDL_SCANCODE_F5),
      DemoSession::Do(record), DemoSession::Tap(SDL_SCANCODE_F5), DemoSession::Do(record),
      DemoSession::Tap(SDL_SCANCODE_F8), DemoSession::Do(record), DemoSession::Tap(SDL_SCANCODE_F8),
      DemoSession::Do(record)});
  ASSERT_EQ(done, 10u);
  EXPECT_EQ(skips, (std::vector<int>{2, 0, 1, 1, 1}));
  EXPECT_EQ(captions, (std::vector<int>{0, 0, 0, 1, 0}));
  SetFrameSkipMode(0);
}

TEST_F(DebugKeysTest, PendingCaptionRefreshTurnsIntoMinusOne) {
  gInput = InputState();
  gInput.functionPressed[8] = 1;
  gFrameState.captionMode = -10;
  HandleDebugKeys();
  EXPECT_EQ(gFrameState.captionMode, -1);
  HandleDebugKeys();
  EXPECT_EQ(gFrameState.captionMode, 0);
  gInput = InputState();
}

// F9 in a game that offers the mouse lock refreshes the caption; leaving its variable list with
// Escape, the caption is still the one the player chose with F8.
TEST_F(DebugKeysTest, F9AndEscapeKeepTheCaptionModeChosenWithF8) {
  const int savedMode = gFrameState.captionMode;
  gScreen.mouseClipSecond = 1;
  testsupport::ScopedKeyScript script;
  const std::string title = BuildTitleCaption(false);
  auto caption = [] { return std::string(SDL_GetWindowTitle(static_cast<SDL_Window*>(DxMainWindowHandle()))); };
  struct Seen {
    int mode;
    std::string caption;
  };
  std::vector<Seen> before, after;
  std::vector<DemoSession::Step> steps{DemoSession::Do([&] { script.Install(); })};
  for (int chosen : {1, 0}) {
    steps.push_back(DemoSession::Do([chosen] { gFrameState.captionMode = chosen; }));
    steps.push_back(DemoSession::Wait(12));
    steps.push_back(DemoSession::Do([&] {
      before.push_back({gFrameState.captionMode, caption()});
      script->Taps({SDL_SCANCODE_ESCAPE});  // taken by the list's own wait
    }));
    steps.push_back(DemoSession::Tap(SDL_SCANCODE_F9));
    steps.push_back(DemoSession::Do([&] { script->Flush(); }));  // Escape's release
    steps.push_back(DemoSession::Wait(12));
    steps.push_back(DemoSession::Do([&] { after.push_back({gFrameState.captionMode, caption()}); }));
  }
  ASSERT_EQ(session.RunSteps(steps), steps.size());
  EXPECT_EQ(script->pressesTaken, 2);
  ASSERT_EQ(after.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(before[i].mode);
    EXPECT_EQ(after[i].mode, before[i].mode);
    EXPECT_EQ(after[i].caption == title, before[i].caption == title) << after[i].caption;
  }
  EXPECT_NE(before[0].caption, title);  // the information line
  EXPECT_EQ(before[1].caption, title);
  gFrameState.captionMode = savedMode;
}

TEST_F(DebugKeysTest, WindowsKeyRestoresTheFullScreenDisplayOnTheNextActiveFrame) {
  constexpr int kLeftWindows = 0xDB;
  gInput = InputState();
  gInput.keys[kLeftWindows] = 1;
  gWindowsKeyPending = 0;
  HandleDebugKeys();
  EXPECT_EQ(gWindowsKeyPending, 1);
  // Windowed, the request waits; the first full-screen frame takes it.
  DxSetWindowScale(2.0);
  gInput.lastKeys[kLeftWindows] = 1;
  HandleDebugKeys();
  EXPECT_EQ(gWindowsKeyPending, 1);
  gGameSettings.windowModeFlag = 0;
  HandleDebugKeys();
  EXPECT_EQ(gWindowsKeyPending, 0);
  EXPECT_DOUBLE_EQ(Scale(), 1.0);
  gGameSettings.windowModeFlag = 1;
  gInput = InputState();
}

TEST_F(DebugKeysTest, WindowSizeKeyStepsThroughScalesThenMaximises) {
  struct Case {
    const char* what;
    bool maximised;
    double scale;
    int usableW, usableH;
    double wantScale;
    int wantMaximised;
  } cases[] = {
      {"maximised -> scale 1", true, 2.0, 2000, 1500, 1.0, 0},
      {"scale 2, scale 3 fits -> 3", false, 2.0, 2000, 1500, 3.0, 0},
      {"scale 1 -> 2", false, 1.0, 2000, 1500, 2.0, 0},
      {"scale 2, scale 3 does not fit -> maximised", false, 2.0, 1920, 1080, 2.0, 1},
  };
  std::vector<DemoSession::Step> steps;
  struct Seen {
    double scale;
    int maximised, flag;
  };
  std::vector<Seen> seen;
  for (const Case& c : cases) {
    steps.push_back(DemoSession::Do([&c] {
      platform::SetUsableDisplaySizeForTests(c.usableW, c.usableH);
      ShowWindowAtScale(c.scale);
      if (c.maximised) ShowWindowMaximised();
    }));
    steps.push_back(DemoSession::Tap(SDL_SCANCODE_F4));
    steps.push_back(DemoSession::Do([&] { seen.push_back({Scale(), DxIsWindowMaximized(), gWindowMaximised}); }));
  }
  ASSERT_EQ(session.RunSteps(steps), steps.size());
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_DOUBLE_EQ(seen[i].scale, cases[i].wantScale);
    EXPECT_EQ(seen[i].maximised, cases[i].wantMaximised);
    EXPECT_EQ(seen[i].flag, cases[i].wantMaximised);  // the window's own commands keep the flag
  }
}

TEST_F(DebugKeysTest, F11ReloadsDataInTestPlayAndWithShiftTogglesTheMaximisedWindow) {
  ASSERT_FALSE(gTypeNameIndex[0].empty() && gTypeNameIndex[2].empty());
  bool reloaded = false;
  double scaleAfterReload = 0;
  int maximisedAfterReload = -1, maximisedAfterShift = -1, maximisedAfterSecondShift = -1;
  size_t done = session.RunSteps({
      DemoSession::Do([] {
        ShowWindowAtScale(2.0);
        gTypeNameIndex[0].clear();
        gTypeNameIndex[2].clear();
      }),
      DemoSession::Tap(SDL_SCANCODE_F11),
      DemoSession::Wait(2),
      DemoSession::Do([&] {
        reloaded = !gTypeNameIndex[0].empty() || !gTypeNameIndex[2].empty();
        scaleAfterReload = Scale();
        maximisedAfterReload = DxIsWindowMaximized();
        DemoSession::Press(SDL_SCANCODE_LSHIFT);
      }),
      DemoSession::Tap(SDL_SCANCODE_F11),
      DemoSession::Do([&] { maximisedAfterShift = DxIsWindowMaximized(); }),
      DemoSession::Tap(SDL_SCANCODE_F11),
      DemoSession::Do([&] {
        maximisedAfterSecondShift = DxIsWindowMaximized();
        DemoSession::Release(SDL_SCANCODE_LSHIFT);
      }),
      DemoSession::Wait(2),
  });
  ASSERT_EQ(done, 9u);
  EXPECT_TRUE(reloaded);
  EXPECT_DOUBLE_EQ(scaleAfterReload, 2.0);
  EXPECT_EQ(maximisedAfterReload, 0);
  EXPECT_FALSE(gScreen.clearScreenRequested);  // the next frame cleared the screen
  EXPECT_EQ(maximisedAfterShift, 1);
  EXPECT_EQ(maximisedAfterSecondShift, 0);
  EXPECT_DOUBLE_EQ(Scale(), 1.0);
  EXPECT_EQ(gGameSettings.windowModeFlag, 1);
}

TEST_F(DebugKeysTest, F12ReturnsToTheTitleWithThePicturesCleared) {
  gTitleReturnMode = 0;
  session.RunSteps({
      DemoSession::Do([] {
        PictureRecord picture;
        picture.number = 7;
        gPictureList.records.push_back(picture);
        gPictureList.RebuildIndex();
      }),
      DemoSession::Tap(SDL_SCANCODE_F12),
      DemoSession::Wait(30),
  });
  EXPECT_EQ(gScene.state, 0);
  EXPECT_TRUE(gPictureList.records.empty());
  EXPECT_EQ(gTitleReturnMode, 1);
  gTitleReturnMode = 0;
}

// F12 while a download stalls mid-body: the worker is stopped and joined before the pictures are
// cleared, the result is -1 at once and the temporary file is gone. (Named for the ThreadSanitizer run.)
class DownloadDuringF12 : public DebugKeysTest {};

TEST_F(DownloadDuringF12, CancelsTheWorkerBeforeTheTitle) {
  testsupport::TestServer server([&](const testsupport::Request&, int fd) {
    testsupport::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
    server.WaitForReleaseOrHangUp(fd);
  });
  const std::string tempFolder = gStartup.exeFolder + "_NetDownloadData";
  auto tempFiles = [&] {
    std::error_code error;
    return fs::exists(tempFolder) && !fs::is_empty(tempFolder, error);
  };
  gTitleReturnMode = 0;
  gDownloadState = DownloadState();
  int waitFlag = 0;
  bool tempWhileRunning = false;
  const size_t done = session.RunSteps({
      DemoSession::Do([&] {
        PictureRecord picture;
        picture.number = 3;
        gPictureList.records.push_back(picture);
        gPictureList.RebuildIndex();
        DownloadRequest request;
        request.url = server.Url("/stall.bin");
        request.waitFlag = &waitFlag;
        ASSERT_TRUE(StartDownload(request));
      }),
      DemoSession::Until([] {
        // The worker runs on real time: the frames give it 30 s in all before the test calls it stuck.
        std::this_thread::sleep_for(grux_test::HangDeadline(30) / 3000);
        return gDownloadState.publishedBytesRead == 3;
      }),
      DemoSession::Do([&] { tempWhileRunning = tempFiles(); }),
      DemoSession::Tap(SDL_SCANCODE_F12),
  });
  EXPECT_EQ(done, 3u);  // F12 ends the frame loop in the frame it is seen
  EXPECT_TRUE(tempWhileRunning);
  EXPECT_EQ(gDownloadState.publishedResult, -1);
  EXPECT_FALSE(gDownloadWorker.game.busy);
  EXPECT_FALSE(gDownloadWorker.game.thread.joinable());
  EXPECT_EQ(waitFlag, 0);
  EXPECT_FALSE(tempFiles());
  EXPECT_FALSE(fs::exists(gStartup.exeFolder + "stall.bin"));
  EXPECT_EQ(gScene.state, 0);
  EXPECT_TRUE(gPictureList.records.empty());
  EXPECT_EQ(gTitleReturnMode, 1);
  gTitleReturnMode = 0;
}

// The wall clock stands at 15:04:05 on 9 March 2024.
int64_t FixedWallClock() { return 1709996645; }

TEST_F(DebugKeysTest, PrintScreenWritesBesideTheProgramWithoutReplacingAShotOfTheSameSecond) {
  CurrentFolderElsewhere elsewhere;
  platform::SetWallClockForTests(FixedWallClock);
  platform::SetTimeZoneForTests("UTC0");
  testsupport::ScopedKeyScript script;
  size_t done = session.RunSteps({
      DemoSession::Do([&] {
        script.Install();
        // Each shot's confirmation waits for a key.
        script->Taps({SDL_SCANCODE_F6, SDL_SCANCODE_F6});
      }),
      // Held for two frames: two shots in the same second.
      DemoSession::Tap(SDL_SCANCODE_PRINTSCREEN),
      DemoSession::Wait(2),
  });
  platform::SetWallClockForTests(nullptr);
  platform::SetTimeZoneForTests(nullptr);
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(script->pressesTaken, 2);
  const std::string base = folder.path() + "/ScreenShot_2024_0309_15_04_05";
  EXPECT_TRUE(fs::exists(base + ".png"));
  EXPECT_TRUE(fs::exists(base + "_2.png"));
  EXPECT_FALSE(fs::exists(base + "_3.png"));
  EXPECT_TRUE(elsewhere.Empty());
}

// The tools in one test play, as the developer meets them: the debug window's lines (stderr when
// headless), F3 closing and opening it, frame skipping, a screenshot, the data reload, both list
// screens opened and left, and F12 back to the title.
TEST_F(DebugKeysTest, TestPlayRoundTrip) {
  CurrentFolderElsewhere elsewhere;
  CreateDebugWindow();
  SetFrameSkipMode(0);
  testsupport::ScopedKeyScript script;
  bool closedByF3 = false, openedByF3 = false;
  int listPressesLeft = -1;
  testing::internal::CaptureStderr();
  size_t done = session.RunSteps({
      DemoSession::Do([] { AppendDebugLog("first line\r\n"); }),
      DemoSession::Wait(2),
      DemoSession::Tap(SDL_SCANCODE_F3),
      DemoSession::Do([&] { closedByF3 = !DebugWindowIsOpen(); }),
      DemoSession::Tap(SDL_SCANCODE_F3),
      DemoSession::Do([&] {
        openedByF3 = DebugWindowIsOpen();
        AppendDebugLog("after reopening\r\n");
      }),
      DemoSession::Tap(SDL_SCANCODE_F5),
      DemoSession::Tap(SDL_SCANCODE_F8),
      DemoSession::Do([&] {
        script.Install();
        script->Taps({SDL_SCANCODE_F6});  // ends the screenshot's confirmation
      }),
      DemoSession::Hold(SDL_SCANCODE_PRINTSCREEN, 1),
      DemoSession::Tap(SDL_SCANCODE_F11),
      DemoSession::Wait(2),
      DemoSession::Do([&] { script->Taps({SDL_SCANCODE_LCTRL}); }),
      DemoSession::Tap(SDL_SCANCODE_F7),
      DemoSession::Do([&] {
        for (int page = 0; page < 10; ++page) script->Taps({SDL_SCANCODE_RETURN});
      }),
      DemoSession::Tap(SDL_SCANCODE_F9),
      DemoSession::Do([&] { listPressesLeft = static_cast<int>(script->changes.size()); }),
      DemoSession::Tap(SDL_SCANCODE_F12),
      DemoSession::Wait(10),
  });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(done, 17u);  // F12 ends the frame loop in the frame it is seen
  EXPECT_TRUE(closedByF3);
  EXPECT_TRUE(openedByF3);
  EXPECT_NE(err.find("first line\n"), std::string::npos) << err;
  EXPECT_NE(err.find("after reopening\n"), std::string::npos) << err;
  EXPECT_EQ(gFrameState.frameSkipMode, 1);
  EXPECT_GT(listPressesLeft, 0);  // the variable list ended by its pages, not by the window
  EXPECT_LT(listPressesLeft, 20);
  EXPECT_EQ(gScene.state, 0);
  EXPECT_EQ(gTitleReturnMode, 1);
  bool shot = false;
  for (const auto& e : fs::directory_iterator(folder.path())) shot |= e.path().filename().string().rfind("ScreenShot_", 0) == 0;
  EXPECT_TRUE(shot);
  EXPECT_TRUE(elsewhere.Empty());
  DestroyDebugWindow();
  gDebugLog.text.clear();  // the log outlives the window
  SetFrameSkipMode(0);
  gTitleReturnMode = 0;
}

TEST(ScreenshotTest, NameAndPixels) {
  DxDateTime t;
  t.year = 2024, t.month = 3, t.day = 9, t.hour = 15, t.minute = 4, t.second = 5;
  EXPECT_EQ(ScreenshotFileName(t), "ScreenShot_2024_0309_15_04_05.png");

  ASSERT_NO_FATAL_FAILURE(StartHeadlessWindow());
  gScreenFacts.width = 640, gScreenFacts.height = 480;
  testsupport::TempFolder folder{"grux_shot"};
  DxClearDrawTarget();
  for (int i = 0; i < 12; ++i)
    DxDrawRectangle(i * 50, i * 37, i * 50 + 90, i * 37 + 60, DxColorValue(i * 20, 255 - i * 20, (i * 77) % 256), 1);
  platform::SurfaceView screen = platform::BackBuffer();
  std::vector<uint32_t> before(screen.pixels, screen.pixels + static_cast<size_t>(screen.stride) * screen.height);
  const std::string first = SaveScreenshotFile(folder.path() + "/", "shot.png");
  const std::string second = SaveScreenshotFile(folder.path() + "/", "shot.png");
  EXPECT_EQ(first, folder.path() + "/shot.png");
  EXPECT_EQ(second, folder.path() + "/shot_2.png");
  // The file drawn over a black screen gives the screen back, pixel for pixel.
  DxClearDrawTarget();
  const int image = DxLoadImage(first.c_str());
  ASSERT_GE(image, 0);
  DxDrawImageAt(0, 0, image, 0);
  DxDeleteImage(image);
  std::vector<uint32_t> after(screen.pixels, screen.pixels + static_cast<size_t>(screen.stride) * screen.height);
  EXPECT_TRUE(before == after);
  DxShutdownLibrary();
}

// --- Graphics reload -----------------------------------------------------------------------------

// The demo's back buffer at frame 45; with `changeMode`, full screen is entered and left between
// frames 44 and 45, once through the window-mode system variable's helper and once by Shift+F11.
std::vector<uint32_t> FrameAfterWindowModeChanges(bool changeMode) {
  testsupport::TempFolder folder{"grux_reload"};
  testsupport::DemoRun session;
  if (!session.Start(folder.path()).empty()) return {};
  InstallGraphicsReload();
  gStartup.testPlay = true;
  gGameSettings.windowModeFlag = 1;
  std::vector<uint32_t> pixels;
  session.Run([&](int frame) {
    if (frame == 44 && changeMode) {
      SetWindowMode(2, 1);
      SetWindowMode(0, 1);
      SetWindowMode(2, 1);
      const InputState keep = gInput;
      gInput.functionPressed[11] = 1;
      gInput.keys[kLeftShift] = 1;
      HandleDebugKeys();
      gInput = keep;
    }
    if (frame < 45) return true;
    platform::SurfaceView s = platform::BackBuffer();
    pixels.assign(s.pixels, s.pixels + static_cast<size_t>(s.stride) * static_cast<size_t>(s.height));
    return false;
  });
  gScreenMask = ScreenMask();  // the reload made the mask layer, which goes with the library
  gStartup.testPlay = false;
  gGameSettings.windowModeFlag = 1;
  ShowWindowAtScale(1.0);
  SetGraphicsReloadHandler(nullptr);
  return pixels;
}

TEST(GraphicsReloadTest, TheFrameAfterWindowModeChangesIsUnchanged) {
  const std::vector<uint32_t> plain = FrameAfterWindowModeChanges(false);
  const std::vector<uint32_t> changed = FrameAfterWindowModeChanges(true);
  ASSERT_FALSE(plain.empty());
  ASSERT_EQ(plain.size(), changed.size());
  size_t differing = 0;
  for (size_t i = 0; i < plain.size(); ++i) differing += plain[i] != changed[i];
  EXPECT_EQ(differing, 0u);
}

// --- Debug window and log ------------------------------------------------------------------------

class DebugLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartHeadlessWindow());
    savedExe_ = gStartup.exeFolder;
    gStartup.exeFolder = folder.path() + "/";
    gLegacyLocaleIndex = 1;
    // The log outlives the window: lines an earlier test wrote would show in this one's.
    gDebugLog.text.clear();
    CreateDebugWindow();
  }
  void TearDown() override {
    DestroyDebugWindow();
    gDebugLog.text.clear();
    gStartup.exeFolder = savedExe_;
    DxShutdownLibrary();
  }
  testsupport::TempFolder folder{"grux_debug_log"};
  std::string savedExe_;
};

TEST_F(DebugLogTest, ShowsTheEndOfTheLogFromACharacterBoundary) {
  EXPECT_TRUE(DebugWindowIsOpen());
  EXPECT_TRUE(gDebugLog.text.empty());
  std::string ascii;
  for (int i = 0; i < 5000; ++i) ascii += static_cast<char>('a' + i % 26);
  gDebugLog.text = ascii;
  RefreshDebugWindow();
  EXPECT_TRUE(DebugWindowShownText() == ascii.substr(3000));
  EXPECT_FALSE(gDebugLog.windowDirty);

  // A double-byte character (U+3042 in code page 932) across the cut is left out whole.
  gDebugLog.text = std::string(2999, 'x') + "\x82\xa0" + std::string(1999, 'y');
  RefreshDebugWindow();
  EXPECT_TRUE(DebugWindowShownText() == std::string(1999, 'y'));
  gDebugLog.text = std::string(3000, 'x') + "\x82\xa0" + std::string(1998, 'y');
  RefreshDebugWindow();
  EXPECT_TRUE(DebugWindowShownText() == "\xe3\x81\x82" + std::string(1998, 'y'));

  struct {
    std::string_view text;
    size_t max;
    int codePage;
    std::string_view tail, head;
  } cases[] = {
      {"ab\xe3\x81\x82", 2, 65001, "", "ab"},
      {"ab\xe3\x81\x82", 3, 65001, "\xe3\x81\x82", "ab"},
      {"\x82\xa0\x82\xa0", 3, 932, "\x82\xa0", "\x82\xa0"},
      {"\x82\x0a\x0a\x82\xa0", 3, 932, "\x0a\x82\xa0", "\x82\x0a\x0a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextTail(c.text, c.max, c.codePage), c.tail);
    EXPECT_EQ(TextHead(c.text, c.max, c.codePage), c.head);
  }
}

TEST_F(DebugLogTest, HeadlessEachRefreshWritesOnlyTheNewLinesToStderr) {
  ASSERT_EQ(DxIsSecondWindowOpen(), 0);
  testing::internal::CaptureStderr();
  AppendDebugLog("first \x82\xa0\r\n");
  RefreshDebugWindow();
  AppendDebugLog("second\r\n");
  RefreshDebugWindow();
  RefreshDebugWindow();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "first \xe3\x81\x82\nsecond\n");
  // Closing keeps the log.
  DestroyDebugWindow();
  EXPECT_FALSE(DebugWindowIsOpen());
  EXPECT_EQ(gDebugLog.text, "first \x82\xa0\r\nsecond\r\n");
}

// Opened again, the window shows the lines written before; stderr gets only the new ones.
TEST_F(DebugLogTest, ReopenedWindowShowsTheLinesWrittenBefore) {
  testing::internal::CaptureStderr();
  AppendDebugLog("before\r\n");
  RefreshDebugWindow();
  DestroyDebugWindow();
  CreateDebugWindow();
  EXPECT_TRUE(gDebugLog.windowDirty);
  RefreshDebugWindow();
  EXPECT_EQ(DebugWindowShownText(), "before\n");
  AppendDebugLog("after\r\n");
  RefreshDebugWindow();
  EXPECT_EQ(DebugWindowShownText(), "before\nafter\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "before\nafter\n");
}

// Rows no wider than the log, each ending where the next character would not fit, never inside
// a character; a character wider than the row stands alone.
TEST_F(DebugLogTest, LongLinesWrapAtTheDrawnWidth) {
  const int font = DxNewFont("Meiryo", 12, -1, kDxFontPlain);
  ASSERT_GE(font, 0);
  const std::string kana = "\xe3\x81\x82";  // U+3042
  std::string longLine;
  for (int i = 0; i < 40; ++i) longLine += i % 3 == 0 ? kana : std::string(1, static_cast<char>('a' + i % 26));
  const std::string text = "short\n" + longLine + "\n\nend";
  auto width = [font](std::string_view s) { return DxTextWidthWithFont(std::string(s).c_str(), -1, font); };
  for (int room : {60, 196, 1}) {
    SCOPED_TRACE(room);
    const std::vector<std::string_view> rows = WrapLogRows(text, font, room);
    // Rows are views of the text: a row that starts where the last one ended continues its line.
    auto continues = [&rows](size_t i) { return i > 0 && rows[i].data() == rows[i - 1].data() + rows[i - 1].size(); };
    std::string joined;
    size_t lineEnds = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      const std::string_view row = rows[i];
      if (i > 0 && !continues(i)) joined += '\n';
      joined += row;
      ASSERT_FALSE(!row.empty() && (static_cast<unsigned char>(row[0]) & 0xC0) == 0x80) << i;
      if (row.size() > Utf8CharLength(row, 0)) {
        EXPECT_LE(width(row), room) << row;
      }
      if (i + 1 < rows.size() && continues(i + 1)) {
        EXPECT_GT(width(row) + width(rows[i + 1].substr(0, Utf8CharLength(rows[i + 1], 0))), room) << row;
      } else {
        ++lineEnds;
      }
    }
    EXPECT_EQ(joined, text);
    EXPECT_EQ(lineEnds, 4u);
    EXPECT_GT(rows.size(), 4u);
  }
  EXPECT_EQ(WrapLogRows(text, font, 1).size(), 5 + 40 + 1 + 3u);  // a character a row
  DxDeleteFont(font);
}

TEST_F(DebugLogTest, SavedLogLandsBesideTheProgramWithLfLineEnds) {
  struct {
    std::string_view in, out;
  } cases[] = {{"a\r\r\nb", "a\nb"}, {"a\rb\r", "a\rb\r"}, {"x\r\n\r\n", "x\n\n"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(RemoveCarriageReturns(c.in), c.out);

  CurrentFolderElsewhere elsewhere;
  gDebugLog.text = "one\r\ntwo\r\r\nthree";
  SaveDebugLog();
  EXPECT_EQ(testsupport::ReadWholeFile(folder.path() + "/DebugLog.txt"), "one\ntwo\nthree");
  EXPECT_TRUE(elsewhere.Empty());
}

TEST_F(DebugLogTest, F2CopiesTheHighlightedChoiceAndOtherwiseLeavesTheClipboard) {
  gShellSettings.selectedTextToClipBoardF2 = 1;
  gGameSettings.clipBoardUse = 1;
  gInput = InputState();
  gInput.functionPressed[2] = 1;
  platform::SetClipboardText("kept");
  gWindowHandOver.choiceCursorPublished = -1;
  HandleDebugKeys();
  EXPECT_EQ(platform::GetClipboardText(), "kept");

  gWindowHandOver.choiceTexts[1] = std::string("Ye\x01\x02") + "As";
  gWindowHandOver.choiceCursorPublished = 1;
  HandleDebugKeys();
  EXPECT_EQ(platform::GetClipboardText(), "Yes");

  // No choice open: the topmost shown string picture under the mouse cursor.
  gWindowHandOver.choiceCursorPublished = -1;
  auto stringPicture = [](int number, double x, const char* text) {
    PictureRecord p;
    p.number = number;
    p.isString = 1;
    p.x = p.xFrom = x;
    p.y = p.yFrom = 100;
    p.cellWidth = p.cellWidthFrom = 80;
    p.cellHeight = p.cellHeightFrom = 20;
    p.opacity = p.opacityFrom = 255;
    p.drawnOpacity = 255;
    p.notReady = 0;
    p.text.sourceText = text;
    return p;
  };
  gPictureList.records = {stringPicture(1, 100, std::string("Un\x01\x02" "Xder").c_str()), stringPicture(2, 400, "Elsewhere")};
  gPictureList.RebuildIndex();
  gInput.mouseX = 110;
  gInput.mouseY = 105;
  HandleDebugKeys();
  EXPECT_EQ(platform::GetClipboardText(), "Under");

  gShellSettings.selectedTextToClipBoardF2 = 0;
  platform::SetClipboardText("kept");
  HandleDebugKeys();
  EXPECT_EQ(platform::GetClipboardText(), "kept");
  gPictureList.Clear(false);
  gWindowHandOver = WindowHandOver();
  gInput = InputState();
}

}  // namespace
