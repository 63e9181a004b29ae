// A 100 MB download from a server on 127.0.0.1 into the game folder, against writing the same
// 100 MB there with one WriteFileAtomic; the download also reports the growth of peak resident
// memory and the processor time of the per-frame poll. The same body into a string variable
// (in memory only, or kept as a file too; converted from the legacy code page or not) gives the
// cost of the text path against the file path.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/http_download.h"
#include "interp/variable_store.h"
#include "platform/dx_file.h"
#include "data/data_file_cursor.h"
#include "services/startup_facts.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr size_t kChunk = 64 << 10;
constexpr size_t kChunks = 1600;  // 100 MiB
constexpr size_t kBodySize = kChunk * kChunks;

long PeakMemoryKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

double ThreadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

void BM_WriteFileAtomic100MB(benchmark::State& state) {
  testsupport::TempFolder folder("grux_bench_write");
  std::string body(kBodySize, 'z');
  for (auto _ : state) {
    if (!platform::WriteFileAtomic(folder.path() + "/big.bin", body.data(), body.size())) state.SkipWithError("write");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}
BENCHMARK(BM_WriteFileAtomic100MB)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// Runs one download of the 100 MiB body per iteration; the request is `request` with the URL set.
void RunDownloads(benchmark::State& state, DownloadRequest request) {
  testsupport::TempFolder folder("grux_bench_download");
  std::string savedExe = gStartup.exeFolder;
  gStartup.exeFolder = folder.path() + "/";
  const std::string chunk(kChunk, 'z');
  testsupport::TestServer server([&](const testsupport::Request&, int fd) {
    testsupport::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBodySize) + "\r\n\r\n");
    for (size_t i = 0; i < kChunks; ++i) testsupport::Send(fd, chunk);
  });
  double pollMicros = 0, pollMax = 0;
  long polls = 0, peakGrowth = 0;
  for (auto _ : state) {
    std::ofstream("/proc/self/clear_refs") << "5";
    long before = PeakMemoryKiB();
    request.url = server.Url("/big.bin");
    StartDownload(request);
    while (gDownloadWorker.game.busy) {
      double start = ThreadCpuMicros();
      PollDownload();
      double spent = ThreadCpuMicros() - start;
      pollMicros += spent;
      pollMax = std::max(pollMax, spent);
      ++polls;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (gDownloadState.publishedResult != 1) state.SkipWithError("download failed");
    if (request.target > 0 && gVariables.stringVariables[static_cast<size_t>(request.target % 1000000)].size() != kBodySize)
      state.SkipWithError("text variable incomplete");
    peakGrowth = std::max(peakGrowth, PeakMemoryKiB() - before);
    if (request.target > 0) gVariables.SetString(request.target, "");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
  state.counters["poll_us_mean"] = polls ? pollMicros / static_cast<double>(polls) : 0;
  state.counters["poll_us_max"] = pollMax;
  state.counters["peak_rss_growth_MiB"] = static_cast<double>(peakGrowth) / 1024.0;
  gStartup.exeFolder = savedExe;
}

void BM_Download100MB(benchmark::State& state) {
  DownloadRequest request;
  request.folderText = "game/";
  RunDownloads(state, request);
}
BENCHMARK(BM_Download100MB)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// Arguments: memory only (1) or also a file (0); converted from code page 932 (1) or kept (0).
void BM_Download100MBIntoText(benchmark::State& state) {
  gVariables.stringVariables.resize(10);
  const int savedLocale = gLegacyLocaleIndex;
  gLegacyLocaleIndex = 1;
  DownloadRequest request;
  request.folderText = "game/";
  request.target = 3000001;
  request.memoryOnly = state.range(0) != 0;
  request.convertText = state.range(1) != 0;
  RunDownloads(state, request);
  gLegacyLocaleIndex = savedLocale;
}
BENCHMARK(BM_Download100MBIntoText)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
