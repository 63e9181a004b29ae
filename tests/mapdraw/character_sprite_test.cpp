// Character sprites on the back buffer: the sheet cell of a facing, blend modes and opacity, the
// bush half, the flash, culling, overlays and links that outlive their character.
#include "map/character_sprite.h"

#include "map/game_character.h"
#include "tests/mapdraw/map_draw_support.h"

namespace mapdraw {
namespace {

// Sheet cell n (from 1) is (8n, 30, 40).
Rgb CellColour(int n) { return {8 * n, 30, 40}; }

class SpriteTest : public MapDrawTest {
 protected:
  static constexpr int kCellW = 24;
  static constexpr int kCellH = 32;

  void SetUp() override {
    MapDrawTest::SetUp();
    WriteBase("Base.png");
    MakeMap(20, 15, "Base.png");
    gPlayer = Game_Player();
    gPlayer.followers.clear();
  }
  void TearDown() override {
    gPlayer = Game_Player();
    MapDrawTest::TearDown();
  }
  // A sheet of `columns` x 4 cells of kCellW x kCellH (wider by `extra` pixels), cell n coloured.
  void WriteSheet(const std::string& name, int columns, int extra = 0) {
    RgbaImage image(columns * kCellW + extra, 4 * kCellH);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        image.At(x, y) = Argb(CellColour((y / kCellH) * columns + std::min(x / kCellW, columns - 1) + 1));
    WriteFile(name, EncodePng(image));
  }
  // The player standing on tile (tx, ty), facing `direction`, showing `name`.
  static void PlacePlayer(int tx, int ty, const std::string& name, int direction = 2, int pattern = 1) {
    gPlayer.SetGraphic(name);
    gPlayer.x = 2 * tx;
    gPlayer.y = 2 * ty;
    gPlayer.realX = gPlayer.TargetRealX();
    gPlayer.realY = gPlayer.TargetRealY();
    gPlayer.direction = static_cast<int16_t>(direction);
    gPlayer.pattern = static_cast<int16_t>(pattern);
    gPlayer.opacity = 255;
    gPlayer.blendMode = 0;
    gPlayer.diagonalGraphics = 0;
  }
  // Centre of the figure of a player on tile (tx, ty): its cell is centred on the tile and stands
  // on the tile's bottom.
  static Rgb FigurePixel(int tx, int ty, int dy = -kCellH / 2) { return Pixel(tx * kTile + kTile / 2, (ty + 1) * kTile + dy); }
};

TEST_F(SpriteTest, CellOfAFacing) {
  struct Case { int kind; int direction; bool diagonal; int pattern; bool animating; int columns; int want; };
  const Case cases[] = {
      {0, 4, false, 2, false, 3, 6},   // left, pattern 2
      {1, 8, false, 0, false, 4, 13},  // standing facing up
      {1, 8, false, 0, true, 4, 14},   // walking, pattern 0
      {2, 6, false, 1, true, 6, 2 * 6 + 3 + 1 + 1},
      {2, 6, false, 1, false, 6, 2 * 6 + 1 + 1},
      {0, 9, true, 1, false, 6, 23},   // up-right on an eight-direction sheet
      {0, 1, true, 0, false, 6, 4},    // down-left
      {0, 9, false, 1, false, 3, 2},   // a diagonal without eight directions: row 0
      {0, 5, true, 0, false, 6, 1},    // unknown direction: row 0
      {0, 2, false, -3, false, 3, -2},  // a negative pattern gives a cell the draw refuses
  };
  for (const Case& c : cases)
    EXPECT_EQ(CharacterSprite::CellOf(c.kind, c.direction, c.diagonal, c.pattern, c.animating, c.columns, 3), c.want)
        << c.kind << " " << c.direction << " " << c.pattern;
}

TEST_F(SpriteTest, DrawsTheFacingCellOnItsTileAndReportsTheSheet) {
  WriteSheet("CharaChip/hero.png", 3);
  PlacePlayer(3, 4, "CharaChip/hero.png", 4, 2);
  CharacterSprite sprite;
  ClearScreen();
  sprite.Construct(&gPlayer);
  EXPECT_EQ(gPlayer.sprite, &sprite);
  EXPECT_EQ(sprite.cell, 6);
  EXPECT_EQ(FigurePixel(3, 4), CellColour(6));
  EXPECT_EQ(Pixel(3 * kTile + kTile / 2 - kCellW / 2 - 1, (4 + 1) * kTile - 4), (Rgb{0, 0, 0}));
  EXPECT_EQ(gPlayer.chipWidth, kCellW);
  EXPECT_EQ(gPlayer.chipHeight, kCellH);
  EXPECT_EQ(sprite.GetChipInfo(0), 3);
  EXPECT_EQ(sprite.GetChipInfo(1), 4);
  EXPECT_EQ(sprite.GetChipInfo(2), 6);
  // A fixed pattern inside the sheet wins; one past it does not.
  gPlayer.fixedPattern = 12;
  ClearScreen();
  sprite.Draw();
  EXPECT_EQ(FigurePixel(3, 4), CellColour(12));
  gPlayer.fixedPattern = 13;
  sprite.Draw();
  EXPECT_EQ(sprite.cell, 6);
  // Negative patterns draw nothing.
  gPlayer.fixedPattern = 0;
  gPlayer.pattern = -5;
  gPlayer.direction = 2;
  ClearScreen();
  sprite.Draw();
  EXPECT_EQ(FigurePixel(3, 4), (Rgb{0, 0, 0}));
}

TEST_F(SpriteTest, BlendModeAndOpacity) {
  WriteSheet("CharaChip/hero.png", 3);
  struct Case { int blend; int opacity; int tween; int wantMode; int wantParam; };
  const Case cases[] = {
      {0, 255, 0, 0, 255}, {0, 128, 0, 1, 128}, {1, 200, 0, 2, 200}, {2, 200, 0, 3, 200},
      {3, 200, 0, 11, 200},
      {7, 200, 0, 4, 77},    // no engine mode: the mode is left as it was
      {-1, 200, 0, 4, 77},
      {0, 255, 100, 0, 255},  // the zoom tween adds to the opacity, held to 255
      {0, 100, 50, 1, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blend * 1000 + c.opacity);
    PlacePlayer(3, 4, "CharaChip/hero.png");
    gPlayer.blendMode = static_cast<int16_t>(c.blend);
    gPlayer.opacity = static_cast<int16_t>(c.opacity);
    gPlayer.zoomTarget = c.tween;
    gPlayer.zoomStart = c.tween;
    CharacterSprite sprite;
    sprite.Construct(&gPlayer);
    DxSetBlendMode(4, 77);
    sprite.Draw();
    int mode = -1, param = -1;
    DxGetBlendMode(&mode, &param);
    EXPECT_EQ(mode, c.wantMode);
    EXPECT_EQ(param, c.wantParam);
  }
  // A tween that takes the opacity to 0 or below draws nothing.
  PlacePlayer(3, 4, "CharaChip/hero.png");
  gPlayer.zoomTarget = gPlayer.zoomStart = -300;
  CharacterSprite sprite;
  ClearScreen();
  sprite.Construct(&gPlayer);
  EXPECT_EQ(FigurePixel(3, 4), (Rgb{0, 0, 0}));
}

TEST_F(SpriteTest, BushDrawsTheLowerHalfTileAtAThird) {
  WriteSheet("CharaChip/hero.png", 3);
  gGameMap.tileFlags[32 + 1] = 0x40;
  for (int x = 0; x < 20; ++x)
    for (int y = 0; y < 15; ++y) gGameMap.mapData.SetTile(0, x, y, 1);
  PlacePlayer(3, 4, "CharaChip/hero.png");
  CharacterSprite sprite;
  ClearScreen();
  sprite.Construct(&gPlayer);
  const Rgb full = CellColour(2);
  const Rgb lower = FigurePixel(3, 4, -4);
  EXPECT_NEAR(lower.r, full.r * 85 / 255, 2);
  EXPECT_NEAR(lower.g, full.g * 85 / 255, 2);
  EXPECT_EQ(FigurePixel(3, 4, -kCellH + 4), full);
  // Off the floor the whole figure is opaque.
  gGameMap.tileFlags[32 + 1] = 0;
  ClearScreen();
  sprite.Draw();
  EXPECT_EQ(FigurePixel(3, 4, -4), full);
}

TEST_F(SpriteTest, FullFlashAddsItsColour) {
  WriteSheet("CharaChip/hero.png", 3);
  PlacePlayer(3, 4, "CharaChip/hero.png");
  gPlayer.flashColor = 200 << 16 | 100 << 8 | 100;
  gPlayer.flashDuration = 10;
  gPlayer.flashCount = 10;
  CharacterSprite sprite;
  ClearScreen();
  sprite.Construct(&gPlayer);
  // Red offset 255 adds the figure's red once more; green and blue (100: no change) add nothing.
  const Rgb c = CellColour(2);
  const Rgb p = FigurePixel(3, 4);
  EXPECT_NEAR(p.r, 2 * c.r, 1);
  EXPECT_EQ(p.g, c.g);
  EXPECT_EQ(p.b, c.b);
}

TEST_F(SpriteTest, FiguresAtTheScreenEdgeAreDrawnInPart) {
  WriteSheet("CharaChip/hero.png", 3);
  gGameMap.mapData.header.width = 40;
  // ScreenX of tile t is 32t + 16 and the cell spans X - 12 .. X + 12.
  PlacePlayer(-1, 4, "CharaChip/hero.png");
  gPlayer.x = -1;  // half a tile further: X = 0
  gPlayer.realX = gPlayer.TargetRealX();
  CharacterSprite sprite;
  ClearScreen();
  sprite.Construct(&gPlayer);
  EXPECT_EQ(Pixel(5, 5 * kTile - 4), CellColour(2));
  PlacePlayer(20, 4, "CharaChip/hero.png");
  gPlayer.x = 39;  // X = 640
  gPlayer.realX = gPlayer.TargetRealX();
  ClearScreen();
  sprite.Draw();
  EXPECT_EQ(Pixel(kWidth - 5, 5 * kTile - 4), CellColour(2));
  for (int tx : {-3, 23, -100000}) {
    PlacePlayer(tx, 4, "CharaChip/hero.png");
    ClearScreen();
    sprite.Draw();
    EXPECT_EQ(Pixel(0, 5 * kTile - 4), (Rgb{0, 0, 0}));
    EXPECT_EQ(Pixel(kWidth - 1, 5 * kTile - 4), (Rgb{0, 0, 0}));
  }
}

TEST_F(SpriteTest, OverlayOfAnotherSizeIsDroppedAndAMatchingOneDrawn) {
  WriteSheet("CharaChip/hero.png", 3);
  WriteSheet("CharaChip/narrow.png", 3, -4);
  RgbaImage hat(3 * kCellW, 4 * kCellH);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < hat.width; ++x) hat.At(x, y) = 0xFFFFFFFFu;  // white band on the top row
  WriteFile("CharaChip/hat.png", EncodePng(hat));
  PlacePlayer(3, 4, "CharaChip/hero.png");
  gPlayer.direction = 2;
  gPlayer.pattern = 0;
  gPlayer.SetExtraGraphic(1, "CharaChip/narrow.png");
  gPlayer.SetExtraGraphic(2, "CharaChip/hat.png");
  gPlayer.graphicsChanged = 1;
  CharacterSprite sprite;
  ClearScreen();
  sprite.Construct(&gPlayer);
  ASSERT_EQ(gPlayer.extraGraphics.size(), 2u);
  EXPECT_EQ(gPlayer.extraGraphics[0], "");
  EXPECT_EQ(sprite.overlayImages[0], -1);
  EXPECT_EQ(FigurePixel(3, 4, -kCellH + 2), (Rgb{255, 255, 255}));
  EXPECT_EQ(FigurePixel(3, 4), CellColour(1));
}

TEST_F(SpriteTest, SpritesOutlivingTheirCharacterDrawNothing) {
  WriteSheet("CharaChip/hero.png", 3);
  Game_Event e;
  e.id = 1;
  e.SetGraphic("CharaChip/hero.png");
  gGameMap.events.push_back(e);
  CharacterSprite sprite;
  sprite.Construct(&gGameMap.events[0]);
  EXPECT_EQ(sprite.characterKind, 3);
  gGameMap.events.clear();
  gGameMap.events.shrink_to_fit();
  sprite.Draw();
  sprite.LoadChip();
  EXPECT_EQ(sprite.Character(), nullptr);
  CharacterSprite none;
  none.Construct(nullptr);
  none.Draw();
  EXPECT_EQ(none.GetChipInfo(0), 1);
}

TEST_F(SpriteTest, AMissingSheetDrawsNothingUntilRebuilt) {
  PlacePlayer(3, 4, "CharaChip/missing.png");
  CharacterSprite sprite;
  ClearScreen();
  sprite.Construct(&gPlayer);
  EXPECT_TRUE(sprite.loadFailed);
  WriteSheet("CharaChip/missing.png", 3);
  sprite.Draw();
  EXPECT_EQ(FigurePixel(3, 4), (Rgb{0, 0, 0}));
  sprite.Construct(&gPlayer);
  EXPECT_EQ(FigurePixel(3, 4), CellColour(2));
}

}  // namespace
}  // namespace mapdraw
