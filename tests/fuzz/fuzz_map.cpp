// Fuzzes the map-file reader through LoadMapFile, and the save form of move routes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "tests/fuzz/fuzz_game_folder.h"
#include "data/map_data.h"
#include "data/save_stream.h"
#include "tools/writers/map_writer.h"

namespace {

std::string gFolder;

void WriteSeeds(const std::string& dir) {
  MapData map;
  map.header.width = 4;
  map.header.height = 3;
  map.ResetTiles();
  MapEventRecord record;
  record.id = 3;
  EventCommand line;
  line.args = {201, 1, 2};
  line.strings = {"text"};
  line.moveRoutes.emplace_back();
  line.moveRoutes[0].commands.resize(2);
  line.moveRoutes[0].commands[0].args = {1, 2};
  record.pages[0].commands = {line, EventCommand()};
  record.pages.emplace_back();
  map.events = {record, record};
  map.events[1].id = 1;
  MapFileOptions options;
  WriteGameDataBytes(dir + "/map_tiles", WriteMapFile(map, options));
  options.withTiles = false;
  options.version = 'e';
  WriteGameDataBytes(dir + "/map_no_tiles", WriteMapFile(map, options));
  SaveStream saved;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0) saved.BeginMeasure();
    else saved.BeginWrite();
    line.moveRoutes[0].Write(saved);
    line.moveRoutes[0].Write(saved);
  }
  WriteGameDataBytes(dir + "/saved_routes",
                     std::vector<uint8_t>(saved.Buffer().begin(), saved.Buffer().begin() + saved.Position()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gFolder = StartFuzzGameFolder("map", WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  // Zero seeds: no descrambling and no checksum, whose mismatch would end the process by design.
  for (size_t at : {0, 3, 9})
    if (at < bytes.size()) bytes[at] = 0;
  WriteGameDataBytes(gFolder + "m.mps", bytes);
  MapData map;
  LoadMapFile(map, "m.mps");
  // The same bytes as a move route in a save, read to the end of the stream.
  SaveStream stream;
  stream.BeginRead(std::vector<uint8_t>(data, data + size));
  MoveRoute route;
  while (ReadMoveRoute(route, stream)) {
  }
  return 0;
}
