// The demo game that the run command starts, generated from code: basic data, databases, common
// events, tile sets, maps, and its own images and sounds. Each part is built by one function of
// demo_game_writer.cpp, so a later feature adds its files, events or database rows there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/writers/archive_writer.h"
#include "tools/writers/basic_data_writer.h"
#include "tools/writers/media_writer.h"
#include "data/map_data.h"
#include "data/tile_set.h"

namespace demo {

constexpr int kTileSize = 32;
// The start map is larger than the 20 x 15 tile screen, so the view scrolls.
constexpr int kFieldWidth = 40;
constexpr int kFieldHeight = 30;
constexpr int kFieldMapId = 0;  // system database type 0, data 0
constexpr int kStartX = 12;     // tiles
constexpr int kStartY = 9;
inline constexpr const char* kTitle = "Grux Demo";

// Files named by the data (paths relative to the data folder).
inline constexpr const char* kTileSetImage = "MapChip/demo_tiles.png";
inline constexpr const char* kWaterAutotile = "MapChip/demo_water.png";
inline constexpr const char* kHedgeAutotile = "MapChip/demo_hedge.png";
inline constexpr const char* kPlayerSheet = "CharaChip/demo_hero.png";
inline constexpr const char* kVillagerSheet = "CharaChip/demo_villager.png";
inline constexpr const char* kShadowSheet = "CharaChip/demo_shadow.png";
inline constexpr const char* kTitlePicture = "Picture/demo_title.png";
inline constexpr const char* kLoadingGauge = "Picture/demo_gauge.png";
inline constexpr const char* kWindowSkin = "SystemFile/demo_window.png";
inline constexpr const char* kPageCursor = "SystemFile/demo_page_cursor.png";
inline constexpr const char* kChoiceCursor = "SystemFile/demo_choice_cursor.png";
inline constexpr const char* kTransitionRule = "SystemFile/demo_wipe.png";
inline constexpr const char* kFieldMapFile = "MapData/demo_field.mps";
inline constexpr const char* kThemeMusic = "BGM/demo_theme.wav";
inline constexpr const char* kWindSound = "BGS/demo_wind.wav";

// Base tile-set chips (8 per row of the tile-set image).
enum Chip { kChipEmpty = 0, kChipGrass = 1, kChipPath = 2, kChipFlowers = 3, kChipRock = 4,
            kChipTreeTop = 5, kChipTreeTrunk = 6, kChipSign = 7, kChipCount = 16 };
// Autotile numbers (slot n - 1 of the tile set's images; 1 is the empty tile).
constexpr int kWater = 2;
constexpr int kHedge = 3;
// Walking features (demo_map.cpp): chips of the tile set's second row, the hedge column that
// crosses the start row west of the start, and the path cell straight above the lake.
enum MapChip { kChipFence = 8, kChipQuarterStone = 9, kChipCounter = 10, kChipPier = 11, kChipTallGrass = 12 };
constexpr int kHedgeColumn = 9;
constexpr int kLakeNorthX = 31;
constexpr int kLakeNorthY = 14;

// Pictures (demo_pictures.cpp): a 128 x 128 image of four coloured quadrants (top left, top
// right, bottom left, bottom right), shown by an automatic page of the start map that runs once.
inline constexpr const char* kQuadrantsPicture = "Picture/demo_quadrants.png";
inline constexpr uint32_t kQuadrantColours[4] = {0xFFDC2828u, 0xFF28C83Cu, 0xFF283CDCu, 0xFFE6D228u};
constexpr int32_t kPicturesShownVariable = 2000050;  // normal variable 50
constexpr int kSquareX = 40, kSquareY = 40;           // picture 2, a red 64 x 32 square
constexpr int kWindowX = 400, kWindowY = 360;         // picture 3, a 200 x 80 window

}  // namespace demo

// The walking features of the field map (demo_map.cpp).
void DrawDemoMapChips(RgbaImage& image);
void AddDemoTileFlags(TileSet& field);
void AddDemoMapFeatures(MapData& map, std::vector<std::vector<bool>>& hedge);
struct MapData;
// The pictures' image files, and the automatic page's event appended to the start map.
void AddDemoPictureImages(std::vector<ArchiveInputFile>& files);
void AddDemoPictureEvent(MapData& field);

// The demo's "Game.dat" content.
BasicDataFile DemoBasicData();

// Every file of the demo's data folder, paths relative to it ("BasicData/Game.dat", ...).
std::vector<ArchiveInputFile> BuildDemoGameFiles();

// Writes the files below `dataFolder` (which ends in "/"); false when one cannot be written.
bool WriteDemoGame(const std::string& dataFolder);
