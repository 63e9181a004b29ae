// Least body until the interpreter lands: nothing runs. The caller links and the registrations
// that name an interpreter are kept sound already, since replacing the runtime state relies on them.
#include "interp/event_interpreter.h"

#include <utility>

#include "app/http_download.h"
#include "present/screen/screen_object.h"

EventInterpreter* gRunningInterpreter = nullptr;
int gRunningMapEventId = -1;
int gRunningCommonEventId = -1;
int gRunningLine = 0;
int gCommandsThisFrame = 0;
bool gLoadRequested = false;

namespace {

// Every field but the children, the caller link and what registrations name.
void CopyPlainFields(EventInterpreter& to, const EventInterpreter& from) {
  to.mapEventId = from.mapEventId;
  to.commonEventId = from.commonEventId;
  to.line = from.line;
  to.waitingForWindow = from.waitingForWindow;
  to.blockingWait = from.blockingWait;
  to.branchStates = from.branchStates;
}

}  // namespace

EventInterpreter::EventInterpreter(const EventInterpreter& other) : children(other.children) {
  CopyPlainFields(*this, other);
  RelinkChildren();
}

EventInterpreter& EventInterpreter::operator=(const EventInterpreter& other) {
  if (this == &other) return *this;
  // What waited here belongs to the run being replaced.
  RevokeRegistrations();
  CopyPlainFields(*this, other);
  children = other.children;
  RelinkChildren();
  return *this;
}

EventInterpreter::EventInterpreter(EventInterpreter&& other) noexcept : children(std::move(other.children)) {
  CopyPlainFields(*this, other);
  parent = other.parent;
  RelinkChildren();
  TakeRegistrationsOf(other);
}

EventInterpreter& EventInterpreter::operator=(EventInterpreter&& other) noexcept {
  if (this == &other) return *this;
  RevokeRegistrations();
  CopyPlainFields(*this, other);
  children = std::move(other.children);
  RelinkChildren();
  TakeRegistrationsOf(other);
  return *this;
}

EventInterpreter::~EventInterpreter() { RevokeRegistrations(); }

EventInterpreter& EventInterpreter::AddChild() {
  children.emplace_back();
  // Growing may have moved the earlier children; each move re-linked its own children.
  children.back().parent = this;
  return children.back();
}

void EventInterpreter::RelinkChildren() {
  for (EventInterpreter& child : children) child.parent = this;
}

void EventInterpreter::RevokeRegistrations() {
  if (gScreen.messageWaitRecord == this) gScreen.RegisterMessageWait(-1, nullptr);
  if (gScreen.choiceWaitRecord == this) gScreen.RegisterChoiceWait(-1, nullptr);
  ForgetDownloadWaitFlag(&blockingWait);
}

void EventInterpreter::TakeRegistrationsOf(const EventInterpreter& from) {
  if (gScreen.messageWaitRecord == &from) gScreen.messageWaitRecord = this;
  if (gScreen.choiceWaitRecord == &from) gScreen.choiceWaitRecord = this;
  if (gDownloadState.waitFlag == &from.blockingWait) gDownloadState.waitFlag = &blockingWait;
}

void EventInterpreter::SetupMain(int) {}
void EventInterpreter::RunFrame() {}
void EventInterpreter::DrawTextInput() {}
void EventInterpreter::ResetTextInput() {}
