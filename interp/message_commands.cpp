// Commands that talk to the player and to the test-play developer: messages, choices, the
// forced closes, debug texts, message boxes and the picture and value watches.
#include <algorithm>
#include <cstdint>
#include <string>

#include "services/startup_facts.h"
#include "services/debug_log.h"
#include "services/error_report.h"
#include "services/game_settings.h"
#include "services/text_utils.h"
#include "data/data_file_cursor.h"
#include "dict/message_dictionary.h"
#include "interp/event_interpreter.h"
#include "services/safe_arithmetic.h"
#include "interp/script_text.h"
#include "interp/variable_store.h"
#include "platform/system_services.h"
#include "present/screen/screen_object.h"
#include "present/text/window_hand_over.h"

namespace {

// The debug window's log is kept in the game's legacy code page.
std::string ToLegacy(const std::string& utf8) {
  // An index outside 0..9 falls back to entry 1 of the locale names, so the lookup never reads
  // past the table.
  const char* locale = gLocaleNames[gLegacyLocaleIndex < 0 || gLegacyLocaleIndex > 9 ? 1 : gLegacyLocaleIndex];
  return ConvertUtf8ToLegacy(locale, utf8);
}


// "ON=" switches a watch on, "OFF=" off, anything else off; the prefix is taken off `rest`.
bool TakeWatchSwitch(std::string& rest) {
  // For example, "ON=12" leaves "12" and gives true, "OFF=12" leaves "12" and gives false, and
  // "12" stays as it is and gives false.
  if (StartsWith(rest, "ON=")) {
    rest.erase(0, 3);
    return true;
  }
  if (StartsWith(rest, "OFF=")) rest.erase(0, 4);
  return false;
}

// A watched id as the stores see it: this event's ids mapped as the interpreter's stores map
// them. False for a this-map-event id while no map event runs.
bool MapWatchedId(const EventInterpreter& in, int32_t& id) {
  // The sum is built in 64 bits and clamped to int32 on return, so a large event id cannot
  // overflow. For example, with common event 3, an id ending in 42 in the this-common range
  // becomes kCommonSelf + 342.
  int64_t mapped = id;
  if (id >= VariableIds::kThisCommonSelf && id <= 1699999) {
    mapped = int64_t{VariableIds::kCommonSelf} + int64_t{in.commonEventId} * 100 + id % 100;
  } else if (id >= VariableIds::kThisMapEventSelf && id <= 1199999) {
    // A this-map-event id needs a running map event; the caller reports the error.
    if (in.mapEventId < 0) return false;
    mapped = int64_t{VariableIds::kMapSelf} + int64_t{in.mapEventId} * 10 + id % 10;
  } else if (id >= VariableIds::kThisMapEventFact && id <= 9199999) {
    if (in.mapEventId < 0) return false;
    mapped = int64_t{VariableIds::kMapEventFact} + int64_t{in.mapEventId} * 10 + id % 10;
  }
  id = static_cast<int32_t>(std::clamp<int64_t>(mapped, INT32_MIN, INT32_MAX));
  return true;
}

void AppendWatchLine(const std::string& format, int value) {
  // The format text goes through the message dictionary before the value is put in. Nothing is
  // written while the debug window is closed.
  if (!DebugWindowIsOpen()) return;
  AppendDebugLog(ToLegacy(FormatText(LookupMessage(format), {FormatInt(value)})) + "\r\n");
}

}  // namespace

void EventInterpreter::ShowMessageText(const std::string& text) {
  // The flag makes this interpreter wait. The registration lets the window hand-over find it. The
  // text stays pending until the window takes it.
  waitingForWindow = 1;
  gWindowHandOver.RegisterMessageWait(1, this);
  gWindowHandOver.pendingMessageText = text;
}

bool EventInterpreter::CmdShowMessage() {
  // While an earlier message or choice text is still pending, this returns false without changing
  // any state.
  if (!gWindowHandOver.pendingMessageText.empty() || !gWindowHandOver.pendingChoiceText.empty()) return false;
  std::string expanded = ExpandMessageText(*this, currentCommand->String(0));
  // An empty expansion is shown as one space: an empty pending text would read as nothing pending,
  // both here and in CmdShowChoices.
  ShowMessageText(expanded.empty() ? std::string(" ") : expanded);
  // The remembered text is the real expansion, so it can be empty.
  gWindowHandOver.lastMessageText = expanded;
  if (gGameSettings.mainTextToClipBoard >= 1 && gGameSettings.clipBoardUse >= 1) SetClipboardText(StripControlCodes(expanded));
  gWindowHandOver.forceCloseMessage = false;
  // A following choices command (102) opens together with this message. The line index steps onto
  // it so it does not open a second time.
  size_t next = static_cast<size_t>(line) + 1;
  if (next < commands->size() && (*commands)[next].Code() == 102) {
    ++line;
    gWindowHandOver.messageWithChoices = true;
    gWindowHandOver.closeMessageWithChoices = false;
    if (!OpenChoices((*commands)[next])) gWindowHandOver.messageWithChoices = false;
  }
  return true;
}

bool EventInterpreter::CmdShowChoices() {
  if (!gWindowHandOver.pendingMessageText.empty() || !gWindowHandOver.pendingChoiceText.empty()) return false;
  gWindowHandOver.messageWithChoices = false;
  gWindowHandOver.closeMessageWithChoices = false;
  OpenChoices(*currentCommand);
  return true;
}

bool EventInterpreter::OpenChoices(const EventCommand& command) {
  gWindowHandOver.forceCloseChoice = false;
  // For example, with args[1] = 0x153 there are 3 choices, the cancel index is 5 - 2 = 3 and the
  // options are 1.
  gWindowHandOver.choiceCount = command.Arg(1) & 0x0F;
  // All rows are cleared first, so a shorter list leaves no old rows behind.
  for (std::string& text : gWindowHandOver.choiceTexts) text.clear();
  bool allEmpty = true;
  for (int32_t i = 0; i < command.StringCount(); ++i) {
    std::string expanded = ExpandScriptText(*this, command.String(static_cast<size_t>(i)));
    // Every string adds a line, empty ones included, so the window's rows stay in the command's
    // order.
    gWindowHandOver.pendingChoiceText += expanded + "\n";
    // Only ten rows are kept for the system strings; the window takes them all.
    if (i < 10) gWindowHandOver.choiceTexts[i] = expanded;
    if (!expanded.empty()) allEmpty = false;
  }
  waitingForWindow = 1;
  gWindowHandOver.choiceCancelIndex = ((command.Arg(1) >> 4) & 0x0F) - 2;
  gWindowHandOver.choiceOptions = (command.Arg(1) >> 8) & 0x0F;
  gWindowHandOver.RegisterChoiceWait(command.indent, this);
  if (allEmpty) {
    // Nothing to show: the cancel case is taken at once.
    gWindowHandOver.forceCloseChoice = true;
    gWindowHandOver.forceCloseMessage = false;
    gWindowHandOver.pendingChoiceText.clear();
    // The result passed is the raw bits 4..7 of args[1]: the cancel index plus 2 again.
    gWindowHandOver.DeliverChoiceResult(gWindowHandOver.choiceCancelIndex + 2);
    return false;
  }
  return true;
}

bool EventInterpreter::CmdCloseChoiceWindow() {
  // This only sets the flag; the window closes the choices when it reads it.
  gWindowHandOver.forceCloseChoice = true;
  return true;
}

bool EventInterpreter::CmdCloseMessageWindow() {
  gWindowHandOver.forceCloseMessage = true;
  return true;
}

bool EventInterpreter::CmdDebugText() {
  const std::string& text = currentCommand->String(0);
  static constexpr std::string_view kMessageBox = "MessageBox:";
  static constexpr std::string_view kPictureWatch = "PictureWatch:";
  static constexpr std::string_view kValueWatch = "ValWatch:";
  // This test stands apart from the chain below. A MessageBox text that matches neither watch is
  // also logged when the debug window is open.
  if (StartsWith(text, kMessageBox))
    platform::ShowMessageBox(ExpandScriptText(*this, text.substr(kMessageBox.size())), "Message", platform::MessageBoxButtons::Ok);

  if (StartsWith(text, kPictureWatch)) {
    std::string rest = text.substr(kPictureWatch.size());
    bool on = TakeWatchSwitch(rest);
    int number = ParseDecimalPrefix(ExpandScriptText(*this, rest));
    // Switching off an unwatched number erases nothing.
    if (on) gPictureWatchNumbers[number] = 1;
    else gPictureWatchNumbers.erase(number);
    AppendWatchLine(on ? "# 開始 ﾋﾟｸﾁｬ番号監視 %d" : "# 終了 ﾋﾟｸﾁｬ番号監視 %d", number);
  } else if (StartsWith(text, kValueWatch)) {
    std::string rest = text.substr(kValueWatch.size());
    bool on = TakeWatchSwitch(rest);
    int id = ParseDecimalPrefix(ExpandScriptText(*this, rest));
    if (!MapWatchedId(*this, id)) {
      ShowErrorOverlay(true,
                       FormatText(LookupMessage("マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"),
                                  {FormatInt(id)}),
                       DescribeProcessingPoint(), "");
      // The error path leaves the log's dirty flag alone.
      return true;
    }
    if (on) gValueWatchIds.insert(id);
    else gValueWatchIds.erase(id);
    AppendWatchLine(on ? "# 開始 変数監視=> %d" : "# 停止 変数監視=> %d", id);
  } else if (DebugWindowIsOpen()) {
    // Newlines become CRLF for the log window. The suffix names the map event and the common event
    // when present, then the line.
    std::string shown = StripControlCodes(ReplaceAll(ExpandScriptText(*this, text), "\n", "\r\n"));
    std::string where = " -->[";
    if (mapEventId >= 0) where += "MapEv" + std::to_string(mapEventId) + "/";
    if (commonEventId >= 0) where += FormatText(LookupMessage("ｺﾓﾝ%d/"), {FormatInt(commonEventId)});
    where += FormatText(LookupMessage("%d行]"), {FormatInt(line)});
    AppendDebugLog(ToLegacy(shown) + ToLegacy(where) + "\r\n");
  } else {
    // With the window closed and no watch prefix, nothing is logged or marked.
    return true;
  }
  // The watch branches reach this even while the window is closed, so the flag can be set with
  // nothing appended.
  gDebugLog.windowDirty = true;
  return true;
}

bool EventInterpreter::CmdClearDebugText() {
  // The log is kept as it is while the debug window is closed.
  if (!DebugWindowIsOpen()) return true;
  gDebugLog.text.clear();
  gDebugLog.windowDirty = true;
  return true;
}
