// Movement during events, chip settings, tile sets, map chips and the party. Least bodies: they land
// later.
#include "interp/event_interpreter.h"

bool EventInterpreter::CmdSetMoveDuringEvents() { return true; }
bool EventInterpreter::CmdClearMoveDuringEvents() { return true; }
bool EventInterpreter::CmdChangeChipSetting() { return true; }
bool EventInterpreter::CmdChangeTileset() { return true; }
bool EventInterpreter::CmdSetMapChips() { return true; }
bool EventInterpreter::CmdPartyOperation() { return true; }
