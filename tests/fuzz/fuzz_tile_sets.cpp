// Fuzzes the tile-set reader through LoadTileSets.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "services/startup_facts.h"
#include "tests/fuzz/fuzz_game_folder.h"
#include "data/tile_set.h"
#include "tools/writers/map_writer.h"
#include "tools/writers/tile_set_writer.h"

namespace {

// Holds the path from StartFuzzGameFolder. File names are appended to it with no separator.
std::string gFolder;

// Writes one seed for each file revision from 1 to 4, each holding two copies of a set named
// "seed" with one image.
void WriteSeeds(const std::string& dir) {
  TileSet set;
  set.name = "seed";
  set.images[0] = "base.png";
  for (int revision = 1; revision <= 4; ++revision)
    WriteGameDataBytes(dir + "/tiles_" + std::to_string(revision), WriteTileSetFile({set, set}, revision));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gFolder = StartFuzzGameFolder("tiles", WriteSeeds, "BasicData");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  // Only the offsets an input reaches are zeroed: a 5-byte input has bytes 0 and 3 cleared and
  // keeps the rest.
  for (size_t at : {0, 3, 9})
    if (at < bytes.size()) bytes[at] = 0;  // no checksum, whose mismatch ends the process by design
  // Each input overwrites the same data file, so the load sees only this input's bytes.
  WriteGameDataBytes(gFolder + "BasicData/TileSetData.dat", bytes);
  TileSetList list;
  // Only a load that succeeds is checked, and every set it gives must have as many terrain tags as
  // flags.
  if (LoadTileSets(list))
    for (int32_t i = 0; i < list.GetCount(); ++i)
      if (list[static_cast<size_t>(i)].terrainTags.size() != list[static_cast<size_t>(i)].flags.size()) __builtin_trap();
  return 0;
}
