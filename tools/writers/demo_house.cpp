// The demo's house: a second map behind a door on the field. Confirming on the door wipes the
// field away through the rule image into the house, which has no fog, and tones the screen warm
// (the field's fog comes back on the way out); inside, a pot falls
// from its shelf and shakes the map, the view scrolls east to show a chest that flashes, and
// scrolls back to the player. The gap in the south wall leads back out.
#include <algorithm>

#include "data/event_command_code.h"
#include "data/map_data.h"
#include "tools/writers/event_command_builder.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/map_writer.h"
#include "tools/writers/media_writer.h"

using namespace demo;

namespace {

namespace Code = CommandCode;

MapEventRecord Event(int id, const char* name, int x, int y, std::vector<EventPage> pages) {
  MapEventRecord e;
  e.id = id;
  e.name = name;
  e.x = x;
  e.y = y;
  e.pageCount = static_cast<int32_t>(pages.size());
  e.pages = std::move(pages);
  return e;
}

constexpr uint8_t kTouch = 3;
constexpr uint8_t kAutomatic = 1;
constexpr int32_t kThisSelf0 = 1100000;

constexpr int32_t kFogImage = 9000061;  // system variable 61: the fog's row, -1 none

// Wipe through rule image 0, move the player (tiles) with the transition started at once, then
// give the map its look: the fog `fog` makes (below) and the screen's tone.
std::vector<EventCommand> WipeTo(int mapId, int x, int y, const int tone[3], std::vector<EventCommand> fog) {
  std::vector<EventCommand> commands = {
      Command({Code::kSetTransition, 0, kHouseWipeFrames}),
      Command({Code::kTransfer, -1, x, y, mapId, 0x10}),
  };
  for (EventCommand& c : fog) commands.push_back(std::move(c));
  commands.push_back(Command({Code::kScreenTone, 0, kHouseToneFrames, tone[0], tone[1], tone[2]}));
  return commands;
}

// Indoors there is no fog: the field's (the mist of the notice board, or none) is kept to be put
// back on the way out.
std::vector<EventCommand> KeepFieldFog() {
  return {
      Command({Code::kVariableOperation, kHouseFieldFogVariable, kFogImage, 0, 0x8}),
      Command({Code::kVariableOperation, kFogImage, -1, 0, kLiteralOperands}),
  };
}
std::vector<EventCommand> BringFieldFogBack() {
  return {Command({Code::kVariableOperation, kFogImage, kHouseFieldFogVariable, 0, 0x8})};
}

// A page that starts when the player steps onto its cell.
EventPage StepOnPage(std::vector<EventCommand> commands) {
  EventPage page = ScriptPage(kTouch, std::move(commands));
  page.moveRoute.bytes[4] |= 0x08;  // walked onto, so it starts on arrival
  return page;
}

// 32 x 32 single figures: a door in its frame, a clay pot and a wooden chest with a brass lock.
RgbaImage DoorImage() {
  RgbaImage image(kTileSize, kTileSize, 0);
  image.FillRect(4, 0, 24, 32, 0xFF5A3418u);
  image.FillRect(7, 3, 18, 29, 0xFF9A6432u);
  image.FillRect(20, 17, 3, 3, 0xFFE0C040u);
  return image;
}

RgbaImage PotImage() {
  RgbaImage image(kTileSize, kTileSize, 0);
  image.FillRect(10, 4, 12, 4, 0xFF8A4A2Au);
  image.FillRect(6, 8, 20, 20, 0xFFB8643Au);
  image.FillRect(8, 28, 16, 3, 0xFF8A4A2Au);
  return image;
}

RgbaImage ChestImage() {
  RgbaImage image(kTileSize, kTileSize, 0);
  image.FillRect(3, 8, 26, 22, 0xFF7A4A24u);
  image.FillRect(3, 14, 26, 3, 0xFF4A2A14u);
  image.FillRect(14, 15, 5, 6, 0xFFE0C040u);
  return image;
}

MapData HouseMap() {
  MapData map;
  map.header.text = "House";
  map.header.tileSetNumber = 0;
  map.header.width = kHouseWidth;
  map.header.height = kHouseHeight;
  map.ResetTiles();
  for (int x = 0; x < kHouseWidth; ++x)
    for (int y = 0; y < kHouseHeight; ++y) {
      map.SetTile(0, x, y, kChipPath);
      const bool wall = x == 0 || y == 0 || x == kHouseWidth - 1 || y == kHouseHeight - 1;
      if (wall && !(x == kHouseExitX && y == kHouseExitY)) map.SetTile(1, x, y, kChipRock);
    }

  const int neutral[3] = {100, 100, 100};
  EventPage exit = StepOnPage(WipeTo(kFieldMapId, kHouseDoorX, kHouseDoorY + 1, neutral, BringFieldFogBack()));

  EventPage pot = ScriptPage(0, {});
  pot.graphicFile = kHousePotGraphic;
  EventPage chest = ScriptPage(0, {});
  chest.graphicFile = kHouseChestGraphic;

  // Runs once on entering: its self variable 0 turns its page off.
  EventPage showcase = ScriptPage(kAutomatic, {
      Command({Code::kVariableOperation, kThisSelf0, 1, 0, 0x4 | 0x8}),
      Command({Code::kWait, 10}),
      Command({Code::kEffect, 1 | (7 << 4), 0, kHousePotId, 0, 0, kHousePotDrop}),  // the pot drops
      Command({Code::kShake, (0 << 8) | (3 << 4) | 3, kHouseShakeFrames}),
      Command({Code::kWait, kHouseShakeFrames}),
      Command({Code::kScroll, 0 | (4 << 4) | 0x100, kHouseScrollTiles, 0}),
      Command({Code::kEffect, 1 | (0 << 4), kHouseFlashFrames, kHouseChestId, 0, 100, 100, -100}),
      Command({Code::kWait, kHouseFlashFrames + 20}),
      Command({Code::kScroll, 1 | (4 << 4) | 0x100}),
  });
  showcase.conditions.operators[0] = 0x01 | (2 << 4);  // used, ==
  showcase.conditions.leftIds[0] = kThisSelf0;
  showcase.conditions.rightOperands[0] = 0;

  map.events = {
      Event(kHouseExitId, "Way out", kHouseExitX, kHouseExitY, {exit}),
      Event(kHousePotId, "Pot", kHousePotX, kHousePotY, {pot}),
      Event(kHouseChestId, "Chest", kHouseChestX, kHouseChestY, {chest}),
      Event(kHouseShowcaseId, "House showcase", 1, 1, {showcase}),
  };
  map.header.eventCount = static_cast<int32_t>(map.events.size());
  return map;
}

}  // namespace

void demo::AddHouseFiles(std::vector<ArchiveInputFile>& files) {
  files.push_back({kHouseMapFile, WriteMapFile(HouseMap())});
  files.push_back({kHouseDoorGraphic, EncodePng(DoorImage())});
  files.push_back({kHousePotGraphic, EncodePng(PotImage())});
  files.push_back({kHouseChestGraphic, EncodePng(ChestImage())});
}

MapEventRecord demo::HouseDoorEvent(const std::vector<MapEventRecord>& existing) {
  int32_t id = 0;
  for (const MapEventRecord& e : existing) id = std::max(id, e.id + 1);
  // Opened by the confirm key while standing on it: walking along the row passes over it.
  EventPage door = ScriptPage(0, WipeTo(kHouseMapId, kHouseArriveX, kHouseArriveY, kHouseTone, KeepFieldFog()));
  door.graphicFile = kHouseDoorGraphic;
  door.moveRoute.bytes[4] |= 0x08;  // pass-through
  // A half step off the door in any direction still counts as standing on it.
  door.triggerBytes.resize(std::max<size_t>(door.triggerBytes.size(), 3), 0);
  door.triggerBytes[1] = door.triggerBytes[2] = 1;
  return Event(id, "House door", kHouseDoorX, kHouseDoorY, {door});
}
