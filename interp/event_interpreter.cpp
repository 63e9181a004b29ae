// The life of an interpreter: copies and moves that keep links sound, starts and ends of runs,
// the frame runner with its waits, the choice of the next event, and the mapping of the ids that
// mean "this map event" and "this common event".
#include "interp/event_interpreter.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

#include "services/startup_facts.h"
#include "services/debug_log.h"
#include "services/error_report.h"
#include "services/download_state.h"
#include "services/text_utils.h"
#include "services/frame_state.h"
#include "data/data_file_cursor.h"
#include "data/database.h"
#include "dict/message_dictionary.h"
#include "interp/map_links.h"
#include "map/game_map.h"
#include "platform/dx_system.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "present/text/window_hand_over.h"
#include "present/text/message_window.h"

EventInterpreter* gRunningInterpreter = nullptr;
// Built before any data is loaded, so no auto-start events yet: the title processing gives the
// main interpreter anew once the common events are read.
EventInterpreter gMainInterpreter = [] {
  EventInterpreter main;
  main.isMain = 1;
  return main;
}();
int gCommandsThisFrame = 0;
bool gLoadRequested = false;
int gMainEventAbortRequest = 0;
int gTextInputOpen = 0;

namespace {

// Every field but the children, the caller link, the run's list and what registrations name.
void CopyPlainFields(EventInterpreter& to, const EventInterpreter& from) {
  to.isMain = from.isMain;
  to.callDepth = from.callDepth;
  to.line = from.line;
  to.waitingForWindow = from.waitingForWindow;
  to.waitingForAllRoutes = from.waitingForAllRoutes;
  to.waitingForKey = from.waitingForKey;
  to.startMapId = from.startMapId;
  to.mapEventId = from.mapEventId;
  to.commonEventId = from.commonEventId;
  to.waitFrames = from.waitFrames;
  to.branchStates = from.branchStates;
  to.loopIndents = from.loopIndents;
  to.loopCounts = from.loopCounts;
  to.keptSearches = from.keptSearches;
  to.keyboardScanState = from.keyboardScanState;
  to.padScanState = from.padScanState;
  to.textInputTarget = from.textInputTarget;
  to.textInputBuffer = from.textInputBuffer;
  to.textInputCancelBlocked = from.textInputCancelBlocked;
  to.requestedKeyCode = from.requestedKeyCode;
  to.blockingWait = from.blockingWait;
  to.waitedCharacter = from.waitedCharacter;
  to.isParallel = from.isParallel;
  to.pendingResultTarget = from.pendingResultTarget;
  to.pendingResultSource = from.pendingResultSource;
  to.waitingForScroll = from.waitingForScroll;
}

// Whether a pointer lies inside a list.
bool PointsInto(const EventCommand* command, const std::vector<EventCommand>& list) {
  if (!command || list.empty()) return false;
  // Compared as addresses: std::less gives a total order even across unrelated objects.
  std::less<const EventCommand*> before;
  return !before(command, list.data()) && before(command, list.data() + list.size());
}

}  // namespace

// --- Copies, moves, destruction ---------------------------------------------------------------

EventInterpreter::EventInterpreter(const EventInterpreter& other) { CopyAssign(other); }

EventInterpreter& EventInterpreter::operator=(const EventInterpreter& other) {
  if (this == &other) return *this;
  // What waited here belongs to the run being replaced.
  AbandonTextInput();
  RevokeRegistrations();
  CopyAssign(other);
  return *this;
}

EventInterpreter::EventInterpreter(EventInterpreter&& other) noexcept
    : children(std::move(other.children)),
      ownCommands(std::move(other.ownCommands)),
      autoStartEvents(std::move(other.autoStartEvents)) {
  CopyPlainFields(*this, other);
  parent = other.parent;
  textInputHandle = std::exchange(other.textInputHandle, 0);
  // A moved vector keeps its buffer: only a link to the list object itself changes.
  commands = other.commands == &other.ownCommands ? &ownCommands : other.commands;
  currentCommand = other.currentCommand;
  RelinkChildren();
  TakeRegistrationsOf(other);
}

EventInterpreter& EventInterpreter::operator=(EventInterpreter&& other) noexcept {
  if (this == &other) return *this;
  AbandonTextInput();
  RevokeRegistrations();
  CopyPlainFields(*this, other);
  children = std::move(other.children);
  ownCommands = std::move(other.ownCommands);
  autoStartEvents = std::move(other.autoStartEvents);
  textInputHandle = std::exchange(other.textInputHandle, 0);
  commands = other.commands == &other.ownCommands ? &ownCommands : other.commands;
  currentCommand = other.currentCommand;
  RelinkChildren();
  TakeRegistrationsOf(other);
  return *this;
}

EventInterpreter::~EventInterpreter() { Destroy(); }

void EventInterpreter::CopyAssign(const EventInterpreter& other) {
  CopyPlainFields(*this, other);
  children = other.children;
  ownCommands = other.ownCommands;
  autoStartEvents = other.autoStartEvents;
  // The live text input stays with the original; the copy keeps the text a cancel would restore.
  textInputHandle = 0;
  RebaseCommands(other);
  RelinkChildren();
}

void EventInterpreter::RebaseCommands(const EventInterpreter& from) {
  commands = from.commands == &from.ownCommands ? &ownCommands : from.commands;
  currentCommand = from.currentCommand;
  if (PointsInto(from.currentCommand, from.ownCommands)) {
    size_t index = static_cast<size_t>(from.currentCommand - from.ownCommands.data());
    currentCommand = index < ownCommands.size() ? &ownCommands[index] : nullptr;
  }
}

void EventInterpreter::Destroy() {
  AbandonTextInput();
  RevokeRegistrations();
  if (gRunningInterpreter == this) gRunningInterpreter = nullptr;
  children.clear();
  ownCommands.clear();
  autoStartEvents.clear();
  loopIndents.clear();
  loopCounts.clear();
  keptSearches.Clear();
  commands = nullptr;
  currentCommand = nullptr;
}

EventInterpreter& EventInterpreter::AddChild() {
  children.emplace_back();
  // Growing may have moved the earlier children; each move re-linked its own children.
  children.back().parent = this;
  return children.back();
}

void EventInterpreter::RelinkChildren() {
  for (EventInterpreter& child : children) child.parent = this;
}

void EventInterpreter::RevokeRegistrations() {
  if (gWindowHandOver.messageWaitRecord == this) gWindowHandOver.RegisterMessageWait(-1, nullptr);
  if (gWindowHandOver.choiceWaitRecord == this) gWindowHandOver.RegisterChoiceWait(-1, nullptr);
  ForgetDownloadWaitFlag(&blockingWait);
}

void EventInterpreter::TakeRegistrationsOf(const EventInterpreter& from) {
  if (gWindowHandOver.messageWaitRecord == &from) gWindowHandOver.messageWaitRecord = this;
  if (gWindowHandOver.choiceWaitRecord == &from) gWindowHandOver.choiceWaitRecord = this;
  if (gDownloadState.waitFlag == &from.blockingWait) gDownloadState.waitFlag = &blockingWait;
  if (gRunningInterpreter == &from) gRunningInterpreter = this;
}

// --- Starts and ends --------------------------------------------------------------------------

void EventInterpreter::SetupMain(int mainFlag) {
  textInputHandle = 0;
  callDepth = 0;
  isMain = static_cast<uint8_t>(mainFlag != 0);
  autoStartEvents.clear();
  if (isMain) {
    for (size_t i = 0; i < gCommonEvents.size(); ++i)
      if ((gCommonEvents[i].trigger & 0x0F) == 1) autoStartEvents.push_back(gCommonEvents[i]);
  }
  Clear();
}

void ResetMainInterpreter() {
  EventInterpreter fresh;
  fresh.SetupMain(1);
  gMainInterpreter = std::move(fresh);
}

void EventInterpreter::Clear() {
  startMapId = 0;
  mapEventId = -1;
  commonEventId = -1;
  waitingForWindow = 0;
  waitingForAllRoutes = 0;
  waitingForKey = 0;
  waitFrames = 0;
  commands = nullptr;
  currentCommand = nullptr;
  children.clear();
  for (int i = 0; i < kResetBranchLevels; ++i) branchStates[static_cast<size_t>(i)] = 0;
  loopIndents.clear();
  loopCounts.clear();
  keptSearches.Clear();
  keyboardScanState = 0;
  padScanState = 0;
  pendingResultTarget = 0;
  pendingResultSource = 0;
}

void EventInterpreter::Start(const std::vector<EventCommand>* list, int mapEvent, int commonEvent) {
  Clear();
  startMapId = gGameMap.mapId;
  mapEventId = mapEvent;
  commonEventId = commonEvent;
  commands = list;
  line = 0;
}

void EventInterpreter::EndRun() {
  commands = nullptr;
  currentCommand = nullptr;
  line = -1;
  loopIndents.clear();
  loopCounts.clear();
  keptSearches.Clear();
  if (gScreen.reloadPending) return;
  if (isMain && callDepth == 0 && mapEventId >= 0) {
    if (UnlockMapEvent(mapEventId)) mapEventId = -1;
  }
}

void EventInterpreter::StartNextEvent() {
  if (gEventsNeedRefresh) RefreshMapEvents();
  if (gScreen.reservedCommonEvent >= 0) {
    int id = gScreen.reservedCommonEvent;
    gScreen.reservedCommonEvent = -1;
    // A reservation beyond the common events (the list was cut by a reload) starts nothing.
    const CommonEvent* record = gCommonEvents.Find(id);
    if (!record) return;
    AssignCommands(record->commands);
    Start(&ownCommands, mapEventId, id);
    return;
  }
  int eventId = -1;
  if (const std::vector<EventCommand>* list = TakeStartingMapEvent(eventId)) {
    AssignCommands(*list);
    Start(&ownCommands, eventId, -1);
    return;
  }
  for (const CommonEvent& record : autoStartEvents) {
    if (!TestCommonEventCondition(record, [](int32_t id) { return gVariables.GetNumber(id); })) continue;
    // Points at the copy in autoStartEvents, which lives as long as this interpreter's setup.
    AssignCommands(record.commands);
    Start(&ownCommands, -1, record.id);
    return;
  }
}

namespace {

bool SameMoveRoutes(const std::vector<MoveRoute>& a, const std::vector<MoveRoute>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!std::equal(std::begin(a[i].bytes), std::end(a[i].bytes), std::begin(b[i].bytes))) return false;
    if (a[i].commands.size() != b[i].commands.size()) return false;
    for (size_t k = 0; k < a[i].commands.size(); ++k) {
      const MoveCommand& x = a[i].commands[k];
      const MoveCommand& y = b[i].commands[k];
      if (x.code != y.code || x.args != y.args || x.text != y.text) return false;
    }
  }
  return true;
}

bool SameCommandList(const std::vector<EventCommand>& a, const std::vector<EventCommand>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const EventCommand& x = a[i];
    const EventCommand& y = b[i];
    if (x.args != y.args || x.indent != y.indent || x.strings != y.strings || x.jumpList != y.jumpList ||
        !SameOperandPointers(x, y) || !SameMoveRoutes(x.moveRoutes, y.moveRoutes))
      return false;
  }
  return true;
}

}  // namespace

void EventInterpreter::AssignCommands(const std::vector<EventCommand>& list) {
  if (&list != &ownCommands && !SameCommandList(ownCommands, list)) ownCommands = list;
}

bool EventInterpreter::SkipToSameIndent() {
  if (!commands || commands->empty()) return true;
  const std::vector<EventCommand>& list = *commands;
  int32_t last = static_cast<int32_t>(list.size()) - 1;
  if (line < 0 || line > last) return true;
  int8_t indent = list[static_cast<size_t>(line)].indent;
  while (line < last && list[static_cast<size_t>(line) + 1].indent != indent) line += 1;
  return true;
}

Game_Character* EventInterpreter::FindCharacter(int32_t idArgument) {
  int32_t v = ReadVariable(idArgument);
  if (v >= -7 && v <= -3) return FindFollower(-2 - v);
  if (v == -2) return &gPlayer;
  if (v == -1) return mapEventId >= 0 ? FindMapEvent(mapEventId) : nullptr;
  if (v >= 0) return FindMapEvent(v);
  return nullptr;
}

MoveRoute EventInterpreter::ResolveMoveRoute(const MoveRoute& route) {
  int savedMapEvent = mapEventId;
  if (currentCommand) {
    // The this-event ids inside the route mean the moved character.
    Game_Character* moved = FindCharacter(currentCommand->Arg(1));
    if (moved) mapEventId = CharacterIdOf(*moved);
  }
  MoveRoute resolved = route;
  for (MoveCommand& step : resolved.commands) {
    bool keepsTarget = step.code == 28 || step.code == 55;
    for (size_t i = keepsTarget ? 1 : 0; i < step.args.size(); ++i) step.args[i] = ReadVariable(step.args[i]);
  }
  mapEventId = savedMapEvent;
  return resolved;
}

// --- Frame runner ---------------------------------------------------------------------------

namespace {

// A screen transition is running: every interpreter waits for it.
bool TransitionRunning() { return gScreen.transitionActive; }

// More commands than a frame may run: the overlay, with the frame's time when it is already long.
void ReportEndlessLoop() {
  int64_t ms = (DxMicroCount() - gFrameState.frameTimes[0]) / 1000;
  std::string timing;
  if (ms >= 17 * int64_t{gScreenFacts.frameDivisor})
    timing = FormatText(LookupMessage("1フレームの処理時間が %d msになっています、1フレームの処理はなるべく%dms以下にしてください"),
                        {std::to_string(ms), FormatInt(16 * gScreenFacts.frameDivisor)});
  ShowErrorOverlay(true, LookupMessage("1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります"),
                   timing, DescribeProcessingPoint());
}

// Empties the children from the deepest call upward.
void DropChildrenDeepestFirst(EventInterpreter& interpreter) {
  if (interpreter.children.empty()) return;
  DropChildrenDeepestFirst(interpreter.children.back());
  interpreter.children.clear();
}

}  // namespace

void EventInterpreter::AbortRun() {
  gMainEventAbortRequest = 0;
  DropChildrenDeepestFirst(*this);
  AbandonTextInput();
  textInputCancelBlocked = 0;
  // A download that still runs must not block the next run.
  ForgetDownloadWaitFlag(&blockingWait);
  blockingWait = 0;
  if (waitingForWindow) {
    if (gCurrentMessageWindow) gCurrentMessageWindow->Close();
    if (gCurrentChoiceWindow) gCurrentChoiceWindow->Close();
    int indent = currentCommand ? static_cast<uint8_t>(currentCommand->indent) : 0;
    for (int i = 0; i < indent; ++i) branchStates[static_cast<size_t>(i)] = kBranchStateNone;
    // Whatever the windows did, nothing waits for them any more.
    RevokeRegistrations();
    waitingForWindow = 0;
  }
  if (TransitionRunning()) gScreen.ClearTransition();
  waitedCharacter = kNoWaitedCharacter;
  if (waitingForAllRoutes) {
    ClearForcedRoutes();
    waitingForAllRoutes = 0;
  }
  waitingForScroll = 0;
  waitingForKey = 0;
  waitFrames = 0;
  EndRun();
}

void EventInterpreter::RunFrame() {
  if (gLoadRequested) return;
  gRunningPoint.mapEventId = mapEventId;
  gRunningPoint.commonEventId = commonEventId;
  gRunningPoint.line = line;
  for (;;) {
    // Before the guard: an interpreter that stops for a signal has not looped endlessly.
    if (StopRequested()) return;
    if (++gCommandsThisFrame > kMaxCommandsPerFrame) {
      ReportEndlessLoop();
      waitFrames = 3;
      gCommandsThisFrame = 0;
    }
    if (gMainEventAbortRequest == 1 && isMain) AbortRun();

    if (!children.empty()) {
      children.back().RunFrame();
      if (gLoadRequested || gScene.state <= 0) return;
      if (!children.back().IsRunning()) {
        if (pendingResultTarget != 0) {
          int32_t source = pendingResultSource;
          int32_t slot = source % 100;
          if (slot >= 5 && slot <= 9)
            StoreString(pendingResultTarget, ReadString(source));
          else
            StoreVariable(pendingResultTarget, ReadVariable(source));
          pendingResultTarget = 0;
          pendingResultSource = 0;
        }
        children.pop_back();
      }
      if (!children.empty()) return;
    }

    if (textInputHandle != 0 && PollTextInput()) return;

    if (blockingWait != 0) return;
    if (waitingForWindow) return;
    if (TransitionRunning()) return;
    if (waitedCharacter != kNoWaitedCharacter) {
      // The character may be gone (erased, another map, a follower that left): the wait ends.
      Game_Character* character = currentCommand ? FindCharacter(currentCommand->Arg(1)) : nullptr;
      if (character && HasForcedRoute(character)) return;
      waitedCharacter = kNoWaitedCharacter;
    }
    if (waitingForAllRoutes) {
      if (AnyForcedRoute()) return;
      waitingForAllRoutes = 0;
    }
    if (waitingForScroll) {
      if (MapIsScrolling()) return;
      waitingForScroll = 0;
    }
    if (waitingForKey) {
      PollKeyInput();
      return;
    }
    if (waitFrames > 0) {
      waitFrames -= gScreenFacts.frameDivisor;
      return;
    }
    if (gTransferRequest.requested && gTransferRequest.mapId != gGameMap.mapId) return;
    if (gScene.state == 0) return;
    if (!commands) {
      if (isMain && callDepth == 0) StartNextEvent();
      if (!commands) return;
    }

    gRunningPoint.mapEventId = mapEventId;
    gRunningPoint.commonEventId = commonEventId;
    gRunningPoint.line = line;
    gEventsNeedRefresh = true;
    gRunningInterpreter = this;
    // Only the reads of these commands count: a read elsewhere (title processing, the map's
    // set-up) must not be reported under this run's name.
    gDbReadPastEnd = 0;
    if (!ExecuteCommands()) return;
    if (gScene.state <= 0) return;
    if (gDbReadPastEnd >= 1) {
      ShowErrorOverlay(true,
                       FormatText(LookupMessage("Ev%d Common%d Line%d DBの存在しない部分を読みに行こうとしました"),
                                  {FormatInt(mapEventId), FormatInt(commonEventId), FormatInt(line)}),
                       "", "");
      gDbReadPastEnd = 0;
    }
    if (gLoadRequested) return;
    line += 1;
  }
}

// --- Ids of this run ----------------------------------------------------------------------------

namespace {

// Map events with ids from here on have no self variables and no facts: their mapped ids would
// run into the next range.
constexpr int kMaxMappedEventId = 10000;
constexpr int kMaxFactEventId = 8000;

// An id no range gives a value or a store to: 0, "<<ERROR>>", and a refused text store.
constexpr int32_t kUnusedId = 4000000;

// Mapping 3: this common event's self variable (computed wide: the common event id is any int).
inline int32_t MapThisCommonSelf(int32_t id, int commonEventId) {
  int64_t mapped = int64_t{VariableIds::kCommonSelf} + int64_t{commonEventId} * 100 + id % 100;
  return mapped < INT32_MIN || mapped > INT32_MAX ? kUnusedId : static_cast<int32_t>(mapped);
}

inline bool IsThisCommonSelf(int32_t id) { return id >= VariableIds::kThisCommonSelf && id <= 1699999; }
inline bool IsThisMapEventSelf(int32_t id) { return id >= VariableIds::kThisMapEventSelf && id <= 1199999; }
inline bool IsThisMapEventFact(int32_t id) { return id >= VariableIds::kThisMapEventFact && id <= 9199999; }
// Whether the map event has self variables and facts under mapped ids.
inline bool HasMappedSelf(int mapEventId) { return mapEventId >= 0 && mapEventId < kMaxMappedEventId; }
inline bool HasMappedFacts(int mapEventId) { return mapEventId >= 0 && mapEventId < kMaxFactEventId; }

}  // namespace

int32_t EventInterpreter::ReadVariableMapped(int32_t id) {
  if (IsThisMapEventSelf(id)) {
    if (!HasMappedSelf(mapEventId)) return 0;
    id = VariableIds::kMapSelf + mapEventId * 10 + id % 10;
  } else if (IsThisCommonSelf(id)) {
    id = MapThisCommonSelf(id, commonEventId);
  } else if (IsThisMapEventFact(id)) {
    if (!HasMappedFacts(mapEventId)) return 0;
    id = VariableIds::kMapEventFact + mapEventId * 10 + id % 10;
  }
  gVariables.mapOverride = startMapId;
  int32_t value = gVariables.GetNumber(id);
  gVariables.mapOverride = -1;
  return value;
}

std::string EventInterpreter::ReadString(int32_t id) {
  if (IsThisCommonSelf(id)) {
    id = MapThisCommonSelf(id, commonEventId);
  } else if (IsThisMapEventFact(id)) {
    if (!HasMappedFacts(mapEventId)) return "<<ERROR>>";
    id = VariableIds::kMapEventFact + mapEventId * 10 + id % 10;
  }
  gVariables.mapOverride = startMapId;
  std::string text = gVariables.GetString(id);
  // GetString leaves the override alone; the next direct call must not take it.
  gVariables.mapOverride = -1;
  return text;
}

void EventInterpreter::StoreVariableMapped(int32_t id, int32_t value) {
  if (IsThisCommonSelf(id)) {
    id = MapThisCommonSelf(id, commonEventId);
  } else if (IsThisMapEventSelf(id)) {
    if (mapEventId < 0) {
      ShowErrorOverlay(true,
                       FormatText(LookupMessage("マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"),
                                  {FormatInt(id)}),
                       DescribeProcessingPoint(), "");
      return;
    }
    if (!HasMappedSelf(mapEventId)) return;
    id = VariableIds::kMapSelf + mapEventId * 10 + id % 10;
  } else if (IsThisMapEventFact(id)) {
    if (!HasMappedFacts(mapEventId)) return;
    id = VariableIds::kMapEventFact + mapEventId * 10 + id % 10;
  }
  if (!gValueWatchIds.empty()) ReportWatchedStore(id, FormatInt(value));
  gVariables.mapOverride = startMapId;
  gVariables.SetNumber(id, value);
  gVariables.mapOverride = -1;
}

void EventInterpreter::StoreString(int32_t id, const std::string& text) {
  if (IsThisCommonSelf(id)) {
    id = MapThisCommonSelf(id, commonEventId);
  } else if (IsThisMapEventFact(id)) {
    if (!HasMappedFacts(mapEventId)) return;
    id = VariableIds::kMapEventFact + mapEventId * 10 + id % 10;
  }
  if (!gValueWatchIds.empty()) ReportWatchedStore(id, text);
  gVariables.mapOverride = startMapId;
  gVariables.SetString(id, text);
  gVariables.mapOverride = -1;
}

void ReportWatchedStore(int32_t id, const std::string& text) {
  if (!DebugWindowIsOpen() || gValueWatchIds.count(id) == 0) return;
  std::string line = FormatText("# ValWatch=>  %d = %s", {FormatInt(id), text}) + "\r\n    " + " -->[";
  if (gRunningPoint.mapEventId != -1) line += FormatText("MapEv%d/", {FormatInt(gRunningPoint.mapEventId)});
  if (gRunningPoint.commonEventId != -1) line += FormatText(LookupMessage("ｺﾓﾝ%d/"), {FormatInt(gRunningPoint.commonEventId)});
  line += FormatText(LookupMessage("%d行]"), {FormatInt(gRunningPoint.line)});
  AppendDebugLog(ConvertUtf8ToLegacy(gLocaleNames[gLegacyLocaleIndex], line) + "\r\n");
}

// --- Event stack for the debug tools -----------------------------------------------------

namespace {

void AppendStackEntry(std::string& out, const EventInterpreter& e) {
  if (e.mapEventId != -1) out += "Ev" + FormatInt(e.mapEventId) + " ";
  if (e.commonEventId != -1) out += "Common" + FormatInt(e.commonEventId);
  out += " line" + FormatInt(e.children.empty() ? e.line : e.line - 1);
}

}  // namespace

void DescribeEventStack(std::string* out, const EventInterpreter* interpreter, bool upward) {
  if (!out) return;
  out->clear();
  if (!interpreter) return;
  if (upward) {
    for (const EventInterpreter* e = interpreter; e; e = e->parent) {
      if (e != interpreter) *out += " <- \r\n";
      AppendStackEntry(*out, *e);
    }
    return;
  }
  const EventInterpreter* top = interpreter;
  while (top->parent) top = top->parent;
  for (const EventInterpreter* e = top; e; e = e->children.empty() ? nullptr : &e->children.back()) {
    if (e != top) *out += " -> \r\n";
    AppendStackEntry(*out, *e);
  }
}
