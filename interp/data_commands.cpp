// Save and load and save-data access. Least bodies: they land later.
#include "interp/event_interpreter.h"

bool EventInterpreter::CmdSaveLoad() { return true; }
bool EventInterpreter::CmdReadSaveData() { return true; }
bool EventInterpreter::CmdWriteSaveData() { return true; }
