// The dispatch loop every interpreter runs its commands through, with the fast forms the
// precompiler writes over common-event commands. One switch on the code: inline handlers and fast
// forms go straight on to the next command, returning handlers hand their result to the frame
// runner.
#include <algorithm>

#include "app/error_overlay.h"
#include "app/text_utils.h"
#include "data/database.h"
#include "dict/message_dictionary.h"
#include "interp/database_command_flags.h"
#include "interp/event_interpreter.h"
#include "interp/fast_command_code.h"
#include "interp/safe_arithmetic.h"
#include "present/screen/screen_object.h"

namespace {

// The fast codes (interp/fast_command_code.h), shared with the precompiler.
using namespace FastCommandCode;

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
  if (!HasVariableOperationForm(assign, calc)) return;  // forms without an effect
  if (!HasOperands(command, 3)) return;
  int32_t* const* p = command.operandPointers.data();
  int32_t a = *p[1];
  int32_t b = *p[2];
  int32_t x = calc == 0 ? WrapAdd(a, b) : calc == 1 ? WrapSub(a, b) : WrapMul(a, b);
  int32_t& target = *p[0];
  switch (assign) {
    case 0: target = x; break;
    case 1: target = WrapAdd(target, x); break;
    case 2: target = WrapSub(target, x); break;
    case 3: target = WrapMul(target, x); break;
    default:
      if (x != 0) target = WrapDiv(target, x);
      break;
  }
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
    if (gScreen.gReloadPending) return true;
    line += 1;
    gRunningLine = line;
    if (static_cast<uint32_t>(line) >= static_cast<uint32_t>(size)) {
      EndRun();
      return true;
    }
    const EventCommand& command = base[line];
    currentCommand = &command;
    const int32_t code = command.args.empty() ? 0 : command.args[0];
    switch (code) {
      case EventCommand::kEndCode:
        EndRun();
        return true;
      case 0:
      case 103:
      case 212:
        break;
      // Returning handlers.
      case 101: return CmdShowMessage();
      case 102: return CmdShowChoices();
      case 104: return CmdCloseChoiceWindow();
      case 105: return CmdCloseMessageWindow();
      case 122: return CmdStringOperation();
      case 123: return CmdKeyInput();
      case 130: return CmdTransfer();
      case 151: return CmdScreenTone();
      case 160: return CmdSetTransition();
      case 161: return CmdPrepareTransition();
      case 162: return CmdRunTransition();
      case 172: return CmdEndEvent();
      case 173: return CmdEraseEvent();
      case 174: return CmdReturnToTitle();
      case 175:
        CmdEndGame();
        return true;
      case 177: return CmdFreezeScreen();
      case 178: return CmdUnfreezeScreen();
      case 180: return CmdWait();
      case 201: return CmdMoveRoute();
      case 202: return CmdWaitForMoveRoutes();
      case 210: return CmdCallEvent();
      case 211: return CmdReserveEvent();
      case 220: return CmdSaveLoad();
      case 221: return CmdReadSaveData();
      case 222: return CmdWriteSaveData();
      case 230: return CmdSetMoveDuringEvents();
      case 231: return CmdClearMoveDuringEvents();
      case 240: return CmdChangeChipSetting();
      case 241: return CmdChangeTileset();
      case 242: return CmdSetMapChips();
      case 260: return CmdInternet();
      case 270: return CmdPartyOperation();
      case 280: return CmdShake();
      case 281: return CmdScroll();
      case 290: return CmdEffect();
      case 300: return CmdCallEventByName();
      case 1002:
        CmdAbortMainEvent();
        return true;
      case 10001: return CmdSystemOperation();

      // Inline handlers. They may change the list (a jump, an end, a restart): re-read it.
      case 106: CmdDebugText(); goto reload;
      case 107: CmdClearDebugText(); goto reload;
      case 111: CmdBranchOnVariables(); goto reload;
      case 112: CmdBranchOnStrings(); goto reload;
      case 121: CmdVariableOperation(); break;  // changes variables only
      case 124: CmdVariableOperationPlus(); goto reload;
      case 125: CmdSimulateInput(); goto reload;
      case 126: CmdSetInputPermissions(); goto reload;
      case 140: CmdSound(); goto reload;
      case 141: CmdObsoleteVoice(); goto reload;
      case 150: CmdPicture(); goto reload;
      case 170: CmdLoop(); goto reload;
      case 171: CmdBreakLoop(); goto reload;
      case 176: CmdContinueLoop(); goto reload;
      case 179: CmdLoopCount(); goto reload;
      case 213: CmdJumpToLabel(); goto reload;
      case 250: CmdDatabase(); goto reload;
      case 251: CmdDatabaseCsv(); goto reload;
      case 252: CmdInsertRemoveData(); goto reload;
      case 401:
      case 420:
        CmdBranchCase();
        goto reload;
      case 402:
      case 421:
        CmdBranchCaseScan();
        goto reload;
      case 498: CmdLoopEnd(); goto reload;
      case 499: CmdBranchEnd(); goto reload;
      case 1000: CmdFileOperation(); goto reload;
      case 1001: CmdRestartGame(); goto reload;

      // Fast forms.
      case kSkipComments:
        jumpTo(Jump(command, 0));
        break;
      case kBranchOnVariables + 0:
      case kBranchOnVariables + 1:
      case kBranchOnVariables + 2:
      case kBranchOnVariables + 3:
      case kBranchOnVariables + 4:
      case kBranchOnVariables + 5:
      case kBranchOnVariables + 6: {
        branchStates[static_cast<uint8_t>(command.indent)] = kBranchStateNone;
        if (!HasOperands(command, 2)) break;
        bool holds = FastCompare(code - kBranchOnVariables, *command.operandPointers[0],
                                 *command.operandPointers[1]);
        jumpTo(Jump(command, holds ? 6 : 10));
        break;
      }
      case kBreakLoop:
        if (loopCounts.empty()) {
          CmdBreakLoop();
          goto reload;
        }
        jumpTo(Jump(command, 0));
        loopIndents.pop_back();
        loopCounts.pop_back();
        break;
      case kContinueLoop:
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
      case kSkipEmptyLoop:
        jumpTo(Jump(command, 0));
        break;
      case kVariableOperation + 0:
      case kVariableOperation + 1:
      case kVariableOperation + 2:
      case kVariableOperation + 10:
      case kVariableOperation + 11:
      case kVariableOperation + 12:
      case kVariableOperation + 20:
      case kVariableOperation + 21:
      case kVariableOperation + 22:
      case kVariableOperation + 30:
      case kVariableOperation + 31:
      case kVariableOperation + 32:
      case kVariableOperation + 40:
      case kVariableOperation + 41:
        FastVariableOperation(code - kVariableOperation, command);
        break;
      case kDatabaseWrite: RunFastDatabaseWrite(command); break;
      case kDatabaseRead: RunFastDatabaseRead(command); break;
      case kCase:
        if (branchStates[static_cast<uint8_t>(command.indent)] == command.Arg(1))
          branchStates[static_cast<uint8_t>(command.indent)] = kBranchStateNone;
        else
          jumpTo(Jump(command, 1) - 1);
        break;
      case kLoopEnd:
        jumpTo(Jump(command, 0));
        break;
      case kCountedLoopEnd:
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

// Data numbers up to this one address a cell the way the command's packed id does.
constexpr int32_t kMaxPackedDataNumber = 9999;

}  // namespace

void EventInterpreter::RunFastDatabaseWrite(const EventCommand& command) {
  if (!HasOperands(command, 3)) return;
  Database& db = *reinterpret_cast<Database*>(command.operandPointers[0]);
  const int32_t data = *command.operandPointers[1];
  const int32_t value = *command.operandPointers[2];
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
    ApplyDataOperator(op, cell, value);
    gVariables.SetNumber(static_cast<int32_t>(id), cell, &db);
    return;
  }
  // A type cut by a later command no longer holds the number the precompiler checked.
  if (db.GetDataCount(type) <= data) db.ResizeType(type, data + 1);
  int32_t* cell = NumberSlot(db, type, data, slot);
  if (cell) ApplyDataOperator(op, *cell, value);
}

void EventInterpreter::RunFastDatabaseRead(const EventCommand& command) {
  if (!HasOperands(command, 4)) return;
  Database& db = *reinterpret_cast<Database*>(command.operandPointers[0]);
  const int32_t data = *command.operandPointers[1];
  int32_t& target = *command.operandPointers[2];
  const int32_t type = command.Arg(1);
  if (data < 0) {
    ReportNegativeDataNumber(data);
    return;
  }
  // Checked also when the precompiler found the number in range: a later command may cut a type.
  int32_t* cell = db.GetDataCount(type) <= data ? nullptr : NumberSlot(db, type, data, Jump(command, 1));
  int32_t source = cell ? *cell : *command.operandPointers[3];
  ApplyDataOperator(Jump(command, 2), target, source);
}
