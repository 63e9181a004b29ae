// The demo's cat: a follower that joins and leaves through the party command, and a rug laid with
// the map-chip command.
#include "tools/writers/event_command_builder.h"
#include "tools/writers/demo_party.h"

#include <algorithm>
#include <string>

#include "data/event_command_code.h"
#include "data/map_data.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/media_writer.h"

namespace {

namespace Code = CommandCode;

// Party command words: the kind in bits 0-3, the other operation in bits 4-7.
constexpr int32_t kInsertMember = 1, kRemoveByGraphic = 3;
constexpr int32_t Other(int32_t operation) { return 4 | operation << 4; }
constexpr int32_t kCloseGaps = 0, kGatherFollowers = 2;

EventCommand SetVariable(int32_t id, int32_t value) { return Command({Code::kVariableOperation, id, value, 0, 0}); }

EventPage CatPage(const char* graphic, std::vector<EventCommand> commands) {
  EventPage page;
  page.conditions.triggerType = 0;  // the confirm key, facing it
  page.graphicFile = graphic;
  MakeStandingObject(page);
  page.commands = std::move(commands);
  page.commands.push_back(MakeEndCommand());
  page.commandCount = static_cast<int32_t>(page.commands.size());
  return page;
}

// One figure, 32 x 40: a ginger cat sitting, ears up, tail to the side.
RgbaImage CatImage() {
  RgbaImage image(demo::kTileSize, demo::kTileSize + 8, 0);
  constexpr uint32_t kFur = 0xFFE08A2Cu, kStripe = 0xFFA8581Cu, kEye = 0xFF1E8C3Cu;
  image.FillRect(9, 22, 14, 16, kFur);  // body
  image.FillRect(11, 26, 10, 2, kStripe);
  image.FillRect(11, 31, 10, 2, kStripe);
  image.FillRect(23, 30, 6, 3, kFur);   // tail
  image.FillRect(10, 10, 12, 12, kFur); // head
  image.FillRect(10, 6, 3, 4, kFur);    // ears
  image.FillRect(19, 6, 3, 4, kFur);
  image.FillRect(12, 14, 2, 2, kEye);
  image.FillRect(18, 14, 2, 2, kEye);
  return image;
}

// One figure, 32 x 40: an empty wicker basket with a cushion.
RgbaImage BasketImage() {
  RgbaImage image(demo::kTileSize, demo::kTileSize + 8, 0);
  constexpr uint32_t kWicker = 0xFF9C6B34u, kRim = 0xFF6E4520u, kCushion = 0xFFC83C50u;
  image.FillRect(4, 26, 24, 12, kWicker);
  image.FillRect(3, 24, 26, 3, kRim);
  image.FillRect(7, 22, 18, 3, kCushion);
  return image;
}

}  // namespace

MapEventRecord demo::CatEvent(const std::vector<MapEventRecord>& existing) {
  // The chip number of autotile n is n - 1.
  const EventPage sitting = CatPage(
      kCatGraphic, {
                       Command({Code::kPartyOperation, kInsertMember, 2}, {kCatGraphic}),
                       Command({Code::kPartyOperation, Other(kGatherFollowers)}),
                       Command({Code::kSetMapChips, kRugLayer, kRugX, kRugY, kRugWidth, kRugHeight, kRugAutotile - 1}),
                       SetVariable(kCatFollowsVariable, 1),
                   });
  EventPage basket = CatPage(kBasketGraphic, {
                                                 Command({Code::kPartyOperation, kRemoveByGraphic}, {kCatGraphic}),
                                                 Command({Code::kPartyOperation, Other(kCloseGaps)}),
                                                 SetVariable(kCatFollowsVariable, 0),
                                             });
  basket.conditions.operators[0] = 0x01 | (2 << 4);  // used, ==
  basket.conditions.leftIds[0] = kCatFollowsVariable;
  basket.conditions.rightOperands[0] = 1;
  MapEventRecord event;
  int32_t id = 0;
  for (const MapEventRecord& e : existing) id = std::max(id, e.id + 1);
  event.id = id;
  event.name = "Cat";
  event.x = kCatX;
  event.y = kCatY;
  event.pages = {sitting, basket};
  event.pageCount = 2;
  return event;
}

void demo::AddDemoPartyImages(std::vector<ArchiveInputFile>& files) {
  files.push_back({kCatGraphic, EncodePng(CatImage())});
  files.push_back({kBasketGraphic, EncodePng(BasketImage())});
}
