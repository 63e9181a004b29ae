// A full game saved and read back: a 100 x 100 map of three layers with 200 events, 5,000
// variables, 100 pictures and a changeable database of 20 types x 100 entries x 20 fields,
// written by WriteSaveFile and read by LoadGame into its cached image, on tmpfs. The disk sync of
// the atomic write is measured apart (the same bytes through WriteFileAtomic alone).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/save_game.h"
#include "app/save_image.h"
#include "bench/shell_hooks.h"
#include "data/basic_data.h"
#include "data/database.h"
#include "platform/dx_file.h"
#include "services/startup_facts.h"
#include "tools/writers/database_writer.h"

namespace {

const std::string kPath = "Save/Bench.sav";

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  const std::string root = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
  gStartup.exeFolder = root + "/grux_save_bench/";
  gStartup.dataRoot = gStartup.exeFolder + "Data/";
  std::filesystem::create_directories(gStartup.exeFolder + "Save");
  gBasicData.SetDefaults();
  gBasicData.texts.resize(1);
  gBasicData.texts[0] = "Bench";
  Database changeable;
  changeable.types.clear();
  changeable.definitions.clear();
  std::vector<int> classes(20, 1);
  for (int f = 0; f < 20; f += 4) classes[static_cast<size_t>(f)] = 2;
  for (int t = 0; t < 20; ++t) AddDatabaseType(changeable, "t" + std::to_string(t), classes, 100);
  SaveDatabaseFiles(gStartup.dataRoot, "BasicData/CDataBase", changeable);
  gChangeableFieldClasses.assign(20, std::vector<int32_t>(classes.begin(), classes.end()));
  gChangeableFieldDefaults.assign(20, std::vector<int32_t>(20, 0));

  SaveImage& image = gSaveManager.Image(gStartup.exeFolder + kPath);
  image.map.mapId = 1;
  image.map.mapData.header.width = 100;
  image.map.mapData.header.height = 100;
  image.map.mapData.ResetTiles();
  image.map.tileImageNames.assign(32, "MapChip/autotile.png");
  image.map.events.resize(200);
  for (int i = 0; i < 200; ++i) {
    image.map.events[static_cast<size_t>(i)].id = i;
    image.map.events[static_cast<size_t>(i)].SetGraphic("CharaChip/villager.png");
  }
  image.variables.variableSets[0].assign(5000, 7);
  image.pictures.records.resize(100);
  for (int i = 0; i < 100; ++i) image.pictures.records[static_cast<size_t>(i)].number = i;
  image.changeable = changeable;
}

void BM_WriteAndLoadFullGame(benchmark::State& state) {
  Setup();
  const std::string path = gStartup.exeFolder + kPath;
  for (auto _ : state) {
    if (!WriteSaveFile(false, path)) state.SkipWithError("write failed");
    gSaveManager.SetImageValid(path, false);
    if (!LoadGame(0, LoadMode::kCacheOnly, kPath)) state.SkipWithError("load failed");
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(BM_WriteAndLoadFullGame)->Unit(benchmark::kMillisecond);

// The atomic write of the same file alone: temporary file, write, sync, rename.
void BM_AtomicWriteWithSync(benchmark::State& state) {
  Setup();
  const std::string path = gStartup.exeFolder + kPath;
  std::vector<unsigned char> bytes;
  platform::ReadWholeFile(path, &bytes);
  for (auto _ : state)
    if (!platform::WriteFileAtomic(gStartup.exeFolder + "Save/Copy.sav", bytes.data(), bytes.size())) state.SkipWithError("write failed");
}
BENCHMARK(BM_AtomicWriteWithSync)->Unit(benchmark::kMillisecond);

}  // namespace
