// Sound, pictures, input simulation, transfers, tone, transitions, shake, scroll and effects.
// Least bodies: each lands with its subsystem.
#include "interp/event_interpreter.h"

bool EventInterpreter::CmdSound() { return true; }
bool EventInterpreter::CmdObsoleteVoice() { return true; }
bool EventInterpreter::CmdSimulateInput() { return true; }
bool EventInterpreter::CmdSetInputPermissions() { return true; }
bool EventInterpreter::CmdTransfer() { return true; }
bool EventInterpreter::CmdScreenTone() { return true; }
bool EventInterpreter::CmdSetTransition() { return true; }
bool EventInterpreter::CmdPrepareTransition() { return true; }
bool EventInterpreter::CmdRunTransition() { return true; }
bool EventInterpreter::CmdShake() { return true; }
bool EventInterpreter::CmdScroll() { return true; }
bool EventInterpreter::CmdEffect() { return true; }
