/*
 * Expands escape codes in script texts by filling MessageParseArgs with the running interpreter's
 * event ids and handing it to ParseMessageCodes. The three entry points differ only in the flags
 * and map id they set on top of RunArgs.
 */
#include "interp/script_text.h"

#include "interp/event_interpreter.h"
#include "map/game_map.h"
#include "state/system_state.h"
#include "present/text/message_parser.h"

namespace {

MessageParseArgs RunArgs(const EventInterpreter& interpreter) {
  MessageParseArgs args;
  args.mapEventId = interpreter.mapEventId;
  args.commonEventId = interpreter.commonEventId;
  // The map the interpreter started on, which may differ from the map shown now.
  args.mapId = interpreter.startMapId;
  return args;
}

}  // namespace

std::string ExpandScriptText(const EventInterpreter& interpreter, const std::string& text) {
  return ParseMessageCodes(RunArgs(interpreter), text);
}

std::string ExpandScriptValues(const EventInterpreter& interpreter, const std::string& text) {
  MessageParseArgs args = RunArgs(interpreter);
  // Overrides RunArgs' start map with the current map.
  args.mapId = gGameMap.mapId;
  args.valuesOnly = true;
  return ParseMessageCodes(args, text);
}

std::string ExpandMessageText(const EventInterpreter& interpreter, const std::string& text) {
  MessageParseArgs args = RunArgs(interpreter);
  args.affixes = true;
  // The affixes are passed as pointers to the shared system-state strings, not as copies.
  args.prefix = &gSystemState.messagePrefix;
  args.suffix = &gSystemState.messageSuffix;
  args.atPrefix = true;
  return ParseMessageCodes(args, text);
}
