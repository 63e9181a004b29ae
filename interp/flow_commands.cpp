// Commands that steer a script inside its own list: branches and their case labels, loops,
// label jumps, waits, the ends of a run, the screen freeze and forced move routes.
//
// Three searches are kept for the run in the interpreter's `keptSearches` (interp/kept_searches.h),
// the label jump's in the form the precompiler writes for common events: the next command of a
// case label's indent, a loop end's head, and a label jump's target with its loop-stack
// operations. A jump list the precompiler wrote comes first; the lists themselves are never
// written here.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "services/startup_facts.h"
#include "services/safe_arithmetic.h"
#include "services/error_report.h"
#include "services/text_utils.h"
#include "data/basic_data.h"
#include "data/event_command_code.h"
#include "data/map_data.h"
#include "dict/message_dictionary.h"
#include "interp/event_interpreter.h"
#include "interp/label_scan.h"
#include "interp/map_links.h"
#include "interp/script_text.h"
#include "interp/variable_store.h"
#include "map/game_character.h"
#include "map/game_event.h"
#include "map/game_map.h"
#include "platform/dx_graphics.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "state/system_state.h"

namespace {

using CommandCode::IsCountedLoopHead;
using CommandCode::IsLoopEnd;
using CommandCode::IsLoopHead;


// A jump-list entry, 0 past the end of the list.
int32_t JumpEntry(const EventCommand& command, size_t i) {
  return i < command.jumpList.size() ? command.jumpList[i] : 0;
}

// The running list's command at the line.
const EventCommand& CommandAtLine(const EventInterpreter& in) { return (*in.commands)[static_cast<size_t>(in.line)]; }

// Sets the line from a jump-list target, read with the list's size checked: a target outside
// the list makes the end command run next.
void SetLineFromJumpList(EventInterpreter& in, int64_t value) {
  int64_t last = static_cast<int64_t>(in.commands->size()) - 2;
  in.line = value < -1 || value > last ? static_cast<int>(std::max<int64_t>(last, -1)) : static_cast<int>(value);
}

void PopLoop(EventInterpreter& in) {
  if (!in.loopIndents.empty()) in.loopIndents.pop_back();
  if (!in.loopCounts.empty()) in.loopCounts.pop_back();
}

// Steps the line back to the previous command of that indent (a loop's head), so that the
// command after it runs next; line 0 at the earliest.
void StepBackToIndent(EventInterpreter& in, int indent) {
  const std::vector<EventCommand>& list = *in.commands;
  in.line = std::min(in.line, static_cast<int>(list.size()));
  do {
    --in.line;
  } while (in.line > 0 && list[static_cast<size_t>(in.line)].indent != indent);
  in.line = std::max(in.line, 0);
}

// A case that is not entered: the next command run is the next one of the label's indent.
void SkipCaseBody(EventInterpreter& in) {
  const EventCommand& label = CommandAtLine(in);
  if (!label.jumpList.empty()) {
    SetLineFromJumpList(in, int64_t{JumpEntry(label, 1)} - 1);
    return;
  }
  if (std::span<const int32_t> kept = in.keptSearches.Find(in.line); !kept.empty()) {
    SetLineFromJumpList(in, int64_t{kept[0]} - 1);
    return;
  }
  const int labelLine = in.line;
  in.SkipToSameIndent();
  const int32_t next = in.line + 1;
  in.keptSearches.Keep(labelLine, in.commands->size(), {&next, 1});
}

// A label jump in the prepared form: j[1] the label's line, j[2] the number of loop-stack
// operations, then one pair per operation (-1 and 0: pop; else an indent and a count: push).
void ApplyLabelJump(EventInterpreter& in, std::span<const int32_t> j) {
  int64_t available = j.size() >= 3 ? static_cast<int64_t>((j.size() - 3) / 2) : 0;
  int64_t operations = std::clamp<int64_t>(j.size() >= 3 ? j[2] : 0, 0, available);
  for (int64_t k = 0; k < operations; ++k) {
    int32_t indent = j[static_cast<size_t>(3 + 2 * k)];
    if (indent == -1) {
      PopLoop(in);
    } else {
      in.loopIndents.push_back(indent);
      in.loopCounts.push_back(j[static_cast<size_t>(4 + 2 * k)]);
    }
  }
  SetLineFromJumpList(in, j.size() >= 2 ? j[1] : in.line);
}

// A loop the label scan has seen open: its head's indent and whether it counts.
struct ScannedLoop {
  int indent;
  bool counted;
};

// The label jump of the running command, with the names expanded for this run. A label that
// is not found gives a jump to the command itself with no operations.
std::vector<int32_t> ScanForLabel(EventInterpreter& in, const EventCommand& jump, bool& deterministic) {
  const std::string& rawName = jump.String(0);
  std::vector<int32_t> prepared;
  bool found = ScanLabelJump(*in.commands, in.line, ExpandScriptText(in, rawName),
                             [&in](const std::string& raw) { return ExpandScriptText(in, raw); }, prepared,
                             deterministic);
  if (rawName.find('\\') != std::string::npos) deterministic = false;
  if (!found) return {CommandCode::kJumpToLabel, in.line, 0};
  return prepared;
}

}  // namespace

bool ScanLabelJump(const std::vector<EventCommand>& list, int jumpLine, const std::string& name,
                   const std::function<std::string(const std::string&)>& expandLabel, std::vector<int32_t>& prepared,
                   bool& deterministic) {
  deterministic = true;
  auto matches = [&](const EventCommand& label) {
    const std::string& raw = label.String(0);
    if (raw.find('\\') != std::string::npos) deterministic = false;
    return expandLabel(raw) == name;
  };
  std::vector<ScannedLoop> open;
  std::vector<int32_t> operations;  // pairs, in the order they apply
  auto add = [&](int32_t first, int32_t second, bool atFront) {
    int32_t pair[2] = {first, second};
    operations.insert(atFront ? operations.begin() : operations.end(), pair, pair + 2);
  };
  auto push = [&](const ScannedLoop& loop, bool atFront) {
    add(loop.indent, loop.counted ? 0 : kInfiniteLoopCount, atFront);
  };
  auto pop = [&](bool atFront) { add(-1, 0, atFront); };

  // First: from the start up to the jump, looking for the label; Backward: the label lies
  // before the jump, undo the loops between them; Forward: no label before the jump.
  enum class Phase { First, Backward, Forward } phase = Phase::First;
  int target = -1;
  for (size_t i = 0; i < list.size(); ++i) {
    const EventCommand& c = list[i];
    int32_t code = c.Code();
    bool atJump = static_cast<int>(i) == jumpLine;
    if (phase == Phase::First) {
      if (atJump) {
        phase = Phase::Forward;
      } else if (IsLoopHead(code)) {
        open.push_back({c.indent, IsCountedLoopHead(code)});
      } else if (IsLoopEnd(code)) {
        if (!open.empty()) open.pop_back();
      } else if (code == CommandCode::kLabel && matches(c)) {
        target = static_cast<int>(i);
        phase = Phase::Backward;
      }
    } else if (phase == Phase::Backward) {
      if (atJump) break;
      if (IsLoopHead(code)) {
        open.push_back({c.indent, IsCountedLoopHead(code)});
        pop(true);
      } else if (IsLoopEnd(code) && !open.empty()) {
        push(open.back(), true);
        open.pop_back();
      }
    } else if (IsLoopHead(code)) {
      open.push_back({c.indent, IsCountedLoopHead(code)});
      push(open.back(), false);
    } else if (IsLoopEnd(code)) {
      if (!open.empty()) open.pop_back();
      pop(false);
    } else if (code == CommandCode::kLabel && matches(c)) {
      target = static_cast<int>(i);
      break;
    }
  }
  if (target < 0) return false;
  prepared = {CommandCode::kJumpToLabel, target, static_cast<int32_t>(operations.size() / 2)};
  prepared.insert(prepared.end(), operations.begin(), operations.end());
  return true;
}

// --- Branches ------------------------------------------------------------------------------

bool EventInterpreter::CmdBranchOnVariables() {
  const EventCommand& command = *currentCommand;
  int& state = branchStates[static_cast<size_t>(command.indent)];
  if (!command.jumpList.empty()) {
    // Prepared form: up to four operators in j[2..5] with operand pointer pairs, the case
    // targets in j[6..9], the else target in j[10].
    state = kBranchStateNone;
    int32_t count = std::min(JumpEntry(command, 1), 4);
    for (int32_t k = 0; k < count; ++k) {
      size_t left = static_cast<size_t>(2 * k);
      if (left + 1 >= command.operandPointers.size()) break;
      const int32_t* l = command.operandPointers[left];
      const int32_t* r = command.operandPointers[left + 1];
      if (l && r && CompareCondition(JumpEntry(command, 2 + static_cast<size_t>(k)), *l, *r, *r)) {
        SetLineFromJumpList(*this, JumpEntry(command, 6 + static_cast<size_t>(k)));
        return true;
      }
    }
    SetLineFromJumpList(*this, JumpEntry(command, 10));
    return true;
  }
  int32_t count = command.Arg(1) & 0x0F;
  int result = 0;
  for (int32_t k = 1; k <= count; ++k) {
    size_t base = static_cast<size_t>(3 * k);
    int32_t left = ReadVariable(command.Arg(base - 1));
    int32_t flags = command.Arg(base + 1);
    int32_t right = (flags & 0x10) ? command.Arg(base) : ReadVariable(command.Arg(base));
    if (CompareCondition(flags & 0x0F, left, right, right)) {
      result = k;
      break;
    }
  }
  state = result;
  return true;
}

bool EventInterpreter::CmdBranchOnStrings() {
  const EventCommand& command = *currentCommand;
  int32_t count = command.Arg(1) & 0x0F;
  int result = 0;
  for (int32_t k = 0; k < count; ++k) {
    int32_t packed = command.Arg(2 + static_cast<size_t>(k));
    std::string left = ReadString(packed & 0xFFFFFF);
    std::string right = ((packed >> 24) & 0x0F) == 0
                            ? ExpandScriptText(*this, command.String(static_cast<size_t>(k)))
                            : ExpandScriptText(*this, ReadString(command.Arg(2 + static_cast<size_t>(count + k))));
    bool holds = false;
    switch ((static_cast<uint32_t>(packed) >> 28) & 0x0F) {
      case 0: holds = left == right; break;
      case 1: holds = left != right; break;
      case 2: holds = FindInCodedText(left, right) >= 0; break;
      case 3: holds = FindInCodedText(left, right) == 0; break;
      default: break;
    }
    if (holds) {
      result = k + 1;
      break;
    }
  }
  branchStates[static_cast<size_t>(command.indent)] = result;
  return true;
}

bool EventInterpreter::CmdBranchCase() {
  const EventCommand& command = *currentCommand;
  if (!command.jumpList.empty() && command.jumpList[0] == 2) {
    SetLineFromJumpList(*this, int64_t{JumpEntry(command, 1)} - 1);
    return true;
  }
  // Otherwise the state decides, as for a label without a jump list (a list not entered is a
  // kept or prepared skip to the next label).
  return CmdBranchCaseScan();
}

bool EventInterpreter::CmdBranchCaseScan() {
  const EventCommand& command = *currentCommand;
  int& state = branchStates[static_cast<size_t>(command.indent)];
  if (state == command.Arg(1)) {
    state = kBranchStateNone;
    return true;
  }
  SkipCaseBody(*this);
  return true;
}

bool EventInterpreter::CmdBranchEnd() {
  branchStates[static_cast<size_t>(currentCommand->indent)] = kBranchStateNone;
  return true;
}

// --- Loops ---------------------------------------------------------------------------------

bool EventInterpreter::CmdLoop() {
  loopIndents.push_back(currentCommand->indent);
  loopCounts.push_back(kInfiniteLoopCount);
  return true;
}

bool EventInterpreter::CmdLoopCount() {
  const EventCommand& command = *currentCommand;
  loopIndents.push_back(command.indent);
  loopCounts.push_back(SaturateInt(int64_t{ReadVariable(command.Arg(1))} - 1));
  // Read again: the reads differ only for a random-number id, and both draws count.
  if (ReadVariable(command.Arg(1)) < 1) BreakLoop();
  return true;
}

bool EventInterpreter::CmdBreakLoop() {
  BreakLoop();
  return true;
}

bool EventInterpreter::CmdContinueLoop() {
  if (loopCounts.empty() || loopCounts.back() > 0) ContinueLoop();
  else BreakLoop();
  return true;
}

bool EventInterpreter::CmdLoopEnd() {
  // With no loop running (a jump into a body that pushed nothing) the run goes on after it.
  if (loopCounts.empty() || loopIndents.empty() || loopCounts.back() <= 0) {
    PopLoop(*this);
    return true;
  }
  loopCounts.back() -= 1;
  // The loop's head is found once per loop end in a run and kept beside the list.
  const EventCommand& end = CommandAtLine(*this);
  if (!end.jumpList.empty()) {
    SetLineFromJumpList(*this, end.jumpList[0]);
    return true;
  }
  if (std::span<const int32_t> kept = keptSearches.Find(line); !kept.empty()) {
    SetLineFromJumpList(*this, kept[0]);
    return true;
  }
  const int endLine = line;
  StepBackToIndent(*this, end.indent);
  const int32_t head = line;
  keptSearches.Keep(endLine, commands->size(), {&head, 1});
  return true;
}

void EventInterpreter::BreakLoop() {
  if (loopIndents.empty() || loopCounts.empty() || !commands) return;
  int indent = loopIndents.back();
  const std::vector<EventCommand>& list = *commands;
  // The last command of a list is its end command, never a loop end.
  for (size_t i = static_cast<size_t>(std::max(line, -1) + 1); i + 1 < list.size(); ++i) {
    int32_t code = list[i].Code();
    // Any form of the loop end (498 and 498000..498999).
    const bool loopEnd =
        code == CommandCode::kLoopEnd || (code >= FastCommandCode::kLoopEnd && code < FastCommandCode::kLoopEnd + 1000);
    if (loopEnd && list[i].indent == indent) {
      line = static_cast<int>(i);
      PopLoop(*this);
      return;
    }
  }
}

void EventInterpreter::ContinueLoop() {
  if (loopIndents.empty() || loopCounts.empty() || !commands) return;
  loopCounts.back() -= 1;
  StepBackToIndent(*this, loopIndents.back());
}

// --- Labels --------------------------------------------------------------------------------

bool EventInterpreter::CmdJumpToLabel() {
  const EventCommand& jump = CommandAtLine(*this);
  if (!jump.jumpList.empty()) {
    ApplyLabelJump(*this, jump.jumpList);
    return true;
  }
  if (std::span<const int32_t> kept = keptSearches.Find(line); !kept.empty()) {
    ApplyLabelJump(*this, kept);
    return true;
  }
  bool deterministic = true;
  const int jumpLine = line;
  std::vector<int32_t> prepared = ScanForLabel(*this, jump, deterministic);
  ApplyLabelJump(*this, prepared);
  if (deterministic) keptSearches.Keep(jumpLine, commands->size(), prepared);
  return true;
}

// --- Ends, waits and the screen ------------------------------------------------------------

bool EventInterpreter::CmdEndEvent() {
  EndRun();
  return true;
}

bool EventInterpreter::CmdEraseEvent() {
  const EventCommand& command = *currentCommand;
  int32_t eventId = ReadVariable(command.Arg(1));
  auto eraseFrames = [&] { return command.Arg(2) >= 0 ? std::max(ReadVariable(command.Arg(2)), 0) : 0; };
  if (command.Arg(1) >= 0) {
    if (Game_Event* event = FindMapEvent(eventId)) event->StartErase(eraseFrames());
    ++line;
    return false;
  }
  if (mapEventId >= 0) {
    if (startMapId != gGameMap.mapId) {
      EndRun();
      return false;
    }
    if (Game_Event* event = FindMapEvent(mapEventId)) event->StartErase(eraseFrames());
    EndRun();
    if (isMain && callDepth == 0) StartNextEvent();
    return false;
  }
  if (commonEventId >= 0)
    ShowErrorOverlay(true, LookupMessage("【エラー】イベントの一時消去：コモンイベントを一時消去することはできません。"),
                     DescribeProcessingPoint(), "");
  return false;
}

bool EventInterpreter::CmdReturnToTitle() {
  gScene.state = 0;
  gVariables.SetNumber(VariableIds::kSystemVariable + 120, 2);
  EndRun();
  return true;
}

// The end runs the orderly path: the frame loop sees the scene state and returns, and the
// shutdown writes the settings and exits with code 0.
bool EventInterpreter::CmdEndGame() {
  gScene.state = -1;
  EndRun();
  return true;
}

bool EventInterpreter::CmdFreezeScreen() {
  gSystemState.mapDisplayLive = 0;
  DxCaptureScreenRect(0, 0, gScreenFacts.width, gScreenFacts.height, gScreen.frozenScreenImage);
  return true;
}

bool EventInterpreter::CmdUnfreezeScreen() {
  gSystemState.mapDisplayLive = 1;
  return true;
}

bool EventInterpreter::CmdWait() {
  const EventCommand& command = *currentCommand;
  // Read again for the store: both draws of a random-number id count.
  waitFrames = ReadVariable(command.Arg(1)) < 0 ? 0 : ReadVariable(command.Arg(1));
  return true;
}

bool EventInterpreter::CmdMoveRoute() {
  const EventCommand& command = *currentCommand;
  Game_Character* character = FindCharacter(command.Arg(1));
  if (!character || command.moveRoutes.empty()) return true;
  const MoveRoute& stored = command.moveRoutes[0];
  if (stored.WaitsForEnd()) waitedCharacter = command.Arg(1);
  if (gBasicData.Value(15) >= 230) ForceMoveRoute(*character, ResolveMoveRoute(stored));
  else ForceMoveRoute(*character, stored);
  if (gVariables.GetSystemVariable(50) != 0) RunMoveRoute(*character);
  return true;
}

bool EventInterpreter::CmdWaitForMoveRoutes() {
  waitingForAllRoutes = 1;
  return true;
}
