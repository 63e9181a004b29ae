// Start-up shared by the fuzz drivers of the game-data readers: seeds for an empty corpus, and a
// game folder of the driver's own that the readers take as the executable and data folder.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "services/startup_facts.h"

// `writeSeeds` fills the corpus folder named by GRUX_FUZZ_SEED_DIR when it is empty. Gives the
// game folder, ending in "/"; `subFolder` is made inside it too.
template <typename WriteSeeds>
std::string StartFuzzGameFolder(const std::string& name, WriteSeeds writeSeeds, const std::string& subFolder = "") {
  const char* seedDir = std::getenv("GRUX_FUZZ_SEED_DIR");
  if (seedDir && std::filesystem::is_empty(seedDir)) writeSeeds(std::string(seedDir));
  std::string folder =
      std::filesystem::temp_directory_path().string() + "/grux_fuzz_" + name + "_" + std::to_string(::getpid()) + "/";
  std::filesystem::create_directories(folder + subFolder);
  gStartup.exeFolder = folder;
  gStartup.dataRoot = folder;
  return folder;
}
