// The string operation's removal (0x800) and replacement (0x900) over a 1 MB text holding
// 100,000 matches, run as the command runs them (the target read, the operator, the store).
#include <benchmark/benchmark.h>

#include <string>

#include "data/event_command.h"
#include "interp/event_interpreter.h"
#include "interp/variable_store.h"
#include "bench/shell_hooks.h"

namespace {

constexpr int32_t kTarget = 3000000;
constexpr int kMatches = 100000;

// 1 MB: 100,000 times "ab" between runs of filler; a removal joins no new match.
const std::string& Text() {
  static const std::string text = [] {
    std::string t;
    t.reserve(1 << 20);
    for (int i = 0; i < kMatches; ++i) t += (i % 2 ? "ab-xyz-q" : "abxyz-q-");
    t.resize(1 << 20, 'z');
    return t;
  }();
  return text;
}

void RunOperator(benchmark::State& state, int32_t op) {
  EventCommand command;
  command.args = {122, kTarget, op, 0};
  command.strings = {"ab", "ba"};
  EventInterpreter run;
  run.currentCommand = &command;
  for (auto _ : state) {
    state.PauseTiming();
    gVariables.SetString(kTarget, Text());
    state.ResumeTiming();
    run.CmdStringOperation();
    benchmark::DoNotOptimize(gVariables.stringVariables.data());
  }
  state.counters["bytes"] = static_cast<double>(Text().size());
}

void BM_RemoveEveryMatch(benchmark::State& state) { RunOperator(state, 0x800); }
void BM_ReplaceEveryMatch(benchmark::State& state) { RunOperator(state, 0x900); }

BENCHMARK(BM_RemoveEveryMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceEveryMatch)->Unit(benchmark::kMillisecond);

}  // namespace
