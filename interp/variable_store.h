// The variables of the running game.
#pragma once

struct SystemState;

// Least form until the variables land: the link to the system state whose system variables
// the store reads and writes.
struct VariableStore {
  VariableStore();
  SystemState* systemState = nullptr;

  void LinkSystemState(SystemState* state) { systemState = state; }
  // Value -1 restores the variable's default.
  void SetSystemVariable(int index, int value);
};

extern VariableStore gVariables;
