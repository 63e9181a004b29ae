// The common-event precompiler: rewrites the command lists of gCommonEvents so that the dispatch
// runs them faster. Comment runs, loop exits, case labels and label jumps get their targets in
// the command's jump list; simple number branches, variable operations and database commands get
// pointers to their operands; fully prepared commands get a fast code (data/event_command_code.h).
//
// Whatever cannot be prepared stays in its plain form, which the handlers run with the same
// result. Every jump target written lies inside the list. A run over lists an earlier run
// prepared (after an import, or after storage moved) rebinds every pointer it wrote.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "services/startup_facts.h"
#include "services/text_utils.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/event_command_code.h"
#include "dict/message_dictionary.h"
#include "interp/common_event_slot.h"
#include "interp/database_command_flags.h"
#include "interp/label_scan.h"
#include "interp/variable_store.h"
#include "platform/dx_system.h"
#include "state/system_state.h"
#include "interp/event_interpreter.h"

namespace {

namespace Fast = FastCommandCode;
// The plain codes the passes look at.
using CommandCode::kBranchEnd;
using CommandCode::kBranchOnVariables;
using CommandCode::kBreakLoop;
using CommandCode::kCaseLabel;
using CommandCode::kClearDebugText;
using CommandCode::kComment;
using CommandCode::kContinueLoop;
using CommandCode::kDatabase;
using CommandCode::kDebugText;
using CommandCode::kElseLabel;
using CommandCode::kJumpToLabel;
using CommandCode::kLoop;
using CommandCode::kLoopCount;
using CommandCode::kLoopEnd;
using CommandCode::kVariableOperation;
using CommandCode::IsLoopEnd;
using CommandCode::IsLoopHead;

constexpr int32_t kFirstDatabaseId = 1000000000;
constexpr int32_t kChangeableCellTarget = 1100000000;
constexpr int kMaxConditions = 4;
constexpr int kMaxCaseLabels = 5;
// Common events between two pumps of the window messages.
constexpr size_t kEventsPerPump = 40;
constexpr int kGiveUpPauseMs = 400;

constexpr std::string_view kValueWatchPrefix = "ValWatch:";
constexpr std::string_view kMessageBoxPrefix = "MessageBox:";

// The database command's flag word (args[4]).
constexpr int32_t kTypeByName = 1 << 16;
constexpr int32_t kDataByName = 1 << 17;
constexpr int32_t kFieldByName = 1 << 18;
// A data or field argument of -3 lists the names of the type (or entry); its name bit stays.
constexpr int32_t kListsNames = -3;

bool IsPreparedBranch(int32_t code) {
  return code >= Fast::kBranchOnVariables && code <= Fast::kBranchOnVariables + Fast::kMaxBranchOperator;
}
// 2100ac with a 0..4 and c 0..3: the variable-operation forms an earlier run may have written.
bool IsPreparedVariableOperation(int32_t code) {
  int32_t form = code - Fast::kVariableOperation;
  return form >= 0 && form <= 43 && form % 10 <= 3;
}


// Writes a code over args[0] (a command without arguments gets one).
void SetCode(EventCommand& command, int32_t code) {
  if (command.args.empty()) command.args.push_back(code);
  else command.args[0] = code;
}

// Puts a command back into its plain form: its editor code, no jump list, no operands.
void MakePlain(EventCommand& command, int32_t code) {
  SetCode(command, code);
  command.jumpList.clear();
  command.operandPointers.clear();
}

// Whether a test-play run must give up: some common event shows the value watch.
bool UsesValueWatch() {
  for (size_t n = 0; n < gCommonEvents.size(); ++n)
    for (const EventCommand& command : gCommonEvents[n].commands)
      if (command.Code() == kDebugText && !command.strings.empty() && StartsWith(command.strings[0], kValueWatchPrefix))
        return true;
  return false;
}

class Precompiler {
 public:
  explicit Precompiler(bool testPlay) : testPlay_(testPlay) {}

  void Run(std::vector<EventCommand>& list, int commonEventId) {
    list_ = &list;
    commonEventId_ = commonEventId;
    size_ = static_cast<int>(list.size());
    CompactCommentRuns();
    FindContinueTargets();
    FindLoopEndsAndBreaks();
    PrepareCommands();
  }

 private:
  EventCommand& At(int line) { return (*list_)[static_cast<size_t>(line)]; }
  int32_t CodeAt(int line) { return At(line).Code(); }

  bool IsCommentLike(int32_t code) const {
    return code == kComment || code == Fast::kSkipComments ||
           (!testPlay_ && (code == kDebugText || code == kClearDebugText));
  }

  // The address of an operand: the command's own argument for a literal, else the variable's.
  int32_t* OperandAddress(EventCommand& command, size_t index) {
    int32_t value = command.args[index];
    if (value < kFirstVariableId) return &command.args[index];
    return gVariables.GetAddress(value, commonEventId_);
  }

  // The line of the next command after `line` with its indent, or -1.
  int NextLineOfIndent(int line) {
    const int8_t indent = At(line).indent;
    for (int i = line + 1; i < size_; ++i)
      if (At(i).indent == indent) return i;
    return -1;
  }

  // Pass 1: a run of two or more comment-like commands becomes one jump over it.
  void CompactCommentRuns() {
    int start = -1;
    for (int i = 0; i <= size_; ++i) {
      if (i < size_ && IsCommentLike(CodeAt(i))) {
        if (start < 0) start = i;
        continue;
      }
      if (start >= 0 && start < i - 1) {
        SetCode(At(start), Fast::kSkipComments);
        At(start).jumpList.assign(1, i - 1);
      } else if (start >= 0 && CodeAt(start) == Fast::kSkipComments) {
        // A single comment that an earlier run compacted with neighbours that are gone.
        MakePlain(At(start), kComment);
      }
      start = -1;
    }
  }

  // Pass 2: a continue inside a loop jumps to the loop's head.
  void FindContinueTargets() {
    stack_.clear();
    for (int i = 0; i < size_; ++i) {
      int32_t code = CodeAt(i);
      if (IsLoopHead(code)) {
        stack_.push_back(i);
      } else if (IsLoopEnd(code)) {
        if (!stack_.empty()) stack_.pop_back();
      } else if (code == kContinueLoop || code == Fast::kContinueLoop) {
        if (stack_.empty()) {
          MakePlain(At(i), kContinueLoop);
        } else {
          SetCode(At(i), Fast::kContinueLoop);
          At(i).jumpList = {stack_.back(), 0};
        }
      }
    }
  }

  int Top() const { return stack_.empty() ? -1 : stack_.back(); }
  int Pop() {
    if (stack_.empty()) return -1;
    int line = stack_.back();
    stack_.pop_back();
    return line;
  }

  // Pass 3, backward: each loop end learns its head, breaks and continues their loop's end, and a
  // counted loop over the literal 0 jumps straight past its end.
  void FindLoopEndsAndBreaks() {
    stack_.clear();
    for (int i = size_ - 1; i >= 0; --i) {
      EventCommand& command = At(i);
      int32_t code = command.Code();
      if (IsLoopEnd(code)) {
        stack_.push_back(i);
      } else if (code == kLoop) {
        int end = Pop();
        if (end >= 0) {
          SetCode(At(end), Fast::kLoopEnd);
          At(end).jumpList.assign(1, i);
        }
      } else if (code == kLoopCount || code == Fast::kSkipEmptyLoop) {
        // Without a loop end the jump would have nowhere to go: the plain handler runs it.
        if (command.Arg(1) == 0 && Top() >= 0) {
          SetCode(command, Fast::kSkipEmptyLoop);
          command.jumpList.assign(1, Top());
        } else {
          MakePlain(command, kLoopCount);
        }
        int end = Pop();
        if (end >= 0) {
          SetCode(At(end), Fast::kCountedLoopEnd);
          At(end).jumpList.assign(1, i);
        }
      } else if (code == kBreakLoop || code == Fast::kBreakLoop) {
        if (Top() >= 0) {
          SetCode(command, Fast::kBreakLoop);
          command.jumpList.assign(1, Top());
        } else {
          MakePlain(command, kBreakLoop);
        }
      } else if (code == Fast::kContinueLoop) {
        if (Top() >= 0 && command.jumpList.size() >= 2) command.jumpList[1] = Top();
        else MakePlain(command, kContinueLoop);
      }
    }
  }

  // Pass 4, forward: the commands prepared one by one.
  void PrepareCommands() {
    for (int i = 0; i < size_; ++i) {
      EventCommand& command = At(i);
      int32_t code = command.Code();
      if (code == kDebugText) {
        if (!testPlay_ && !command.strings.empty() && !StartsWith(command.strings[0], kMessageBoxPrefix))
          SetCode(command, kComment);
      } else if (code == kJumpToLabel) {
        PrepareLabelJump(i);
      } else if (code == kDatabase || code == Fast::kDatabaseWrite || code == Fast::kDatabaseRead) {
        MakePlain(command, kDatabase);
        PrepareDatabase(command);
      } else if (code == kCaseLabel || code == kElseLabel) {
        if (!command.jumpList.empty()) continue;
        int next = NextLineOfIndent(i);
        if (next < 0) continue;
        command.jumpList = {1, next};
        if (code == kElseLabel) SetCode(command, Fast::kCase);
      } else if (code == kBranchOnVariables || IsPreparedBranch(code)) {
        MakePlain(command, kBranchOnVariables);
        PrepareBranch(i);
      } else if (code == kVariableOperation || IsPreparedVariableOperation(code)) {
        MakePlain(command, kVariableOperation);
        PrepareVariableOperation(command);
      }
    }
  }

  // A label jump whose names hold no escape code: the target and the loop-stack operations.
  void PrepareLabelJump(int line) {
    EventCommand& jump = At(line);
    jump.jumpList.clear();
    const std::string& name = jump.String(0);
    if (name.find('\\') != std::string::npos) return;
    bool deterministic = true;
    bool found = ScanLabelJump(
        *list_, line, name, [](const std::string& raw) { return raw; }, scratch_, deterministic);
    // A compared label name with escape codes may match once expanded: found at run time.
    if (!found || !deterministic) return;
    scratch_[0] = 1;
    for (size_t k = 3; k + 1 < scratch_.size(); k += 2)
      if (scratch_[k] == -1) scratch_[k + 1] = -1;
    jump.jumpList = scratch_;
  }

  // A number branch of one to four conditions with addressable operands and at most five case
  // labels; with one condition and operator 0..6 it gets the fast code.
  void PrepareBranch(int line) {
    EventCommand& branch = At(line);
    const int8_t indent = branch.indent;
    // The case labels up to the branch end. A label's jump to the end, written by an earlier
    // run, is dropped first: it is right only beside a prepared branch.
    int labels = 0;
    int end = -1;
    for (int i = line + 1; i < size_; ++i) {
      EventCommand& label = At(i);
      if (label.indent != indent) continue;
      int32_t code = label.Code();
      if (code == kCaseLabel || code == kElseLabel || code == Fast::kCase) {
        if (!label.jumpList.empty() && label.jumpList[0] == 2) MakePlain(label, code == kCaseLabel ? kCaseLabel : kElseLabel);
        if (labels < kMaxCaseLabels) caseLines_[static_cast<size_t>(labels)] = i;
        ++labels;
      } else if (code == kBranchEnd) {
        end = i;
        break;
      }
    }
    const int n = branch.Arg(1) & 0x0F;
    // Without its end the branch has nowhere to fall through to: the plain handler runs it.
    if (n > kMaxConditions || labels > kMaxCaseLabels || end < 0) return;

    branch.jumpList.assign(12, 0);
    branch.jumpList[1] = n;
    branch.operandPointers.assign(static_cast<size_t>(2 * n), nullptr);
    for (int k = 0; k < n; ++k) {
      const size_t left = static_cast<size_t>(3 * k + 2);
      const int32_t leftId = branch.Arg(left);
      const int32_t flags = branch.Arg(left + 2);
      int32_t* l = leftId < kChangeableCellTarget ? gVariables.GetAddress(leftId, commonEventId_) : nullptr;
      int32_t* r = nullptr;
      if (left + 1 < branch.args.size()) {
        if ((flags & 0x10) || branch.args[left + 1] < kFirstVariableId) r = &branch.args[left + 1];
        else r = gVariables.GetAddress(branch.args[left + 1], commonEventId_);
      }
      if (!l || !r) return MakePlain(branch, kBranchOnVariables);
      branch.operandPointers[static_cast<size_t>(2 * k)] = l;
      branch.operandPointers[static_cast<size_t>(2 * k + 1)] = r;
      branch.jumpList[static_cast<size_t>(2 + k)] = flags & 0x0F;
    }

    // Each condition's case, and the else case (or the end) when none holds. A case label met by
    // falling out of the previous case's body goes straight to the end.
    int elseLine = -1;
    for (int m = 0; m < labels; ++m) {
      EventCommand& label = At(caseLines_[static_cast<size_t>(m)]);
      if (label.Code() == kCaseLabel) branch.jumpList[static_cast<size_t>(6 + m)] = caseLines_[static_cast<size_t>(m)];
      else if (elseLine < 0) elseLine = caseLines_[static_cast<size_t>(m)];
      MakePlain(label, label.Code() == kCaseLabel ? kCaseLabel : kElseLabel);
      label.jumpList = {2, end};
    }
    branch.jumpList[10] = elseLine >= 0 ? elseLine : end;
    branch.jumpList[0] = 1;
    if (n == 1 && branch.jumpList[2] <= Fast::kMaxBranchOperator)
      SetCode(branch, Fast::kBranchOnVariables + branch.jumpList[2]);
  }

  // A variable operation on numbers: operand pointers, and a fast code for the simple forms.
  void PrepareVariableOperation(EventCommand& command) {
    const int32_t flags = command.Arg(4);
    const int32_t a = command.Arg(2);
    const int32_t b = command.Arg(3);
    if (command.args.size() < 5 || command.Arg(1) == kChangeableCellTarget || (flags & 0xFF) != 0 ||
        (flags & 0x10000) != 0 || !gVariables.IsNumeric(a) || !gVariables.IsNumeric(b) || a >= kFirstDatabaseId ||
        b >= kFirstDatabaseId)
      return;
    int32_t* target = gVariables.GetAddress(command.Arg(1), commonEventId_);
    int32_t* left = OperandAddress(command, 2);
    int32_t* right = OperandAddress(command, 3);
    if (!target || !left || !right) return;
    const int assign = (flags >> 8) & 0x0F;
    const int calc = (flags >> 12) & 0x0F;
    command.operandPointers = {target, left, right};
    command.jumpList.assign(8, 0);
    command.jumpList[0] = (calc == 0 || calc == 1) && b == 0 ? 2 : 1;
    command.jumpList[1] = assign;
    command.jumpList[2] = calc;
    if (!Fast::HasVariableOperationForm(assign, calc)) return;
    if (assign == 4) {
      // The fast division takes literals only, whose 32-bit sum or difference is not 0.
      if (a >= kFirstVariableId || b >= kFirstVariableId) return;
      uint32_t divisor = calc == 0 ? static_cast<uint32_t>(a) + static_cast<uint32_t>(b)
                                   : static_cast<uint32_t>(a) - static_cast<uint32_t>(b);
      if (divisor == 0) return;
    }
    SetCode(command, Fast::kVariableOperation + 10 * assign + calc);
  }

  // A database command: names become numbers; a number field read or written by number gets
  // the fast form.
  void PrepareDatabase(EventCommand& command) {
    if (command.args.size() < 5) return;
    int32_t& flags = command.args[4];
    const int db = DatabaseCommandFlags::Decode(flags).database;
    if (!DatabaseByCommandNumber(db)) return;
    if ((flags & (kTypeByName | kDataByName | kFieldByName)) && command.strings.size() >= 2 && !ResolveNames(command, db))
      return;
    Database& database = *DatabaseByCommandNumber(db);

    const int32_t type = command.Arg(1);
    const int32_t data = command.Arg(2);
    const int32_t field = command.Arg(3);
    const int32_t value = command.Arg(5);
    const DatabaseCommandFlags decoded = DatabaseCommandFlags::Decode(flags);
    const int direction = decoded.direction;
    if (command.args.size() < 6 || !gVariables.IsNumeric(value) || type < 0 || type >= kFirstVariableId ||
        field < 0 || field >= kFirstVariableId || data < 0 || decoded.valueMode != 0 || value >= kFirstDatabaseId ||
        (flags & kDataByName) != 0 || type >= database.GetTypeCount() || field >= database.GetFieldCount(type))
      return;
    // Only the two plain directions; a read needs a variable to read into (a literal there
    // would make the command write into its own argument).
    if (direction > 1 || (direction == 1 && value < kFirstVariableId)) return;
    const int32_t kind = database.types[static_cast<size_t>(type)].fieldKinds[static_cast<size_t>(field)];
    if (kind < 1000 || kind > 1999) return;
    if (static_cast<size_t>(type) >= database.definitions.size()) return;
    std::vector<int32_t>& defaults = database.definitions[static_cast<size_t>(type)].fieldDefaults;
    if (static_cast<size_t>(field) >= defaults.size()) return;
    int32_t* dataAddress = OperandAddress(command, 2);
    int32_t* valueAddress = OperandAddress(command, 5);
    if (!dataAddress || !valueAddress) return;
    // The database itself is the command's own choice (args[4] bits 8..11), read at run time.
    command.operandPointers = {dataAddress, valueAddress, &defaults[static_cast<size_t>(field)]};
    const int op = decoded.op;
    const bool inRange = db != 0 && data < database.GetDataCount(type);
    command.jumpList = {1, kind % 1000, op, direction, inRange ? 1 : 0};
    SetCode(command, direction == 0 ? Fast::kDatabaseWrite : Fast::kDatabaseRead);
  }

  // The names of a database command looked up in the name indexes; false when a name that must
  // be found is not (or its text is missing), which leaves the command as it stands.
  bool ResolveNames(EventCommand& command, int db) {
    if (command.args.size() < 5) return false;
    int32_t& flags = command.args[4];
    const size_t index = static_cast<size_t>(db);
    if (flags & kTypeByName) {
      auto found = gTypeNameIndex[index].find(command.strings[1]);
      if (found != gTypeNameIndex[index].end()) {
        command.args[1] = found->second;
        if (command.args[2] != kListsNames && command.args[3] != kListsNames) flags &= ~kTypeByName;
      }
    }
    const int32_t type = command.args[1];
    if (type < 0 || type >= kFirstVariableId) return true;
    // Data (bit 17, user and system databases only) and field (bit 18) names: a name that is
    // not found, or whose text is missing, stops the resolving.
    auto resolve = [&](int32_t bit, const std::vector<std::map<std::string, int32_t>>& byType, size_t text,
                       size_t argument, size_t other) {
      if (!(flags & bit) || static_cast<size_t>(type) >= byType.size()) return true;
      if (command.strings.size() <= text) return false;
      const auto& names = byType[static_cast<size_t>(type)];
      auto found = names.find(command.strings[text]);
      if (found == names.end()) return false;
      command.args[argument] = found->second;
      if (command.args[other] != kListsNames) flags &= ~bit;
      return true;
    };
    if (db != 0 && !resolve(kDataByName, gDataNameIndex[index], 2, 2, 3)) return false;
    if (!resolve(kFieldByName, gFieldNameIndex[index], 3, 3, 2)) return false;
    return true;
  }

  const bool testPlay_;
  std::vector<EventCommand>* list_ = nullptr;
  int commonEventId_ = 0;
  int size_ = 0;
  // Scratch reused from event to event.
  std::vector<int> stack_;
  std::vector<int32_t> scratch_;
  int caseLines_[kMaxCaseLabels] = {};
};

// The value watch reports every store, which prepared commands bypass: the game runs plain.
void GiveUpForValueWatch() {
  DxSetWindowCaption(
      LookupMessage("* ValWatch機能が使われているためコモンイベント高速化「オフ」で起動します。").c_str());
  DxPumpMessages();
  DxSleepPumping(kGiveUpPauseMs);
}

// The main interpreter runs copies of common events (the auto-start ones it keeps, and the run of
// an auto-start or reserved event): they are bound anew with the lists. A running copy is
// assigned command by command, so the command being run stays where it is.
void RebindMainInterpreterCopies() {
  EventInterpreter& main = gMainInterpreter;
  for (CommonEvent& record : main.autoStartEvents)
    if (const CommonEvent* source = gCommonEvents.Find(record.id)) record.commands = source->commands;
  if (main.commands != &main.ownCommands) return;
  const CommonEvent* source = gCommonEvents.Find(main.commonEventId);
  if (!source || source->commands.size() != main.ownCommands.size()) return;
  for (size_t i = 0; i < main.ownCommands.size(); ++i) main.ownCommands[i] = source->commands[i];
}

}  // namespace

void PrecompileCommonEvents() {
  // The give-up leaves every event as it was before this run. Only a 106 can trigger it and no
  // pass rewrites a 106 in test play, so looking first is the same as undoing afterwards.
  if (gStartup.testPlay && UsesValueWatch()) {
    GiveUpForValueWatch();
    return;
  }
  Precompiler precompiler(gStartup.testPlay);
  for (size_t n = 0; n < gCommonEvents.size(); ++n) {
    if (n % kEventsPerPump == 0) DxPumpMessages();
    precompiler.Run(gCommonEvents[n].commands, static_cast<int>(n));
  }
  RebindMainInterpreterCopies();
}
