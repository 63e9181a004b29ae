// The state of one running command list: the main interpreter, a map event's or a common event's
// parallel interpreter, or a call's child. Command handlers are members, grouped in files by
// command family; interp/command_dispatch.cpp holds the one loop that calls them.
#pragma once
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/event_command.h"
#include "interp/kept_searches.h"
#include "interp/variable_store.h"
#include "platform/system_services.h"
#include "present/screen/window_wait.h"
#include "services/error_report.h"
#include "interp/event_interpreter.h"

struct Game_Character;

// Commands one frame may run before the frame runner reports an endless loop.
constexpr int kMaxCommandsPerFrame = 5000000;
// A stop signal (SIGINT, SIGTERM) has arrived: no interpreter starts another command, so the frame
// ends and the frame loop's next message pump closes the game in order. A script that saves in a
// loop would otherwise keep the frame, and the game, going for hours. One relaxed atomic read.
inline bool StopRequested() { return platform::StopSignalReceived(); }
// No case of a branch is pending at this indent level.
constexpr int kBranchStateNone = -100;
// No character's route is waited for.
constexpr int kNoWaitedCharacter = -1000;

struct EventInterpreter final : WindowWaiter {
  static constexpr int kBranchLevels = 500;
  // Levels a start or Clear resets to 0.
  static constexpr int kResetBranchLevels = 50;

  uint8_t isMain = 0;
  int callDepth = 0;
  int line = 0;
  uint8_t waitingForWindow = 0;
  uint8_t waitingForAllRoutes = 0;
  uint8_t waitingForKey = 0;
  int startMapId = 0;
  int mapEventId = -1;
  int commonEventId = -1;
  int waitFrames = 0;
  // Calls run as children held by value; the last one is the running child.
  std::vector<EventInterpreter> children;
  // The caller, null for a top-level interpreter. Always the object holding this one in its
  // `children`: copies and moves re-link it.
  EventInterpreter* parent = nullptr;
  // The branch state of each indent level; a choice's result arrives here.
  std::array<int, kBranchLevels> branchStates{};
  // The list being run, null while idle. Points at `ownCommands` or at a list that outlives the
  // run (a common event's list, a parent's list); a copy re-points it at its own `ownCommands`.
  const std::vector<EventCommand>* commands = nullptr;
  std::vector<EventCommand> ownCommands;
  // Main interpreter only: the auto-start common events, in list order.
  std::vector<CommonEvent> autoStartEvents;
  // The loop stacks, always pushed and popped together.
  std::vector<int> loopIndents;
  std::vector<int> loopCounts;
  // The searches of the flow commands over `*commands`, kept for this run.
  KeptSearches keptSearches;
  int keyboardScanState = 0;
  int padScanState = 0;
  // The text input of the string operation: the library's handle (0 none), the string variable
  // that receives the text, the text kept for a cancel, and whether cancel is blocked.
  int textInputHandle = 0;
  int textInputTarget = 0;
  std::string textInputBuffer;
  int textInputCancelBlocked = 0;
  int requestedKeyCode = 0;
  // Not 0: the interpreter yields; a download started by it keeps this set while it runs.
  int blockingWait = 0;
  int waitedCharacter = kNoWaitedCharacter;
  int isParallel = 0;
  // The command being run: an element of `*commands`.
  const EventCommand* currentCommand = nullptr;
  int pendingResultTarget = 0;
  int pendingResultSource = 0;
  uint8_t waitingForScroll = 0;

  EventInterpreter() = default;
  // A copy takes every field and the children (CopyAssign); its children's callers are the
  // copy's own interpreters, and it holds none of the original's window, download or text-input
  // registrations.
  EventInterpreter(const EventInterpreter& other);
  EventInterpreter& operator=(const EventInterpreter& other);
  // A move carries the registrations and the text input over to the new place.
  EventInterpreter(EventInterpreter&& other) noexcept;
  EventInterpreter& operator=(EventInterpreter&& other) noexcept;
  // Destroy: ends a running text input, then revokes every registration that names this
  // interpreter or its children.
  ~EventInterpreter();

  void CopyAssign(const EventInterpreter& other);
  void Destroy();

  // Starts a call: a new running child whose caller is this interpreter.
  EventInterpreter& AddChild();

  // --- Life of a run
  void SetupMain(int mainFlag);
  void Clear();
  void Start(const std::vector<EventCommand>* list, int mapEvent, int commonEvent);
  bool IsRunning() const { return commands != nullptr; }
  bool IsIdle() const { return commands == nullptr; }
  void RunFrame();
  bool ExecuteCommands();
  void StartNextEvent();
  void EndRun();
  bool SkipToSameIndent();
  Game_Character* FindCharacter(int32_t idArgument);
  MoveRoute ResolveMoveRoute(const MoveRoute& route);
  void PollKeyInput();
  void DrawTextInput();
  // The reload drops a running text input without storing anything.
  void ResetTextInput();
  // The chain of callers in one line; empty when there is none.
  std::string DescribeCallers() const;

  // --- Ids mapped for this run, then the live store (the one way scripts reach variables)
  inline int32_t ReadVariable(int32_t id);
  std::string ReadString(int32_t id);
  inline void StoreVariable(int32_t id, int32_t value);
  void StoreString(int32_t id, const std::string& text);

  // --- Handlers. Inline handlers (their result is ignored) and returning handlers (true: the
  // line advances; false: the interpreter yields on this command).
  // Messages
  bool CmdShowMessage();
  bool CmdShowChoices();
  bool CmdCloseChoiceWindow();
  bool CmdCloseMessageWindow();
  bool CmdDebugText();
  bool CmdClearDebugText();
  // Flow
  bool CmdBranchOnVariables();
  bool CmdBranchOnStrings();
  bool CmdLoop();
  bool CmdBreakLoop();
  bool CmdEndEvent();
  bool CmdEraseEvent();
  bool CmdReturnToTitle();
  bool CmdEndGame();
  bool CmdContinueLoop();
  bool CmdFreezeScreen();
  bool CmdUnfreezeScreen();
  bool CmdLoopCount();
  bool CmdWait();
  bool CmdMoveRoute();
  bool CmdWaitForMoveRoutes();
  bool CmdJumpToLabel();
  bool CmdBranchCase();
  bool CmdBranchCaseScan();
  bool CmdLoopEnd();
  bool CmdBranchEnd();
  // Calls
  bool CmdCallEvent();
  bool CmdReserveEvent();
  bool CmdCallEventByName();
  // Shared by the message and flow handlers: the message hand-over, the choice window's
  // opening (false when it took the cancel case at once) and the two loop exits.
  void ShowMessageText(const std::string& text);
  bool OpenChoices(const EventCommand& command);
  void BreakLoop();
  void ContinueLoop();
  // Variables
  bool CmdVariableOperation();
  bool CmdStringOperation();
  bool CmdKeyInput();
  bool CmdVariableOperationPlus();
  // Input simulation
  bool CmdSimulateInput();
  bool CmdSetInputPermissions();
  // Transfers
  bool CmdTransfer();
  // Media
  bool CmdSound();
  bool CmdObsoleteVoice();
  bool CmdPicture();
  bool CmdScreenTone();
  bool CmdSetTransition();
  bool CmdPrepareTransition();
  bool CmdRunTransition();
  bool CmdShake();
  bool CmdScroll();
  bool CmdEffect();
  // Data
  bool CmdSaveLoad();
  bool CmdReadSaveData();
  bool CmdWriteSaveData();
  bool CmdDatabase();
  bool CmdDatabaseCsv();
  bool CmdInsertRemoveData();
  // Map and party
  bool CmdSetMoveDuringEvents();
  bool CmdClearMoveDuringEvents();
  bool CmdChangeChipSetting();
  bool CmdChangeTileset();
  bool CmdSetMapChips();
  bool CmdPartyOperation();
  // System
  bool CmdInternet();
  bool CmdFileOperation();
  bool CmdRestartGame();
  bool CmdAbortMainEvent();
  bool CmdSystemOperation();

 private:
  // ownCommands := a copy of the list; a list equal to the copy (the same event starting again)
  // keeps it, so restarts allocate nothing.
  void AssignCommands(const std::vector<EventCommand>& list);
  // The text-input step of the frame runner: true while the typing goes on (the run yields).
  bool PollTextInput();
  // The out-of-line parts of ReadVariable and StoreVariable.
  int32_t ReadVariableMapped(int32_t id);
  void StoreVariableMapped(int32_t id, int32_t value);
  // The variable operation's three paths.
  void RunPreparedVariableOperation(const EventCommand& command);
  void RunPlainVariableOperation(const EventCommand& command);
  // The fast database forms 250100 and 250101.
  void RunFastDatabaseWrite(const EventCommand& command);
  void RunFastDatabaseRead(const EventCommand& command);
  // A text input still open is closed: its buffer goes back to its target, nothing else stays.
  void AbandonTextInput();
  // The frame runner's abort of the main run.
  void AbortRun();
  // Points `commands` and `currentCommand` into this interpreter's own list when they pointed
  // into `from`'s.
  void RebaseCommands(const EventInterpreter& from);
  // Points the direct children's caller links at this interpreter (deeper links live in
  // storage that the children own, which a copy or move of this one re-links in turn).
  void RelinkChildren();
  // Drops the window waits and the download wait that name this interpreter.
  void RevokeRegistrations();
  // Points the registrations that name `from` at this interpreter.
  void TakeRegistrationsOf(const EventInterpreter& from);

  // The windows' hand-over (WindowWaiter).
  void MessageClosed() override { waitingForWindow = 0; }
  void ChoiceDelivered(int indent, int value) override {
    if (indent >= 0 && indent < kBranchLevels) branchStates[static_cast<size_t>(indent)] = value;
    waitingForWindow = 0;
  }
};

// The event call chain of `interpreter` as text, one entry per interpreter ("Ev5  line11",
// "Common30 line3"): upward through the callers joined by " <- \r\n", or from the top level
// down through the running children joined by " -> \r\n". Empty for a null interpreter.
void DescribeEventStack(std::string* out, const EventInterpreter* interpreter, bool upward);
// The main interpreter: map events started by the player, the auto-start common events and
// the reserved common event run in it. The title processing gives it anew (ResetMainInterpreter).
extern EventInterpreter gMainInterpreter;
// A fresh main interpreter holding the auto-start common events of the loaded data.
void ResetMainInterpreter();
// The interpreter running a command right now (null between commands); the map event, common
// event and line it runs are the error report's running point (services/error_report.h).
extern EventInterpreter* gRunningInterpreter;
// Commands run in this frame; 5,000,000 stops every interpreter at once.
extern int gCommandsThisFrame;
extern bool gLoadRequested;
// Set by the abort command: the main interpreter drops its run at its next frame.
extern int gMainEventAbortRequest;
// 1 while a script's text input is open anywhere.
extern int gTextInputOpen;
// Deletes the text input open anywhere without storing anything (the game state it belonged to
// is being replaced); the interpreter that opened it then stores nothing when it ends.
void DropOpenTextInput();
// The ids the debug window's value watch reports stores to (kept with the screen object); while
// it is empty the store path tests nothing else.
extern std::set<int> gValueWatchIds;
// While the debug window is open and `id` is watched: the watch line for a store of `text`.
void ReportWatchedStore(int32_t id, const std::string& text);

// ---------------------------------------------------------------------------------------------

inline int32_t EventInterpreter::ReadVariable(int32_t id) {
  if (id < 1000000) return id;
  // The variable sets need no mapping: a range test and a checked index.
  uint32_t offset = static_cast<uint32_t>(id) - 2000000u;
  if (offset < 1000000u) {
    gVariables.mapOverride = -1;
    return gVariables.ReadSetValue(offset);
  }
  return ReadVariableMapped(id);
}

inline void EventInterpreter::StoreVariable(int32_t id, int32_t value) {
  uint32_t offset = static_cast<uint32_t>(id) - 2000000u;
  if (offset < 1000000u && gValueWatchIds.empty()) {
    int32_t* cell = gVariables.SetCell(offset);
    if (cell) {
      gVariables.mapOverride = -1;
      *cell = value;
      return;
    }
  }
  StoreVariableMapped(id, value);
}
