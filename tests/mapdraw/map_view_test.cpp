// The whole map view on the back buffer: characters between the tile layers by their flags and
// the draw order, and the zoom-range mode at full size drawing as without it.
#include "app/game_scene.h"
#include "map/game_map.h"
#include "tests/mapdraw/map_draw_support.h"

namespace mapdraw {
namespace {

Rgb FigureColour() { return {240, 20, 20}; }

class MapViewTest : public MapDrawTest {
 protected:
  void SetUp() override {
    MapDrawTest::SetUp();
    WriteBase("Base.png");
    WriteFile("CharaChip/red.png", EncodePng(RgbaImage(3 * 24, 4 * 32, Argb(FigureColour()))));
    MakeMap(20, 15, "Base.png");
    gPlayer = Game_Player();
    gPlayer.followers.clear();
    gPlayer.x = 2 * 15;
    gPlayer.y = 2 * 12;
    gPlayer.realX = gPlayer.TargetRealX();
    gPlayer.realY = gPlayer.TargetRealY();
    for (int x = 0; x < 20; ++x)
      for (int y = 0; y < 15; ++y) gGameMap.mapData.SetTile(0, x, y, 1);
    gGameMap.tileFlags[32 + 2] = 0x100;  // drawn with the characters
    gGameMap.tileFlags[32 + 3] = 0x10;   // drawn above everything
  }
  void TearDown() override {
    gPlayer = Game_Player();
    MapDrawTest::TearDown();
  }
  static Game_Event& AddEvent(int tx, int ty, bool passThrough, bool onTop) {
    Game_Event e;
    e.id = static_cast<int>(gGameMap.events.size()) + 1;
    e.SetGraphic("CharaChip/red.png");
    e.x = 2 * tx;
    e.y = 2 * ty;
    e.realX = e.TargetRealX();
    e.realY = e.TargetRealY();
    e.passThrough = passThrough;
    e.alwaysOnTop = onTop;
    e.diagonalGraphics = 0;
    gGameMap.events.push_back(e);
    return gGameMap.events.back();
  }
  // Middle of the upper part of tile (tx, ty), where both the figure and the tile show.
  static Rgb At(int tx, int ty) { return Pixel(tx * kTile + kTile / 2, ty * kTile + 8); }
};

TEST_F(MapViewTest, CharactersSitBetweenTheLayersByTheirFlags) {
  // (3, 3): pass-through event under a with-characters tile of its own row.
  // (5, 3): always-on-top event over such a tile; (7, 3): always-on-top event under a top tile.
  // (9, 3): an ordinary event above a with-characters tile of the row below, which does not
  // cover it.
  gGameMap.mapData.SetTile(2, 3, 3, 2);
  gGameMap.mapData.SetTile(2, 5, 3, 2);
  gGameMap.mapData.SetTile(2, 7, 3, 3);
  gGameMap.mapData.SetTile(2, 9, 4, 2);
  AddEvent(3, 3, true, false);
  AddEvent(5, 3, false, true);
  AddEvent(7, 3, false, true);
  AddEvent(9, 3, false, false);
  MapView view;
  view.Rebuild();
  ClearScreen();
  view.Draw();
  EXPECT_EQ(At(3, 3), ChipColour(2));
  EXPECT_EQ(At(5, 3), FigureColour());
  EXPECT_EQ(At(7, 3), ChipColour(3));
  EXPECT_EQ(At(9, 3), FigureColour());
  EXPECT_EQ(At(9, 4), ChipColour(2));
  EXPECT_EQ(At(1, 1), ChipColour(1));
}

TEST_F(MapViewTest, ZoomRangeModeAtFullSizeDrawsAsWithoutIt) {
  gGameMap.mapData.SetTile(2, 3, 3, 2);
  gGameMap.mapData.SetTile(2, 7, 5, 3);
  AddEvent(3, 3, true, false);
  AddEvent(7, 5, false, false);
  AddEvent(10, 6, false, true);
  std::vector<uint32_t> screens[2];
  for (int mode : {0, 1}) {
    gSystemState.drawOrderOption = mode;
    MapView view;
    view.Rebuild();
    ClearScreen();
    view.Draw();
    platform::SurfaceView s = platform::BackBuffer();
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        screens[mode].push_back(s.pixels[static_cast<size_t>(y) * static_cast<size_t>(s.stride) + static_cast<size_t>(x)]);
  }
  EXPECT_TRUE(screens[0] == screens[1]);
}

}  // namespace
}  // namespace mapdraw
