// Fuzzes the common-event readers: "BasicData/CommonEvent.dat" and the ".common" import.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "services/startup_facts.h"
#include "tests/fuzz/fuzz_game_folder.h"
#include "data/common_event.h"
#include "tools/writers/common_event_writer.h"
#include "tools/writers/map_writer.h"

namespace {

// The fuzz game folder, ending in "/", where every input is written before the readers open it.
std::string gFolder;

// One event holding a text line and an empty command, with one extra byte, written under each
// record version and as an import file.
void WriteSeeds(const std::string& dir) {
  CommonEvent e;
  e.name = "seed";
  EventCommand line;
  line.args = {101, 0};
  line.strings = {"a"};
  e.commands = {line, EventCommand()};
  e.extraBytes = {1};
  // std::to_string prints the version as a number, so the seeds are named common_142 to
  // common_146.
  for (uint8_t version : {0x8E, 0x8F, 0x90, 0x91, 0x92}) {
    CommonEventFileOptions options;
    options.recordVersion = version;
    WriteGameDataBytes(dir + "/common_" + std::to_string(version), WriteCommonEventFile({e, e}, options));
  }
  WriteGameDataBytes(dir + "/import", WriteCommonImportFile({e}));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gFolder = StartFuzzGameFolder("common", WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  // The import reads the bytes as given; the data file with zero seeds (no checksum to fail).
  WriteGameDataBytes(gFolder + "x.common", bytes);
  // Clears the global list so that only this input's import and load are in it.
  gCommonEvents = CommonEventList();
  // The second argument varies with the input size over 0 to 6.
  ImportCommonEventFile("x.common", static_cast<int32_t>(size % 7));
  for (size_t at : {0, 3, 9})
    if (at < bytes.size()) bytes[at] = 0;
  WriteGameDataBytes(gFolder + "CommonEvent.dat", bytes);
  LoadCommonEvents("CommonEvent.dat");
  RebuildCommonEventNameIndex();
  // Every event the readers leave in the list must hold at least one command; otherwise the
  // process traps.
  for (size_t i = 0; i < gCommonEvents.size(); ++i)
    if (gCommonEvents[i].commands.empty()) __builtin_trap();
  return 0;
}
