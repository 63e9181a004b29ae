// Fuzzes the map-file reader through LoadMapFile, the save form of move routes, and a map set up
// from the file: every cell query and step test over the whole map, looping and not, then 200
// frames of play. Each input starts with fresh variables and random state (move routes write and
// read variables, random walkers draw numbers), so every finding replays on its own.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "services/startup_facts.h"
#include "services/input_state.h"
#include "services/random.h"
#include "tests/fuzz/fuzz_game_folder.h"
#include "data/database.h"
#include "data/map_data.h"
#include "data/save_stream.h"
#include "data/tile_set.h"
#include "interp/variable_store.h"
#include "map/game_map.h"
#include "tools/writers/database_writer.h"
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
  // A map with walls, quarters, see-through tiles and events at its edges.
  MapData walls;
  walls.header.width = 5;
  walls.header.height = 4;
  walls.header.tileSetNumber = 1;
  walls.ResetTiles();
  for (int x = 0; x < 5; ++x) walls.SetTile(0, x, 0, 2);
  walls.SetTile(1, 2, 2, 3);
  walls.SetTile(2, 2, 2, 4);
  walls.SetTile(1, 4, 3, -33);
  record.x = 4;
  record.y = 3;
  record.pages[0].moveRoute.bytes[4] = 0xE0;
  walls.events = {record};
  walls.events[0].id = 0;
  WriteGameDataBytes(dir + "/map_walls", WriteMapFile(walls, options));
}

// Every query a moving character asks, over every cell and direction of the map.
void WalkTheMap() {
  GameMap& map = gGameMap;
  const int64_t cells = int64_t{map.GetWidth()} * map.GetHeight();
  if (map.GetWidth() <= 0 || map.GetHeight() <= 0 || cells > 1024) return;
  const int w2 = 2 * map.GetWidth();
  const int h2 = 2 * map.GetHeight();
  for (int loop = 0; loop < 4; ++loop) {
    map.loopX = loop & 1;
    map.loopY = (loop >> 1) & 1;
    for (int y = -1; y <= h2; ++y)
      for (int x = -1; x <= w2; ++x) {
        map.IsInside(x, y);
        map.IsPointPassable(x, y);
        map.IsSemiTransparentFloorAt(x, y);
        map.IsCounterAt(x, y);
        map.GetTerrainTag(x, y);
        IsTileFreeOfCharacters(x, y);
        for (int d = 0; d <= 10; ++d) {
          map.IsPassable(x, y, d, 1);
          map.IsPassable(x, y, d, 2);
          gPlayer.CanMove(x, y, d);
        }
      }
  }
  for (Game_Event& e : map.events) {
    e.MoveTowardPlayer();
    e.MoveAwayFromPlayer();
    e.Jump(3, -2);
    e.SlideByPixels(100, -100);
    e.UpdateMovement();
  }
}

// 200 frames of play on the map with the scripts cleared: routes, random walkers and the player
// walking a fixed input round.
void PlayFrames() {
  GameMap& map = gGameMap;
  if (map.GetWidth() <= 0 || map.GetHeight() <= 0) return;
  for (Game_Event& e : map.events) {
    for (EventPage& page : e.record.pages) page.commands.clear();
    e.commands.clear();
    e.interpreters.clear();
  }
  gPlayer = Game_Player();
  gPlayer.SyncFollowers();
  static constexpr int kInput[8] = {6, 6, 2, 2, 4, 4, 8, 8};
  for (int frame = 0; frame < 200; ++frame) {
    gInput.dir4 = gInput.dir8 = kInput[(frame / 10) % 8];
    map.Update();
    gPlayer.Update(false, true);
    gPlayer.Update(true, false);
  }
  gInput = InputState();
  gPlayer = Game_Player();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gFolder = StartFuzzGameFolder("map", WriteSeeds);
  gScreenFacts.tileSize = 32;
  gScreenFacts.width = 640;
  gScreenFacts.height = 480;
  AddDatabaseType(gSystemDatabase, "Maps", {2, 1, 1, 1, 1, 2, 2, 2}, 1);
  gSystemDatabase.SetString(0, 0, 0, "m.mps");
  gTileSets.Resize(2);
  gTileSets[1].flags = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF, 0x20 | 0x9, 0x200 | 0x40 | 0x80};
  gTileSets[1].terrainTags.assign(gTileSets[1].flags.size(), 5);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  // Zero seeds: no descrambling and no checksum, whose mismatch would end the process by design.
  for (size_t at : {0, 3, 9})
    if (at < bytes.size()) bytes[at] = 0;
  WriteGameDataBytes(gFolder + "m.mps", bytes);
  gVariables = VariableStore();
  GenerateRandom(2, 1);
  MapData map;
  if (LoadMapFile(map, "m.mps")) {
    gGameMap.Setup(0);
    WalkTheMap();
    PlayFrames();
    gGameMap = GameMap();
  }
  // The same bytes as a move route in a save, read to the end of the stream.
  SaveStream stream;
  stream.BeginRead(std::vector<uint8_t>(data, data + size));
  MoveRoute route;
  while (ReadMoveRoute(route, stream)) {
  }
  return 0;
}
