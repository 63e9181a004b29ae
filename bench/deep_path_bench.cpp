// The folders of a deep path made as a script's file write makes them (CreateDirectoryPath below
// the game folder), 100 and 1,000 levels deep, in a folder below the system's temporary folder:
// the cost should grow with the depth, not faster. The tree is removed between runs, untimed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "services/text_utils.h"

namespace {

namespace fs = std::filesystem;

const std::string& BenchFolder() {
  static const std::string folder =
      (fs::temp_directory_path() / ("grux_deep_path_bench_" + std::to_string(static_cast<long>(::getpid()))))
          .string() + "/";
  return folder;
}

void BM_MakeNestedFolders(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  std::string path;
  for (int i = 0; i < depth; ++i) path += "d/";
  path += "deep.txt";
  std::error_code error;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(BenchFolder(), error);
    fs::create_directories(BenchFolder(), error);
    state.ResumeTiming();
    benchmark::DoNotOptimize(CreateDirectoryPath(path, BenchFolder()));
  }
  if (!fs::is_directory(BenchFolder() + path.substr(0, path.size() - 9))) state.SkipWithError("folders not made");
  fs::remove_all(BenchFolder(), error);
  state.counters["folders"] = depth;
}
BENCHMARK(BM_MakeNestedFolders)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
