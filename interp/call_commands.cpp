// Calls of common events and map event pages as child interpreters (with arguments and a
// result), reservations, ".common" imports, and the description of a run's callers.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "services/startup_facts.h"
#include "services/error_report.h"
#include "services/text_utils.h"
#include "data/common_event.h"
#include "dict/message_dictionary.h"
#include "interp/common_event_slot.h"
#include "interp/event_interpreter.h"
#include "interp/map_links.h"
#include "interp/script_text.h"
#include "interp/variable_store.h"
#include "map/game_event.h"
#include "present/screen/screen_object.h"

namespace {

constexpr int32_t kCommonEventBase = 500000;
constexpr int32_t kRelativeCommonEventBase = 600000;
constexpr int32_t kRelativeCommonEventSelf = 600100;
// Number and text self slots of a common event.
constexpr size_t kCommonSelfNumbers = 100;

// Relative ids (600000 and up) name a common event counted from the running one; the sum is
// taken in 64 bits and clamped into the list.
int32_t ResolveRelativeCommonEvent(int32_t id, int32_t runningCommonEvent) {
  int64_t count = static_cast<int64_t>(gCommonEvents.size());
  int64_t k = int64_t{runningCommonEvent} + id - kRelativeCommonEventSelf;
  k = std::clamp<int64_t>(k, 0, std::max<int64_t>(count - 1, 0));
  return static_cast<int32_t>(k + kCommonEventBase);
}

// Variable id of self slot `slot` of common event `ce` (ce below the list's bound of 100000).
int32_t CommonSelfId(int32_t ce, int32_t slot) { return VariableIds::kCommonSelf + ce * 100 + slot; }

int CountCallers(const EventInterpreter& in) {
  int depth = 0;
  for (const EventInterpreter* p = in.parent; p; p = p->parent) ++depth;
  return depth;
}

// Calls nest on the C++ stack (a child runs inside its caller's frame), whatever their kind:
// a call that would make the chain longer than kMaxCallNesting is refused.
bool CallNestingAllows(const EventInterpreter& in) {
  if (CountCallers(in) + 2 <= kMaxCallNesting) return true;
  ShowErrorOverlay(true,
                   FormatText(LookupMessage("【エラー】イベント呼び出しの入れ子が%d階層を超えるため、呼び出しを中止しました。"),
                              {FormatInt(kMaxCallNesting)}),
                   DescribeProcessingPoint(), "");
  return false;
}

// A common event beyond the list is reported in test play only (`shownId` as the message gives it).
bool CommonEventExists(int32_t ce, int32_t shownId) {
  if (ce >= 0 && static_cast<size_t>(ce) < gCommonEvents.size()) return true;
  if (gStartup.testPlay)
    ShowErrorOverlay(true, LookupMessage("【テストプレイ専用エラー】"),
                     FormatText(LookupMessage("存在しないコモンEv%dを呼び出そうとしました"), {FormatInt(shownId)}), "");
  return false;
}

// Writes the arguments into the called event's self slots, starts the child and notes where its
// result goes. The slots belong to the event, so a nested call of the same event overwrites them.
void StartCommonEventCall(EventInterpreter& in, const EventCommand& command, int32_t ce) {
  int32_t flags = command.Arg(2);
  int32_t numbers = flags & 0x0F;
  int32_t texts = (flags >> 4) & 0x0F;
  for (int32_t i = 0; i < numbers; ++i)
    gVariables.SetNumber(CommonSelfId(ce, i), in.ReadVariable(command.Arg(3 + static_cast<size_t>(i))));
  for (int32_t j = 0; j < texts; ++j) {
    std::string text = (flags & (1 << (12 + j)))
                           ? ExpandScriptText(in, command.String(1 + static_cast<size_t>(j)))
                           : in.ReadString(command.Arg(3 + static_cast<size_t>(numbers + j)));
    gVariables.SetString(CommonSelfId(ce, 5 + j), text);
  }

  const CommonEvent& event = gCommonEvents[static_cast<size_t>(ce)];
  EventInterpreter& child = in.AddChild();
  child.Start(&event.commands, in.mapEventId, ce);
  child.callDepth = in.callDepth + 1;
  child.isMain = in.isMain;
  child.isParallel = in.isParallel;

  in.pendingResultTarget = 0;
  if (!(flags & 0x1000000) || event.resultSlot < 0 || event.resultSlot > 99) return;
  int32_t target = command.Arg(3 + static_cast<size_t>(numbers + texts));
  // The caller's store maps its this-event ids when the result arrives; a map event's self
  // variable without a map event is refused now, as the call is made.
  if (target >= VariableIds::kThisMapEventSelf && target <= 1199999 && in.mapEventId < 0) {
    ShowErrorOverlay(true,
                     FormatText(LookupMessage("マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"),
                                {FormatInt(target)}),
                     DescribeProcessingPoint(), "");
    return;
  }
  in.pendingResultTarget = target;
  in.pendingResultSource = CommonSelfId(ce, event.resultSlot);
}

// A map event page runs as a child with no arguments and no result; its depth stays 0.
bool CallMapEventPage(EventInterpreter& in, const EventCommand& command, int32_t id) {
  if (id == -1) id = in.mapEventId;
  Game_Event* event = id >= 0 ? FindMapEvent(id) : nullptr;
  int32_t page = in.ReadVariable(command.Arg(2));
  if (!event || int64_t{page} >= static_cast<int64_t>(event->record.pages.size())) {
    if (gStartup.testPlay) {
      int64_t shownPage = int64_t{in.ReadVariable(command.Arg(2))} + 1;
      ShowErrorOverlay(true, LookupMessage("【テストプレイ専用エラー】"),
                       FormatText(LookupMessage("存在しないマップEv%d,ページ%dを呼び出そうとしました"),
                                  {FormatInt(in.ReadVariable(command.Arg(1))), std::to_string(shownPage)}),
                       "");
    }
    return true;
  }
  if (!CallNestingAllows(in)) return true;
  const std::vector<EventCommand>& source =
      page < 0 ? event->commands : event->record.pages[static_cast<size_t>(page)].commands;
  EventInterpreter& child = in.AddChild();
  if (source.empty()) child.ownCommands.assign(1, MakeEndCommand());
  else child.ownCommands = source;
  child.Start(&child.ownCommands, id, -1);
  child.isParallel = in.isParallel;
  return true;
}

// Gives common events [from, to) their self slots in the live store.
void GiveSelfSlots(size_t to) {
  if (gVariables.commonSelfInts.size() < to) gVariables.commonSelfInts.resize(to, std::vector<int32_t>(kCommonSelfNumbers, 0));
  if (gVariables.commonSelfStrings.size() < to) gVariables.commonSelfStrings.resize(to, std::vector<std::string>(kCommonSelfTexts));
}

// Reads a ".common" file once into the end of the list: the first position of its events, or
// -1 when nothing is to be called.
int32_t ImportCommonFile(EventInterpreter& in, const std::string& name) {
  if (!in.isMain) {
    ShowErrorOverlay(true, LookupMessage("【エラー】並列イベント中では.commonファイルの読み込みはできません。"),
                     DescribeProcessingPoint(), "");
    return -1;
  }
  if (gStartup.testPlay)
    ShowErrorOverlay(true, LookupMessage("【テストプレイ専用メッセージ】.commonファイル読み込み機能は2.00でサポート対象外になりました。"),
                     LookupMessage("正常動作は保証できませんのでご了承ください"), DescribeProcessingPoint());
  auto known = gImportedCommonFiles.find(name);
  if (known != gImportedCommonFiles.end()) return known->second;

  int32_t first = static_cast<int32_t>(gCommonEvents.size());
  // Saves hold the self slots of at most kMaxSavedCommonEvents events: a longer list would make
  // every later save unreadable.
  auto refuse = [&] {
    ShowErrorOverlay(true,
                     FormatText(LookupMessage("【エラー】コモンイベントが%d個を超えるため、.commonファイルを読み込めませんでした。"),
                                {FormatInt(kMaxSavedCommonEvents)}),
                     name, DescribeProcessingPoint());
    return -1;
  };
  if (first >= kMaxSavedCommonEvents) return refuse();
  int32_t count = ImportCommonEventFile(name, first);
  if (count < 0) return -1;
  if (int64_t{first} + count > kMaxSavedCommonEvents) {
    gCommonEvents.Resize(static_cast<size_t>(first));
    return refuse();
  }
  GiveSelfSlots(static_cast<size_t>(first + count));
  gImportedCommonFiles[name] = first;
  for (int32_t i = first; i < first + count; ++i) {
    const std::string& eventName = gCommonEvents[static_cast<size_t>(i)].name;
    if (!eventName.empty()) gCommonEventIdsByName[eventName] = i;
  }
  // The records never move (the list is a deque), so the lists being run stay valid.
  PrecompileCommonEvents();
  return first;
}

}  // namespace

bool EventInterpreter::CmdCallEvent() {
  const EventCommand& command = *currentCommand;
  int32_t id = ReadVariable(command.Arg(1));
  if (id < kCommonEventBase) return CallMapEventPage(*this, command, id);
  if (id >= kRelativeCommonEventBase) id = ResolveRelativeCommonEvent(id, commonEventId);
  int32_t ce = id % kCommonEventBase;
  if (!CommonEventExists(ce, ReadVariable(command.Arg(1)) % kCommonEventBase)) return true;
  if (callDepth > kMaxCallDepth) {
    ShowErrorOverlay(true,
                     LookupMessage("【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。"),
                     FormatText(LookupMessage("コモンイベント %d [%s]"),
                                {FormatInt(ce), gCommonEvents[static_cast<size_t>(ce)].name}),
                     DescribeProcessingPoint());
    return true;
  }
  if (!CallNestingAllows(*this)) return true;
  StartCommonEventCall(*this, command, ce);
  return true;
}

bool EventInterpreter::CmdReserveEvent() {
  const EventCommand& command = *currentCommand;
  int32_t id = ReadVariable(command.Arg(1));
  if (id >= kCommonEventBase) {
    if (id >= kRelativeCommonEventBase) id = ResolveRelativeCommonEvent(id, commonEventId);
    gScreen.reservedCommonEvent = id % kCommonEventBase;
    return true;
  }
  Game_Event* event = id >= 0 ? FindMapEvent(id) : nullptr;
  if (event && static_cast<int64_t>(event->record.pages.size()) > ReadVariable(command.Arg(2)))
    event->StartIfHasCommands();
  return true;
}

bool EventInterpreter::CmdCallEventByName() {
  const EventCommand* command = currentCommand;
  std::string name = command->String(0);
  if (command->Arg(2) & 0x100) name = ExpandScriptValues(*this, name);
  int32_t ce = -1;
  // The import runs the precompiler again, which may rewrite this command: the call reads a copy.
  std::optional<EventCommand> copy;
  if (name.find(".common") != std::string::npos) {
    copy = *command;
    command = &*copy;
    ce = ImportCommonFile(*this, name);
    if (ce < 0) return true;
  } else {
    auto found = gCommonEventIdsByName.find(name);
    if (found == gCommonEventIdsByName.end()) return true;
    ce = found->second;
  }
  // The name index and the imports may name positions beyond a list read again since.
  if (!CommonEventExists(ce, ce)) return true;
  if (callDepth > kMaxCallDepth)
    ShowErrorOverlay(true, LookupMessage("コモン挿入：500階層以上呼び出そうとしています！処理を見直してください。"),
                     DescribeProcessingPoint(), "");
  if (!CallNestingAllows(*this)) return true;
  StartCommonEventCall(*this, *command, ce);
  return true;
}

// --- The callers of a run ------------------------------------------------------------------

std::string EventInterpreter::DescribeCallers() const {
  if (!parent) return {};
  std::string text;
  for (const EventInterpreter* p = this; p; p = p->parent) {
    if (p != this) text += " <- ";
    if (p->mapEventId != -1) text += "Ev" + std::to_string(p->mapEventId) + " ";
    if (p->commonEventId != -1) text += "Common" + std::to_string(p->commonEventId);
    text += " line" + std::to_string(p->children.empty() ? p->line : p->line - 1);
  }
  return text;
}
