// Drawing of the current map's tile layers.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct MapData;

struct TileMapRenderer {
  static constexpr int kCells = 200;  // side of the per-cell arrays; the window is capped at 150

  const MapData* mapData = nullptr;
  std::string baseImageName;
  std::array<std::string, 31> autotileImageNames{};
  int baseImage = -1;
  std::array<int, 31> autotileImages{};
  std::array<int, 31> autotileFrames{};
  std::vector<uint8_t> layerPriority;
  std::array<uint8_t, 31> autotileLoaded{};
  int animationCounter = 0;
  std::vector<int> cellLayer;      // kCells x kCells, row-major by cell row
  std::vector<int> listCellLayer;  // the same for the image-list mode
  std::vector<int> skipTable;
  std::vector<int> listImages;
  std::vector<std::vector<int>> listFrames;
  int originX = 0;
  int originY = 0;

  // Set up for the current map, with its tile set's images.
  void Construct();
  void LoadTilesetImages();
  void LoadImages();
  // Pass 0 the lower layers, 1 the upper layers of one map tile row, 2 the top layer; `row` is
  // read by pass 1 only (callers pass -1 otherwise).
  void DrawLayers(int pass, int row);
  void DrawLayersImageList(int pass, int row);
  void BuildSkipTable(int firstColumn, int columns, int firstRow, int rows);
  // Autotile facts for the variable command; x and y in half tiles.
  int GetTileInfo(int kind, int settingIndex, int x, int y, int layer, bool precise) const;

  // Cache element (1-based piece index) of quarter q (0 upper-left .. 3 lower-right) of an
  // autotile with F frames, in frame f with pattern digit d.
  static int64_t QuarterElement(int quarter, int frame, int frames, int digit);
  // Draw priority of a tile from its flags: 0x10 above everything, 0x100 with the characters.
  static uint8_t PriorityOf(uint32_t flags);

 private:
  void LoadImageList();
  void ComputeVisibleRange(bool imageList);
  void DrawPiece(int handle, int x, int y, int w, int h, bool useFloat);
  bool DrawCell(int pass, int c, int r, int mapX, int mapY, int cellIndex, int64_t chipCount);
  void DrawListCell(int pass, int c, int r, int mapX, int mapY, int cellIndex);
  void DrawListFrame(int handle, int k, int x, int y);
  // The window and origin cell the skip table was built for; a new map or a moved origin rebuilds.
  int skipTableKey_[4] = {-1, -1, -1, -1};
  int scale_ = 1;
  int zoom_ = 100;
  int centreX_ = 0;
  int centreY_ = 0;
};

// The renderer that drew last in the tile-set mode; null until one drew with a zoom above 0.
extern TileMapRenderer* gCurrentTileMapRenderer;
// Set when the image-list mode's skip table must be rebuilt.
extern bool gTileSkipTableDirty;
