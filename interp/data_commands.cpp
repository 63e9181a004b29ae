// Save and load, save-data access and database commands. Least bodies: they land later.
#include "interp/event_interpreter.h"

bool EventInterpreter::CmdSaveLoad() { return true; }
bool EventInterpreter::CmdReadSaveData() { return true; }
bool EventInterpreter::CmdWriteSaveData() { return true; }
bool EventInterpreter::CmdDatabase() { return true; }
bool EventInterpreter::CmdDatabaseCsv() { return true; }
bool EventInterpreter::CmdInsertRemoveData() { return true; }
