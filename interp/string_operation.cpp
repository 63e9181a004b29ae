// The string operation. Least body: it lands later.
#include "interp/event_interpreter.h"

bool EventInterpreter::CmdStringOperation() { return true; }
bool EventInterpreter::PollTextInput() { return false; }
