// The position sign west of the garden hedge: talked to, it reads where the player stands with the
// variable operation plus (the tile and the half-tile position) and prints both.
#include <algorithm>

#include "data/event_command_code.h"
#include "data/map_data.h"
#include "tools/writers/event_command_builder.h"
#include "tools/writers/demo_game_writer.h"

using namespace demo;

namespace {

namespace Code = CommandCode;

// variable := fact `fact` of the player (character -2): fact kind 1 in bits 12..15, operator 0.
EventCommand ReadPlayerFact(int32_t variable, int fact) {
  return Command({Code::kVariableOperationPlus, variable, 1 << 12, -2, fact});
}

}  // namespace

MapEventRecord demo::PositionSignEvent(const std::vector<MapEventRecord>& existing) {
  EventPage page;
  page.conditions.triggerType = 0;  // the confirm key, facing it
  page.tileGraphicId = kChipSign;
  MakeStandingObject(page);
  page.commands = {
      ReadPlayerFact(kPositionTileXVariable, 0),
      ReadPlayerFact(kPositionTileYVariable, 1),
      ReadPlayerFact(kPositionHalfXVariable, 2),
      ReadPlayerFact(kPositionHalfYVariable, 3),
      Command({Code::kShowMessage}, {kPositionSignText}),
      MakeEndCommand(),
  };
  page.commandCount = static_cast<int32_t>(page.commands.size());
  MapEventRecord event;
  int32_t id = 0;
  for (const MapEventRecord& e : existing) id = std::max(id, e.id + 1);
  event.id = id;
  event.name = "Position sign";
  event.x = kPositionSignX;
  event.y = kPositionSignY;
  event.pages = {page};
  event.pageCount = 1;
  return event;
}
