// The globals a map lives in, as a fresh process has them, and a map of plain floor: the world the
// map tests and the map benchmarks build on. No test framework here, so the benchmarks can use it.
#pragma once
#include <cstdint>

#include "data/basic_data.h"
#include "interp/common_event_slot.h"
#include "interp/event_interpreter.h"
#include "map/game_map.h"
#include "present/screen/screen_object.h"
#include "present/sound/sound_manager.h"
#include "present/text/window_hand_over.h"
#include "services/shell_requests.h"
#include "services/startup_facts.h"
#include "state/system_state.h"
#include "tests/support/scene_records.h"

namespace testsupport {

// Chip ids with the setting index chip + 32: a plain floor and a wall closed on every side.
constexpr int kFloorChip = 1;
constexpr int kWallChip = 2;
constexpr int kMapChipSlots = 64;

// A 640 x 480 screen of 32-pixel tiles, the basic data's defaults, and no map, player, interpreter
// run or screen state left from before.
inline void ResetMapWorld() {
  gScreenFacts.tileSize = 32;
  gScreenFacts.frameDivisor = 1;
  gScreenFacts.width = 640;
  gScreenFacts.height = 480;
  gScreenFacts.drawScale = 1;
  gBasicData.SetDefaults();
  gSystemState = SystemState();
  ResetMainInterpreter();
  ResetSceneRecords();
  gTransferRequest = TransferRequest();
  gWindowHandOver = WindowHandOver();
  gCommonEventSlots.clear();
  gGameMap = GameMap();
  gPlayer = Game_Player();
  gVisibleTileRange = VisibleTileRange();
  ResetAnimationThresholds();
}

// A w x h map (tiles), every cell of layer 0 the plain floor, layers 1 and 2 empty, the wall chip
// closed.
inline void MakeFloorMap(int w, int h, bool loopX = false, bool loopY = false) {
  GameMap& m = gGameMap;
  m = GameMap();
  m.mapId = 1;
  m.mapData.header.width = w;
  m.mapData.header.height = h;
  m.mapData.ResetTiles();
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) m.mapData.SetTile(0, x, y, kFloorChip);
  m.tileFlags.assign(32 + kMapChipSlots, 0);
  m.baseTileFlags = m.tileFlags;
  m.terrainTags.assign(32 + kMapChipSlots, 0);
  m.tileFlags[32 + kWallChip] = 0xF;
  m.loopX = loopX;
  m.loopY = loopY;
}

}  // namespace testsupport
