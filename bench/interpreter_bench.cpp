// The interpreter's hot path: 1,000 "normal variable += literal" commands run through Start and
// RunFrame as a map event runs them, once on the plain path (command 121) and once as the fast
// form the precompiler writes (210010), beside a plain C++ loop adding the same literals into an
// int array. Counters: commands per second and allocations per command (a global operator new
// counts them). A last case times an auto-start common event that ends at once and restarts until
// the command guard ends the frame. The precompiled cases: the same 1,000 additions as a parallel
// common event, prepared by the precompiler and run by its slot, and the precompiler itself over
// 1,000 common events of 500 commands. Two cases time the variable operation plus reading the
// player's precise x and whether a map tile is blocked.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "services/startup_facts.h"
#include "data/common_event.h"
#include "data/database.h"
#include "interp/common_event_slot.h"
#include "interp/event_interpreter.h"
#include "interp/variable_store.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "state/system_state.h"
#include "platform/dx_system.h"
#include "bench/allocation_counter.h"
#include "bench/shell_hooks.h"


namespace {

constexpr int kCommands = 1000;
constexpr int kVariables = 100;

void PrepareWorld() {
  static bool done = false;
  if (done) return;
  done = true;
  gSystemDatabase.types.resize(24);
  gSystemDatabase.types[14].entries.resize(kVariables);
  gCommonEvents.Resize(1);
  gVariables = VariableStore();
  gGameMap.mapId = 1;
  gScene.state = 1;
  gScreenFacts.frameDivisor = 1;
}

// Runs `frame` once per iteration, counting kCommands commands and the allocations per command.
template <typename Frame>
void RunFrames(benchmark::State& state, Frame frame) {
  long long before = gAllocations.load();
  for (auto _ : state) {
    gCommandsThisFrame = 0;
    frame();
  }
  long long allocations = gAllocations.load() - before;
  state.SetItemsProcessed(state.iterations() * kCommands);
  state.counters["allocations_per_command"] =
      static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * kCommands);
  benchmark::DoNotOptimize(gVariables.variableSets[0][0]);
}

// Runs the list as a map event's run, one frame per iteration.
void RunList(benchmark::State& state, const std::vector<EventCommand>& list) {
  EventInterpreter run;
  RunFrames(state, [&] {
    run.Start(&list, 0, -1);
    run.RunFrame();
  });
}

void BM_PlainAddLiteral(benchmark::State& state) {
  PrepareWorld();
  std::vector<EventCommand> list;
  for (int i = 0; i < kCommands; ++i) {
    EventCommand command;
    // normal variable (i mod 100) += literal i: a = 1, A and B literal.
    command.args = {121, 2000000 + i % kVariables, i, 0, 0x100 | 0x4 | 0x8};
    list.push_back(command);
  }
  list.push_back(MakeEndCommand());
  RunList(state, list);
}
BENCHMARK(BM_PlainAddLiteral);

void BM_FastAddLiteral(benchmark::State& state) {
  PrepareWorld();
  static int32_t zero = 0;
  std::vector<EventCommand> list;
  for (int i = 0; i < kCommands; ++i) {
    EventCommand command;
    command.args = {210010, 2000000 + i % kVariables, i, 0};
    list.push_back(command);
  }
  list.push_back(MakeEndCommand());
  // The precompiler's pointers: the target's storage, the literal in the command, and 0.
  for (int i = 0; i < kCommands; ++i) {
    EventCommand& command = list[static_cast<size_t>(i)];
    command.operandPointers = {gVariables.GetAddress(2000000 + i % kVariables, 0), &command.args[2], &zero};
  }
  RunList(state, list);
}
BENCHMARK(BM_FastAddLiteral);

// System variables through the plain command: the frame count (28) read into a normal
// variable, and a literal written into system variable 0.
void BM_PlainReadSystemVariable(benchmark::State& state) {
  PrepareWorld();
  std::vector<EventCommand> list;
  for (int i = 0; i < kCommands; ++i) {
    EventCommand command;
    // normal variable (i mod 100) = system variable 28 + literal 0.
    command.args = {121, 2000000 + i % kVariables, 9000028, 0, 0x8};
    list.push_back(command);
  }
  list.push_back(MakeEndCommand());
  RunList(state, list);
}
BENCHMARK(BM_PlainReadSystemVariable);

void BM_PlainWriteSystemVariable(benchmark::State& state) {
  PrepareWorld();
  std::vector<EventCommand> list;
  for (int i = 0; i < kCommands; ++i) {
    EventCommand command;
    // system variable 0 = literal i + literal 0.
    command.args = {121, 9000000, i, 0, 0x4 | 0x8};
    list.push_back(command);
  }
  list.push_back(MakeEndCommand());
  RunList(state, list);
  benchmark::DoNotOptimize(gSystemState.systemValue0);
}
BENCHMARK(BM_PlainWriteSystemVariable);

// The variable operation plus (124) reading a fact into normal variable (i mod 100): the
// player's precise x (character -2, fact 2), and whether a tile of a 40 x 30 map is blocked
// (position fact 2 at tile (i mod 40, i mod 30)).
void PrepareFloorMap() {
  GameMap& map = gGameMap;
  map.mapData.header.width = 40;
  map.mapData.header.height = 30;
  map.mapData.ResetTiles();
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 30; ++y) map.mapData.SetTile(0, x, y, (x + y) % 7 == 0 ? 2 : 1);
  map.tileFlags.assign(64, 0);
  map.tileFlags[34] = 0xF;
  map.terrainTags.assign(64, 0);
  gPlayer.x = 24;
  gPlayer.y = 18;
}

void BM_VariablePlusPlayerPreciseX(benchmark::State& state) {
  PrepareWorld();
  PrepareFloorMap();
  std::vector<EventCommand> list;
  for (int i = 0; i < kCommands; ++i) {
    EventCommand command;
    command.args = {124, 2000000 + i % kVariables, 1 << 12, -2, 2};
    list.push_back(command);
  }
  list.push_back(MakeEndCommand());
  RunList(state, list);
}
BENCHMARK(BM_VariablePlusPlayerPreciseX);

void BM_VariablePlusTileBlocked(benchmark::State& state) {
  PrepareWorld();
  PrepareFloorMap();
  std::vector<EventCommand> list;
  for (int i = 0; i < kCommands; ++i) {
    EventCommand command;
    command.args = {124, 2000000 + i % kVariables, 2 << 12 | 2 << 16, i % 40, i % 30};
    list.push_back(command);
  }
  list.push_back(MakeEndCommand());
  RunList(state, list);
}
BENCHMARK(BM_VariablePlusTileBlocked);

void BM_BaselineLoop(benchmark::State& state) {
  std::vector<int32_t> values(kVariables, 0);
  std::vector<int32_t> literals(kCommands);
  for (int i = 0; i < kCommands; ++i) literals[static_cast<size_t>(i)] = i;
  for (auto _ : state) {
    for (int i = 0; i < kCommands; ++i) {
      values[static_cast<size_t>(i % kVariables)] += literals[static_cast<size_t>(i)];
      benchmark::ClobberMemory();
    }
  }
  benchmark::DoNotOptimize(values.data());
  state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_BaselineLoop);

// An auto-start common event that ends at once: the main interpreter restarts it until the guard
// reports (the closed window ends the game there, as the overlay does on a closed window).
void BM_AutoStartRestartsUntilTheGuard(benchmark::State& state) {
  PrepareWorld();
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  // The guard's report goes to the error log beside the "executable".
  gStartup.exeFolder = (std::filesystem::temp_directory_path() / "grux_interpreter_bench").string() + "/";
  std::filesystem::create_directories(gStartup.exeFolder);
  DxSetScreenMode(640, 480, 32, 60);
  DxChangeWindowMode(1);
  if (DxStartLibrary() != 0) {
    state.SkipWithError("no window");
    return;
  }
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  DxPumpMessages();
  gCommonEvents[0].trigger = 0x21;  // auto-start while 0 == 0 (a literal as its variable)
  gCommonEvents[0].conditionVariable = 0;
  gCommonEvents[0].commands = {MakeEndCommand()};
  for (auto _ : state) {
    gMainInterpreter.SetupMain(1);
    gScene.state = 1;
    gCommandsThisFrame = 0;
    gMainInterpreter.RunFrame();
  }
  // The guard sets a wait of 3 frames, of which this frame took its share.
  if (gMainInterpreter.waitFrames != 3 - gScreenFacts.frameDivisor) state.SkipWithError("the guard was not reached");
  DxShutdownLibrary();
}
BENCHMARK(BM_AutoStartRestartsUntilTheGuard)->Unit(benchmark::kMillisecond)->Iterations(3);

// The additions as common event 0, parallel always: the precompiler makes each a 210010 (the
// flags carry no literal bits, which the prepared form does not take; numbers below 1,000,000
// are literals either way), and the slot starts the event again every frame.
void BM_PrecompiledSlotAddLiteral(benchmark::State& state) {
  PrepareWorld();
  CommonEvent& event = gCommonEvents[0];
  const CommonEvent saved = event;
  event.trigger = 0x03;
  event.commands.clear();
  for (int i = 0; i < kCommands; ++i) {
    EventCommand command;
    command.args = {121, 2000000 + i % kVariables, i, 0, 0x100};
    event.commands.push_back(command);
  }
  event.commands.push_back(MakeEndCommand());
  PrecompileCommonEvents();
  if (event.commands[0].Code() != 210010) state.SkipWithError("not prepared");
  CommonEventSlot slot(0);
  RunFrames(state, [&] { slot.RunFrame(); });
  slot.interpreter.clear();
  event = saved;
}
BENCHMARK(BM_PrecompiledSlotAddLiteral);

// 1,000 common events of 500 commands: comment runs, variable operations, branches with case
// labels, loops with break and continue, and label jumps, prepared from their plain form.
void BM_Precompile1000Events(benchmark::State& state) {
  PrepareWorld();
  std::vector<EventCommand> script;
  auto add = [&](std::vector<int32_t> args, int indent = 0, std::vector<std::string> strings = {}) {
    EventCommand command;
    command.args = std::move(args);
    command.indent = static_cast<int8_t>(indent);
    command.strings = std::move(strings);
    script.push_back(std::move(command));
  };
  add({212}, 0, {"top"});
  while (script.size() < 490) {
    add({103}, 0, {"step"});
    add({103}, 0, {"another"});
    add({121, 2000001, 2000002, 3, 0x100});
    add({111, 1, 2000001, 10, 0x10 | 1});
    add({401, 1});
    add({121, 2000002, 1, 0, 0x100}, 1);
    add({420, 0});
    add({121, 2000003, 1, 0, 0x200}, 1);
    add({499});
    add({179, 4});
    add({121, 1600001, 2000001, 2, 0x1000}, 1);
    add({176}, 1);
    add({498});
    add({170});
    add({171}, 1);
    add({498});
  }
  add({213}, 0, {"top"});
  script.resize(499);
  script.push_back(MakeEndCommand());
  gCommonEvents.Resize(1000);
  for (size_t n = 0; n < gCommonEvents.size(); ++n) gCommonEvents[n].commands = script;
  gVariables = VariableStore();
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t n = 0; n < gCommonEvents.size(); ++n) gCommonEvents[n].commands = script;
    state.ResumeTiming();
    PrecompileCommonEvents();
  }
  state.SetItemsProcessed(state.iterations() * 1000 * 500);
  gCommonEvents.Resize(1);
  gCommonEvents[0].commands = {MakeEndCommand()};
  gVariables = VariableStore();
}
BENCHMARK(BM_Precompile1000Events)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
