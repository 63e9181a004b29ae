// Message boxes and the clipboard on SDL2.
#include "platform/system_services.h"
#include "platform/window_state.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

bool IsHeadlessDriver(const char* name) {
  return name && (std::strcmp(name, "dummy") == 0 || std::strcmp(name, "offscreen") == 0);
}

// A box must never pop up on a desktop the user does not see (a headless run with a display
// still set), nor block where there is no display at all.
bool DisplayAvailable() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return !IsHeadlessDriver(SDL_GetCurrentVideoDriver());
  if (IsHeadlessDriver(std::getenv("SDL_VIDEODRIVER"))) return false;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

MessageBoxResult DefaultAnswer(MessageBoxButtons buttons) {
  return buttons == MessageBoxButtons::YesNo ? MessageBoxResult::Yes : MessageBoxResult::Ok;
}

}  // namespace

bool HasDisplay() { return DisplayAvailable(); }

MessageBoxResult ShowMessageBox(const std::string& text, const std::string& caption, MessageBoxButtons buttons) {
  // A game asked to close does not wait for a box: its text goes where a headless run's goes.
  if (DisplayAvailable() && !StopSignalReceived()) {
    SDL_MessageBoxButtonData data[2];
    int count = 0;
    switch (buttons) {
      case MessageBoxButtons::Ok:
        data[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                         (int)MessageBoxResult::Ok, "OK"};
        break;
      case MessageBoxButtons::OkCancel:
        data[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, (int)MessageBoxResult::Ok, "OK"};
        data[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, (int)MessageBoxResult::Cancel, "Cancel"};
        break;
      case MessageBoxButtons::YesNo:
        data[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, (int)MessageBoxResult::Yes, "Yes"};
        data[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, (int)MessageBoxResult::No, "No"};
        break;
    }
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.window = MainWindow();
    box.title = caption.c_str();
    box.message = text.c_str();
    box.numbuttons = count;
    box.buttons = data;
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) == 0) {
      if (pressed < 0) {  // closed without a button: the escape answer
        return buttons == MessageBoxButtons::Ok       ? MessageBoxResult::Ok
               : buttons == MessageBoxButtons::OkCancel ? MessageBoxResult::Cancel
                                                        : MessageBoxResult::No;
      }
      return (MessageBoxResult)pressed;
    }
  }
  std::string line = "[" + caption + "] " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return DefaultAnswer(buttons);
}

bool SetClipboardText(const std::string& utf8) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  return SDL_SetClipboardText(utf8.c_str()) == 0;
}

std::string GetClipboardText() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return std::string();
  char* text = SDL_GetClipboardText();
  if (!text) return std::string();
  std::string result(text);
  SDL_free(text);
  return result;
}

}  // namespace platform
