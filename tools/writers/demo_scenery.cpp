// The field's scenery: a sky panorama seen past the north-east rim, a pond in the start view, tree
// tops and tall grass on the villager's route, and a walker whose sheet has a standing column
// pacing under the trees.
#include <cstdint>
#include <vector>

#include "data/database.h"
#include "tools/writers/event_command_builder.h"
#include "tools/writers/database_writer.h"
#include "tools/writers/demo_game_writer.h"

namespace demo {
namespace {

// A sky strip as wide as the screen and two tiles high: the sky cells lie in the map's top two
// rows, which the view, held at the map's edge, always shows at the top of the screen. A small
// image keeps the panorama cheap on maps that show it whole.
RgbaImage SkyImage() {
  RgbaImage image(640, kSkyRows * kTileSize);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) image.At(x, y) = Rgb(120 + y, 170 + y / 2, 235);
  for (int i = 0; i < 6; ++i) {
    const int x = 40 + i * 103, y = 16 + (i * 13) % 30;
    image.FillRect(x, y, 70, 12, Rgb(245, 245, 250));
    image.FillRect(x + 14, y - 6, 40, 8, Rgb(245, 245, 250));
  }
  return image;
}

// Eight directions with a standing column in each half: 2 x (1 + 3) columns by 4 rows, each cell
// one tile wide and one and a half high. The standing column keeps both feet together.
RgbaImage WalkerSheet() {
  const int w = kTileSize, h = kTileSize * 3 / 2;
  RgbaImage image(8 * w, 4 * h, 0);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 8; ++col) {
      const int x = col * w, y = row * h, inHalf = col % 4;
      const int step = inHalf == 0 || inHalf == 2 ? 0 : (inHalf == 1 ? -2 : 2);
      image.FillRect(x + 9, y + 20, 14, 18, kWalkerBody);
      image.FillRect(x + 10 + step, y + 38, 5, 9, Rgb(70, 50, 30));
      image.FillRect(x + 17 - step, y + 38, 5, 9, Rgb(70, 50, 30));
      image.FillRect(x + 9, y + 5, 14, 14, Rgb(236, 196, 150));
      image.FillRect(x + 7, y + 3, 18, 4, Rgb(60, 120, 60));  // a green hat
    }
  return image;
}

}  // namespace

void AddSceneryTypes(Database& db) {
  AddDatabaseType(db, "Panorama and fog", {2, 1, 1, 1}, 1);
  TypeDefinition& definition = db.definitions.back();
  definition.fieldNames[0] = "File";
  definition.fieldNames[1] = "X speed";
  definition.fieldNames[2] = "Y speed";
  definition.fieldNames[3] = "Parallax";
  definition.dataNames[0] = "Sky";
  DataEntry& sky = db.types.back().entries[0];
  sky.texts[0] = kSkyPanorama;
  sky.ints = {2, 0, 4};  // drifts east a quarter pixel a frame, a quarter as fast as the map
  // The field map's panorama field (its fourth integer) names row 0.
  db.types[kFieldMapId].entries[kFieldMapId].ints[3] = 0;
}

void AddSceneryFiles(std::vector<ArchiveInputFile>& files) {
  files.push_back({kSkyPanorama, EncodePng(SkyImage())});
  files.push_back({kWalkerSheet, EncodePng(WalkerSheet())});
}

void AddScenery(MapData& field) {
  // Past the north-east rim the ground ends and the panorama shows through the empty chip.
  for (int x = kSkyFirstColumn; x < field.header.width; ++x)
    for (int y = 0; y < kSkyRows; ++y) field.SetTile(0, x, y, kChipEmpty);
  // A 2 x 2 pond in the start view, so that a run without input shows the water's frames: each
  // cell's quarters are outer corners, edges and plain water as its neighbours give them.
  static constexpr int32_t kPondPatterns[2][2] = {{214, 1402}, {2041, 4120}};  // [x][y]
  for (int dx = 0; dx < 2; ++dx)
    for (int dy = 0; dy < 2; ++dy) field.SetTile(1, kPondX + dx, kPondY + dy, kWater * 100000 + kPondPatterns[dx][dy]);
  for (int x = kCanopyFirstX; x <= kCanopyFirstX + 1; ++x) field.SetTile(2, x, kCanopyY, kChipTreeTop);
  for (int x = kRouteGrassFirstX; x <= kRouteGrassFirstX + 1; ++x) field.SetTile(1, x, kCanopyY + 1, kChipTallGrass);

  MapEventRecord walker;
  walker.id = kWalkerEventId;
  walker.name = "Walker";
  walker.x = kWalkerX;
  walker.y = kWalkerY;
  EventPage& page = walker.pages[0];
  page.graphicFile = kWalkerSheet;
  page.moveRoute.bytes[0] = 1;     // its own route
  page.moveRoute.bytes[5] = 0x03;  // repeated, skipping blocked steps
  for (int i = 0; i < 3; ++i) page.moveRoute.commands.push_back(Step(2));
  for (int i = 0; i < 3; ++i) page.moveRoute.commands.push_back(Step(1));
  page.commandCount = static_cast<int32_t>(page.commands.size());
  field.events.push_back(walker);
}

}  // namespace demo
