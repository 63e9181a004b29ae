// Runners of the parallel common events, and the precompiler that prepares every common event's
// commands for the fast forms of the dispatch.
#pragma once
#include <vector>

#include "data/event_command.h"
#include "interp/event_interpreter.h"

// One parallel common event (trigger kind 2: while its condition holds, 3: always). Holds at
// most one interpreter, started again from the first command whenever its run has ended.
struct CommonEventSlot {
  int id = 0;
  std::vector<EventInterpreter> interpreter;

  CommonEventSlot() = default;
  // Stores the id and takes the event's trigger and condition (Refresh).
  explicit CommonEventSlot(int commonEventId);

  // The low nibble of the event's trigger (0 for an id outside the list).
  int GetTriggerKind() const;
  // The event's start condition, as a map refresh tests it.
  bool IsConditionMet() const;
  // The event's command list, or null for an id outside the list.
  const std::vector<EventCommand>* GetCommands() const;
  // Takes the trigger and condition again (at every page refresh of the map): an interpreter is
  // added while the event may run and dropped at once, mid-run too, when it may not.
  void Refresh();
  void RunFrame();
  void DrawTextInput();
};

extern std::vector<CommonEventSlot> gCommonEventSlots;

// Empties the slot list and builds one slot per parallel common event, in id order.
void BuildCommonEventSlots();

// Rewrites every common event of gCommonEvents into its prepared form (interp/precompiler.cpp).
// Safe to run again at any time between commands: every pointer is bound anew, and what an
// earlier run wrote is recognised. Every change that moves variable or database storage must be
// followed by a run before a common event runs again.
void PrecompileCommonEvents();
