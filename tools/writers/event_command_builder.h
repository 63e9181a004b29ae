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

// The page of an object that stands on the map and is talked to with the confirm key: with half-tile
// steps an event holds only its own top row, so its box is made to reach the half row above (no one
// stands half behind it) and its trigger area a half row up and down (it answers a player right
// below it, or half a step off, as well as one standing exactly in front of it).
inline void MakeStandingObject(EventPage& page) {
  page.moveRoute.bytes[4] |= 0x20;  // the half-tile shift: the box one half row taller upward
  if (page.triggerBytes.size() < 3) page.triggerBytes.resize(3, 0);
  page.triggerBytes[2] = 1;  // the trigger area, vertically, in half tiles
}

// A one-page event talked to with the confirm key (facing it), drawn with a tile chip, with the
// id one past the largest in `existing`.
inline MapEventRecord TalkedToChipEvent(const std::vector<MapEventRecord>& existing, std::string name, int x, int y,
                                        int chip, std::vector<EventCommand> commands) {
  EventPage page;
  page.conditions.triggerType = 0;
  page.tileGraphicId = chip;
  MakeStandingObject(page);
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
