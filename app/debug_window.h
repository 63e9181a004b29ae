// Test-play tools: the debug keys and the debug window with its log.
#pragma once
#include <cstdint>
#include <string>

struct EventInterpreter;

// The debug window's text (legacy code page) and its refresh request.
extern std::string gDebugLogText;
extern bool gDebugWindowDirty;
void AppendDebugLog(const std::string& legacyText);

// Once per frame after the frame body; `requestedKey` (11 or 12) is a key the error overlay saw.
void HandleDebugKeys(int requestedKey = 0);
void CreateDebugWindow();
void DestroyDebugWindow();
bool DebugWindowIsOpen();
void RefreshDebugWindow();
// The graphics were lost (window-mode change): re-create them.
void RestoreGraphics();
// After a window-mode change: re-create every graphic.
void ReloadGraphics();
// The event call chain of `interpreter` as text, one entry per interpreter ("Ev5  line11",
// "Common30 line3"): upward through the callers joined by " <- \r\n", or from the top level
// down through the running children joined by " -> \r\n". Empty for a null interpreter.
void DescribeEventStack(std::string* out, const EventInterpreter* interpreter, bool upward);
// Sees the main window's maximise and restore commands before the window acts on them.
int WindowStateHook(void* window, unsigned message, uintptr_t wParam, intptr_t lParam);
