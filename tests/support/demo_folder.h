// The built Game beside the generated demo's "Data/" folder, for the tests that run the real program.
#pragma once
#include <filesystem>
#include <fstream>

#include "tools/writers/demo_game_writer.h"

namespace testsupport {

inline void LayDemoGame(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  fs::create_directories(root / "Data");
  fs::copy_file(GRUX_BINARY_DIR "/Game", root / "Game");
  fs::permissions(root / "Game", fs::perms::owner_all);
  for (const ArchiveInputFile& f : BuildDemoGameFiles()) {
    fs::path path = root / "Data" / f.path;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
  }
}

}  // namespace testsupport
