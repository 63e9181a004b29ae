// The demo's well: a single-figure character graphic south of the start, and an event that, when the
// player talks to it, holds the picture of the map still for 40 frames (the map goes on moving
// behind it) and then lets it go.
#include <algorithm>

#include "data/map_data.h"
#include "data/event_command_code.h"
#include "tools/writers/event_command_builder.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/media_writer.h"

using namespace demo;

namespace {

namespace Code = CommandCode;

// One figure, 32 x 40: a stone ring round dark water under a small wooden roof.
RgbaImage WellImage() {
  RgbaImage image(kTileSize, kTileSize + 8, 0);
  constexpr uint32_t kWood = 0xFF7A4A24, kRoof = 0xFFA03C28, kStone = 0xFF9A9AA4, kWater = 0xFF1E3C78;
  image.FillRect(4, 0, 24, 6, kRoof);
  image.FillRect(6, 6, 3, 16, kWood);
  image.FillRect(23, 6, 3, 16, kWood);
  image.FillRect(2, 22, 28, 16, kStone);
  image.FillRect(6, 24, 20, 6, kWater);
  return image;
}

}  // namespace

void AddDemoWellImage(std::vector<ArchiveInputFile>& files) {
  files.push_back({kWellGraphic, EncodePng(WellImage())});
}

MapEventRecord demo::WellEvent(const std::vector<MapEventRecord>& existing) {
  EventPage page;
  page.conditions.triggerType = 0;  // the confirm key, facing it
  page.graphicFile = kWellGraphic;
  MakeStandingObject(page);
  page.commands = {
      Command({Code::kFreezeScreen}),      // freeze the map display
      Command({Code::kWait, kWellFreezeFrames}),
      Command({Code::kUnfreezeScreen}),      // release it
      MakeEndCommand(),
  };
  page.commandCount = static_cast<int32_t>(page.commands.size());
  MapEventRecord event;
  int32_t id = 0;
  for (const MapEventRecord& e : existing) id = std::max(id, e.id + 1);
  event.id = id;
  event.name = "Well";
  event.x = kWellX;
  event.y = kWellY;
  event.pages = {page};
  event.pageCount = 1;
  return event;
}
