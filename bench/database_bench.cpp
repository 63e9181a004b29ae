// A changeable type of 5,000 and 10,000 entries x 20 fields (10 numbers, 10 texts of 16 bytes)
// exported to a CSV file and imported back (the count pass, then the store pass, as command 251
// runs them), on tmpfs. The import's peak of extra heap memory is reported against the file size.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "services/startup_facts.h"
#include "data/database.h"
#include "data/database_csv.h"
#include "tools/writers/database_writer.h"

// Live heap bytes and their peak, for the memory figure.
namespace {
std::atomic<long long> gLiveBytes{0};
std::atomic<long long> gPeakBytes{0};
void Count(long long delta) {
  const long long now = gLiveBytes.fetch_add(delta) + delta;
  long long peak = gPeakBytes.load();
  while (now > peak && !gPeakBytes.compare_exchange_weak(peak, now)) {
  }
}
}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  Count(static_cast<long long>(malloc_usable_size(p)));
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  Count(-static_cast<long long>(malloc_usable_size(p)));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

constexpr int kFields = 20;

// Type 0 of gChangeableDatabase: integer and text fields in turn, `rows` entries of distinct values.
void FillType(int rows) {
  gChangeableDatabase = Database();
  std::vector<int> classes;
  for (int f = 0; f < kFields; ++f) classes.push_back(f % 2 == 0 ? 1 : 2);
  AddDatabaseType(gChangeableDatabase, "Bench", classes, rows);
  for (int d = 0; d < rows; ++d) {
    DataEntry& entry = gChangeableDatabase.types[0].entries[static_cast<size_t>(d)];
    for (size_t i = 0; i < entry.ints.size(); ++i) entry.ints[i] = d * 37 - static_cast<int>(i) * 100003;
    for (size_t i = 0; i < entry.texts.size(); ++i) {
      std::string text = "item-" + std::to_string(d) + "-" + std::to_string(i);
      text.resize(16, '.');
      entry.texts[i] = text;
    }
  }
}

// A folder on tmpfs, removed when the program ends.
const std::string& Folder() {
  struct Scratch {
    std::string path = "/dev/shm/grux_database_bench_" + std::to_string(::getpid()) + "/";
    Scratch() {
      std::filesystem::create_directories(path);
      gStartup.exeFolder = path;
    }
    ~Scratch() { std::filesystem::remove_all(path); }
  };
  static const Scratch scratch;
  return scratch.path;
}

void BM_Export(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  Folder();
  FillType(rows);
  for (auto _ : state) benchmark::DoNotOptimize(ExportDatabaseCsv(gChangeableDatabase, "bench.csv", 0, 0, rows));
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(Folder() + "bench.csv"));
}

// The text alone, without the file.
void BM_Format(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  FillType(rows);
  for (auto _ : state) {
    std::string text;
    benchmark::DoNotOptimize(FormatDatabaseCsv(gChangeableDatabase, text, 0, 0, rows));
  }
}

void BM_Import(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  Folder();
  FillType(rows);
  ExportDatabaseCsv(gChangeableDatabase, "bench.csv", 0, 0, rows);
  const double fileBytes = static_cast<double>(std::filesystem::file_size(Folder() + "bench.csv"));
  double peakExtra = 0;
  for (auto _ : state) {
    const long long before = gLiveBytes.load();
    gPeakBytes = before;
    const int32_t counted = ImportDatabaseCsv(gChangeableDatabase, "bench.csv", 0, 0, rows, false);
    const int32_t stored = ImportDatabaseCsv(gChangeableDatabase, "bench.csv", 0, 0, counted, true);
    peakExtra = std::max(peakExtra, static_cast<double>(gPeakBytes.load() - before));
    if (stored != rows) state.SkipWithError("rows lost");
  }
  state.counters["file_bytes"] = fileBytes;
  state.counters["peak_extra_per_file_byte"] = peakExtra / fileBytes;
}

BENCHMARK(BM_Format)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
