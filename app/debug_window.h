// Test-play tools: the debug keys and the debug window with its log.
#pragma once
#include <cstdint>
#include <string>

#include "services/debug_log.h"

// Once per frame after the frame body; `requestedKey` (11 or 12) is a key the error overlay saw.
void HandleDebugKeys(int requestedKey = 0);
void CreateDebugWindow();
void DestroyDebugWindow();
void RefreshDebugWindow();
// The graphics were lost (window-mode change): re-create them.
void RestoreGraphics();
// After a window-mode change: re-create every graphic.
void ReloadGraphics();
// Makes ReloadGraphics the handler of the subsystems' reload requests.
void InstallGraphicsReload();
// Sees the main window's maximise and restore commands before the window acts on them.
int WindowStateHook(void* window, unsigned message, uintptr_t wParam, intptr_t lParam);
