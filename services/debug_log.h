// The test-play debug log: the lines scripts, the picture watch and error reports write for the
// debug window. The shell's debug window (app/debug_window.h) shows it and says whether it is open.
#pragma once
#include <cstdint>
#include <string>

struct DebugLog {
  // The log's text (legacy code page) and its refresh request.
  std::string text;
  bool windowDirty = false;
  // Bytes ever appended (the log itself is bounded and may be emptied): what a reader has seen.
  uint64_t appendedBytes = 0;
  // True while the debug window is shown; kept by the shell's debug window, read through
  // DebugWindowIsOpen by the scripts and the picture watch.
  bool windowShown = false;
};
extern DebugLog gDebugLog;

void AppendDebugLog(const std::string& legacyText);
bool DebugWindowIsOpen();
