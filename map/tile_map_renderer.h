// Drawing of the current map's tile layers.
#pragma once

struct TileMapRenderer {
  // Set up for the current map, with its tile set's images.
  void Construct();
  void LoadTilesetImages();
  void LoadImages();
  // Pass 0 the lower layers, 1 the upper layers of one map tile row, 2 the top layer; `row` is
  // read by pass 1 only (callers pass -1 otherwise).
  void DrawLayers(int pass, int row);
};
