// Library life, message pump, clocks and window settings, headless.
#include "platform/back_buffer.h"
#include "platform/dx_input.h"
#include "platform/dx_system.h"
#include "platform/system_services.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>
#include "tests/support/window_events.h"

namespace {

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    DxSetScreenMode(320, 240, 32, 60);
    DxSetWindowScale(1.0);
    DxChangeWindowMode(1);
    ASSERT_EQ(DxStartLibrary(), 0);
  }
  void TearDown() override {
    DxShutdownLibrary();
    platform::SetTimeSourceForTests(nullptr, nullptr);
  }
};

int64_t gWindowClockNow = 0;
int gWindowClockSleeps = 0;
int64_t WindowClockNow() { return gWindowClockNow; }
void WindowClockSleep(int64_t micros) {
  gWindowClockNow += micros;
  ++gWindowClockSleeps;
}

TEST_F(WindowTest, StartsPresentsShutsDownAndStartsAgain) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(DxPumpMessages(), 0);
    EXPECT_EQ(DxPresentScreen(), 0);
  }
  EXPECT_NE(DxMainWindowHandle(), nullptr);
  platform::SurfaceView view = platform::BackBuffer();
  EXPECT_EQ(view.width, 320);
  EXPECT_EQ(view.height, 240);
  EXPECT_EQ(DxShutdownLibrary(), 0);
  EXPECT_EQ(DxMainWindowHandle(), nullptr);
  EXPECT_EQ(DxPresentScreen(), -1);
  EXPECT_EQ(DxShutdownLibrary(), 0);  // twice is harmless
  ASSERT_EQ(DxStartLibrary(), 0);
  EXPECT_EQ(DxPumpMessages(), 0);
  EXPECT_EQ(DxPresentScreen(), 0);
}

TEST_F(WindowTest, QuitEventAndTerminationSignalCloseTheWindowForGood) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_NE(DxPumpMessages(), 0);
  EXPECT_NE(DxPumpMessages(), 0);  // stays closed
  EXPECT_EQ(DxIsWindowClosing(), 1);
  EXPECT_EQ(DxSleepPumping(50), -1);
  EXPECT_EQ(DxWaitUntilMicro(DxMicroCount() + 50000), -1);
  EXPECT_EQ(DxWaitAnyKey(), -1);

  platform::InstallStopSignalHandler();  // as the program does first thing
  for (int sig : {SIGTERM, SIGINT}) {
    DxShutdownLibrary();
    ASSERT_EQ(DxStartLibrary(), 0);
    EXPECT_EQ(DxPumpMessages(), 0) << "a restart opens the window anew";
    std::raise(sig);  // turned into a close, not an abrupt end
    EXPECT_NE(DxPumpMessages(), 0) << sig;
  }
  // While the library is down (a restart), waits end at once and the next start opens closed.
  DxShutdownLibrary();
  std::raise(SIGTERM);
  EXPECT_EQ(DxSleepPumping(50), -1);
  ASSERT_EQ(DxStartLibrary(), 0);
  EXPECT_NE(DxPumpMessages(), 0);
  DxShutdownLibrary();
  ASSERT_EQ(DxStartLibrary(), 0);
  EXPECT_EQ(DxPumpMessages(), 0) << "the signal closed one start, not every later one";
}

TEST_F(WindowTest, InjectedClockStepsWaitsAndTheyPump) {
  gWindowClockNow = 5'000'000;
  gWindowClockSleeps = 0;
  platform::SetTimeSourceForTests(WindowClockNow, WindowClockSleep);
  EXPECT_EQ(DxMicroCount(), 5'000'000);
  EXPECT_EQ(DxTickCountMs(), 5000);

  PushKey(SDL_SCANCODE_RETURN, true);
  EXPECT_EQ(DxSleepPumping(16), 0);
  EXPECT_EQ(gWindowClockNow, 5'016'000);
  EXPECT_GT(gWindowClockSleeps, 0);
  unsigned char keys[256];
  DxGetAllKeys(keys);
  EXPECT_EQ(keys[0x1C], 1) << "the wait pumped the pushed key";

  EXPECT_EQ(DxWaitUntilMicro(5'032'650), 0);
  EXPECT_EQ(gWindowClockNow, 5'032'650);
  EXPECT_EQ(DxWaitUntilMicro(5'000'000), 0) << "a target in the past returns at once";
  EXPECT_EQ(gWindowClockNow, 5'032'650);
  EXPECT_EQ(DxSleepPumping(0), 0);

  // DxWaitAnyKey returns on the next press seen by the pump.
  PushKey(SDL_SCANCODE_RETURN, false);
  PushKey(SDL_SCANCODE_A, true);
  EXPECT_EQ(DxWaitAnyKey(), 0);
}

// The frame loop's fast path: never before the target, and sleeping rather than burning the core.
// A wait that spins uses processor time for about as long as it runs; one that sleeps uses little
// of it, however loaded the machine. How late it wakes depends on the load: printed, not limited.
// The best of three attempts counts, in case a wait was descheduled just as it ran.
TEST_F(WindowTest, WaitUntilMicroNeverReturnsEarlyAndMostlySleeps) {
  bool sleeps = false;
  int64_t late = 0, waited = 0, cpuMicros = 0;
  for (int attempt = 0; attempt < 3 && !sleeps; ++attempt) {
    timespec cpu0{}, cpu1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
    const int64_t start = DxMicroCount();
    const int64_t target = start + 60'000;
    EXPECT_EQ(DxWaitUntilMicro(target), 0);
    const int64_t end = DxMicroCount();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
    EXPECT_GE(end, target);
    late = end - target;
    waited = end - start;
    cpuMicros = (cpu1.tv_sec - cpu0.tv_sec) * 1'000'000LL + (cpu1.tv_nsec - cpu0.tv_nsec) / 1000;
    sleeps = cpuMicros < waited / 2;
  }
  std::printf("woke %lld us late, %lld us of processor time in %lld us\n", static_cast<long long>(late),
              static_cast<long long>(cpuMicros), static_cast<long long>(waited));
  EXPECT_TRUE(sleeps) << cpuMicros << " us of processor time in a wait of " << waited << " us";
}

TEST_F(WindowTest, WindowSettingsReachTheWindow) {
  auto* window = static_cast<SDL_Window*>(DxMainWindowHandle());
  ASSERT_NE(window, nullptr);
  DxSetWindowCaption("題名 Title");
  EXPECT_EQ(std::string(SDL_GetWindowTitle(window)), "題名 Title");

  DxSetWindowScale(2.0, -1.0);
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  double sx = 0, sy = 0;
  DxGetWindowScale(&sx, &sy);
  EXPECT_DOUBLE_EQ(sx, 2.0);
  EXPECT_DOUBLE_EQ(sy, 2.0);
  EXPECT_EQ(DxSetWindowScale(0.0), -1);

  // A new screen mode after start gives a new back buffer and window size.
  EXPECT_EQ(DxSetScreenMode(400, 300, 32, 60), 0);
  EXPECT_EQ(platform::BackBuffer().width, 400);
  EXPECT_EQ(platform::BackBuffer().height, 300);
  SDL_GetWindowSize(window, &w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(DxPresentScreen(), 0);
  int bits = 0;
  DxGetScreenMode(&w, &h, &bits);
  EXPECT_EQ(bits, 32);

  // Full screen and back, filters and styles: accepted in any order.
  EXPECT_EQ(DxChangeWindowMode(0), 0);
  EXPECT_EQ(DxPresentScreen(), 0);
  EXPECT_EQ(DxChangeWindowMode(1), 0);
  EXPECT_EQ(DxSetScreenScaleFilter(0, 0), 0);
  EXPECT_EQ(DxSetWindowStyle(2), 0);
  EXPECT_EQ(DxAllowWindowResize(1, 1), 0);
  EXPECT_EQ(DxPresentScreen(), 0);
  EXPECT_EQ(DxSetWindowIcon(100), 0);
  uint32_t icon[4] = {0xFFFF0000u, 0x80800000u, 0, 0xFF00FF00u};
  EXPECT_EQ(DxSetWindowIconPixels(icon, 2, 2, 2), 0);
  EXPECT_EQ(DxSetWindowIconFile("/nonexistent/icon.png"), -1);
  EXPECT_EQ(DxSetCursorVisible(0), 0);
  EXPECT_EQ(DxConfineMouse(1, 100, 100), 0);
  EXPECT_EQ(DxConfineMouse(0, 0, 0), 0);
  DxSetScreenMode(320, 240, 32, 60);
  DxSetWindowScale(1.0);
}

// Unscaled, a present sends only the rows that changed since the last one: every change shows,
// wherever it lies and however many rows change at once, and an unchanged frame leaves the window
// as it was. A window surface that got other pixels is sent whole after an expose.
TEST_F(WindowTest, UnscaledPresentsShowEveryChangedRow) {
  ASSERT_EQ(DxSetScreenMode(16, 64, 32, 60), 0);
  ASSERT_EQ(DxSetWindowScale(1.0), 0);
  auto* window = static_cast<SDL_Window*>(DxMainWindowHandle());
  if (SDL_GetRenderer(window)) GTEST_SKIP() << "a GPU renderer presents the whole texture";
  platform::SurfaceView view = platform::BackBuffer();
  ASSERT_EQ(view.height, 64);
  auto shown = [&](int x, int y) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || surface->format->BytesPerPixel != 4) return uint32_t{0};
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetRGB(static_cast<const uint32_t*>(surface->pixels)[y * surface->pitch / 4 + x], surface->format, &r, &g, &b);
    return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
  };
  auto matches = [&] {
    for (int y = 0; y < view.height; ++y)
      for (int x = 0; x < view.width; ++x)
        if (shown(x, y) != (view.pixels[y * view.stride + x] & 0xFFFFFFu)) return false;
    return true;
  };
  for (int y = 0; y < view.height; ++y)
    for (int x = 0; x < view.width; ++x) view.pixels[y * view.stride + x] = 0xFF000000u | uint32_t(y * 4) << 8;
  ASSERT_EQ(DxPresentScreen(), 0);
  EXPECT_TRUE(matches());
  // One pixel; the first and last rows; every other row (more bands than are kept apart).
  const std::vector<std::vector<int>> changes = {{33}, {0, 63}, [] {
    std::vector<int> rows;
    for (int y = 0; y < 64; y += 2) rows.push_back(y);
    return rows;
  }()};
  uint32_t colour = 0xFF102030u;
  for (const std::vector<int>& rows : changes) {
    for (int y : rows) view.pixels[y * view.stride + 5] = colour;
    ASSERT_EQ(DxPresentScreen(), 0);
    EXPECT_TRUE(matches()) << rows.size() << " rows changed";
    colour += 0x00010101u;
  }
  // Pixels put on the surface from elsewhere stay until an expose asks for the whole frame.
  SDL_FillRect(SDL_GetWindowSurface(window), nullptr, 0);
  ASSERT_EQ(DxPresentScreen(), 0);
  EXPECT_FALSE(matches());
  SDL_Event expose{};
  expose.type = SDL_WINDOWEVENT;
  expose.window.event = SDL_WINDOWEVENT_EXPOSED;
  expose.window.windowID = SDL_GetWindowID(window);
  SDL_PushEvent(&expose);
  DxPumpMessages();
  ASSERT_EQ(DxPresentScreen(), 0);
  EXPECT_TRUE(matches());
}

// The presented picture: the back buffer scaled by the filter chosen and letterboxed in the window.
TEST_F(WindowTest, PresentScalesWithTheChosenFilterAndLetterboxes) {
  ASSERT_EQ(DxSetScreenMode(4, 2, 32, 60), 0);
  ASSERT_EQ(DxSetWindowScale(4.0), 0);
  auto* window = static_cast<SDL_Window*>(DxMainWindowHandle());
  // Without a GPU (here, the dummy driver) the frame goes to the window's surface, else through
  // a renderer.
  SDL_Renderer* renderer = SDL_GetRenderer(window);
  auto fill = [] {
    platform::SurfaceView view = platform::BackBuffer();
    ASSERT_EQ(view.width, 4);
    for (int y = 0; y < view.height; ++y)
      for (int x = 0; x < view.width; ++x) view.pixels[y * view.stride + x] = x < 2 ? 0xFFFFFFFFu : 0xFF000000u;
  };
  // Red of the presented pixel (x, 4): the middle row of the picture.
  auto red = [&](int x) {
    uint32_t pixel = 0;
    if (!renderer) {
      SDL_Surface* surface = SDL_GetWindowSurface(window);
      EXPECT_NE(surface, nullptr) << SDL_GetError();
      if (!surface || x >= surface->w || surface->format->BytesPerPixel != 4) return -1;
      pixel = static_cast<const uint32_t*>(surface->pixels)[4 * surface->pitch / 4 + x];
      Uint8 r = 0, g = 0, b = 0;
      SDL_GetRGB(pixel, surface->format, &r, &g, &b);
      return int(r);
    }
    SDL_Rect one{x, 4, 1, 1};
    EXPECT_EQ(SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4), 0) << SDL_GetError();
    return int((pixel >> 16) & 0xFF);
  };
  struct Case {
    int filter;      // 0 linear, 1 nearest
    int windowW;     // the window is 8 high; wider windows get bars left and right
    int x;
    int low, high;   // range of the red channel there
  };
  const Case cases[] = {
      {1, 16, 0, 255, 255}, {1, 16, 7, 255, 255}, {1, 16, 8, 0, 0}, {1, 16, 15, 0, 0},
      {0, 16, 0, 255, 255}, {0, 16, 7, 40, 215},  {0, 16, 8, 40, 215}, {0, 16, 15, 0, 0},
      {1, 32, 3, 0, 0},     {1, 32, 8, 255, 255}, {1, 32, 15, 255, 255}, {1, 32, 16, 0, 0},
  };
  for (const Case& c : cases) {
    DxSetScreenScaleFilter(c.filter, 0);
    SDL_SetWindowSize(window, c.windowW, 8);
    fill();
    ASSERT_EQ(DxPresentScreen(), 0);
    int r = red(c.x);
    EXPECT_GE(r, c.low) << "filter " << c.filter << " window " << c.windowW << " x " << c.x;
    EXPECT_LE(r, c.high) << "filter " << c.filter << " window " << c.windowW << " x " << c.x;
  }
  DxSetScreenScaleFilter(1, 0);
  DxSetScreenMode(320, 240, 32, 60);
  DxSetWindowScale(1.0);
}

TEST_F(WindowTest, DisplaysAndPositions) {
  int count = DxCountDisplays();
  EXPECT_GE(count, 1);
  EXPECT_EQ(DxSelectDisplay(count + 5), 0) << "out of range = the default display";
  EXPECT_EQ(DxSelectDisplay(-1), 0);
  int l = 0, t = 0, r = 0, b = 0;
  EXPECT_EQ(DxGetDisplayRect(0, &l, &t, &r, &b), 0);
  EXPECT_GT(r, l);
  EXPECT_EQ(DxGetDisplayRect(count + 5, &l, &t, &r, &b), -1);
  int dw = 0, dh = 0;
  EXPECT_EQ(DxGetDesktopSize(&dw, &dh), 0);
  EXPECT_GT(dw, 0);
  int bits = DxDesktopColorBits();
  EXPECT_TRUE(bits == 16 || bits == 32);
  EXPECT_GE(DxDisplayUnderMouse(), 0);
  EXPECT_EQ(DxSetWindowPosition(10, 20), 0);
  int x = -1, y = -1;
  EXPECT_EQ(DxGetWindowPos(&x, &y), 0);
}

int gHookMessage = 0;
uintptr_t gHookCommand = 0;
int RecordHook(void*, unsigned message, uintptr_t wParam, intptr_t) {
  gHookMessage = (int)message;
  gHookCommand = wParam;
  return 0;
}

TEST_F(WindowTest, HookHearsMaximiseAndRestoreAndFocusDecidesActivity) {
  DxSetMessageHook(RecordHook);
  DxMaximizeWindow();
  EXPECT_EQ(gHookMessage, 0x112);
  EXPECT_EQ(gHookCommand, kDxScMaximize);
  DxRestoreWindow();
  EXPECT_EQ(gHookCommand, kDxScRestore);
  DxSetMessageHook(nullptr);

  EXPECT_EQ(DxIsWindowActive(), 1);
  PushKey(SDL_SCANCODE_SPACE, true);
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  focus.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(DxMainWindowHandle()));
  SDL_PushEvent(&focus);
  EXPECT_EQ(DxPumpMessages(), 0);
  EXPECT_EQ(DxIsWindowActive(), 0);
  unsigned char keys[256];
  DxGetAllKeys(keys);
  EXPECT_EQ(keys[0x39], 0) << "an inactive window reads every key released";
  EXPECT_EQ(DxAnyInputDown() & 0x1000, 0);
  focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  SDL_PushEvent(&focus);
  EXPECT_EQ(DxPumpMessages(), 0);
  EXPECT_EQ(DxIsWindowActive(), 1);
  DxGetAllKeys(keys);
  EXPECT_EQ(keys[0x39], 0) << "a key held across the focus change is not seen as held";
}

// No display at all: the start fails cleanly and nothing else crashes.
TEST(WindowNoDisplay, StartFailsAndEverythingStaysHarmless) {
  const char* old = std::getenv("SDL_VIDEODRIVER");
  std::string saved = old ? old : "";
  setenv("SDL_VIDEODRIVER", "no_such_driver", 1);
  EXPECT_EQ(DxStartLibrary(), -1);
  EXPECT_EQ(DxPumpMessages(), 0);
  EXPECT_EQ(DxPresentScreen(), -1);
  EXPECT_EQ(DxIsWindowActive(), 0);
  EXPECT_EQ(DxMainWindowHandle(), nullptr);
  EXPECT_EQ(DxSetWindowCaption("x"), 0);
  EXPECT_EQ(DxShutdownLibrary(), 0);
  if (old) setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
  else unsetenv("SDL_VIDEODRIVER");
  ASSERT_EQ(DxStartLibrary(), 0);
  EXPECT_EQ(DxShutdownLibrary(), 0);
}

}  // namespace
