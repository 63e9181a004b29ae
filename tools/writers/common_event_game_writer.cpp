#include "data/event_command_code.h"
#include "tools/writers/event_command_builder.h"
#include "tools/writers/common_event_game_writer.h"

#include "data/common_event.h"
#include "data/map_data.h"
#include "tools/writers/common_event_writer.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/map_writer.h"

namespace {

// The scripts below spell many codes: the names stand alone.
using namespace CommandCode;

constexpr int32_t Var(int i) { return 2000000 + i; }
constexpr int32_t kLiteralRight = 0x10;

EventCommand Cmd(std::vector<int32_t> args, int indent = 0, std::vector<std::string> strings = {}) {
  EventCommand c;
  c.args = std::move(args);
  c.indent = static_cast<int8_t>(indent);
  c.strings = std::move(strings);
  return c;
}
// target A= (a C b); values below 1000000 are numbers, others variable ids.
EventCommand Op(int32_t target, int32_t a, int32_t b, int assign, int calc, int indent = 0) {
  return Cmd({kVariableOperation, target, a, b, (assign << 8) | (calc << 12)}, indent);
}
EventCommand Set(int i, int32_t value, int indent = 0) { return Op(Var(i), value, 0, 0, 0, indent); }
EventCommand Add(int i, int32_t value, int indent = 0) { return Op(Var(i), value, 0, 1, 0, indent); }
// A branch on one condition against a number: 0 >, 1 >=, 2 =, 6 bits.
EventCommand If(int i, int32_t value, int op, int indent = 0) {
  return Cmd({kBranchOnVariables, 1, Var(i), value, op | kLiteralRight}, indent);
}
EventCommand Report(const std::string& text, int indent = 0) {
  return Cmd({kDebugText}, indent, {"MessageBox:" + text});
}

// Starts by itself while variable 0 is 0: a counted loop, a branch with an else case, an unbounded
// loop with break and continue, a call with an argument and a result, a label jump out of a loop.
CommonEvent Checks() {
  CommonEvent e;
  e.name = "Checks";
  e.trigger = 0x21;  // auto-start while variable 0 = 0
  e.conditionVariable = Var(0);
  e.conditionValue = 0;
  e.commands = Script({
      Cmd({kComment}, 0, {"Sum 1..10, branch on it, count evens, call, jump."}), Cmd({kComment}, 0, {"Reports once."}),
      Set(1, 0),
      Cmd({kLoopCount, 10}), Add(2, 1, 1), Op(Var(1), Var(1), Var(2), 0, 0, 1), Cmd({kLoopEnd}),
      If(1, 55, 2), Cmd({kCaseLabel, 1}), Set(3, 1, 1), Cmd({kElseLabel, 0}), Set(3, 2, 1), Cmd({kBranchEnd}),
      Cmd({kLoop}),
      Add(4, 1, 1),
      If(4, 7, 1, 1), Cmd({kCaseLabel, 1}, 1), Cmd({kBreakLoop}, 2), Cmd({kBranchEnd}, 1),
      If(4, 1, 6, 1), Cmd({kCaseLabel, 1}, 1), Cmd({kContinueLoop}, 2), Cmd({kBranchEnd}, 1),
      Add(5, 1, 1),
      Cmd({kLoopEnd}),
      Cmd({kCallEvent, 500003, 1 | 0x1000000, Var(1), Var(6)}),
      Cmd({kLoop}), Add(9, 1, 1), If(9, 4, 1, 1), Cmd({kCaseLabel, 1}, 1), Cmd({kJumpToLabel}, 2, {"done"}),
      Cmd({kBranchEnd}, 1), Cmd({kLoopEnd}),
      Set(10, 99),
      Cmd({kLabel}, 0, {"done"}),
      Report("sum=\\v[1] branch=\\v[3] evens=\\v[5] call=\\v[6] jumps=\\v[9] skipped=\\v[10]"),
      Set(0, 1),
  });
  return e;
}

// Runs while variable 0 is 1: counts frames to 10, then hands over to the finisher.
CommonEvent Counter() {
  CommonEvent e;
  e.name = "Counter";
  e.trigger = 0x22;  // parallel while variable 0 = 1
  e.conditionVariable = Var(0);
  e.conditionValue = 1;
  e.commands = Script({Add(7, 1), Cmd({kCallEvent, 500003, 1 | 0x1000000, Var(7), Var(11)}), If(7, 10, 1),
                       Cmd({kCaseLabel, 1}), Set(0, 2, 1), Report("parallel=\\v[7] call=\\v[11]", 1),
                       Cmd({kBranchEnd})});
  return e;
}

// Runs always; once the counter is done, three more frames, then the game ends.
CommonEvent Finisher() {
  CommonEvent e;
  e.name = "Finisher";
  e.trigger = 0x03;  // parallel always
  e.commands = Script({If(0, 2, 2), Cmd({kCaseLabel, 1}), Add(8, 1, 1), If(8, 3, 1, 1), Cmd({kCaseLabel, 1}, 1),
                       Report("always=\\v[8]", 2), Cmd({kEndGame}, 2), Cmd({kBranchEnd}, 1), Cmd({kBranchEnd})});
  return e;
}

// Called with a number; gives back twice it.
CommonEvent Twice(bool valueWatch) {
  CommonEvent e;
  e.name = "Twice";
  e.trigger = 0x00;
  e.resultSlot = 1;
  std::vector<EventCommand> commands;
  if (valueWatch) commands.push_back(Cmd({kDebugText}, 0, {"ValWatch:2000099"}));
  commands.push_back(Op(1600001, 1600000, 2, 0, 2));
  e.commands = Script(std::move(commands));
  return e;
}

}  // namespace

std::vector<ArchiveInputFile> GameWithCommonEvents(const std::vector<CommonEvent>& events) {
  std::vector<ArchiveInputFile> files = BuildDemoGameFiles();
  MapData plain;
  plain.ResetTiles();
  for (ArchiveInputFile& f : files) {
    if (f.path == "BasicData/CommonEvent.dat") f.bytes = WriteCommonEventFile(events);
    if (f.path == demo::kFieldMapFile) f.bytes = WriteMapFile(plain);
  }
  return files;
}

std::vector<ArchiveInputFile> BuildCommonEventGameFiles(bool valueWatch) {
  std::vector<CommonEvent> events = {Checks(), Counter(), Finisher(), Twice(valueWatch)};
  for (size_t i = 0; i < events.size(); ++i) events[i].id = static_cast<int32_t>(i);
  return GameWithCommonEvents(events);
}

std::vector<std::string> CommonEventGameReport() {
  return {"sum=55 branch=1 evens=3 call=110 jumps=4 skipped=0", "parallel=10 call=20", "always=3"};
}
