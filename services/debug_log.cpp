#include "services/debug_log.h"

DebugLog gDebugLog;

void AppendDebugLog(const std::string& legacyText) {
  gDebugLog.text += legacyText;
  gDebugLog.appendedBytes += legacyText.size();
  // The window shows the last 2000 bytes; a bounded log keeps a long session's memory flat.
  constexpr size_t kKeep = 64 * 1024;
  if (gDebugLog.text.size() > 2 * kKeep) gDebugLog.text.erase(0, gDebugLog.text.size() - kKeep);
  gDebugLog.windowDirty = true;
}

bool DebugWindowIsOpen() { return gDebugLog.windowShown; }
