// Calls of common events by number and by name, and reservations. Least bodies: calls land later.
#include "interp/event_interpreter.h"

bool EventInterpreter::CmdCallEvent() { return true; }
bool EventInterpreter::CmdReserveEvent() { return true; }
bool EventInterpreter::CmdCallEventByName() { return true; }

std::string EventInterpreter::DescribeCallers() const { return {}; }
