// Least body until the tile map drawing lands: no tiles are drawn.
#include "map/tile_map_renderer.h"

void TileMapRenderer::Construct() { LoadTilesetImages(); }
void TileMapRenderer::LoadTilesetImages() { LoadImages(); }
void TileMapRenderer::LoadImages() {}
void TileMapRenderer::DrawLayers(int, int) {}
