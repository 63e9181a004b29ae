// Fuzzes whole save files through the path a load and a peek take. The first byte picks the form:
// even, the rest is slot 1's file as it lies on disk; odd, the rest is a file's plain bytes, which
// the driver seals (seeds, checksum, scramble) so that changed bodies pass the checksum. The file
// is descrambled, its title and version are checked, its body read and its checksum compared,
// first for the peeks of a number and a text (the cached image that slot lists read), then for a
// checked load into the running game (left waiting, never applied). A damaged file is set aside
// and refused; nothing may read outside the bytes or size anything beyond what they hold, and the
// peeks and the load accept the same files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/save_game.h"
#include "app/save_image.h"
#include "data/basic_data.h"
#include "data/database.h"
#include "data/save_files.h"
#include "data/save_stream.h"
#include "tests/fuzz/fuzz_game_folder.h"
#include "tests/support/small_save_image.h"
#include "tools/writers/database_writer.h"
#include "tools/writers/save_writer.h"

namespace {

constexpr int kOldestVersion = 96;
const char* const kTitle = "Fuzz Game";
std::string gFolder;

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A seed in both forms: the sealed file, and its plain bytes for the driver to seal.
void WriteSeed(const std::string& path, std::vector<uint8_t> file) {
  std::vector<uint8_t> seed = {0};
  seed.insert(seed.end(), file.begin(), file.end());
  WriteFile(path, seed);
  UnsealSaveFile(file);
  seed = {1};
  seed.insert(seed.end(), file.begin(), file.end());
  WriteFile(path + "_plain", seed);
}

// A save of every version the writers make, of a small game and of an empty one.
void WriteSeeds(const std::string& folder) {
  SaveImage image = testsupport::SmallSaveImage();
  for (int version = kOldestVersion; version <= SaveStream::kWriteVersion; ++version)
    WriteSeed(folder + "/v" + std::to_string(version),
              WriteSaveFileBytes(image, kTitle, 1000u + static_cast<uint32_t>(version), static_cast<int16_t>(version)));
  SaveImage empty;
  WriteSeed(folder + "/empty", WriteSaveFileBytes(empty, kTitle, 7));
  WriteSeed(folder + "/other_game", WriteSaveFileBytes(empty, "Another", 7));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gFolder = StartFuzzGameFolder("save_file", WriteSeeds, "BasicData");
  std::filesystem::create_directories(gFolder + "Save");
  gBasicData.SetDefaults();
  gBasicData.texts[0] = kTitle;
  Database current;
  AddDatabaseType(current, "t", {1, 2, 1}, 1);
  SaveDatabaseFiles(gFolder, "BasicData/CDataBase", current);
  gChangeableFieldClasses = {{1, 2, 1}};
  gChangeableFieldDefaults = {{0, 0, 5}};
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string save = gFolder + "Save/SaveData01.sav";
  if (size < 1) return 0;
  std::vector<uint8_t> bytes(data + 1, data + size);
  if (data[0] & 1) SealSaveFile(bytes, data[0]);
  WriteFile(save, bytes);
  gSaveManager = SaveManager();
  PeekSaveVariable(1, 2000000, kSlotPrefix);
  PeekSaveString(1, 3000000, kSlotPrefix);
  if (gSaveManager.HasImage(save)) {
    const SaveImage& image = gSaveManager.Image(save);
    // Nothing read may hold more cells or events than the bytes could carry.
    if (image.map.events.size() > size || image.player.stepHistory.size() > size ||
        image.variables.stringVariables.size() > size)
      std::abort();
  }
  const bool peeked = gSaveManager.ImageValid(save);
  // The load reads the file afresh (a refused one was set aside: put it back) and must judge it
  // as the peeks did: a slot list must never offer a save that then cannot be loaded.
  WriteFile(save, bytes);
  gSaveManager = SaveManager();
  if (LoadGame(1, LoadMode::kApply, kSlotPrefix) != peeked) std::abort();
  ResetSaveManager();
  for (const auto& entry : std::filesystem::directory_iterator(gFolder + "Save")) std::filesystem::remove(entry.path());
  return 0;
}
