// Reading every file of a 100 MB keyed, LZ-coded archive, preload included.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "services/startup_facts.h"
#include "data/archive_reader.h"
#include "tools/writers/archive_writer.h"

namespace {

// Built once by the static in the benchmark, so every iteration reads the same archive.
struct Fixture {
  std::string folder, archive;
  std::vector<std::string> paths;
  size_t contentBytes = 0;
  Fixture() {
    folder = (std::filesystem::temp_directory_path() / "grux_archive_bench").string() + "/";
    std::filesystem::create_directories(folder);
    archive = folder + "Data.grux";
    // Files of 64 KB..1 MB mixing repeated text and noise, so the LZ stage has work of both kinds.
    std::mt19937 rng(1);
    std::vector<ArchiveInputFile> files;
    size_t stored = 0;
    // Files are added until an estimate of the stored size reaches 100 MB, each file counted at
    // two thirds of its size. contentBytes keeps the real total.
    for (int i = 0; stored < 100u << 20; ++i) {
      size_t size = (64u << 10) + rng() % (960u << 10);
      std::vector<uint8_t> bytes(size);
      for (size_t p = 0; p < size; ++p)
        bytes[p] = (p / 4096) % 3 != 2 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>("map event "[p % 10]);
      std::string path = "Folder" + std::to_string(i % 8) + "/File" + std::to_string(i) + ".bin";
      // Each read path is the folder, then "Data/", then the packed name; the benchmark sets
      // gStartup.exeFolder to that same folder.
      paths.push_back(folder + "Data/" + path);
      contentBytes += size;
      stored += size * 2 / 3;
      files.push_back({path, std::move(bytes)});
    }
    ArchivePackOptions o;
    o.keyText = "BenchKey";
    auto image = PackArchive(files, o);
    std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                   static_cast<std::streamsize>(image.size()));
    archiveSize = image.size();
  }
  size_t archiveSize = 0;
};

void BM_PreloadAndReadEveryFile(benchmark::State& state) {
  static Fixture fixture;
  gStartup.exeFolder = fixture.folder;
  SetArchiveFileExtension("grux");
  SetArchiveKeyText("BenchKey");
  SetArchiveUse(true);
  std::vector<unsigned char> out;
  for (auto _ : state) {
    // The manager is started and ended in each iteration, so every timed pass includes the
    // preload.
    InitArchiveManager();
    if (PreloadArchive(fixture.archive, false) != 0) state.SkipWithError("preload failed");
    size_t total = 0;
    for (const std::string& p : fixture.paths) {
      if (!ArchiveHookLoad(p.c_str(), &out)) state.SkipWithError("read failed");
      total += out.size();
    }
    benchmark::DoNotOptimize(total);
    EndArchiveManager();
  }
  // Reported sizes in MB: the archive as written against the unpacked content.
  state.counters["archive_MB"] = static_cast<double>(fixture.archiveSize) / (1 << 20);
  state.counters["content_MB"] = static_cast<double>(fixture.contentBytes) / (1 << 20);
}
// Three iterations, each reading the whole archive.
BENCHMARK(BM_PreloadAndReadEveryFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
