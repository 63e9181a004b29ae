// Internet, file operation, restart, abort of the main run and system operation. Least bodies: they
// land later.
#include "interp/event_interpreter.h"

bool EventInterpreter::CmdFileOperation() { return true; }
bool EventInterpreter::CmdRestartGame() { return true; }
bool EventInterpreter::CmdAbortMainEvent() { return true; }
bool EventInterpreter::CmdSystemOperation() { return true; }
