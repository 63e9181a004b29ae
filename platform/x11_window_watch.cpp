#include "platform/x11_window_watch.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace platform {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

std::atomic<unsigned long> gWatchedWindow{0};
Display* gDisplay = nullptr;
std::atomic<bool> gLost{false};
XErrorHandler gPreviousHandler = nullptr;
bool gHandlerInstalled = false;

// Errors that name the watched window (or arrive for windows and drawables once it is gone) mark
// it lost; every other error goes to the handler that was there before.
int OnXError(Display* display, XErrorEvent* error) {
  const unsigned long watched = gWatchedWindow.load();
  const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
  if ((watched != 0 && error->resourceid == watched) || (gone && gLost.load())) {
    gLost.store(true);
    return 0;
  }
  return gPreviousHandler ? gPreviousHandler(display, error) : 0;
}

}  // namespace

void WatchXWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  gLost.store(false);
  gDisplay = info.info.x11.display;
  gWatchedWindow.store(info.info.x11.window);
  if (!gHandlerInstalled) {
    gPreviousHandler = XSetErrorHandler(OnXError);
    gHandlerInstalled = true;
  }
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void UnwatchXWindow() {
  // Errors of the requests made so far (destroying a window that is already gone) arrive now,
  // while this handler still hears them: the library puts the default one back as it quits.
  if (gDisplay) XSync(gDisplay, False);
  gDisplay = nullptr;
  gWatchedWindow.store(0);
}

bool IsXWindowDestroyedEvent(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  const unsigned long watched = gWatchedWindow.load();
  if (x.type != DestroyNotify || watched == 0 || x.xdestroywindow.window != watched) return false;
  gLost.store(true);
  return true;
}

bool XWindowLost() { return gLost.load(); }

#else

void WatchXWindow(SDL_Window*) {}
void UnwatchXWindow() {}
bool IsXWindowDestroyedEvent(const SDL_Event&) { return false; }
bool XWindowLost() { return false; }

#endif

}  // namespace platform
