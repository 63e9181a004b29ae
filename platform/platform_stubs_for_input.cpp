// TEMPORARY: stand-ins for platform operations that are being written elsewhere, so that the
// input tests link on this branch. Delete this file when the platform's input, window and
// clock operations are merged.
#include <cstdint>

#include "platform/dx_input.h"

int DxIsWindowActive();
int DxSetCursorVisible(int visible);
uint32_t DxTickCountMs();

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
uint32_t DxTickCountMs() { return 123456u; }
