// The dispatch loop every interpreter runs its commands through, with the fast forms the
// precompiler writes over common-event commands. One switch on the code: inline handlers and fast
// forms go straight on to the next command, returning handlers hand their result to the frame
// runner.
#include <algorithm>

#include "services/error_report.h"
#include "services/text_utils.h"
#include "data/database.h"
#include "data/event_command_code.h"
#include "dict/message_dictionary.h"
#include "interp/database_command_flags.h"
#include "interp/event_interpreter.h"
#include "interp/variable_assign.h"
#include "services/safe_arithmetic.h"
#include "present/screen/screen_object.h"

namespace {

// The command codes (data/event_command_code.h), shared with the precompiler and the writers.
namespace Code = CommandCode;
namespace Fast = FastCommandCode;

// Jump-list entry i; 0 when the list is short (the precompiler always writes what it uses).
inline int32_t Jump(const EventCommand& command, size_t i) {
  return i < command.jumpList.size() ? command.jumpList[i] : 0;
}

// Operand pointers 0..n-1, or false when one is missing.
inline bool HasOperands(const EventCommand& command, size_t n) {
  if (command.operandPointers.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (!command.operandPointers[i]) return false;
  return true;
}

// The comparison of the fast branch: 0 >, 1 >=, 2 ==, 3 <=, 4 <, 5 !=, 6 bit test.
inline bool FastCompare(int op, int32_t a, int32_t b) {
  switch (op) {
    case 0: return a > b;
    case 1: return a >= b;
    case 2: return a == b;
    case 3: return a <= b;
    case 4: return a < b;
    case 5: return a != b;
    default: return (a & b) == b;
  }
}

// The fast variable operation: *p0 A (*p1 C *p2) in 32-bit wrapping arithmetic.
inline void FastVariableOperation(int32_t form, const EventCommand& command) {
  int assign = form / 10;
  int calc = form % 10;
  if (!Fast::HasVariableOperationForm(assign, calc)) return;  // forms without an effect
  if (!HasOperands(command, 3)) return;
  int32_t* const* p = command.operandPointers.data();
  int32_t a = *p[1];
  int32_t b = *p[2];
  int32_t x = calc == 0 ? WrapAdd(a, b) : calc == 1 ? WrapSub(a, b) : WrapMul(a, b);
  AssignWrapping(assign, *p[0], x);
}

}  // namespace

bool EventInterpreter::ExecuteCommands() {
  line -= 1;
  if (gCommandsThisFrame >= kMaxCommandsPerFrame) return true;
  if (!commands) return true;
  const EventCommand* base = commands->data();
  int32_t size = static_cast<int32_t>(commands->size());
  // Jump targets come from lists the precompiler wrote; one outside the list ends the run at the
  // next fetch, like the end command.
  auto jumpTo = [&](int32_t target) { line = (target < -1 || target > size) ? size : target; };

  for (;;) {
    if (gScreen.reloadPending) return true;
    line += 1;
    gRunningPoint.line = line;
    if (static_cast<uint32_t>(line) >= static_cast<uint32_t>(size)) {
      EndRun();
      return true;
    }
    const EventCommand& command = base[line];
    currentCommand = &command;
    const int32_t code = command.args.empty() ? 0 : command.args[0];
    switch (code) {
      case Code::kEnd:
        EndRun();
        return true;
      case Code::kNone:
      case Code::kComment:
      case Code::kLabel:
        break;
      // Returning handlers.
      case Code::kShowMessage: return CmdShowMessage();
      case Code::kShowChoices: return CmdShowChoices();
      case Code::kCloseChoiceWindow: return CmdCloseChoiceWindow();
      case Code::kCloseMessageWindow: return CmdCloseMessageWindow();
      case Code::kStringOperation: return CmdStringOperation();
      case Code::kKeyInput: return CmdKeyInput();
      case Code::kTransfer: return CmdTransfer();
      case Code::kScreenTone: return CmdScreenTone();
      case Code::kSetTransition: return CmdSetTransition();
      case Code::kPrepareTransition: return CmdPrepareTransition();
      case Code::kRunTransition: return CmdRunTransition();
      case Code::kEndEvent: return CmdEndEvent();
      case Code::kEraseEvent: return CmdEraseEvent();
      case Code::kReturnToTitle: return CmdReturnToTitle();
      case Code::kEndGame:
        CmdEndGame();
        return true;
      case Code::kFreezeScreen: return CmdFreezeScreen();
      case Code::kUnfreezeScreen: return CmdUnfreezeScreen();
      case Code::kWait: return CmdWait();
      case Code::kMoveRoute: return CmdMoveRoute();
      case Code::kWaitForMoveRoutes: return CmdWaitForMoveRoutes();
      case Code::kCallEvent: return CmdCallEvent();
      case Code::kReserveEvent: return CmdReserveEvent();
      case Code::kSaveLoad: return CmdSaveLoad();
      case Code::kReadSaveData: return CmdReadSaveData();
      case Code::kWriteSaveData: return CmdWriteSaveData();
      case Code::kSetMoveDuringEvents: return CmdSetMoveDuringEvents();
      case Code::kClearMoveDuringEvents: return CmdClearMoveDuringEvents();
      case Code::kChangeChipSetting: return CmdChangeChipSetting();
      case Code::kChangeTileset: return CmdChangeTileset();
      case Code::kSetMapChips: return CmdSetMapChips();
      case Code::kInternet: return CmdInternet();
      case Code::kPartyOperation: return CmdPartyOperation();
      case Code::kShake: return CmdShake();
      case Code::kScroll: return CmdScroll();
      case Code::kEffect: return CmdEffect();
      case Code::kCallEventByName: return CmdCallEventByName();
      case Code::kAbortMainEvent:
        CmdAbortMainEvent();
        return true;
      case Code::kSystemOperation: return CmdSystemOperation();

      // Inline handlers. They may change the list (a jump, an end, a restart): re-read it.
      case Code::kDebugText: CmdDebugText(); goto reload;
      case Code::kClearDebugText: CmdClearDebugText(); goto reload;
      case Code::kBranchOnVariables: CmdBranchOnVariables(); goto reload;
      case Code::kBranchOnStrings: CmdBranchOnStrings(); goto reload;
      case Code::kVariableOperation: CmdVariableOperation(); break;  // changes variables only
      case Code::kVariableOperationPlus: CmdVariableOperationPlus(); goto reload;
      case Code::kSimulateInput: CmdSimulateInput(); goto reload;
      case Code::kSetInputPermissions: CmdSetInputPermissions(); goto reload;
      case Code::kSound: CmdSound(); goto reload;
      case Code::kObsoleteVoice: CmdObsoleteVoice(); goto reload;
      case Code::kPicture: CmdPicture(); goto reload;
      case Code::kLoop: CmdLoop(); goto reload;
      case Code::kBreakLoop: CmdBreakLoop(); goto reload;
      case Code::kContinueLoop: CmdContinueLoop(); goto reload;
      case Code::kLoopCount: CmdLoopCount(); goto reload;
      case Code::kJumpToLabel: CmdJumpToLabel(); goto reload;
      case Code::kDatabase: CmdDatabase(); goto reload;
      case Code::kDatabaseCsv: CmdDatabaseCsv(); goto reload;
      case Code::kInsertRemoveData: CmdInsertRemoveData(); goto reload;
      case Code::kCaseLabel:
      case Code::kElseLabel:
        CmdBranchCase();
        goto reload;
      case Code::kCaseLabelScan:
      case Code::kElseLabelScan:
        CmdBranchCaseScan();
        goto reload;
      case Code::kLoopEnd: CmdLoopEnd(); goto reload;
      case Code::kBranchEnd: CmdBranchEnd(); goto reload;
      case Code::kFileOperation: CmdFileOperation(); goto reload;
      case Code::kRestartGame: CmdRestartGame(); goto reload;

      // Fast forms.
      case Fast::kSkipComments:
        jumpTo(Jump(command, 0));
        break;
      case Fast::kBranchOnVariables + 0:
      case Fast::kBranchOnVariables + 1:
      case Fast::kBranchOnVariables + 2:
      case Fast::kBranchOnVariables + 3:
      case Fast::kBranchOnVariables + 4:
      case Fast::kBranchOnVariables + 5:
      case Fast::kBranchOnVariables + 6: {
        branchStates[static_cast<uint8_t>(command.indent)] = kBranchStateNone;
        if (!HasOperands(command, 2)) break;
        bool holds = FastCompare(code - Fast::kBranchOnVariables, *command.operandPointers[0],
                                 *command.operandPointers[1]);
        jumpTo(Jump(command, holds ? 6 : 10));
        break;
      }
      case Fast::kBreakLoop:
        if (loopCounts.empty()) {
          CmdBreakLoop();
          goto reload;
        }
        jumpTo(Jump(command, 0));
        loopIndents.pop_back();
        loopCounts.pop_back();
        break;
      case Fast::kContinueLoop:
        if (loopCounts.empty()) {
          CmdContinueLoop();
          goto reload;
        }
        if (loopCounts.back() > 0) {
          jumpTo(Jump(command, 0));
          loopCounts.back() -= 1;
        } else {
          jumpTo(Jump(command, 1));
          loopIndents.pop_back();
          loopCounts.pop_back();
        }
        break;
      case Fast::kSkipEmptyLoop:
        jumpTo(Jump(command, 0));
        break;
      case Fast::kVariableOperation + 0:
      case Fast::kVariableOperation + 1:
      case Fast::kVariableOperation + 2:
      case Fast::kVariableOperation + 10:
      case Fast::kVariableOperation + 11:
      case Fast::kVariableOperation + 12:
      case Fast::kVariableOperation + 20:
      case Fast::kVariableOperation + 21:
      case Fast::kVariableOperation + 22:
      case Fast::kVariableOperation + 30:
      case Fast::kVariableOperation + 31:
      case Fast::kVariableOperation + 32:
      case Fast::kVariableOperation + 40:
      case Fast::kVariableOperation + 41:
        FastVariableOperation(code - Fast::kVariableOperation, command);
        break;
      case Fast::kDatabaseWrite: RunFastDatabaseWrite(command); break;
      case Fast::kDatabaseRead: RunFastDatabaseRead(command); break;
      case Fast::kCase:
        if (branchStates[static_cast<uint8_t>(command.indent)] == command.Arg(1))
          branchStates[static_cast<uint8_t>(command.indent)] = kBranchStateNone;
        else
          jumpTo(Jump(command, 1) - 1);
        break;
      case Fast::kLoopEnd:
        jumpTo(Jump(command, 0));
        break;
      case Fast::kCountedLoopEnd:
        if (loopCounts.empty()) {
          CmdLoopEnd();
          goto reload;
        }
        if (loopCounts.back() <= 0) {
          loopIndents.pop_back();
          loopCounts.pop_back();
        } else {
          loopCounts.back() -= 1;
          jumpTo(Jump(command, 0));
        }
        break;
      default:
        break;
    }
    if (++gCommandsThisFrame >= kMaxCommandsPerFrame) return true;
    continue;

  reload:
    if (++gCommandsThisFrame >= kMaxCommandsPerFrame) return true;
    // Commands with a handler may be slow (files, saves, pictures): a stop ends the run here,
    // and the returning handlers meet the same test in the frame runner.
    if (StopRequested()) return true;
    if (!commands) return true;
    base = commands->data();
    size = static_cast<int32_t>(commands->size());
  }
}

namespace {

// The first id of a database's cells, by its kind.
int64_t DatabaseIdBase(const Database& db) {
  if (db.kind == kUserDb) return VariableIds::kUserDatabase;
  if (db.kind == kSystemDb) return VariableIds::kSystemDatabase;
  return VariableIds::kChangeableDatabase;
}

// The field whose number slot is `slot`, or -1.
int32_t FieldOfNumberSlot(const Database& db, int32_t type, int32_t slot) {
  if (type < 0 || type >= db.GetTypeCount()) return -1;
  const std::vector<int32_t>& kinds = db.types[static_cast<size_t>(type)].fieldKinds;
  for (size_t f = 0; f < kinds.size(); ++f)
    if (kinds[f] == 1000 + slot) return static_cast<int32_t>(f);
  return -1;
}

// The number cell `slot` of entry `data`, or null.
int32_t* NumberSlot(Database& db, int32_t type, int32_t data, int32_t slot) {
  if (type < 0 || type >= db.GetTypeCount() || data < 0) return nullptr;
  DatabaseType& table = db.types[static_cast<size_t>(type)];
  if (static_cast<size_t>(data) >= table.entries.size()) return nullptr;
  std::vector<int32_t>& ints = table.entries[static_cast<size_t>(data)].ints;
  if (slot < 0 || static_cast<size_t>(slot) >= ints.size()) return nullptr;
  return &ints[static_cast<size_t>(slot)];
}

void ReportNegativeDataNumber(int32_t data) {
  ShowErrorOverlay(true,
                   FormatText(LookupMessage("DB操作：データ番号がマイナスです！ => データ %d"), {FormatInt(data)}),
                   "", DescribeProcessingPoint());
}

// The database of a fast database form: the one its flag word names (bits 8..11).
Database* DatabaseOfFastForm(const EventCommand& command) { return DatabaseByCommandNumber((command.Arg(4) >> 8) & 0x0F); }

// Data numbers up to this one address a cell the way the command's packed id does.
constexpr int32_t kMaxPackedDataNumber = 9999;

}  // namespace

void EventInterpreter::RunFastDatabaseWrite(const EventCommand& command) {
  Database* database = DatabaseOfFastForm(command);
  if (!database || !HasOperands(command, 2)) return;
  Database& db = *database;
  const int32_t data = *command.operandPointers[0];
  const int32_t value = *command.operandPointers[1];
  const int32_t type = command.Arg(1);
  const int32_t slot = Jump(command, 1);
  const int op = Jump(command, 2);
  if (data < 0) {
    ReportNegativeDataNumber(data);
    return;
  }
  if (data > kMaxPackedDataNumber) {
    // The packed id of a data number this large names another cell; write that one, as the
    // command itself would, so that no type grows past what a packed id can name.
    int32_t field = FieldOfNumberSlot(db, type, slot);
    if (field < 0) return;
    int64_t id = DatabaseIdBase(db) + int64_t{type} * 1000000 + int64_t{data} * 100 + field;
    if (id < INT32_MIN || id > INT32_MAX) return;
    int32_t cell = gVariables.GetNumber(static_cast<int32_t>(id), &db);
    AssignWrapping(op, cell, value);
    gVariables.SetNumber(static_cast<int32_t>(id), cell, &db);
    return;
  }
  // A type cut by a later command no longer holds the number the precompiler checked.
  if (db.GetDataCount(type) <= data) db.ResizeType(type, data + 1);
  int32_t* cell = NumberSlot(db, type, data, slot);
  if (cell) AssignWrapping(op, *cell, value);
}

void EventInterpreter::RunFastDatabaseRead(const EventCommand& command) {
  Database* database = DatabaseOfFastForm(command);
  if (!database || !HasOperands(command, 3)) return;
  Database& db = *database;
  const int32_t data = *command.operandPointers[0];
  int32_t& target = *command.operandPointers[1];
  const int32_t type = command.Arg(1);
  if (data < 0) {
    ReportNegativeDataNumber(data);
    return;
  }
  // Checked also when the precompiler found the number in range: a later command may cut a type.
  int32_t* cell = db.GetDataCount(type) <= data ? nullptr : NumberSlot(db, type, data, Jump(command, 1));
  int32_t source = cell ? *cell : *command.operandPointers[2];
  AssignWrapping(Jump(command, 2), target, source);
}
