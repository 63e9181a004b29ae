// The second window on SDL2: a plain window whose surface receives a copy of a software image.
#include "platform/dx_second_window.h"
#include "platform/graphics_internal.h"
#include "platform/system_services.h"
#include "platform/window_state.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace {

struct SecondWindow {
  SDL_Window* window = nullptr;
  DxSecondWindowProc proc = nullptr;
  int shownImage = -1;  // shown again whenever the system asks the window to repaint
  int testUsableW = 0, testUsableH = 0;
};

SecondWindow& Second() {
  static SecondWindow state;
  return state;
}

bool IsSecond(uint32_t windowId) {
  SDL_Window* w = Second().window;
  return w && windowId == SDL_GetWindowID(w);
}

// SDL_GetWindowID gives 0 for no window: event kinds without a window never match.
uint32_t EventWindowId(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    default: return 0;
  }
}

// Copies the image onto the window's surface and shows it; -1 when either is gone.
int Present(SecondWindow& s, int image) {
  platform::gfx::Image* source = platform::gfx::FindImage(image);
  if (!s.window || !source) return -1;
  SDL_Surface* target = SDL_GetWindowSurface(s.window);
  if (!target) return -1;
  platform::gfx::Surface from = source->AsSurface();
  SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(from.pixels, from.width, from.height, 32,
                                                         from.stride * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!view) return -1;
  SDL_SetSurfaceBlendMode(view, SDL_BLENDMODE_NONE);
  SDL_BlitSurface(view, nullptr, target, nullptr);
  SDL_FreeSurface(view);
  return SDL_UpdateWindowSurface(s.window) == 0 ? 0 : -1;
}

}  // namespace

int DxOpenSecondWindow(const char* title, int x, int y, int width, int height, DxSecondWindowProc proc) {
  SecondWindow& s = Second();
  if (s.window) return 0;
  if (!SDL_WasInit(SDL_INIT_VIDEO) || !platform::HasDisplay() || width <= 0 || height <= 0) return -1;
  // Shown without taking the keyboard: the game's keys stay with the game's window.
  s.window = SDL_CreateWindow(title ? title : "", x, y, width, height, SDL_WINDOW_HIDDEN);
  if (!s.window) return -1;
  SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
  SDL_ShowWindow(s.window);
  SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "0");
  s.proc = proc;
  s.shownImage = -1;
  DxFocusMainWindow();
  return 0;
}

int DxCloseSecondWindow() {
  SecondWindow& s = Second();
  if (s.window) SDL_DestroyWindow(s.window);
  s.window = nullptr;
  s.proc = nullptr;
  s.shownImage = -1;
  return 0;
}

int DxIsSecondWindowOpen() { return Second().window ? 1 : 0; }

int DxShowImageInSecondWindow(int image) {
  SecondWindow& s = Second();
  s.shownImage = image;
  return Present(s, image);
}

int DxFocusMainWindow() {
  SDL_Window* main = platform::MainWindow();
  if (!main) return -1;
  SDL_RaiseWindow(main);
  // Raising asks a window manager for the focus; without one only this gives the keyboard back.
  if (SDL_GetWindowFlags(main) & SDL_WINDOW_SHOWN) SDL_SetWindowInputFocus(main);
  return 0;
}

int DxGetMainWindowRect(int* left, int* top, int* right, int* bottom) {
  SDL_Window* main = platform::MainWindow();
  if (!main) return -1;
  int x = 0, y = 0, w = 0, h = 0, borderTop = 0, borderLeft = 0, borderBottom = 0, borderRight = 0;
  SDL_GetWindowPosition(main, &x, &y);
  SDL_GetWindowSize(main, &w, &h);
  SDL_GetWindowBordersSize(main, &borderTop, &borderLeft, &borderBottom, &borderRight);
  if (left) *left = x - borderLeft;
  if (top) *top = y - borderTop;
  if (right) *right = x + w + borderRight;
  if (bottom) *bottom = y + h + borderBottom;
  return 0;
}

int DxGetUsableDisplaySize(int* width, int* height) {
  SecondWindow& s = Second();
  if (s.testUsableW > 0 && s.testUsableH > 0) {
    if (width) *width = s.testUsableW;
    if (height) *height = s.testUsableH;
    return 0;
  }
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return -1;
  SDL_Window* main = platform::MainWindow();
  int display = main ? SDL_GetWindowDisplayIndex(main) : 0;
  SDL_Rect r{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(std::max(display, 0), &r) != 0 || r.w <= 0 || r.h <= 0) return -1;
  if (width) *width = r.w;
  if (height) *height = r.h;
  return 0;
}

namespace platform {

bool SecondWindowHandleEvent(const SDL_Event& event) {
  SecondWindow& s = Second();
  if (!s.window || !IsSecond(EventWindowId(event))) return false;
  // The handler may close the window: take it before the call.
  DxSecondWindowProc proc = s.proc;
  if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) {
    if (proc) proc(kDxSecondClose, 0, 0);
  } else if (event.type == SDL_WINDOWEVENT &&
             (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SHOWN ||
              event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_RESTORED)) {
    // A window surface made anew after a size change starts blank: the last image goes on it again.
    if (Present(s, s.shownImage) != 0) SDL_UpdateWindowSurface(s.window);
  } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
    // The window only shows the log and takes clicks: the keyboard belongs to the game.
    DxFocusMainWindow();
  } else if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
    if (proc) proc(kDxSecondClick, event.button.x, event.button.y);
  }
  return true;
}

void SetUsableDisplaySizeForTests(int width, int height) {
  Second().testUsableW = width;
  Second().testUsableH = height;
}

}  // namespace platform
