// A small in-memory world for the map tests: screen and tile globals, the basic data's
// defaults, and a map of any size whose chips carry the flags a test gives them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "services/startup_facts.h"
#include "data/basic_data.h"
#include "interp/common_event_slot.h"
#include "map/game_map.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "interp/variable_store.h"
#include "present/sound/sound_manager.h"
#include "present/text/window_hand_over.h"
#include "state/system_state.h"
#include "interp/event_interpreter.h"

namespace maptest {

// Chip ids with the setting index chip + 32.
constexpr int kFloor = 1;
constexpr int kWall = 2;
constexpr int kChipSlots = 64;

class MapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gScreenFacts.tileSize = 32;
    gScreenFacts.frameDivisor = 1;
    gScreenFacts.width = 640;
    gScreenFacts.height = 480;
    gScreenFacts.drawScale = 1;
    gBasicData.SetDefaults();
    gSystemState = SystemState();
    ResetMainInterpreter();
    gScreen = ScreenObject();
    gScene = Scene();
    gMusicSettings = MusicSettings();
    gClockSetting = ClockSetting();
    gTransferRequest = TransferRequest();
    gWindowHandOver = WindowHandOver();
    gCommonEventSlots.clear();
    gGameMap = GameMap();
    gPlayer = Game_Player();
    gVisibleTileRange = VisibleTileRange();
    ResetAnimationThresholds();
  }
  void TearDown() override {
    gGameMap = GameMap();
    gPlayer = Game_Player();
    gBasicData.SetDefaults();
    gSystemState = SystemState();
    ResetMainInterpreter();
    gScreen = ScreenObject();
    gScene = Scene();
    gMusicSettings = MusicSettings();
    gClockSetting = ClockSetting();
    gTransferRequest = TransferRequest();
    gWindowHandOver = WindowHandOver();
    gCommonEventSlots.clear();
    ResetAnimationThresholds();
  }

  // A w x h map (tiles), every cell of layer 0 the plain floor, layers 1 and 2 empty.
  static void MakeMap(int w, int h, bool loopX = false, bool loopY = false) {
    GameMap& m = gGameMap;
    m = GameMap();
    m.mapId = 1;
    m.mapData.header.width = w;
    m.mapData.header.height = h;
    m.mapData.ResetTiles();
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y) m.mapData.SetTile(0, x, y, kFloor);
    m.tileFlags.assign(32 + kChipSlots, 0);
    m.baseTileFlags = m.tileFlags;
    m.terrainTags.assign(32 + kChipSlots, 0);
    m.tileFlags[32 + kWall] = 0xF;
    m.loopX = loopX;
    m.loopY = loopY;
  }
  static void SetChipFlags(int chip, int32_t flags) { gGameMap.tileFlags[static_cast<size_t>(32 + chip)] = flags; }
  static void SetTile(int layer, int x, int y, int32_t id) { gGameMap.mapData.SetTile(layer, x, y, id); }

  // An event with a graphic (or none) at precise (x, y), appended to the map in id order.
  static Game_Event& AddEvent(int id, int x, int y, bool withGraphic) {
    Game_Event e;
    e.id = id;
    e.x = x;
    e.y = y;
    e.realX = 2 * x * gScreenFacts.tileSize;
    e.realY = 2 * y * gScreenFacts.tileSize;
    e.passThrough = 0;
    if (withGraphic) e.SetGraphic("CharaChip/a.png");
    gGameMap.events.push_back(e);
    return gGameMap.events.back();
  }

  // Places a character at rest on precise (x, y).
  static void Put(Game_Character& c, int x, int y) {
    c.x = x;
    c.y = y;
    c.pixelOffsetX = c.pixelOffsetY = 0;
    c.realX = c.TargetRealX();
    c.realY = c.TargetRealY();
  }
};

}  // namespace maptest
