// One event command for the writers' scripts: its arguments (the command code first), its texts
// and its indent.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <algorithm>

#include "data/event_command.h"
#include "data/map_data.h"

inline EventCommand Command(std::vector<int32_t> args, std::vector<std::string> strings = {}, int indent = 0) {
  EventCommand c;
  c.args = std::move(args);
  c.strings = std::move(strings);
  c.indent = static_cast<int8_t>(indent);
  return c;
}

// A one-page event talked to with the confirm key (facing it), drawn with a tile chip, with the
// id one past the largest in `existing`.
inline MapEventRecord TalkedToChipEvent(const std::vector<MapEventRecord>& existing, std::string name, int x, int y,
                                        int chip, std::vector<EventCommand> commands) {
  EventPage page;
  page.conditions.triggerType = 0;
  page.tileGraphicId = chip;
  page.commands = std::move(commands);
  page.commandCount = static_cast<int32_t>(page.commands.size());
  MapEventRecord event;
  for (const MapEventRecord& e : existing) event.id = std::max(event.id, e.id + 1);
  event.name = std::move(name);
  event.x = x;
  event.y = y;
  event.pages = {std::move(page)};
  event.pageCount = 1;
  return event;
}
