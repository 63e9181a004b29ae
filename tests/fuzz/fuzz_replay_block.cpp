// Fuzzes the replay block of a save: reading it and playing the replay it gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/input_replay.h"
#include "data/save_stream.h"
#include "tools/writers/byte_writer.h"

namespace {

// Writes a leading byte 1, the entry count as an Int32, then for each entry its code byte and its
// value. The value takes one byte when the code is below 250 and an Int32 otherwise, so {250,
// 12345} adds 5 bytes and {3, 1} adds 2.
std::vector<uint8_t> Block(const std::vector<std::pair<uint8_t, int32_t>>& entries) {
  ByteWriter w;
  w.Byte(1);
  w.Int32(static_cast<int32_t>(entries.size()));
  for (auto [code, value] : entries) {
    w.Byte(code);
    if (code < 250) w.Byte(static_cast<uint8_t>(value));
    else w.Int32(value);
  }
  return w.bytes;
}

void WriteSeeds(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Seeds go only into a folder that exists and is empty, so a corpus already there is kept.
  if (!fs::is_directory(folder, ec) || !fs::is_empty(folder, ec)) return;
  // The seeds are a lone zero byte, an empty block, and two blocks that mix both value widths, a
  // negative Int32 and a repeated code.
  std::vector<std::vector<uint8_t>> seeds = {
      {0},
      Block({}),
      Block({{250, 12345}, {240, 16}, {3, 1}, {251, 777}, {1, 255}}),
      Block({{250, -1}, {0, 0}, {252, 5}, {240, 0}, {240, 0}, {17, 8}}),
  };
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream out(folder + "/seed" + std::to_string(i), std::ios::binary);
    out.write(reinterpret_cast<const char*>(seeds[i].data()),
              static_cast<std::streamsize>(seeds[i].size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("GRUX_FUZZ_SEED_DIR")) WriteSeeds(folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SaveStream stream;
  stream.BeginRead(std::vector<uint8_t>(data, data + size));
  InputReplay replay;
  bool ok = ReadReplayBlock(stream, replay);
  // A read must succeed exactly when it did not overrun the bytes.
  if (ok != !stream.overrun) std::abort();
  if (replay.entryCodes.size() != replay.entryValues.size()) std::abort();
  if (stream.Position() > stream.Size()) std::abort();
  // Play a bounded number of frames; the end of the data requests the stop.
  gReplayStopRequest = false;
  // The 300-frame cap ends every input even when no stop is requested. Clearing the flag on both
  // sides keeps one input's stop from reaching the next.
  for (int frame = 0; frame < 300 && !gReplayStopRequest; ++frame) replay.PlayFrame();
  gReplayStopRequest = false;
  return 0;
}
