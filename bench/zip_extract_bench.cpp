// Extracting an archive of 300 small entries into a folder on the disk, as a downloaded mod pack
// would be; the figure is the whole extraction, durability at its end included.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/zip_extraction.h"
#include "tests/support/temp_folder.h"
#include "tools/writers/zip_writer.h"

namespace {

void BM_Extract300SmallEntries(benchmark::State& state) {
  testsupport::TempFolder folder("grux_bench_zip");
  std::vector<ZipEntrySpec> entries;
  for (int i = 0; i < 300; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "pack/e%03d.txt", i);
    entries.push_back({name, std::string(static_cast<size_t>(state.range(0)), static_cast<char>('a' + i % 26))});
  }
  const std::string zipPath = folder.path() + "/in.zip";
  std::ofstream(zipPath, std::ios::binary) << WriteStoredZip(entries);
  const std::string dest = folder.path() + "/dest/";
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(dest);
    state.ResumeTiming();
    if (!ExtractZipToFolder(zipPath, dest, "")) state.SkipWithError("extraction failed");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * entries.size()));
}
BENCHMARK(BM_Extract300SmallEntries)->Arg(0)->Arg(1024)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
