// Branches, loops, labels, waits, move routes and the ends of a run. Least bodies: flow lands later.
#include "interp/event_interpreter.h"

bool EventInterpreter::CmdBranchOnVariables() { return true; }
bool EventInterpreter::CmdBranchOnStrings() { return true; }
bool EventInterpreter::CmdLoop() { return true; }
bool EventInterpreter::CmdBreakLoop() { return true; }
bool EventInterpreter::CmdEndEvent() { return true; }
bool EventInterpreter::CmdEraseEvent() { return true; }
bool EventInterpreter::CmdReturnToTitle() { return true; }
bool EventInterpreter::CmdEndGame() { return true; }
bool EventInterpreter::CmdContinueLoop() { return true; }
bool EventInterpreter::CmdFreezeScreen() { return true; }
bool EventInterpreter::CmdUnfreezeScreen() { return true; }
bool EventInterpreter::CmdLoopCount() { return true; }
bool EventInterpreter::CmdWait() { return true; }
bool EventInterpreter::CmdMoveRoute() { return true; }
bool EventInterpreter::CmdWaitForMoveRoutes() { return true; }
bool EventInterpreter::CmdJumpToLabel() { return true; }
bool EventInterpreter::CmdBranchCase() { return true; }
bool EventInterpreter::CmdBranchCaseScan() { return true; }
bool EventInterpreter::CmdLoopEnd() { return true; }
bool EventInterpreter::CmdBranchEnd() { return true; }
