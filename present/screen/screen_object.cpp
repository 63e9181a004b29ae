// Least body until the screen effects land: no captures and no transitions yet.
#include "present/screen/screen_object.h"

#include "interp/event_interpreter.h"

ScreenObject gScreen;

void ScreenObject::CreateCaptureGraphs() {}
void ScreenObject::DrawCapturedScreen() {}
void ScreenObject::DrawTransition() {}
void ScreenObject::ClearTransition() {}
void ScreenObject::Tick() {}
void ScreenObject::ClipMouseCursor(int) {}

void ScreenObject::RegisterMessageWait(int kind, EventInterpreter* record) {
  messageWaitKind = kind;
  messageWaitRecord = record;
}

void ScreenObject::ReleaseMessageWait() {
  if (messageWaitKind == 1 && messageWaitRecord) messageWaitRecord->waitingForWindow = false;
}

void ScreenObject::RegisterChoiceWait(int indent, EventInterpreter* record) {
  choiceWaitIndent = indent;
  choiceWaitRecord = record;
}

void ScreenObject::DeliverChoiceResult(int value) {
  if (!choiceWaitRecord) return;
  if (choiceWaitIndent >= 0 && choiceWaitIndent < EventInterpreter::kBranchLevels)
    choiceWaitRecord->branchStates[static_cast<size_t>(choiceWaitIndent)] = value;
  choiceWaitRecord->waitingForWindow = false;
}
