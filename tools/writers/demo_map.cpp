// The demo field's walking features: a hedge across the start row, a path above the lake, and
// tiles that show the passage rules (a one-way fence, a quarter-blocked stone, a counter, a pier
// over the shore and tall grass), and the half-blocked tiles in front of the standing objects.
#include <cstdint>
#include <vector>

#include "tools/writers/demo_game_writer.h"

using namespace demo;

void DrawDemoMapChips(RgbaImage& image) {
  const int t = kTileSize;
  auto at = [&](int chip, int dx, int dy, int w, int h, uint32_t color) {
    image.FillRect(chip % 8 * t + dx, chip / 8 * t + dy, w, h, color);
  };
  constexpr uint32_t kWood = 0xFF8A5A30;
  constexpr uint32_t kPale = 0xFFC8A070;
  constexpr uint32_t kStone = 0xFF8C8C96;
  constexpr uint32_t kGrass = 0xFF3C8C34;
  for (int post = 0; post < 3; ++post) at(kChipFence, 2 + post * (t - 8) / 2, t / 4, 4, t / 2, kWood);
  at(kChipFence, 0, t / 3, t, 3, kWood);
  at(kChipFence, 0, t * 2 / 3, t, 3, kWood);
  at(kChipQuarterStone, 1, 1, t / 2 - 2, t / 2 - 2, kStone);
  at(kChipCounter, 0, t / 4, t, t * 3 / 4, kWood);
  at(kChipCounter, 0, t / 4, t, 4, kPale);
  for (int plank = 0; plank < 4; ++plank) at(kChipPier, 0, plank * t / 4 + 1, t, t / 4 - 2, kPale);
  for (int blade = 0; blade < 8; ++blade) at(kChipTallGrass, 1 + blade * (t - 3) / 8, t / 3 + (blade % 3) * 2, 2, t / 2, kGrass);
}

void AddDemoTileFlags(TileSet& field) {
  field.flags[32 + kChipFence] = 0x8;            // may be crossed southward only
  field.flags[32 + kChipQuarterStone] = 0x20 | 0x8;  // upper-left quarter blocked
  field.flags[32 + kChipCounter] = 0x80 | 0xF;   // talked across, not walked through
  field.flags[32 + kChipPier] = 0x200;           // the ground below decides
  field.flags[32 + kChipTallGrass] = 0x40;       // feet fade into it
  // Both upper quarters blocked; the layers below still decide the rest of the tile.
  field.flags[32 + kChipObjectFront] = 0x200 | 0x20 | 0x8 | 0x4;
}

void AddDemoMapFeatures(MapData& map, std::vector<std::vector<bool>>& hedge) {
  // The garden's east hedge runs on south across the start row and the path below it.
  for (int y = 8; y <= kStartY + 1; ++y) hedge[static_cast<size_t>(kHedgeColumn)][static_cast<size_t>(y)] = true;
  map.SetTile(0, kLakeNorthX, kLakeNorthY, kChipPath);
  map.SetTile(2, kLakeNorthX, kLakeNorthY, kChipPier);
  for (int x = 14; x <= 16; ++x) map.SetTile(1, x, 16, kChipFence);
  map.SetTile(1, 20, 20, kChipQuarterStone);
  for (int x = 20; x <= 22; ++x) map.SetTile(1, x, 24, kChipCounter);
  for (int x = 14; x <= 17; ++x)
    for (int y = 12; y <= 13; ++y) map.SetTile(1, x, y, kChipTallGrass);
}

void AddStandingObjectFronts(MapData& map) {
  for (const MapEventRecord& e : map.events) {
    if (e.pages.empty()) continue;
    const EventPage& page = e.pages.front();
    const bool shown = !page.graphicFile.empty() || page.tileGraphicId >= 0;
    if (!page.moveRoute.HalfTileShift() || page.moveRoute.PassThrough() || !shown) continue;
    const int32_t y = e.y + 1;
    if (!map.InBounds(e.x, y)) continue;
    for (int layer = 1; layer <= 2; ++layer) {
      if (map.GetTile(layer, e.x, y) != kEmptyTileId) continue;
      map.SetTile(layer, e.x, y, kChipObjectFront);
      break;
    }
  }
}
