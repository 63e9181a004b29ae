// LoadBasicData over arbitrary bytes (through a file, as the game reads it).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "data/basic_data.h"
#include "tools/writers/basic_data_writer.h"

namespace {
// One temporary file per process, named by pid, overwritten for each input.
std::string gPath;
void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gPath = (std::filesystem::temp_directory_path() / ("grux_fuzz_game_" + std::to_string(getpid()) + ".dat")).string();
  const char* dir = std::getenv("GRUX_FUZZ_SEED_DIR");
  // Seeds are written only into an empty seed folder, one per envelope kind: seed0 to seed2.
  if (!dir || !std::filesystem::is_empty(dir)) return 0;
  int n = 0;
  for (EnvelopeKind kind : {EnvelopeKind::Plain, EnvelopeKind::Scrambled, EnvelopeKind::Protected}) {
    BasicDataFile d = DefaultBasicDataFile();
    d.hiddenText = "hidden";
    EnvelopeOptions o;
    o.kind = kind;
    o.seeds[0] = 3, o.seeds[1] = 4, o.seeds[2] = 5;
    auto file = WriteGameDat(d, o);
    WriteFile(std::string(dir) + "/seed" + std::to_string(n++), file.data(), file.size());
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // LoadBasicData takes a path, so each input goes to disk first.
  WriteFile(gPath, data, size);
  // Resets the global data so one input's results do not carry into the next.
  gBasicData.SetDefaults();
  LoadBasicData(gPath, false);
  return 0;
}
