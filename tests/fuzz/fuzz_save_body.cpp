// Fuzzes the reading of a save body into a save image. The first byte picks the save-format
// version (96 + b % 44), the second whether the texts are UTF-8; the rest is the body. A damaged
// or cut body gives false with the overrun flag, and nothing is sized beyond what the bytes hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/save_image.h"
#include "data/database.h"
#include "data/save_stream.h"
#include "tests/fuzz/fuzz_game_folder.h"
#include "tests/support/small_save_image.h"
#include "tools/writers/database_writer.h"
#include "tools/writers/save_writer.h"

namespace {

constexpr int kOldestVersion = 96;
constexpr int kVersions = 44;  // 96..139

void WriteSeed(const std::string& folder, int n, int version, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> seed = {static_cast<uint8_t>(version - kOldestVersion), 1};
  seed.insert(seed.end(), body.begin(), body.end());
  std::ofstream out(folder + "/seed" + std::to_string(n), std::ios::binary);
  out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
}

void WriteSeeds(const std::string& folder) {
  SaveImage image = testsupport::SmallSaveImage();
  WriteSeed(folder, 0, 139, WriteSaveBodyBytes(image));
  image.system.mapStateOption = 1;
  WriteSeed(folder, 1, 139, WriteSaveBodyBytes(image));
  SaveImage empty;
  WriteSeed(folder, 2, 139, WriteSaveBodyBytes(empty));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string folder = StartFuzzGameFolder("save_body", WriteSeeds, "BasicData");
  Database current;
  AddDatabaseType(current, "t", {1, 2, 1}, 1);
  SaveDatabaseFiles(folder, "BasicData/CDataBase", current);
  gChangeableFieldClasses = {{1, 2, 1}};
  gChangeableFieldDefaults = {{0, 0, 5}};
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  SaveStream stream;
  stream.BeginRead(std::vector<uint8_t>(data + 2, data + size));
  stream.overrun = false;
  stream.version = static_cast<int16_t>(kOldestVersion + data[0] % kVersions);
  stream.textIsUtf8 = (data[1] & 1) != 0;
  SaveImage image;
  const bool ok = ReadSaveBody(image, stream);
  if (ok && stream.overrun) std::abort();
  if (stream.Position() > stream.Size()) std::abort();
  // Nothing read may hold more cells or events than the bytes could carry.
  const size_t bytes = size;
  if (image.map.events.size() > bytes || image.player.stepHistory.size() > bytes ||
      image.map.mapData.tiles[0].size() > bytes + (size_t{1} << 20))
    std::abort();
  if (image.player.followers.size() > 5) std::abort();
  return 0;
}
