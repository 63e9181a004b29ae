// Opening a headless window and pushing window events, without a test framework: shared by the
// tests (headless_window.h) and the tools that run the game in process.
#pragma once
#include <SDL.h>

#include "platform/dx_system.h"

namespace testsupport {

// Starts the library with a 640 x 480 window (the dummy video driver when run headless); false
// when the library does not start.
inline bool OpenHeadlessWindow() {
  DxSetScreenMode(640, 480, 32, 60);
  DxChangeWindowMode(1);
  return DxStartLibrary() == 0;
}

}  // namespace testsupport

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

// Typed text, and an input method's composition ("" ends it).
inline void PushText(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, text, sizeof e.text.text);
  SDL_PushEvent(&e);
}

inline void PushComposition(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTEDITING;
  SDL_strlcpy(e.edit.text, text, sizeof e.edit.text);
  SDL_PushEvent(&e);
}
