// Fuzzes the extraction of a downloaded zip archive: every entry lands below the destination or
// nowhere, and damaged archives end without a crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/zip_extraction.h"
#include "tools/writers/zip_writer.h"

namespace fs = std::filesystem;

namespace {

void WriteSeeds(const std::string& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec) || !fs::is_empty(folder, ec)) return;
  std::vector<std::string> seeds = {
      WriteStoredZip({{"a/", ""}, {"a/b.txt", "text"}, {"c\\d.txt", "more"}}),
      WriteStoredZip({{"../up.txt", "x"}, {"/abs", "y"}, {"C:z", "z"}, {"ln", "/tmp", false, true}}),
      WriteStoredZip({{"\xC3\xBC.txt", "u", true}, {"\x83\x65.txt", "s"}, {"bad", "crc", false, false, true}}),
  };
  for (size_t i = 0; i < seeds.size(); ++i)
    std::ofstream(folder + "/seed" + std::to_string(i), std::ios::binary) << seeds[i];
}

// Kept for the whole run (the exit handler removes the folder after static objects are gone).
const std::string& Destination() {
  static const std::string& folder = *new std::string([] {
    std::string path = (fs::temp_directory_path() / ("grux_fuzz_zip_" + std::to_string(getpid()))).string();
    fs::create_directories(path + "/dest");
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(Destination(), ec);
    });
    return path;
  }());
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("GRUX_FUZZ_SEED_DIR")) WriteSeeds(folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = Destination();
  ExtractZipBytesToFolder(std::string(reinterpret_cast<const char*>(data), size), root + "/dest/", ".932");
  // Nothing may appear beside the destination.
  for (auto& entry : fs::directory_iterator(root))
    if (entry.path().filename() != "dest") std::abort();
  std::error_code ec;
  fs::remove_all(root + "/dest", ec);
  fs::create_directories(root + "/dest");
  return 0;
}
