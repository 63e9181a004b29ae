// Least body until the test-play tools land: the log is kept, the window is not shown.
#include "app/debug_window.h"

#include "app/text_utils.h"
#include "interp/event_interpreter.h"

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
// Drawing lives in memory: a window-mode change loses nothing to re-create.
void ReloadGraphics() { RestoreGraphics(); }

namespace {

void AppendStackEntry(std::string& out, const EventInterpreter& e) {
  if (e.mapEventId != -1) out += "Ev" + FormatInt(e.mapEventId) + " ";
  if (e.commonEventId != -1) out += "Common" + FormatInt(e.commonEventId);
  out += " line" + FormatInt(e.children.empty() ? e.line : e.line - 1);
}

}  // namespace

void DescribeEventStack(std::string* out, const EventInterpreter* interpreter, bool upward) {
  if (!out) return;
  out->clear();
  if (!interpreter) return;
  if (upward) {
    for (const EventInterpreter* e = interpreter; e; e = e->parent) {
      if (e != interpreter) *out += " <- \r\n";
      AppendStackEntry(*out, *e);
    }
    return;
  }
  const EventInterpreter* top = interpreter;
  while (top->parent) top = top->parent;
  for (const EventInterpreter* e = top; e; e = e->children.empty() ? nullptr : &e->children.back()) {
    if (e != top) *out += " -> \r\n";
    AppendStackEntry(*out, *e);
  }
}
int WindowStateHook(void*, unsigned, uintptr_t, intptr_t) { return 0; }
