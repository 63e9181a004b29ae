// The test-play debug log: the lines scripts, the picture watch and error reports write for the
// debug window. The shell's debug window (app/debug_window.h) shows it and says whether it is open.
#pragma once
#include <cstdint>
#include <string>

// The log's text (legacy code page) and its refresh request.
extern std::string gDebugLogText;
extern bool gDebugWindowDirty;
// Bytes ever appended (the log itself is bounded and may be emptied): what a reader has seen.
extern uint64_t gDebugLogAppendedBytes;
// True while the debug window is shown; kept by the shell's debug window.
extern bool gDebugWindowShown;

void AppendDebugLog(const std::string& legacyText);
bool DebugWindowIsOpen();
