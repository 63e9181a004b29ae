// A window destroyed from outside the game (a window manager's kill, `xdotool windowclose`) ends
// the game like its close box, instead of the X library's default end on the first request that
// names the vanished window.
#pragma once

struct SDL_Window;
union SDL_Event;

namespace platform {

// Starts watching `window` when it lives on an X display; nothing on other video drivers.
void WatchXWindow(SDL_Window* window);
// Stops watching, after the game destroyed the window and before the library quits: the errors
// of destroying a vanished window are taken in first.
void UnwatchXWindow();
// True when `event` reports the watched window destroyed.
bool IsXWindowDestroyedEvent(const SDL_Event& event);
// True once a request on the watched window failed because it no longer exists.
bool XWindowLost();

}  // namespace platform
