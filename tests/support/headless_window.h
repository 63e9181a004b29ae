// Shared steps of the tests that run a headless window: starting it and pushing window events.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/dx_system.h"

// Starts the library with a 640 x 480 window (the dummy video driver under the tests).
inline void StartHeadlessWindow() {
  DxSetScreenMode(640, 480, 32, 60);
  DxChangeWindowMode(1);
  ASSERT_EQ(DxStartLibrary(), 0);
}

inline void PushKey(SDL_Scancode code, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = code;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&e);
}

// The close box (or SIGTERM): the next message pump reports the window closed.
inline void PushQuit() {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

inline void PushFocusGained() {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  SDL_PushEvent(&e);
}
