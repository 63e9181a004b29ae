// Least body until the variables land: no variable holds a value yet.
#include "interp/variable_store.h"

#include "present/screen/system_state.h"

VariableStore gVariables;

VariableStore::VariableStore() : systemState(&gSystemState) {}

void VariableStore::SetSystemVariable(int, int) {}
