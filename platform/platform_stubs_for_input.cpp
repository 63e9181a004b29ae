// TEMPORARY: stand-ins for platform operations that are being written elsewhere, so that the
// input tests link on this branch. Delete this file when the platform's input, window and
// clock operations are merged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dx_file.h"
#include "platform/dx_input.h"
#include "platform/system_services.h"
#include "platform/text_codec.h"

int DxIsWindowActive();
int DxSetCursorVisible(int visible);
int DxTickCountMs();

int DxGetAllKeys(unsigned char keys[256]) {
  for (int i = 0; i < 256; ++i) keys[i] = 0;
  return 0;
}
int DxGetPadMask(int) { return 0; }
int DxAnyInputDown() { return 0; }
int DxGetPadState(int, DxPadState* out) {
  *out = DxPadState();
  return -1;
}
int DxGetXInputState(int, DxXInputState* out) {
  *out = DxXInputState();
  return -1;
}
int DxSetPadDeadZone(int, double) { return 0; }
int DxCountPads() { return 0; }
int DxMousePosition(int* x, int* y) {
  *x = 0;
  *y = 0;
  return 0;
}
int DxMoveMouseCursor(int, int) { return 0; }
int DxGetMouseButtons() { return 0; }
int DxTakeMouseWheel() { return 0; }
int DxTouchCount() { return 0; }
int DxGetTouchPoint(int, DxTouchPoint*) { return -1; }

int DxIsWindowActive() { return 1; }
int DxSetCursorVisible(int) { return 0; }
int DxTickCountMs() { return 123456; }

// Files, text conversion and messages that the linked game objects reach.
int DxFileOpen(const char*, int) { return 0; }
int64_t DxFileHandleSize(int) { return -1; }
int64_t DxFileRead(void*, int64_t, int) { return 0; }
int DxDeleteHandle(int) { return 0; }
namespace platform {
bool FileExists(const std::string&) { return false; }
bool RenameNoReplace(const std::string&, const std::string&) { return false; }
[[noreturn]] void ExitProcessNow(int code) { std::_Exit(code); }
bool AppendToFile(const std::string&, const void*, size_t) { return false; }
void WriteStderr(std::string_view) {}
std::string LegacyToUtf8(std::string_view bytes, int) { return std::string(bytes); }
}  // namespace platform
