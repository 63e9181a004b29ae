// The state of one running command list.
#pragma once
#include <array>
#include <string>
#include <vector>

struct EventInterpreter {
  static constexpr int kBranchLevels = 500;

  int mapEventId = -1;
  int commonEventId = -1;
  int line = 0;
  bool waitingForWindow = false;
  // Not 0: the interpreter yields; a download started by it keeps this set while it runs.
  int blockingWait = 0;
  // The branch state of each indent level; a choice's result arrives here.
  std::array<int, kBranchLevels> branchStates{};
  // Calls run as children held by value; the last one is the running child.
  std::vector<EventInterpreter> children;
  // The caller, null for a top-level interpreter. Always the object holding this one in its
  // `children`: copies and moves re-link it.
  EventInterpreter* parent = nullptr;

  EventInterpreter() = default;
  // A copy takes every field and the children; its children's callers are the copy's own
  // interpreters, and it holds none of the original's window or download registrations.
  EventInterpreter(const EventInterpreter& other);
  EventInterpreter& operator=(const EventInterpreter& other);
  // A move carries the registrations over to the new place.
  EventInterpreter(EventInterpreter&& other) noexcept;
  EventInterpreter& operator=(EventInterpreter&& other) noexcept;
  // Revokes every registration that names this interpreter or its children.
  ~EventInterpreter();

  // Starts a call: a new running child whose caller is this interpreter.
  EventInterpreter& AddChild();

  void SetupMain(int mode);
  void RunFrame();
  void DrawTextInput();
  void ResetTextInput();
  bool IsIdle() const { return true; }
  // The chain of callers in one line; empty when there is none.
  std::string DescribeCallers() const { return {}; }

 private:
  // Points the direct children's caller links at this interpreter (deeper links live in
  // storage that the children own, which a copy or move of this one re-links in turn).
  void RelinkChildren();
  // Drops the window waits and the download wait that name this interpreter.
  void RevokeRegistrations();
  // Points the registrations that name `from` at this interpreter.
  void TakeRegistrationsOf(const EventInterpreter& from);
};

// The interpreter running a command right now (null between commands) and what it runs.
extern EventInterpreter* gRunningInterpreter;
extern int gRunningMapEventId;
extern int gRunningCommonEventId;
extern int gRunningLine;
// Commands run in this frame; 5,000,000 stops every interpreter at once.
extern int gCommandsThisFrame;
extern bool gLoadRequested;
