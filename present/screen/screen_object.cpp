#include "present/screen/screen_object.h"

#include "interp/event_interpreter.h"

ScreenObject gScreen;
std::map<int, int> gPictureWatchNumbers;

ScreenObject::ScreenObject() {
  osVersion.majorVersion = 10;
  osVersion.platformId = 2;
  Reset();
}

void ScreenObject::Reset() {}
void ScreenObject::CreateCaptureGraphs() {}
void ScreenObject::ClipMouseCursor(int) {}
void ScreenObject::LoadTransitionImage(int, int, bool) {}
bool ScreenObject::PrepareTransition() { return false; }
bool ScreenObject::StartTransition() { return false; }
void ScreenObject::DrawCapturedScreen() {}
void ScreenObject::DrawTransition() {}
void ScreenObject::ClearTransition() {}
void ScreenObject::Tick() {}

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
