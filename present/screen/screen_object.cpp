// Least body until the screen effects land: no captures and no transitions yet.
#include "present/screen/screen_object.h"

ScreenObject gScreen;

void ScreenObject::CreateCaptureGraphs() {}
void ScreenObject::DrawCapturedScreen() {}
void ScreenObject::DrawTransition() {}
void ScreenObject::ClearTransition() {}
void ScreenObject::Tick() {}
void ScreenObject::ClipMouseCursor(int) {}
