// The image-list drawing mode: freely sized, animated images per tile id from the list a script
// fills, their offsets and frames, priorities read one entry on, and the skip table that lets a
// row jump over cells holding only empty autotiles without losing any cell that holds a tile.
#include "map/tile_map_renderer.h"

#include <limits>

#include "map/map_math.h"

#include "tests/mapdraw/map_draw_support.h"

namespace mapdraw {
namespace {

// Frame f of a list image tagged t is (60 + 40 f, t, 30).
Rgb FrameColour(int frame, int tag) { return {60 + 40 * frame, tag, 30}; }

constexpr int kChip = 5;             // entry kChip + 33
constexpr int kAutotile = 20;        // entry 20
constexpr int kChipEntry = kChip + 33;

class ImageListTest : public MapDrawTest {
 protected:
  void SetUp() override {
    MapDrawTest::SetUp();
    gSystemState.tileOption = 1;
    gGameMap.viewX = kWidth / 2;
    gGameMap.viewY = kHeight / 2;
  }
  // `frames` frames stacked in one column, each frameW x frameH and of its own colour.
  void WriteFrames(const std::string& name, int frameW, int frameH, int frames, int tag) {
    RgbaImage image(frameW, frameH * frames);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) image.At(x, y) = Argb(FrameColour(y / frameH, tag));
    WriteFile(name, EncodePng(image));
  }
  static void SetEntry(int k, const std::string& name, int dx, int dy, int frames, int duration) {
    gSystemState.tileImageList.Store(static_cast<size_t>(k), name, dx, dy, frames, duration);
  }
  // A 12-column map, the chip entry a 32 x 48 tree in 2 frames of 10 map frames lifted 16 pixels,
  // the autotile entry a 32 x 32 tile in 3 frames of 5.
  void SetUpList(bool loop = false, int rows = 10) {
    MakeMap(12, rows, "", {}, loop, loop);
    WriteFrames("Tree.png", kTile, 48, 2, 11);
    WriteFrames("Water.png", kTile, kTile, 3, 22);
    SetEntry(kChipEntry, "Tree.png", 0, -16, 2, 10);
    SetEntry(kAutotile, "Water.png", 0, 0, 3, 5);
  }
};

TEST_F(ImageListTest, EntriesDrawTheirFramesAtTheirOffsets) {
  SetUpList();
  gGameMap.mapData.SetTile(0, 2, 3, kAutotile * 100000 + 1234);
  gGameMap.mapData.SetTile(1, 5, 3, kChip);
  TileMapRenderer r;
  r.Construct();
  const TileImageList& list = gSystemState.tileImageList;
  EXPECT_EQ(list.frameSizes[kChipEntry], kTile * 10000 + 48);
  EXPECT_EQ(list.frameSizes[kAutotile], kTile * 10000 + kTile);
  EXPECT_EQ(r.listFrames[kChipEntry].size(), 2u);
  EXPECT_EQ(r.listImages[0], 0);
  struct Case { int frameCounter; int treeFrame; int waterFrame; };
  for (Case c : {Case{0, 0, 0}, Case{9, 0, 1}, Case{10, 1, 2}, Case{15, 1, 0}, Case{20, 0, 1}}) {
    SCOPED_TRACE(c.frameCounter);
    gGameMap.frameCounter = c.frameCounter;
    ClearScreen();
    DrawFrame(r);
    EXPECT_EQ(Pixel(2 * kTile + 4, 3 * kTile + 4), FrameColour(c.waterFrame, 22));
    // The tree stands on its cell and reaches 16 pixels into the cell above.
    EXPECT_EQ(Pixel(5 * kTile + 4, 3 * kTile - 12), FrameColour(c.treeFrame, 11));
    EXPECT_EQ(Pixel(5 * kTile + 4, 4 * kTile - 20), FrameColour(c.treeFrame, 11));
    EXPECT_EQ(Pixel(5 * kTile + 4, 4 * kTile + 4), (Rgb{0, 0, 0}));
  }
}

TEST_F(ImageListTest, PriorityIsReadOneEntryOnAndEachLayerDrawsOnce) {
  SetUpList();
  gGameMap.mapData.SetTile(0, 4, 2, kAutotile * 100000);  // autotile 20 below
  gGameMap.mapData.SetTile(1, 4, 2, kChip);               // the tree on top of everything
  gGameMap.tileFlags[kChipEntry + 1] = 0x10;
  gGameMap.tileFlags[32 + kChip] = 0;                     // the tile-set mode's index is not read
  TileMapRenderer r;
  r.Construct();
  const int x = 4 * kTile + 4, y = 2 * kTile + 20;
  ClearScreen();
  gVisibleTileRange.firstColumn = -99999;
  r.DrawLayers(0, -1);
  EXPECT_EQ(Pixel(x, y), FrameColour(0, 22));
  ClearScreen();
  for (int row = -2; row < 12; ++row) r.DrawLayers(1, row);
  EXPECT_TRUE(ScreenIsBlack());
  r.DrawLayers(2, -1);
  EXPECT_EQ(Pixel(x, y), FrameColour(0, 11));
  ClearScreen();
  r.DrawLayers(2, -1);  // done for this frame
  EXPECT_TRUE(ScreenIsBlack());
  EXPECT_EQ(gCurrentTileMapRenderer, nullptr);  // the autotile queries read the tile-set mode only
}

TEST_F(ImageListTest, IdsWithoutADrawableEntryDrawNothing) {
  struct Case { const char* what; int id; };
  const Case cases[] = {
      {"empty autotile", 100000},
      {"autotile 1 all fours", 104444},
      {"entry past the list", 33 * 100000},
      {"chip past the list", 900},
      {"entry without a name", 3 * 100000},
      {"entry whose file is missing", 4 * 100000},
      {"negative id", -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUpList();
    SetEntry(4, "Missing.png", 0, 0, 1, 1);
    gGameMap.mapData.SetTile(0, 3, 3, c.id);
    TileMapRenderer r;
    r.Construct();
    ClearScreen();
    DrawFrame(r);
    EXPECT_TRUE(ScreenIsBlack());
  }
}

TEST_F(ImageListTest, ANameCachedWithFewerRowsDrawsOnlyTheFramesItHas) {
  SetUpList();
  ASSERT_TRUE(LoadGraphicCached(1, 1, 0, "Water.png"));  // the whole image as one frame
  SetEntry(kAutotile, "Water.png", 0, 0, 3, 1);
  gGameMap.mapData.SetTile(0, 1, 1, kAutotile * 100000 + 1111);
  TileMapRenderer r;
  r.Construct();
  EXPECT_EQ(r.listFrames[kAutotile].size(), 1u);
  for (int counter : {0, 1, 2}) {
    gGameMap.frameCounter = counter;
    ClearScreen();
    DrawFrame(r);
    EXPECT_EQ(Pixel(kTile + 4, kTile + 4), (counter == 0 ? FrameColour(0, 22) : Rgb{0, 0, 0})) << counter;
  }
}

TEST_F(ImageListTest, ZoomScalesFramesAndZeroOrLessDrawsNothing) {
  SetUpList();
  gGameMap.mapData.SetTile(0, 1, 1, kAutotile * 100000 + 1111);
  gGameMap.viewZoom = 200;
  gGameMap.viewX = 0;
  gGameMap.viewY = 0;
  TileMapRenderer r;
  r.Construct();
  ClearScreen();
  DrawFrame(r);
  EXPECT_EQ(Pixel(2 * kTile + 4, 2 * kTile + 4), FrameColour(0, 22));
  EXPECT_EQ(Pixel(4 * kTile - 4, 4 * kTile - 4), FrameColour(0, 22));
  EXPECT_EQ(Pixel(4 * kTile + 4, 4 * kTile + 4), (Rgb{0, 0, 0}));
  for (int zoom : {0, -100, std::numeric_limits<int>::min()}) {
    gGameMap.viewZoom = zoom;
    ClearScreen();
    DrawFrame(r);
    EXPECT_TRUE(ScreenIsBlack()) << zoom;
  }
  // Far zooms and centres stay inside the cell arrays.
  for (int zoom : {1, 3, 100000, std::numeric_limits<int>::max()}) {
    gGameMap.viewZoom = zoom;
    gGameMap.viewX = zoom;
    gGameMap.viewY = -zoom;
    DrawFrame(r);
  }
}

TEST_F(ImageListTest, SkipTableJumpsOverEmptyCellsOnly) {
  SetUpList();
  // Row 0: tiles at columns 1 and 4; row 1: none; row 2: an empty autotile 1 with other digits.
  gGameMap.mapData.SetTile(0, 1, 0, kChip);
  gGameMap.mapData.SetTile(2, 4, 0, kAutotile * 100000);
  gGameMap.mapData.SetTile(1, 6, 2, 104444);
  TileMapRenderer r;
  r.Construct();
  const std::vector<int>& t = r.skipTable;
  constexpr int kCells = TileMapRenderer::kCells;
  r.BuildSkipTable(0, 8, 0, 3);
  EXPECT_EQ(t[0], 1);
  EXPECT_EQ(t[1], 4);
  EXPECT_EQ(t[4], 8);
  EXPECT_EQ(t[2], 0);
  EXPECT_EQ(t[kCells], 8);
  EXPECT_EQ(t[2 * kCells], 8);
  EXPECT_FALSE(gTileSkipTableDirty);
  // Tiles changed without the flag keep the table; the flag rebuilds it.
  gGameMap.mapData.SetTile(0, 2, 1, kChip);
  r.BuildSkipTable(0, 8, 0, 3);
  EXPECT_EQ(t[kCells], 8);
  gTileSkipTableDirty = true;
  r.BuildSkipTable(0, 8, 0, 3);
  EXPECT_EQ(t[kCells], 2);
  EXPECT_EQ(t[kCells + 2], 8);
  // A window past the map's last column ends its rows at the first column it does not cover.
  r.BuildSkipTable(9, 8, 0, 1);
  EXPECT_EQ(t[0], 3);
}

TEST_F(ImageListTest, LoopingWindowsDrawEveryTileAcrossTheWrap) {
  // Tall enough that the skip table's rows reach the screen's rows above the wrap.
  SetUpList(true, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 12; ++x)
      if ((x + y) % 3 == 0) gGameMap.mapData.SetTile(0, x, y, kAutotile * 100000 + 1111);
  TileMapRenderer r;
  r.Construct();
  for (int origin : {0, -3 * kTile, 5 * kTile + 7}) {
    SCOPED_TRACE(origin);
    ClearScreen();
    r.originX = origin;
    r.originY = origin;
    DrawFrame(r);
    const int tileOrigin = origin / kTile, inTile = origin % kTile;  // 0 or 7 here
    for (int row = 0; row < kHeight / kTile; ++row) {
      for (int column = 0; column < kWidth / kTile; ++column) {
        const int64_t mx = WrapInto(tileOrigin + column, 12), my = WrapInto(tileOrigin + row, 40);
        const bool tile = (mx + my) % 3 == 0;
        ASSERT_EQ(Pixel(column * kTile - inTile + 8, row * kTile - inTile + 8), (tile ? FrameColour(0, 22) : Rgb{0, 0, 0}))
            << column << "," << row;
      }
    }
  }
}

}  // namespace
}  // namespace mapdraw
