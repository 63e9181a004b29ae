// Shared between the window and the input side of the platform (not for game code).
#pragma once
#include <cstdint>

struct SDL_Window;
union SDL_Event;

namespace platform {

// Where a screen of screenW x screenH lands in an area of areaW x areaH: one scale for both
// axes (the largest that fits), centred, the rest letterboxed.
struct ScreenFit {
  double scale = 1.0;
  int x = 0, y = 0;  // top-left of the picture in the area
  int w = 0, h = 0;  // picture size in the area
};
ScreenFit FitScreen(int areaW, int areaH, int screenW, int screenH);
// Area point -> screen pixel (rounded down); points outside the picture map outside the screen.
void AreaToScreen(const ScreenFit& fit, double ax, double ay, int* sx, int* sy);
// Screen pixel -> area point (the pixel's top-left corner).
void ScreenToArea(const ScreenFit& fit, int sx, int sy, int* ax, int* ay);

// The back buffer's fit in the main window's coordinates; 1:1 at (0, 0) without a window.
ScreenFit CurrentWindowFit();
SDL_Window* MainWindow();
bool WindowIsActive();

// Before every SDL_Init or SDL_InitSubSystem: SDL's own signal handlers stay off.
void PrepareSdlInit();
// A SIGINT or SIGTERM not yet taken; taking it clears it (the window's close then holds it).
bool StopSignalPending();
bool TakeStopSignal();

// Input side, driven by the message pump.
void InputStart();
void InputShutdown();
void InputHandleEvent(const SDL_Event& event);
void InputReleaseAll();  // focus lost
// Presses (keys, mouse and pad buttons) seen so far; DxWaitAnyKey waits for it to change.
uint64_t InputPressCount();
// The game's key number for an SDL scancode; 0 when the key has none.
int GameKeyFromSdlScancode(int sdlScancode);
// Keys and text for the active text-entry field (platform/text_input.h).
void TextInputHandleEvent(const SDL_Event& event);

}  // namespace platform
