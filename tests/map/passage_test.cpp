// The cell queries: inside, passable by layer, direction, step size and quarter, the point query,
// terrain tags, counters and the semi-transparent floor.
#include "tests/map/map_test_support.h"

namespace maptest {
namespace {

class PassageTest : public MapTest {};

TEST_F(PassageTest, InsideLeavesRoomForTheTwoUnitBox) {
  MakeMap(20, 15);
  struct Case { int x, y; bool loopX, loopY, inside; };
  const Case cases[] = {
      {38, 0, false, false, true},  {39, 0, false, false, false}, {-1, 0, false, false, false},
      {0, 29, false, false, true},  {0, 30, false, false, false}, {39, 0, true, false, true},
      {-5, 0, true, false, true},   {0, -1, false, true, true},   {0, -1, true, false, false},
  };
  for (const Case& c : cases) {
    gGameMap.loopX = c.loopX;
    gGameMap.loopY = c.loopY;
    EXPECT_EQ(gGameMap.IsInside(c.x, c.y), c.inside) << c.x << "," << c.y;
  }
}

// One tile at (5, 5) on layer `layer` with `flags`; the mover stands at precise (x, y).
struct PassCase {
  const char* name;
  int32_t flags;
  int layer;
  int x, y, d, step;
  bool passable;
};

TEST_F(PassageTest, PassableByDirectionStepAndQuarter) {
  const PassCase cases[] = {
      // Whole-tile direction bits: a full-tile mover is blocked by the bit of its direction.
      {"down bit, full step", 0x1, 1, 10, 9, 2, 2, false},
      {"down bit, other direction", 0x1, 1, 10, 9, 6, 2, true},
      // Half-tile movers: the bit blocks only on the tile's own half.
      {"down bit, half step, even y", 0x1, 1, 10, 10, 2, 1, false},
      {"down bit, half step, odd y", 0x1, 1, 10, 9, 2, 1, true},
      {"up bit, half step, odd y", 0x8, 1, 10, 9, 8, 1, false},
      {"up bit, half step, even y", 0x8, 1, 10, 10, 8, 1, true},
      {"right bit, even x", 0x4, 1, 10, 9, 6, 1, false},
      {"right bit, odd x", 0x4, 1, 11, 9, 6, 1, false},
      {"right bit reached from the left column", 0x4, 1, 9, 9, 6, 1, true},
      {"left bit, even x", 0x2, 1, 10, 9, 4, 1, false},
      {"left bit, odd x, right column", 0x2, 1, 9, 9, 4, 1, false},
      {"wall", 0xF, 1, 10, 9, 0, 1, false},
      {"wall on layer 2", 0xF, 2, 10, 9, 0, 1, false},
      // Quarter mode: any bit stops a full-tile mover, only its own quarter a half-tile one.
      {"quarter, full step", 0x20 | 0x1, 1, 10, 9, 0, 2, false},
      {"quarter, own quarter (0,0) blocked", 0x20 | 0x8, 1, 10, 9, 0, 1, false},
      {"quarter, other quarter blocked", 0x20 | 0x1, 1, 11, 9, 0, 1, true},
      {"quarter, lower right", 0x20 | 0x1, 1, 10, 10, 0, 1, false},
      {"quarter, upper right", 0x20 | 0x4, 1, 10, 9, 0, 1, false},
  };
  for (const PassCase& c : cases) {
    MakeMap(20, 15);
    SetChipFlags(5, c.flags);
    SetTile(c.layer, 5, 5, 5);
    EXPECT_EQ(gGameMap.IsPassable(c.x, c.y, c.d, c.step), c.passable) << c.name;
  }
}

TEST_F(PassageTest, LayerBelowCountsOnlyThroughTheSeeThroughFlag) {
  struct Case { const char* name; int32_t upper; bool passable; };
  const Case cases[] = {
      {"0x200 over a wall blocks", 0x200, false},
      {"a tile without 0x200 hides the wall", 0x0, true},
      {"0x200 with its own bit over a wall", 0x200 | 0x10, false},
  };
  for (const Case& c : cases) {
    MakeMap(20, 15);
    SetChipFlags(6, c.upper);
    SetTile(1, 5, 5, kWall);
    SetTile(2, 5, 5, 6);
    EXPECT_EQ(gGameMap.IsPassable(10, 9, 2, 1), c.passable) << c.name;
  }
}

TEST_F(PassageTest, IndexOutsideTheMapOrBeyondTheTableIsNotPassable) {
  MakeMap(20, 15);
  SetTile(0, 5, 5, -33);  // setting index -1
  EXPECT_FALSE(gGameMap.IsPassable(10, 9, 0, 1));
  EXPECT_FALSE(gGameMap.IsPointPassable(10, 10));
  SetTile(0, 5, 5, 1000);  // far beyond the flag table
  EXPECT_FALSE(gGameMap.IsPassable(10, 9, 0, 1));
  SetTile(0, 5, 5, -100000);  // any other negative index is outside too
  EXPECT_FALSE(gGameMap.IsPassable(10, 9, 0, 1));
  EXPECT_EQ(gGameMap.GetTerrainTag(10, 9), 0);
  EXPECT_FALSE(gGameMap.IsCounterAt(10, 10));
  // Every layer empty: index 0 of the table decides.
  SetTile(0, 5, 5, kEmptyTileId);
  EXPECT_TRUE(gGameMap.IsPassable(10, 9, 0, 1));
  gGameMap.tileFlags.clear();
  EXPECT_FALSE(gGameMap.IsPassable(10, 9, 0, 1));
  EXPECT_FALSE(gGameMap.IsSemiTransparentFloorAt(10, 9));
}

TEST_F(PassageTest, SettingIndexWrapsAndMapsChipsAndAutotiles) {
  MakeMap(20, 15);
  SetTile(0, 0, 0, 7);
  SetTile(1, 19, 14, 3 * kEmptyTileId + 1234);
  EXPECT_EQ(gGameMap.GetSettingIndex(0, 0, 0), 39);
  EXPECT_EQ(gGameMap.GetSettingIndex(40, 30, 0), 39);
  EXPECT_EQ(gGameMap.GetSettingIndex(-1, -1, 1), 2);
  EXPECT_EQ(gGameMap.GetSettingIndex(INT_MIN, INT_MAX, 2), 0);
}

TEST_F(PassageTest, PointQueryLooksThroughUpperTilesAndQuarters) {
  struct Case { const char* name; int32_t flags; int x, y; bool passable; };
  const Case cases[] = {
      {"plain", 0x0, 10, 10, true},
      {"wall", 0xF, 10, 10, false},
      {"drawn above, wall below", 0x10, 10, 10, false},
      {"see-through, wall below", 0x200, 10, 10, false},
      {"quarter blocked here", 0x20 | 0x8, 10, 10, false},
      {"quarter blocked elsewhere", 0x20 | 0x8, 11, 11, true},
  };
  for (const Case& c : cases) {
    MakeMap(20, 15);
    SetChipFlags(6, c.flags);
    SetTile(0, 5, 5, kWall);
    SetTile(1, 5, 5, 6);
    EXPECT_EQ(gGameMap.IsPointPassable(c.x, c.y), c.passable) << c.name;
  }
  MakeMap(20, 15);
  EXPECT_FALSE(gGameMap.IsPointPassable(40, 0));
  gGameMap.loopX = 1;
  EXPECT_TRUE(gGameMap.IsPointPassable(40, 0));
}

TEST_F(PassageTest, TerrainTagOfTheFeetTopLayerFirst) {
  MakeMap(20, 15);
  gGameMap.terrainTags[32 + 5] = 3;
  gGameMap.terrainTags[32 + 6] = 7;
  SetTile(0, 5, 5, 5);
  SetTile(0, 6, 5, 6);
  EXPECT_EQ(gGameMap.GetTerrainTag(11, 9), 7);   // feet on (5, 5) and (6, 5): the larger
  EXPECT_EQ(gGameMap.GetTerrainTag(10, 9), 3);
  SetTile(2, 5, 5, 6);
  EXPECT_EQ(gGameMap.GetTerrainTag(10, 9), 7);   // the top layer decides
  EXPECT_EQ(gGameMap.GetTerrainTag(10, 7), 0);
  // A table of tags shorter than the flags: the missing tags are 0.
  gGameMap.terrainTags.resize(34);
  EXPECT_EQ(gGameMap.GetTerrainTag(10, 9), 0);
  gGameMap.mapId = -1;
  EXPECT_EQ(gGameMap.GetTerrainTag(11, 9), 0);
}

TEST_F(PassageTest, SemiTransparentFloorNeedsBothFeetAndReadsTheLastEntryBeyondTheTable) {
  MakeMap(20, 15);
  SetChipFlags(5, 0x40);
  SetTile(1, 5, 5, 5);
  EXPECT_TRUE(gGameMap.IsSemiTransparentFloorAt(10, 9));
  EXPECT_FALSE(gGameMap.IsSemiTransparentFloorAt(11, 9));
  gGameMap.tileFlags.back() = 0x40;
  SetTile(1, 6, 5, 5000);  // beyond the table: the last entry
  EXPECT_TRUE(gGameMap.IsSemiTransparentFloorAt(11, 9));
  gGameMap.mapId = -1;
  EXPECT_FALSE(gGameMap.IsSemiTransparentFloorAt(10, 9));
}

TEST_F(PassageTest, CounterByStepSize) {
  MakeMap(20, 15);
  SetChipFlags(5, 0x80);
  SetTile(1, 5, 5, 5);
  gBasicData.settings[8] = 1;  // full-tile steps: the cell itself
  EXPECT_TRUE(gGameMap.IsCounterAt(10, 10));
  EXPECT_FALSE(gGameMap.IsCounterAt(12, 10));
  gBasicData.settings[8] = 0;  // half-tile steps: six cells of one layer, all with a tile
  EXPECT_FALSE(gGameMap.IsCounterAt(10, 10));
  for (int x = 4; x <= 6; ++x) SetTile(1, x, 5, 5);
  EXPECT_TRUE(gGameMap.IsCounterAt(10, 10));
  SetChipFlags(5, 0);
  SetChipFlags(8, 0x80);
  SetTile(1, 6, 5, 8);
  EXPECT_TRUE(gGameMap.IsCounterAt(11, 10));
}

}  // namespace
}  // namespace maptest
