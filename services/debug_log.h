// The test-play debug log: the lines scripts, the picture watch and error reports write for the
// debug window. The shell's debug window (app/debug_window.h) shows it and says whether it is open.
#pragma once
#include <string>

// The log's text (legacy code page) and its refresh request.
extern std::string gDebugLogText;
extern bool gDebugWindowDirty;
// True while the debug window is shown; kept by the shell's debug window.
extern bool gDebugWindowShown;

void AppendDebugLog(const std::string& legacyText);
bool DebugWindowIsOpen();
