// Fuzzes the common-event precompiler on command lists built from the input: loops, branches, case
// labels, label jumps, variable operations and database commands in any order and nesting, as
// damaged files and imports may hold them. Every jump target written must lie inside its list, a
// second run must give the same lists, and the prepared lists must run through the dispatch.
// Each input starts from the same world, so every finding replays on its own.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "services/random.h"
#include "data/common_event.h"
#include "data/database.h"
#include "interp/common_event_slot.h"
#include "interp/event_interpreter.h"
#include "interp/variable_store.h"
#include "map/game_map.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "present/sound/sound_manager.h"
#include "present/text/window_hand_over.h"
#include "state/system_state.h"
#include "tests/fuzz/fuzz_game_folder.h"
#include "tools/writers/database_writer.h"
#include "tools/writers/map_writer.h"
#include "tests/support/scene_records.h"

namespace {

constexpr int32_t kVariableOperation = 121;
constexpr int32_t kRangeFlag = 0x10000;
constexpr int32_t kCodes[] = {0,   103, 103000, 106, 107, 111, 111004, 121, 170, 171, 176, 179, 179000, 212,
                              213, 250, 250101, 401, 420, 420000, 498, 498000, 498001, 499, 2100, 210041};
// No id names a text (a variable operation that appends a text to itself in a loop doubles it
// every pass), and BuildList clears bit 16 of the variable operation's flag word, which -1, -3 and
// INT32_MAX hold (an operation over a range may take a million passes).
constexpr int32_t kValues[] = {0, 1, 2, 3, 10, -1, -3, 7, 2000001, 2000002, 2000099, 2000500, 1600001, 1600004,
                               1000000001, 1000000101, 1100000000, 0x10, 0x12, 0x100, 0x4100, 0x1200,
                               0x2201, 0x20200, 0x60200, INT32_MIN, INT32_MAX};
const char* const kTexts[] = {"", "a", "b", "\\v[1]", "Items", "Apple", "Price", "MessageBox", "note"};

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
  template <typename T, size_t N>
  T Pick(const T (&table)[N]) { return table[Next() % N]; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

std::vector<EventCommand> BuildList(Bytes& in) {
  std::vector<EventCommand> list;
  const size_t count = in.Next() % 40;
  for (size_t i = 0; i < count && !in.Empty(); ++i) {
    EventCommand command;
    command.args.assign(1 + in.Next() % 7, 0);
    command.args[0] = in.Pick(kCodes);
    for (size_t a = 1; a < command.args.size(); ++a) command.args[a] = in.Pick(kValues);
    if (command.args[0] == kVariableOperation && command.args.size() > 4) command.args[4] &= ~kRangeFlag;
    command.indent = static_cast<int8_t>(in.Next() % 4);
    command.strings.resize(in.Next() % 5);
    for (std::string& text : command.strings) text = in.Pick(kTexts);
    list.push_back(std::move(command));
  }
  TerminateCommandList(list);
  return list;
}

void CheckJumps(const std::vector<EventCommand>& list) {
  const int32_t size = static_cast<int32_t>(list.size());
  auto check = [&](const EventCommand& c, size_t k) {
    if (k < c.jumpList.size() && (c.jumpList[k] < 0 || c.jumpList[k] >= size)) __builtin_trap();
  };
  for (const EventCommand& c : list) {
    const int32_t code = c.Code();
    if (code == 103000 || code == 171000 || code == 179000 || code == 498000 || code == 498001) check(c, 0);
    if (code == 176000) check(c, 0), check(c, 1);
    if (code == 420000 || code == 213) check(c, 1);
    if (code >= 111000 && code <= 111006)
      for (size_t k = 6; k <= 10; ++k) check(c, k);
  }
}

// The world as a fresh process has it, built for every input: what one input writes or grows (the
// databases, variables, common events and their slots, the screen, the random state) never
// reaches the next.
void PrepareWorld() {
  gSystemDatabase = Database();
  gSystemDatabase.kind = kSystemDb;
  gSystemDatabase.types.resize(24);
  gSystemDatabase.types[14].entries.resize(100);
  gUserDatabase = Database();
  gUserDatabase.kind = kUserDb;
  AddDatabaseType(gUserDatabase, "Items", {2, 1}, 2);
  gUserDatabase.definitions[0].fieldNames = {"Name", "Price"};
  gUserDatabase.definitions[0].dataNames = {"Apple", "Map"};
  gChangeableDatabase = Database();
  gChangeableDatabase.kind = kChangeableDb;
  AddDatabaseType(gChangeableDatabase, "Party", {1}, 1);
  BuildDatabaseIndexes();
  gCommonEvents = CommonEventList();
  gCommonEvents.Resize(2);
  gCommonEventSlots.clear();
  gVariables = VariableStore();
  gSystemState = SystemState();
  ResetMainInterpreter();
  ResetSceneRecords();
  gWindowHandOver = WindowHandOver();
  gTransferRequest = TransferRequest();
  gScene.state = 0;  // overlays return at once outside a running scene
  gGameMap = GameMap();
  gGameMap.mapId = 1;
  gCommandsThisFrame = 0;
  GenerateRandom(2, 1);
}

// Seeds: lists with a loop holding a branch and a label jump, and comment runs.
void WriteSeeds(const std::string& dir) {
  const std::vector<std::vector<uint8_t>> seeds = {
      {0, 9, 1, 8, 0, 0, 0, 6, 3, 9, 11, 1, 4, 1, 0, 0, 2, 0, 1, 0, 0, 18, 2, 1, 1, 0, 0, 5, 3, 1, 9, 0, 0, 22, 1, 0, 0, 21, 0, 0, 0,
       14, 1, 0, 1, 1, 13, 1, 0, 1, 1},
      {1, 6, 1, 1, 0, 0, 1, 2, 1, 0, 1, 3, 1, 0, 1, 7, 5, 8, 9, 0, 1, 0, 0, 1, 3, 0, 0, 5, 2, 1, 0, 0, 3, 6, 1},
  };
  for (size_t i = 0; i < seeds.size(); ++i) WriteGameDataBytes(dir + "/lists_" + std::to_string(i), seeds[i]);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartFuzzGameFolder("precompiler", WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PrepareWorld();
  Bytes in(data, size);
  gStartup.testPlay = (in.Next() & 1) != 0;
  for (size_t n = 0; n < 2; ++n) gCommonEvents[n].commands = BuildList(in);
  PrecompileCommonEvents();
  std::vector<std::vector<EventCommand>> first;
  for (size_t n = 0; n < 2; ++n) {
    CheckJumps(gCommonEvents[n].commands);
    first.push_back(gCommonEvents[n].commands);
  }
  PrecompileCommonEvents();
  for (size_t n = 0; n < 2; ++n) {
    const std::vector<EventCommand>& again = gCommonEvents[n].commands;
    if (again.size() != first[n].size()) __builtin_trap();
    for (size_t i = 0; i < again.size(); ++i)
      if (again[i].args != first[n][i].args || again[i].jumpList != first[n][i].jumpList ||
          !SameOperandPointers(again[i], first[n][i]))
        __builtin_trap();
  }
  // A bounded run of each prepared list.
  for (size_t n = 0; n < 2; ++n) {
    EventInterpreter run;
    run.Start(&gCommonEvents[n].commands, -1, static_cast<int>(n));
    gCommandsThisFrame = kMaxCommandsPerFrame - 3000;
    for (int call = 0; call < 20 && run.IsRunning() && gCommandsThisFrame < kMaxCommandsPerFrame; ++call) {
      run.ExecuteCommands();
      run.line += 1;
    }
  }
  return 0;
}
