// The interpreter's hot path: 1,000 "normal variable += literal" commands run through Start and
// RunFrame as a map event runs them, once on the plain path (command 121) and once as the fast
// form the precompiler writes (210010), beside a plain C++ loop adding the same literals into an
// int array. Counters: commands per second and allocations per command (a global operator new
// counts them). A last case times an auto-start common event that ends at once and restarts until
// the command guard ends the frame.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <vector>

#include "app/app_globals.h"
#include "data/common_event.h"
#include "data/database.h"
#include "interp/event_interpreter.h"
#include "interp/variable_store.h"
#include "map/game_map.h"
#include "present/screen/screen_object.h"
#include "present/screen/system_state.h"
#include "platform/dx_system.h"
#include "bench/allocation_counter.h"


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
  gScreen.gSceneState = 1;
  gFrameDivisor = 1;
}

// Runs the list as a map event's run, one frame per iteration.
void RunList(benchmark::State& state, const std::vector<EventCommand>& list) {
  EventInterpreter run;
  long long before = gAllocations.load();
  for (auto _ : state) {
    run.Start(&list, 0, -1);
    gCommandsThisFrame = 0;
    run.RunFrame();
  }
  long long allocations = gAllocations.load() - before;
  state.SetItemsProcessed(state.iterations() * kCommands);
  state.counters["allocations_per_command"] =
      static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * kCommands);
  benchmark::DoNotOptimize(gVariables.variableSets[0][0]);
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
  gExeFolder = (std::filesystem::temp_directory_path() / "grux_interpreter_bench").string() + "/";
  std::filesystem::create_directories(gExeFolder);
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
    gScreen.gSceneState = 1;
    gCommandsThisFrame = 0;
    gMainInterpreter.RunFrame();
  }
  // The guard sets a wait of 3 frames, of which this frame took its share.
  if (gMainInterpreter.waitFrames != 3 - gFrameDivisor) state.SkipWithError("the guard was not reached");
  DxShutdownLibrary();
}
BENCHMARK(BM_AutoStartRestartsUntilTheGuard)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
