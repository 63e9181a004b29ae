// Command 260: fetch a file or a text over HTTP(S), or open an address in the browser.
#include "interp/event_interpreter.h"

bool EventInterpreter::CmdInternet() { return true; }
