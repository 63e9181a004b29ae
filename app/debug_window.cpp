// Least body until the test-play tools land: the log is kept, the window is not shown.
#include "app/debug_window.h"

#include "services/shell_requests.h"

void HandleDebugKeys(int) {}
void CreateDebugWindow() {}
void DestroyDebugWindow() {}
void RefreshDebugWindow() {}
void RestoreGraphics() {}
// Drawing lives in memory: a window-mode change loses nothing to re-create.
void ReloadGraphics() { RestoreGraphics(); }

void InstallGraphicsReload() { SetGraphicsReloadHandler(ReloadGraphics); }

int WindowStateHook(void*, unsigned, uintptr_t, intptr_t) { return 0; }
