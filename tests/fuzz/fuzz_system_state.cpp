// Fuzzes the system state's save block. The first byte picks the save-format version (96 + b %
// 44), the second whether the texts are UTF-8; the rest is the block. A damaged or cut block gives
// false with the overrun flag, and no list grows beyond what the bytes could hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/save_stream.h"
#include "state/system_state.h"
#include "tools/writers/system_state_writer.h"

namespace {

constexpr int kOldestVersion = 96;
constexpr int kVersions = 44;  // 96..139

void WriteSeeds(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(folder, ec) || !fs::is_empty(folder, ec)) return;
  SystemState s;
  s.partyMemberTexts = {"Ann", "Bo"};
  s.messagePrefix = "\x01\x02\x0e\x0e\x10\x01<";  // an old colour code
  s.systemText1 = "\x8a\xbf";
  s.windowTitleText = "Caption";
  s.fontFaceRequests = {"A", "", "C", "", "", "F"};
  int n = 0;
  for (int version : {96, 99, 100, 124, 125, 137, 139}) {
    for (uint8_t utf8 : {1, 0}) {
      std::vector<uint8_t> seed = {static_cast<uint8_t>(version - kOldestVersion), utf8};
      std::vector<uint8_t> block = WriteSystemStateBlock(s, version);
      seed.insert(seed.end(), block.begin(), block.end());
      std::ofstream out(folder + "/seed" + std::to_string(n++), std::ios::binary);
      out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("GRUX_FUZZ_SEED_DIR")) WriteSeeds(folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  SaveStream stream;
  stream.BeginRead(std::vector<uint8_t>(data + 2, data + size));
  stream.version = static_cast<int16_t>(kOldestVersion + data[0] % kVersions);
  stream.textIsUtf8 = (data[1] & 1) != 0;
  SystemState state;
  bool ok = state.Read(stream);
  if (ok == stream.overrun) std::abort();
  if (stream.Position() > stream.Size()) std::abort();
  size_t listed = state.partyMemberTexts.size() + state.partyMemberIds.size() + state.fontFaceRequests.size();
  if (listed > size / 4 + 10) std::abort();
  if (state.choiceCursorBlend < 0 || state.choiceCursorBlend > 3) std::abort();
  return 0;
}
