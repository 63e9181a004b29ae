// A small in-memory world for the map tests: screen and tile globals, the basic data's
// defaults, and a map of any size whose chips carry the flags a test gives them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/map_world.h"

namespace maptest {

// Chip ids with the setting index chip + 32.
constexpr int kFloor = testsupport::kFloorChip;
constexpr int kWall = testsupport::kWallChip;
constexpr int kChipSlots = testsupport::kMapChipSlots;

class MapTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::ResetMapWorld(); }
  void TearDown() override { testsupport::ResetMapWorld(); }

  // A w x h map (tiles), every cell of layer 0 the plain floor, layers 1 and 2 empty.
  static void MakeMap(int w, int h, bool loopX = false, bool loopY = false) {
    testsupport::MakeFloorMap(w, h, loopX, loopY);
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
