// The tile layers on the back buffer: autotile quarters and their frames, the three passes, the
// visible window, looping, zoom, and ids or images that must draw nothing.
#include "map/tile_map_renderer.h"

#include "services/fatal_request.h"
#include "tests/mapdraw/map_draw_support.h"

namespace mapdraw {
namespace {

constexpr int kAutotile20 = 20;

class TileDrawTest : public MapDrawTest {
 protected:
  // Base "Base.png" (8 x 4 chips) and autotile 20 "A20.png" (3 frames), on a 6 x 5 map.
  void SetUpTiles(bool loopX = false, bool loopY = false, int autotileTilesHigh = 5) {
    WriteBase("Base.png");
    WriteAutotile("A20.png", 3, kAutotile20, autotileTilesHigh);
    std::vector<std::string> autotiles(31);
    autotiles[kAutotile20 - 2] = "A20.png";
    MakeMap(6, 5, "Base.png", autotiles, loopX, loopY);
  }
};

// Piece of autotile quarter q (0 UL, 1 UR, 2 LL, 3 LR) with pattern d in frame f of an image F
// tiles wide, counted over the half-tile grid of the image.
int PieceOf(int q, int d, int f, int F) { return (2 * d + q / 2) * 2 * F + 2 * f + q % 2; }

TEST_F(TileDrawTest, AutotileQuartersFollowTheirDigitsAndTheAnimationFrame) {
  SetUpTiles();
  gGameMap.mapData.SetTile(0, 1, 1, kAutotile20 * 100000 + 4132);
  struct Case { int frameCounter; int frame; };
  for (Case c : {Case{0, 0}, Case{20, 1}, Case{39, 1}, Case{59, 2}, Case{60, 0}, Case{100, 2}}) {
    SCOPED_TRACE(c.frameCounter);
    gGameMap.frameCounter = c.frameCounter;
    TileMapRenderer r;
    r.Construct();
    ClearScreen();
    DrawFrame(r);
    const int digits[4] = {4, 1, 3, 2};
    for (int q = 0; q < 4; ++q) {
      int x = kTile + (q % 2) * kTile / 2 + 4, y = kTile + (q / 2) * kTile / 2 + 4;
      EXPECT_EQ(Pixel(x, y), PieceColour(PieceOf(q, digits[q], c.frame, 3), kAutotile20)) << "quarter " << q;
      EXPECT_EQ(TileMapRenderer::QuarterElement(q, c.frame, 3, digits[q]), PieceOf(q, digits[q], c.frame, 3) + 1);
    }
  }
  EXPECT_EQ(TileMapRenderer::QuarterElement(0, 1, 3, 2), 27);
}

TEST_F(TileDrawTest, TileInfoAnswersTheAutotileQueries) {
  SetUpTiles();
  gGameMap.mapData.SetTile(1, 2, 3, kAutotile20 * 100000 + 4132);
  gGameMap.frameCounter = 20;
  TileMapRenderer r;
  r.Construct();
  DrawFrame(r);
  struct Case { int kind; int x; int y; int layer; bool precise; int want; };
  const Case cases[] = {
      {0, 4, 6, 1, false, 5243},  // every digit plus one
      {0, 4, 6, 1, true, 5},      // upper-left pattern 4
      {0, 5, 6, 1, true, 2},      // upper-right pattern 1
      {0, 4, 7, 1, true, 4},      // lower-left pattern 3
      {0, 5, 7, 1, true, 3},      // lower-right pattern 2
      {1, 4, 6, 1, false, 2},     // frame 1 of 3, plus one
      {2, 4, 6, 1, false, 3},
      {3, 4, 6, 1, false, -1},
      {3, 4, 6, 1, true, 2 + 4 * 3 * 4 + 1},
      {4, 4, 6, 1, false, 60},
      {5, 4, 6, 1, false, 77},
      {9, 4, 6, 1, false, 9},
      {0, 4, 6, 3, false, 1111},  // no such layer: nothing is read
      {0, 4, 6, -1, true, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r.GetTileInfo(c.kind, 77, c.x, c.y, c.layer, c.precise), c.want)
        << "kind " << c.kind << " at " << c.x << "," << c.y << " layer " << c.layer;
  }
}

TEST_F(TileDrawTest, PriorityComesFromTheFlags) {
  struct Case { uint32_t flags; int want; };
  for (Case c : {Case{0, 0}, Case{0x100, 1}, Case{0x10, 2}, Case{0x110, 2}, Case{0xF, 0}})
    EXPECT_EQ(TileMapRenderer::PriorityOf(c.flags), c.want) << std::hex << c.flags;
  SetUpTiles();
  gGameMap.tileFlags[32 + 5] = 0x110;
  gGameMap.tileFlags[kAutotile20 - 1] = 0x100;
  TileMapRenderer r;
  r.Construct();
  EXPECT_EQ(r.layerPriority[32 + 5], 2);
  EXPECT_EQ(r.layerPriority[kAutotile20 - 1], 1);
  EXPECT_EQ(r.layerPriority[32 + 6], 0);
}

TEST_F(TileDrawTest, EachLayerIsDrawnOnceInThePassItsPriorityAllows) {
  SetUpTiles();
  // Cell (1, 1): layer 0 chip 1 (below), layer 1 chip 2 (with the characters), layer 2 chip 3
  // (below, but stacked over a with-characters layer). Cell (3, 1): chip 4 on top of everything.
  gGameMap.tileFlags[32 + 2] = 0x100;
  gGameMap.tileFlags[32 + 4] = 0x10;
  gGameMap.mapData.SetTile(0, 1, 1, 1);
  gGameMap.mapData.SetTile(1, 1, 1, 2);
  gGameMap.mapData.SetTile(2, 1, 1, 3);
  gGameMap.mapData.SetTile(0, 3, 1, 4);
  TileMapRenderer r;
  r.Construct();
  const int cx = kTile + 8, cy = kTile + 8, topX = 3 * kTile + 8;
  ClearScreen();
  gVisibleTileRange.firstColumn = -99999;
  r.DrawLayers(0, -1);
  EXPECT_EQ(Pixel(cx, cy), ChipColour(1));
  EXPECT_EQ(Pixel(topX, cy), (Rgb{0, 0, 0}));
  ClearScreen();
  r.DrawLayers(1, 0);  // another row leaves the cell alone
  r.DrawLayers(1, 2);
  EXPECT_EQ(Pixel(cx, cy), (Rgb{0, 0, 0}));
  r.DrawLayers(1, 1);
  EXPECT_EQ(Pixel(cx, cy), ChipColour(3));
  EXPECT_EQ(r.cellLayer[(1 + gVisibleTileRange.rowBias) * TileMapRenderer::kCells + 1 + gVisibleTileRange.columnBias], 2);
  ClearScreen();
  r.DrawLayers(1, 1);  // the row again: every layer is done
  EXPECT_EQ(Pixel(cx, cy), (Rgb{0, 0, 0}));
  r.DrawLayers(2, -1);
  EXPECT_EQ(Pixel(cx, cy), (Rgb{0, 0, 0}));
  EXPECT_EQ(Pixel(topX, cy), ChipColour(4));
  EXPECT_EQ(gCurrentTileMapRenderer, &r);
}

TEST_F(TileDrawTest, VisibleWindowByZoomRangeMode) {
  SetUpTiles();
  struct Case { int mode; int zoom; int cx; int cy; VisibleTileRange want; };
  const Case cases[] = {
      {0, 100, 320, 240, {-1, 21, -1, 16, 1, 2}},
      {5, 100, 320, 240, {-1, 21, -1, 16, 1, 2}},
      {1, 100, 320, 240, {-1, 23, -1, 18, 1, 2}},
      // Zoomed out to a tenth: the window is capped at 150 cells around its middle.
      {1, 10, 320, 240, {-50, 99, -52, 97, 50, 52}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 1000 + c.zoom);
    gSystemState.drawOrderOption = c.mode;
    gGameMap.viewZoom = c.zoom;
    gGameMap.viewX = c.cx;
    gGameMap.viewY = c.cy;
    TileMapRenderer r;
    r.Construct();
    gVisibleTileRange.firstColumn = -99999;
    r.DrawLayers(0, -1);
    const VisibleTileRange& v = gVisibleTileRange;
    EXPECT_EQ(v.firstColumn, c.want.firstColumn);
    EXPECT_EQ(v.endColumn, c.want.endColumn);
    EXPECT_EQ(v.firstRow, c.want.firstRow);
    EXPECT_EQ(v.endRow, c.want.endRow);
    EXPECT_EQ(v.columnBias, c.want.columnBias);
    EXPECT_EQ(v.rowBias, c.want.rowBias);
    EXPECT_LE(v.endColumn - v.firstColumn, 150);
    EXPECT_LE(v.endRow - v.firstRow, 150);
  }
}

TEST_F(TileDrawTest, LoopingMapsWrapAndOthersStopAtTheirEdges) {
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop);
    SetUpTiles(loop, loop);
    for (int x = 0; x < 6; ++x)
      for (int y = 0; y < 5; ++y) gGameMap.mapData.SetTile(0, x, y, x + 8 * y);
    TileMapRenderer r;
    r.Construct();
    r.originX = -2 * kTile;  // two tiles left of the map
    r.originY = 0;
    ClearScreen();
    DrawFrame(r);
    // Screen cell (0, 1) shows map cell (-2, 1), i.e. (4, 1) when wrapped.
    EXPECT_EQ(Pixel(8, kTile + 8), (loop ? ChipColour(4 + 8) : Rgb{0, 0, 0}));
    // Screen cell (2, 1) is map cell (0, 1) either way.
    EXPECT_EQ(Pixel(2 * kTile + 8, kTile + 8), ChipColour(8));
    // Right of the 6-tile map: map column 6 wraps to 0 only when looping; below the 5-row map
    // row 5 wraps to 0 likewise.
    EXPECT_EQ(Pixel(8 * kTile + 8, kTile + 8), (loop ? ChipColour(8) : Rgb{0, 0, 0}));
    EXPECT_EQ(Pixel(2 * kTile + 8, 5 * kTile + 8), (loop ? ChipColour(0) : Rgb{0, 0, 0}));
  }
}

TEST_F(TileDrawTest, ZoomScalesAroundTheCentreAndZeroDrawsNothing) {
  SetUpTiles();
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 5; ++y) gGameMap.mapData.SetTile(0, x, y, x + 8 * y);
  for (bool useFloat : {false, true}) {
    SCOPED_TRACE(useFloat);
    gSystemState.tileDrawOption = useFloat ? 1 : 0;
    gGameMap.viewZoom = 200;
    gGameMap.viewX = 0;
    gGameMap.viewY = 0;
    TileMapRenderer r;
    r.Construct();
    ClearScreen();
    DrawFrame(r);
    EXPECT_EQ(Pixel(60, 60), ChipColour(0));
    EXPECT_EQ(Pixel(70, 10), ChipColour(1));
    EXPECT_EQ(Pixel(10, 70), ChipColour(8));
  }
  for (int zoom : {0, -50}) {
    gGameMap.viewZoom = zoom;
    TileMapRenderer r;
    r.Construct();
    ClearScreen();
    DrawFrame(r);
    EXPECT_TRUE(ScreenIsBlack()) << zoom;
  }
}

TEST_F(TileDrawTest, FarZoomsAndCentresStayInsideTheCellArrays) {
  SetUpTiles(true, true);
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 5; ++y) gGameMap.mapData.SetTile(0, x, y, 1);
  gSystemState.drawOrderOption = 1;
  struct Case { int zoom; int cx; int cy; };
  for (Case c : {Case{1, 0, 0}, Case{1000, 640, 480}, Case{1000, 100000, -100000}, Case{3, -2000000000, 2000000000},
                 Case{2000000000, 2000000000, 2000000000}}) {
    SCOPED_TRACE(c.zoom);
    gGameMap.viewZoom = c.zoom;
    gGameMap.viewX = c.cx;
    gGameMap.viewY = c.cy;
    TileMapRenderer r;
    r.Construct();
    DrawFrame(r);
  }
}

TEST_F(TileDrawTest, IdsAndImagesWithoutAPieceDrawNothing) {
  struct Case { const char* what; int id; int autotileTilesHigh; };
  const Case cases[] = {
      {"autotile 33", 3300000, 5},
      {"above autotile 33", 3399999, 5},
      {"empty autotile", 100000, 5},
      {"autotile without an image", 5 * 100000 + 1111, 5},
      {"pattern digits past the rows", kAutotile20 * 100000 + 9999, 5},
      {"pattern 4 of a short image", kAutotile20 * 100000 + 4444, 3},
      {"chip past the base", 32, 5},
      {"very large id", 2147483647, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUpTiles(false, false, c.autotileTilesHigh);
    ReleaseAllGraphics();
    gGameMap.mapData.SetTile(1, 1, 1, c.id);
    TileMapRenderer r;
    r.Construct();
    ClearScreen();
    DrawFrame(r);
    EXPECT_TRUE(ScreenIsBlack());
  }
}

TEST_F(TileDrawTest, ANarrowBaseStillDrawsAndGrowsTheFlagTable) {
  WriteBase("Narrow.png", 7, 10);
  MakeMap(4, 4, "Narrow.png");
  gGameMap.mapData.SetTile(0, 0, 0, 7);  // the first chip of the second row of a 7-wide image
  TileMapRenderer r;
  r.Construct();
  EXPECT_EQ(gGameMap.tileFlags.size(), 32u + 8u * 10u);
  ClearScreen();
  DrawFrame(r);
  EXPECT_EQ(Pixel(8, 8), ChipColour(7));
}

TEST_F(TileDrawTest, ShakeMovesTheTilesAndEveryPassKeepsTheOrigin) {
  SetUpTiles();
  gGameMap.mapData.SetTile(0, 1, 1, 9);
  gGameMap.mapShakeX = 5;
  gGameMap.mapShakeY = -3;
  TileMapRenderer r;
  r.Construct();
  ClearScreen();
  DrawFrame(r);
  EXPECT_EQ(Pixel(kTile + 5, kTile - 3), ChipColour(9));
  EXPECT_EQ(Pixel(kTile + 4, kTile + 8), (Rgb{0, 0, 0}));
  EXPECT_EQ(Pixel(2 * kTile + 4, 2 * kTile - 4), ChipColour(9));
}

// The program ends with exit code 1, but not from the drawing: the renderer asks for the end with
// its report and the frame loop carries it out after the frame (tests/e2e runs the whole).
TEST_F(TileDrawTest, NegativeTileIdAsksToEndTheProgramWithCodeOne) {
  SetUpTiles();
  gGameMap.mapData.SetTile(1, 2, 2, -5);
  TileMapRenderer r;
  r.Construct();
  DrawFrame(r);
  DrawFrame(r);  // a later report adds nothing to the first
  FatalRequest request = TakeFatalRequest();
  ASSERT_TRUE(request.pending);
  EXPECT_EQ(request.exitCode, 1);
  EXPECT_NE(request.lines[2].find(" -5 "), std::string::npos) << request.lines[2];
  EXPECT_NE(request.lines[2].find("2 X:2 Y:2)"), std::string::npos) << request.lines[2];  // layer 2 at (2, 2)
  EXPECT_FALSE(TakeFatalRequest().pending);
}

}  // namespace
}  // namespace mapdraw
