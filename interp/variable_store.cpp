// Least body until the variables land: no variable holds a value yet.
#include "interp/variable_store.h"

#include "present/screen/system_state.h"

VariableStore gVariables;

VariableStore::VariableStore() : systemState(&gSystemState) {}

void VariableStore::SetSystemVariable(int, int) {}

int32_t VariableStore::GetNumber(int32_t id, Database*) { return id < 1000000 ? id : 0; }
std::string VariableStore::GetString(int32_t, Database*) { return "<<ERROR>>"; }
void VariableStore::SetNumber(int32_t, int32_t, Database*) {}
