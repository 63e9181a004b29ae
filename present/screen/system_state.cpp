/*
 * Defines the global system state, with gMainInterpreter bound to its interpreter, which the
 * constructor sets up as main. The tone, flash, filter and screenshot methods here do nothing
 * beyond what they return or write.
 */
#include "present/screen/system_state.h"

SystemState gSystemState;
EventInterpreter& gMainInterpreter = gSystemState.mainInterpreter;

SystemState::SystemState() { mainInterpreter.SetupMain(1); }

void SystemState::Reset() {}
void SystemState::StartScreenTone(int, int, int, int) {}
void SystemState::StartScreenFlash(int, int, int, int) {}
void SystemState::UpdateScreenTone() {}
void SystemState::ApplyScreenTone(bool, bool, int* rgb) {
  if (rgb) rgb[0] = rgb[1] = rgb[2] = 255;
}
void SystemState::DrawScreenFlash() {}
void SystemState::EnsureFilterScreen() {}
void SystemState::SetScreenFilter(int, int, int, int, int) {}
void SystemState::ApplyScreenFilter(int) {}
int SystemState::CaptureScreenshot(int) { return 0; }
void SystemState::Destroy() {}
