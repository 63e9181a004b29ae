// Message, choice and debug-text commands. Least bodies: the message windows land later.
#include "interp/event_interpreter.h"

bool EventInterpreter::CmdShowMessage() { return true; }
bool EventInterpreter::CmdShowChoices() { return true; }
bool EventInterpreter::CmdCloseChoiceWindow() { return true; }
bool EventInterpreter::CmdCloseMessageWindow() { return true; }
bool EventInterpreter::CmdDebugText() { return true; }
bool EventInterpreter::CmdClearDebugText() { return true; }
