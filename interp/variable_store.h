// The variables of the running game.
#pragma once

#include <cstdint>
#include <string>

class Database;
struct SystemState;

// Least form until the variables land: the link to the system state whose system variables
// the store reads and writes.
struct VariableStore {
  VariableStore();
  SystemState* systemState = nullptr;

  void LinkSystemState(SystemState* state) { systemState = state; }
  // Value -1 restores the variable's default.
  void SetSystemVariable(int index, int value);

  // Least forms until the variables land (the text parser reads through them).
  int mapOverride = -1;
  int32_t GetNumber(int32_t id, Database* database = nullptr);
  std::string GetString(int32_t id, Database* database = nullptr);
  void SetNumber(int32_t id, int32_t value, Database* database = nullptr);
};

extern VariableStore gVariables;
