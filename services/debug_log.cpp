#include "services/debug_log.h"

std::string gDebugLogText;
bool gDebugWindowDirty = false;
uint64_t gDebugLogAppendedBytes = 0;
bool gDebugWindowShown = false;

void AppendDebugLog(const std::string& legacyText) {
  gDebugLogText += legacyText;
  gDebugLogAppendedBytes += legacyText.size();
  // The window shows the last 2000 bytes; a bounded log keeps a long session's memory flat.
  constexpr size_t kKeep = 64 * 1024;
  if (gDebugLogText.size() > 2 * kKeep) gDebugLogText.erase(0, gDebugLogText.size() - kKeep);
  gDebugWindowDirty = true;
}

bool DebugWindowIsOpen() { return gDebugWindowShown; }
