// The variable operation plus. Least body: it lands later.
#include "interp/event_interpreter.h"

bool EventInterpreter::CmdVariableOperationPlus() { return true; }
