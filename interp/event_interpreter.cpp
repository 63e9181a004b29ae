// Least body until the interpreter lands: nothing runs.
#include "interp/event_interpreter.h"

EventInterpreter* gRunningInterpreter = nullptr;
int gRunningMapEventId = -1;
int gRunningCommonEventId = -1;
int gRunningLine = 0;
int gCommandsThisFrame = 0;
bool gLoadRequested = false;

void EventInterpreter::SetupMain(int) {}
void EventInterpreter::RunFrame() {}
void EventInterpreter::DrawTextInput() {}
void EventInterpreter::ResetTextInput() {}
