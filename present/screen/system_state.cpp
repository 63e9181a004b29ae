// Least body until the screen effects land: neutral tone, no flash, no filter.
#include "present/screen/system_state.h"

SystemState gSystemState;
EventInterpreter& gMainInterpreter = gSystemState.mainInterpreter;

void SystemState::Reset() { *this = SystemState(); }
void SystemState::UpdateScreenTone() {}
void SystemState::ApplyScreenTone(bool, bool, int* rgb) {
  if (rgb) rgb[0] = rgb[1] = rgb[2] = 255;
}
void SystemState::DrawScreenFlash() {}
void SystemState::ApplyScreenFilter(int) {}
int SystemState::CaptureScreenshot(int) { return 0; }
