// Least body until the test-play tools land: the log is kept, the window is not shown.
#include "app/debug_window.h"

std::string gDebugLogText;
bool gDebugWindowDirty = false;

void AppendDebugLog(const std::string& legacyText) {
  gDebugLogText += legacyText;
  // The window shows the last 2000 bytes; a bounded log keeps a long session's memory flat.
  constexpr size_t kKeep = 64 * 1024;
  if (gDebugLogText.size() > 2 * kKeep) gDebugLogText.erase(0, gDebugLogText.size() - kKeep);
  gDebugWindowDirty = true;
}

void HandleDebugKeys(int) {}
void CreateDebugWindow() {}
void DestroyDebugWindow() {}
bool DebugWindowIsOpen() { return false; }
void RefreshDebugWindow() {}
void RestoreGraphics() {}
int WindowStateHook(void*, unsigned, uintptr_t, intptr_t) { return 0; }
