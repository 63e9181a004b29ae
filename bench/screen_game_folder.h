// The start of the picture and movie benchmarks: the renderer on a back buffer of the benchmark's
// size, the screen globals to match, and an empty game folder below the system's temporary
// folder that the game reads its files from.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/basic_data.h"
#include "platform/back_buffer.h"
#include "platform/dx_file.h"
#include "services/startup_facts.h"
#include "tools/writers/media_writer.h"

// Starts a `width` x `height` screen and makes "/tmp/grux_<name>_bench_<pid>/" the data folder.
inline void StartBenchScreenAndFolder(int width, int height, const std::string& name) {
  platform::GraphicsStart(width, height);
  gScreenFacts.width = width;
  gScreenFacts.height = height;
  gScreenFacts.drawScale = 1;
  gScreenFacts.frameDivisor = 1;
  gBasicData.values.resize(16);
  gStartup.dataRoot = "/tmp/grux_" + name + "_bench_" + std::to_string(static_cast<long>(::getpid())) + "/";
  platform::CreateDirectories(gStartup.dataRoot);
}

// Writes `bytes` as the data folder's file `name`.
inline void WriteBenchFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  platform::WriteFileAtomic(gStartup.dataRoot + name, bytes.data(), bytes.size());
}
