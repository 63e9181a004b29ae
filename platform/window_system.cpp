// Library life, clocks, message pump, window, screen mode and presentation on SDL2.
#include "platform/audio_mixer.h"
#include "platform/audio_voice.h"
#include "platform/back_buffer.h"
#include "platform/dx_file.h"
#include "platform/dx_second_window.h"
#include "platform/dx_system.h"
#include "platform/movie_playback.h"
#include "platform/window_state.h"
#include "platform/x11_window_watch.h"

#include <SDL.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct WindowState {
  // Library life.
  bool started = false;
  bool closed = false;
  bool videoProbe = false;  // video started only to ask about displays before DxStartLibrary
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool rendererWarned = false;
  // Without a GPU the frame goes to the window's own surface: a renderer there is GL rasterized
  // on the CPU, which costs more than the copy it stands for.
  bool useWindowSurface = false;
  SDL_Surface* backBufferSurface = nullptr;  // a view of the back buffer's pixels (owns nothing)
  void* backBufferPixels = nullptr;
  // The frame last put on the window's surface (unscaled only), so that the next present sends
  // only the rows that changed; `shownValid` is cleared whenever the surface may differ from it.
  std::vector<uint32_t> shown;
  SDL_Surface* shownSurface = nullptr;
  bool shownValid = false;
  // Settings, kept across starts.
  int screenW = 640, screenH = 480, colorBits = 32;
  bool windowed = true;
  int fullScreenMode = 0;
  int style = 7;
  double scaleX = 1.0, scaleY = 1.0;
  bool allowResize = false;
  int scaleFilter = 1;  // 0 linear, 1 nearest
  std::string caption;
  int display = -1;
  bool positionSet = false;
  int posX = 0, posY = 0;
  bool active = true;
  bool runWhileInactive = true;
  bool cursorVisible = true;
  bool maximized = false;  // by DxMaximizeWindow / DxRestoreWindow and the window's own events
  bool confine = false;
  int confineW = 0, confineH = 0;
  std::vector<uint32_t> iconPixels;  // straight ARGB
  int iconW = 0, iconH = 0;
  DxMessageHook hook = nullptr;
  void (*restoreHandler)() = nullptr;
  bool logOn = false;
};

WindowState& State() {
  static WindowState* state = new WindowState();  // never destroyed: used up to process exit
  return *state;
}

// --- Clock ---

platform::NowMicrosFn gTestNow = nullptr;
platform::SleepMicrosFn gTestSleep = nullptr;

int64_t NowMicros() {
  if (gTestNow) return gTestNow();
  using namespace std::chrono;
  static const steady_clock::time_point origin = steady_clock::now();
  return duration_cast<microseconds>(steady_clock::now() - origin).count();
}

void SleepMicros(int64_t micros) {
  if (micros <= 0) return;
  if (gTestSleep) {
    gTestSleep(micros);
    return;
  }
  std::this_thread::sleep_for(std::chrono::microseconds(micros));
}

// --- Window helpers ---

int ClampDisplay(int index) {
  int count = SDL_GetNumVideoDisplays();
  return (index >= 0 && index < count) ? index : 0;
}

// Displays can be asked about before the library starts (start-up does so).
bool EnsureVideo() {
  WindowState& s = State();
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  platform::PrepareSdlInit();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  s.videoProbe = true;
  return true;
}

int WindowPixelsW() { return std::max(1, (int)std::lround(State().screenW * State().scaleX)); }
int WindowPixelsH() { return std::max(1, (int)std::lround(State().screenH * State().scaleY)); }

void ApplyResizable() {
  WindowState& s = State();
  if (!s.window) return;
  SDL_SetWindowResizable(s.window, (s.allowResize || s.style == 2) ? SDL_TRUE : SDL_FALSE);
}

void ApplyWindowSize() {
  WindowState& s = State();
  if (!s.window || !s.windowed) return;
  SDL_SetWindowSize(s.window, WindowPixelsW(), WindowPixelsH());
}

void ApplyFullScreen() {
  WindowState& s = State();
  if (!s.window) return;
  Uint32 flag = 0;
  if (!s.windowed) flag = s.fullScreenMode == 1 ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (flag == SDL_WINDOW_FULLSCREEN) {
    SDL_DisplayMode mode{};
    mode.w = s.screenW;
    mode.h = s.screenH;
    mode.refresh_rate = 60;
    SDL_SetWindowDisplayMode(s.window, &mode);
  }
  SDL_SetWindowFullscreen(s.window, flag);
  if (s.windowed) ApplyWindowSize();
}

void ApplyIcon() {
  WindowState& s = State();
  if (!s.window || s.iconPixels.empty()) return;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      s.iconPixels.data(), s.iconW, s.iconH, 32, s.iconW * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return;
  SDL_SetWindowIcon(s.window, surface);
  SDL_FreeSurface(surface);
}

void ApplyConfinement() {
  WindowState& s = State();
  if (!s.window) return;
  if (s.confine && s.confineW > 0 && s.confineH > 0) {
    SDL_Rect rect{0, 0, s.confineW, s.confineH};
    SDL_SetWindowMouseRect(s.window, &rect);
  } else {
    SDL_SetWindowMouseRect(s.window, nullptr);
  }
}

void ApplyScaleFilter() {
  WindowState& s = State();
  if (s.texture)
    SDL_SetTextureScaleMode(s.texture, s.scaleFilter == 0 ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

bool MakeTexture() {
  WindowState& s = State();
  if (s.texture) {
    SDL_DestroyTexture(s.texture);
    s.texture = nullptr;
  }
  if (!s.renderer) return false;
  s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                s.screenW, s.screenH);
  if (!s.texture) return false;
  SDL_SetTextureBlendMode(s.texture, SDL_BLENDMODE_NONE);
  ApplyScaleFilter();
  return true;
}

// True for a renderer whose drawing runs on the CPU: SDL's software renderer, or GL through a
// software rasterizer (llvmpipe, softpipe, swrast), as on a machine or X server without a GPU.
bool RasterizedOnTheCpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
  if (std::strcmp(info.name, "software") == 0) return true;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kGlRenderer = 0x1F01;
  const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
  if (!name) return false;
  const char* text = reinterpret_cast<const char*>(name);
  return std::strstr(text, "llvmpipe") || std::strstr(text, "softpipe") || std::strstr(text, "Software Rasterizer") ||
         std::strstr(text, "swrast");
}

// The unscaled present: only the bands of rows that differ from the frame shown last go to the
// window, and an unchanged frame costs one comparison. An idle map changes a few rows a frame.
void PresentChangedRows(const platform::SurfaceView& view, SDL_Surface* window) {
  WindowState& s = State();
  const size_t w = static_cast<size_t>(view.width), h = static_cast<size_t>(view.height);
  if (window != s.shownSurface || s.shown.size() != w * h) {
    s.shown.assign(w * h, 0);
    s.shownSurface = window;
    s.shownValid = false;
  }
  constexpr int kMaxBands = 32;
  SDL_Rect bands[kMaxBands];
  int count = 0;
  for (size_t y = 0; y < h;) {
    const uint32_t* row = view.pixels + y * static_cast<size_t>(view.stride);
    if (s.shownValid && std::memcmp(row, &s.shown[y * w], w * 4) == 0) {
      ++y;
      continue;
    }
    size_t end = y + 1;
    while (end < h && !(s.shownValid && std::memcmp(view.pixels + end * static_cast<size_t>(view.stride),
                                                     &s.shown[end * w], w * 4) == 0))
      ++end;
    // Past the last band the rest of the frame goes as one.
    if (count == kMaxBands - 1) end = h;
    for (size_t r = y; r < end; ++r)
      std::memcpy(&s.shown[r * w], view.pixels + r * static_cast<size_t>(view.stride), w * 4);
    bands[count++] = SDL_Rect{0, static_cast<int>(y), static_cast<int>(w), static_cast<int>(end - y)};
    y = end;
  }
  s.shownValid = true;
  if (count == 0) return;
  for (int i = 0; i < count; ++i) {
    SDL_Rect band = bands[i];
    SDL_BlitSurface(s.backBufferSurface, &bands[i], window, &band);
  }
  SDL_UpdateWindowSurfaceRects(s.window, bands, count);
}

// Copies the back buffer to the window's surface, fitted and letterboxed, and shows it.
void PresentToWindowSurface(const platform::SurfaceView& view) {
  WindowState& s = State();
  SDL_Surface* window = SDL_GetWindowSurface(s.window);  // made again by SDL after a resize
  if (!window || !view.pixels || view.width != s.screenW || view.height != s.screenH) return;
  // The back buffer's bytes read as the window's format when that is the same layout with the
  // alpha byte unused, so that copies and the linear stretch need no conversion.
  const Uint32 format = window->format->format == SDL_PIXELFORMAT_RGB888 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888;
  if (!s.backBufferSurface || s.backBufferPixels != view.pixels || s.backBufferSurface->w != view.width ||
      s.backBufferSurface->h != view.height || s.backBufferSurface->format->format != format) {
    if (s.backBufferSurface) SDL_FreeSurface(s.backBufferSurface);
    s.backBufferSurface =
        SDL_CreateRGBSurfaceWithFormatFrom(view.pixels, view.width, view.height, 32, view.stride * 4, format);
    s.backBufferPixels = view.pixels;
    if (!s.backBufferSurface) return;
    SDL_SetSurfaceBlendMode(s.backBufferSurface, SDL_BLENDMODE_NONE);
  }
  platform::ScreenFit fit = platform::FitScreen(window->w, window->h, s.screenW, s.screenH);
  SDL_Rect dest{fit.x, fit.y, fit.w, fit.h};
  if (fit.w == view.width && fit.h == view.height && fit.x == 0 && fit.y == 0) {
    PresentChangedRows(view, window);
    return;
  }
  s.shownValid = false;
  if (fit.w == view.width && fit.h == view.height) {
    if (fit.x > 0 || fit.y > 0) SDL_FillRect(window, nullptr, 0);
    SDL_BlitSurface(s.backBufferSurface, nullptr, window, &dest);
  } else {
    SDL_FillRect(window, nullptr, 0);
    if (s.scaleFilter != 0 || SDL_SoftStretchLinear(s.backBufferSurface, nullptr, window, &dest) != 0)
      SDL_BlitScaled(s.backBufferSurface, nullptr, window, &dest);
  }
  SDL_UpdateWindowSurface(s.window);
}

void CallHook(uintptr_t command) {
  WindowState& s = State();
  if (s.hook) s.hook(s.window, kDxMsgSysCommand, command, 0);
}

void HandleWindowEvent(const SDL_WindowEvent& e) {
  WindowState& s = State();
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
      s.closed = true;
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      s.active = true;
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      s.active = false;
      platform::InputReleaseAll();
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      CallHook(kDxScMaximize);
      s.maximized = true;
      break;
    case SDL_WINDOWEVENT_RESTORED:
      CallHook(kDxScRestore);
      s.maximized = false;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
      // The system may have lost what the window showed: the next present sends the whole frame.
      s.shownValid = false;
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      s.shownValid = false;
      // A size the user chose becomes the scale the game reads back.
      if (s.windowed && !(SDL_GetWindowFlags(s.window) & SDL_WINDOW_MAXIMIZED) && e.data1 > 0 && e.data2 > 0) {
        s.scaleX = (double)e.data1 / s.screenW;
        s.scaleY = (double)e.data2 / s.screenH;
      }
      break;
    default:
      break;
  }
}

void PollAll() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (platform::SecondWindowHandleEvent(event)) continue;
    switch (event.type) {
      case SDL_QUIT:
        State().closed = true;
        break;
      case SDL_WINDOWEVENT:
        HandleWindowEvent(event.window);
        break;
      case SDL_SYSWMEVENT:
        if (platform::IsXWindowDestroyedEvent(event)) State().closed = true;
        break;
      default:
        platform::InputHandleEvent(event);
        platform::TextInputHandleEvent(event);
        break;
    }
  }
}

void DestroyWindowObjects() {
  WindowState& s = State();
  if (s.backBufferSurface) SDL_FreeSurface(s.backBufferSurface);
  s.backBufferSurface = nullptr;
  s.backBufferPixels = nullptr;
  s.shownSurface = nullptr;
  s.shownValid = false;
  s.useWindowSurface = false;
  if (s.texture) SDL_DestroyTexture(s.texture);
  if (s.renderer) SDL_DestroyRenderer(s.renderer);
  if (s.window) SDL_DestroyWindow(s.window);
  s.texture = nullptr;
  s.renderer = nullptr;
  s.window = nullptr;
}

// PNG (libpng's simple reader) or BMP into straight ARGB.
bool LoadIconFile(const char* path, std::vector<uint32_t>* out, int* w, int* h) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path)) {
    image.format = PNG_FORMAT_BGRA;  // bytes B, G, R, A = little-endian ARGB words
    if (image.width == 0 || image.height == 0 || image.width > 1024 || image.height > 1024) {
      png_image_free(&image);
      return false;
    }
    out->assign((size_t)image.width * image.height, 0);
    if (!png_image_finish_read(&image, nullptr, out->data(), 0, nullptr)) {
      png_image_free(&image);
      return false;
    }
    *w = (int)image.width;
    *h = (int)image.height;
    return true;
  }
  png_image_free(&image);
  SDL_Surface* bmp = SDL_LoadBMP(path);
  if (!bmp) return false;
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(bmp, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(bmp);
  if (!argb) return false;
  bool ok = argb->w > 0 && argb->h > 0 && argb->w <= 1024 && argb->h <= 1024;
  if (ok) {
    *w = argb->w;
    *h = argb->h;
    out->resize((size_t)argb->w * argb->h);
    for (int y = 0; y < argb->h; ++y)
      std::memcpy(out->data() + (size_t)y * argb->w, (const uint8_t*)argb->pixels + (size_t)y * argb->pitch,
                  (size_t)argb->w * 4);
  }
  SDL_FreeSurface(argb);
  return ok;
}

}  // namespace

// ================================================================================================
namespace platform {

void SetTimeSourceForTests(NowMicrosFn nowMicros, SleepMicrosFn sleepMicros) {
  gTestNow = nowMicros;
  gTestSleep = sleepMicros;
  if (!nowMicros || !sleepMicros) gTestNow = nullptr, gTestSleep = nullptr;
}

ScreenFit FitScreen(int areaW, int areaH, int screenW, int screenH) {
  ScreenFit fit;
  if (areaW <= 0 || areaH <= 0 || screenW <= 0 || screenH <= 0) {
    fit.w = std::max(screenW, 0);
    fit.h = std::max(screenH, 0);
    return fit;
  }
  fit.scale = std::min((double)areaW / screenW, (double)areaH / screenH);
  fit.w = std::max(1, (int)std::lround(screenW * fit.scale));
  fit.h = std::max(1, (int)std::lround(screenH * fit.scale));
  fit.x = (areaW - fit.w) / 2;
  fit.y = (areaH - fit.h) / 2;
  return fit;
}

void AreaToScreen(const ScreenFit& fit, double ax, double ay, int* sx, int* sy) {
  double s = fit.scale > 0 ? fit.scale : 1.0;
  *sx = (int)std::floor((ax - fit.x) / s);
  *sy = (int)std::floor((ay - fit.y) / s);
}

void ScreenToArea(const ScreenFit& fit, int sx, int sy, int* ax, int* ay) {
  *ax = fit.x + (int)std::lround(sx * fit.scale);
  *ay = fit.y + (int)std::lround(sy * fit.scale);
}

ScreenFit CurrentWindowFit() {
  WindowState& s = State();
  if (!s.window) return FitScreen(s.screenW, s.screenH, s.screenW, s.screenH);
  int w = 0, h = 0;
  SDL_GetWindowSize(s.window, &w, &h);
  return FitScreen(w, h, s.screenW, s.screenH);
}

SDL_Window* MainWindow() { return State().window; }
bool WindowIsActive() { return State().window && State().active; }

}  // namespace platform

// ================================================================================================
// Library life and messages

int DxStartLibrary() {
  WindowState& s = State();
  if (s.started) return 0;
  s.closed = false;
  s.active = true;
  // Pads keep reporting while another window has the focus: the game itself decides what an
  // inactive window reads, and a headless window never gets the focus at all.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  platform::PrepareSdlInit();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "The window cannot be opened: %s\n", SDL_GetError());
    if (s.videoProbe) SDL_Quit();
    s.videoProbe = false;
    return -1;
  }
  s.videoProbe = false;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK) != 0)
    std::fprintf(stderr, "Pads are unavailable: %s\n", SDL_GetError());

  int display = ClampDisplay(s.display);
  int x = SDL_WINDOWPOS_CENTERED_DISPLAY(display), y = SDL_WINDOWPOS_CENTERED_DISPLAY(display);
  if (s.positionSet) x = s.posX, y = s.posY;
  Uint32 flags = SDL_WINDOW_SHOWN;
  if (s.allowResize || s.style == 2) flags |= SDL_WINDOW_RESIZABLE;
  if (!s.windowed) flags |= s.fullScreenMode == 1 ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
  s.window = SDL_CreateWindow(s.caption.c_str(), x, y, WindowPixelsW(), WindowPixelsH(), flags);
  if (!s.window) {
    std::fprintf(stderr, "The window cannot be opened: %s\n", SDL_GetError());
    SDL_Quit();
    return -1;
  }
  s.renderer = SDL_CreateRenderer(s.window, -1, 0);
  if (s.renderer && RasterizedOnTheCpu(s.renderer)) {
    SDL_DestroyRenderer(s.renderer);
    s.renderer = nullptr;
    // SDL would otherwise back the window surface with a renderer again (GL on X11).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    s.useWindowSurface = SDL_GetWindowSurface(s.window) != nullptr;
    if (!s.useWindowSurface) s.renderer = SDL_CreateRenderer(s.window, -1, 0);
  }
  if (s.useWindowSurface) {
  } else if (!s.renderer || !MakeTexture()) {
    if (!s.rendererWarned)
      std::fprintf(stderr, "No renderer for the window (%s); the screen is not shown.\n", SDL_GetError());
    s.rendererWarned = true;
  }
  if (!platform::GraphicsStart(s.screenW, s.screenH)) {
    std::fprintf(stderr, "The back buffer cannot be made.\n");
    DestroyWindowObjects();
    SDL_Quit();
    return -1;
  }
  // Watched only now: making a GL renderer replaces the window's X window with a new one.
  platform::WatchXWindow(s.window);
  ApplyIcon();
  SDL_ShowCursor(s.cursorVisible ? SDL_ENABLE : SDL_DISABLE);
  ApplyConfinement();
  platform::InputStart();
  s.started = true;
  PollAll();  // takes in the pads already connected
  return 0;
}

int DxShutdownLibrary() {
  platform::CloseAudioDevice();
  WindowState& s = State();
  if (!s.started) {
    if (s.videoProbe) SDL_Quit();
    s.videoProbe = false;
    return 0;
  }
  platform::InputShutdown();
  platform::GraphicsShutdown();
  DxCloseSecondWindow();
  DestroyWindowObjects();
  platform::UnwatchXWindow();
  SDL_Quit();
  s.started = false;
  return 0;
}

namespace {

// SIGINT and SIGTERM close the window like the close box, until the library restarts. One that
// arrives while the library is down ends the waits at once and closes the next start.
bool WindowClosed() {
  WindowState& s = State();
  if (s.started && platform::TakeStopSignal()) s.closed = true;
  if (s.started && platform::XWindowLost()) s.closed = true;
  return s.closed || platform::StopSignalPending();
}

}  // namespace

int DxPumpMessages() {
  WindowState& s = State();
  if (!s.started) return WindowClosed() ? -1 : 0;
  PollAll();
  // A game that does not run in the background waits here until it is the active window again.
  while (!WindowClosed() && !s.runWhileInactive && !s.active) {
    SDL_WaitEventTimeout(nullptr, 100);
    PollAll();
  }
  return WindowClosed() ? -1 : 0;
}

int DxIsWindowClosing() { return WindowClosed() ? 1 : 0; }

int DxPresentScreen() {
  platform::MixerCommit();  // the frame's sound changes reach the mixer with its picture
  platform::StepMovies();   // movie time follows the frame clock, shown or not
  WindowState& s = State();
  if (!s.started) return -1;
  if (s.useWindowSurface) {
    PresentToWindowSurface(platform::BackBuffer());
  } else if (s.renderer && s.texture) {
    platform::SurfaceView view = platform::BackBuffer();
    if (view.pixels && view.width == s.screenW && view.height == s.screenH)
      SDL_UpdateTexture(s.texture, nullptr, view.pixels, view.stride * 4);
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(s.renderer, &w, &h) != 0) SDL_GetWindowSize(s.window, &w, &h);
    platform::ScreenFit fit = platform::FitScreen(w, h, s.screenW, s.screenH);
    SDL_Rect dest{fit.x, fit.y, fit.w, fit.h};
    SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
    SDL_RenderClear(s.renderer);
    SDL_RenderCopy(s.renderer, s.texture, nullptr, &dest);
    SDL_RenderPresent(s.renderer);
  }
  platform::GraphicsFramePresented();
  return 0;
}

int DxWaitAnyKey() {
  uint64_t presses = platform::InputPressCount();
  for (;;) {
    if (DxPumpMessages() != 0) return -1;
    if (platform::InputPressCount() != presses) return 0;
    SleepMicros(5000);
  }
}

// ================================================================================================
// Time

int DxTickCountMs() { return (int)(uint32_t)(uint64_t)(NowMicros() / 1000); }

int64_t DxMicroCount() { return NowMicros(); }

int DxSleepPumping(int ms) {
  int64_t target = NowMicros() + (int64_t)std::max(ms, 0) * 1000;
  for (;;) {
    if (DxPumpMessages() != 0) return -1;
    int64_t left = target - NowMicros();
    if (left <= 0) return 0;
    // A frame's wait in one sleep: each wake-up costs more than the messages it pumps, and a
    // long wait still sees the close box within 20 ms.
    SleepMicros(std::min<int64_t>(left, 20000));
  }
}

int DxWaitUntilMicro(int64_t targetMicros) {
  if (DxPumpMessages() != 0) return -1;
  for (;;) {
    int64_t left = targetMicros - NowMicros();
    if (left <= 0) return 0;
    if (gTestSleep) {
      SleepMicros(left);  // an injected clock does not move by itself: the spin becomes one step
    } else if (left > 1500) {
      // One sleep to a millisecond before the target: every wake-up pumps the messages, and
      // short sleeps made an idle game wake ten times a frame.
      SleepMicros(left - 1000);
    } else {
      // The last millisecond: a sleep may overshoot it on a busy machine. The messages were
      // pumped on the way here; pumping them on every turn of the spin cost more than it.
      std::this_thread::yield();
      continue;
    }
    if (DxPumpMessages() != 0) return -1;
  }
}

// ================================================================================================
// Screen mode and window

int DxSetScreenMode(int width, int height, int colorBits, int /*refreshRate*/) {
  WindowState& s = State();
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return -1;
  s.colorBits = colorBits == 16 ? 16 : 32;
  if (width == s.screenW && height == s.screenH) return 0;
  s.screenW = width;
  s.screenH = height;
  if (!s.started) return 0;
  if (!platform::GraphicsStart(width, height)) return -1;
  if (s.renderer) MakeTexture();
  if (s.windowed) ApplyWindowSize();
  else ApplyFullScreen();
  return 0;
}

int DxGetScreenMode(int* width, int* height, int* colorBits) {
  WindowState& s = State();
  if (width) *width = s.screenW;
  if (height) *height = s.screenH;
  if (colorBits) *colorBits = s.colorBits;
  return 0;
}

int DxChangeWindowMode(int windowed) {
  WindowState& s = State();
  bool want = windowed != 0;
  if (want == s.windowed) return 0;
  s.windowed = want;
  ApplyFullScreen();
  return 0;
}

int DxSetFullScreenMode(int mode) {
  WindowState& s = State();
  s.fullScreenMode = mode;
  if (!s.windowed) ApplyFullScreen();
  return 0;
}

int DxSetWindowStyle(int style) {
  State().style = style == 2 ? 2 : 7;
  ApplyResizable();
  return 0;
}

int DxSetWindowScale(double x, double y) {
  WindowState& s = State();
  if (!(x > 0.0) || x > 64.0) return -1;
  if (!(y > 0.0) || y > 64.0) y = x;
  s.scaleX = x;
  s.scaleY = y;
  if (s.window && (SDL_GetWindowFlags(s.window) & SDL_WINDOW_MAXIMIZED)) SDL_RestoreWindow(s.window);
  ApplyWindowSize();
  return 0;
}

int DxGetWindowScale(double* x, double* y) {
  if (x) *x = State().scaleX;
  if (y) *y = State().scaleY;
  return 0;
}

int DxAllowWindowResize(int allow, int /*keepAspect*/) {
  State().allowResize = allow != 0;
  ApplyResizable();
  return 0;
}

int DxSetScreenScaleFilter(int mode, int /*unused*/) {
  State().scaleFilter = mode == 0 ? 0 : 1;
  ApplyScaleFilter();
  return 0;
}

int DxSetWindowCaption(const char* utf8) {
  WindowState& s = State();
  s.caption = utf8 ? utf8 : "";
  if (s.window) SDL_SetWindowTitle(s.window, s.caption.c_str());
  return 0;
}

int DxSetWindowIcon(int /*resourceId*/) {
  ApplyIcon();
  return 0;
}

int DxSetWindowIconFile(const char* path) {
  if (!path) return -1;
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  if (!LoadIconFile(path, &pixels, &w, &h)) return -1;
  WindowState& s = State();
  s.iconPixels = std::move(pixels);
  s.iconW = w;
  s.iconH = h;
  ApplyIcon();
  return 0;
}

int DxSetWindowIconPixels(const uint32_t* argb, int width, int height, int stride) {
  if (!argb || width <= 0 || height <= 0 || width > 1024 || height > 1024 || stride < width) return -1;
  WindowState& s = State();
  s.iconPixels.resize((size_t)width * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Premultiplied in, straight out: the window system expects straight alpha.
      uint32_t p = argb[(size_t)y * stride + x];
      uint32_t a = p >> 24;
      uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (a != 0 && a != 255) {
        r = std::min<uint32_t>(255, r * 255 / a);
        g = std::min<uint32_t>(255, g * 255 / a);
        b = std::min<uint32_t>(255, b * 255 / a);
      }
      s.iconPixels[(size_t)y * width + x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  s.iconW = width;
  s.iconH = height;
  ApplyIcon();
  return 0;
}

int DxMaximizeWindow() {
  // As a system command would, the hook hears of it first.
  CallHook(kDxScMaximize);
  WindowState& s = State();
  s.maximized = true;
  if (!s.window) return -1;
  SDL_SetWindowResizable(s.window, SDL_TRUE);
  SDL_MaximizeWindow(s.window);
  return 0;
}

int DxRestoreWindow() {
  CallHook(kDxScRestore);
  WindowState& s = State();
  s.maximized = false;
  if (!s.window) return -1;
  SDL_RestoreWindow(s.window);
  ApplyResizable();
  return 0;
}

// ================================================================================================
// Displays

int DxCountDisplays() {
  if (!EnsureVideo()) return 1;
  return std::max(1, SDL_GetNumVideoDisplays());
}

int DxSelectDisplay(int index) {
  WindowState& s = State();
  s.display = index;
  if (EnsureVideo() && (index < 0 || index >= SDL_GetNumVideoDisplays())) s.display = -1;
  if (s.window) {
    int d = ClampDisplay(s.display);
    SDL_SetWindowPosition(s.window, SDL_WINDOWPOS_CENTERED_DISPLAY(d), SDL_WINDOWPOS_CENTERED_DISPLAY(d));
  }
  return 0;
}

int DxGetDisplayRect(int index, int* left, int* top, int* right, int* bottom) {
  SDL_Rect r{0, 0, 0, 0};
  if (!EnsureVideo() || SDL_GetDisplayBounds(index, &r) != 0) return -1;
  if (left) *left = r.x;
  if (top) *top = r.y;
  if (right) *right = r.x + r.w;
  if (bottom) *bottom = r.y + r.h;
  return 0;
}

int DxDisplayUnderMouse() {
  if (!EnsureVideo()) return 0;
  int mx = 0, my = 0;
  SDL_GetGlobalMouseState(&mx, &my);
  int best = 0;
  long long bestDistance = -1;
  for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) != 0) continue;
    long long dx = mx < r.x ? r.x - mx : (mx >= r.x + r.w ? mx - (r.x + r.w - 1) : 0);
    long long dy = my < r.y ? r.y - my : (my >= r.y + r.h ? my - (r.y + r.h - 1) : 0);
    long long d = dx * dx + dy * dy;
    if (bestDistance < 0 || d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

int DxGetDesktopSize(int* width, int* height) {
  WindowState& s = State();
  SDL_DisplayMode mode{};
  int display = s.window ? SDL_GetWindowDisplayIndex(s.window) : -1;
  if (!EnsureVideo()) return -1;
  if (display < 0) display = ClampDisplay(s.display);
  if (SDL_GetDesktopDisplayMode(display, &mode) != 0) return -1;
  if (width) *width = mode.w;
  if (height) *height = mode.h;
  return 0;
}

int DxDesktopColorBits() {
  SDL_DisplayMode mode{};
  if (!EnsureVideo() || SDL_GetDesktopDisplayMode(ClampDisplay(State().display), &mode) != 0) return 32;
  int bits = SDL_BITSPERPIXEL(mode.format);
  return (bits == 15 || bits == 16) ? 16 : 32;
}

// ================================================================================================
// Window position, state and cursor

int DxSetWindowPosition(int x, int y) {
  WindowState& s = State();
  s.positionSet = true;
  s.posX = x;
  s.posY = y;
  if (s.window) SDL_SetWindowPosition(s.window, x, y);
  return 0;
}

int DxGetWindowPos(int* x, int* y) {
  WindowState& s = State();
  int px = s.posX, py = s.posY;
  if (s.window) SDL_GetWindowPosition(s.window, &px, &py);
  if (x) *x = px;
  if (y) *y = py;
  return 0;
}

int DxIsWindowActive() { return platform::WindowIsActive() ? 1 : 0; }

int DxIsWindowMaximized() { return State().maximized ? 1 : 0; }

int DxGetWindowStyle() { return State().style; }

int DxIsCursorVisible() { return State().cursorVisible ? 1 : 0; }

int DxIsMouseConfined() { return State().confine ? 1 : 0; }

// Drawing is always done in memory by the software renderer.
int DxIsHardwareDrawing() { return 0; }

int DxSetRunWhileInactive(int on) {
  State().runWhileInactive = on != 0;
  return 0;
}

int DxSetCursorVisible(int visible) {
  WindowState& s = State();
  s.cursorVisible = visible != 0;
  if (s.started) SDL_ShowCursor(s.cursorVisible ? SDL_ENABLE : SDL_DISABLE);
  return 0;
}

int DxConfineMouse(int on, int width, int height) {
  WindowState& s = State();
  s.confine = on != 0;
  s.confineW = width;
  s.confineH = height;
  ApplyConfinement();
  return 0;
}

void* DxMainWindowHandle() { return State().window; }

int DxSetMessageHook(DxMessageHook hook) {
  State().hook = hook;
  return 0;
}

int DxSetHookHandled(int) { return 0; }

int DxSetRestoreHandler(void (*handler)()) {
  State().restoreHandler = handler;
  return 0;
}

int DxRegisterDialogWindow(void*) { return 0; }

// ================================================================================================
// Back-end switches

int DxEnableLogFile(int on) {
  State().logOn = on != 0;
  return 0;
}

int DxLogText(const char* utf8) {
  if (!State().logOn || !utf8) return 0;
  // By absolute path: nothing in the program relies on the current directory.
  std::string path = platform::ExecutableFolder() + "Log.txt";
  return platform::AppendToFile(path, utf8, std::strlen(utf8)) ? 0 : -1;
}

int DxSetNarrowCharset(int) { return 0; }
int DxUseXAudio2(int) { return 0; }
int DxUseDirectInput(int) { return 0; }
int DxUseHardwareDrawing(int) { return 0; }
int DxAllowDirect3D11(int) { return 0; }
int DxSelectDirect3D(int) { return 0; }
int DxSetImageCreateFlagA(int) { return 0; }
int DxSetImageCreateFlagB(int) { return 0; }
int DxSetImageTransferFlag(int) { return 0; }
