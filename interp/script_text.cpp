#include "interp/script_text.h"

#include "interp/event_interpreter.h"

// The escape expansion lands with the text subsystem; until then a text stands as written.
std::string ExpandScriptText(const EventInterpreter&, const std::string& text) { return text; }
std::string ExpandScriptValues(const EventInterpreter&, const std::string& text) { return text; }
std::string ExpandMessageText(const EventInterpreter&, const std::string& text) { return text; }
