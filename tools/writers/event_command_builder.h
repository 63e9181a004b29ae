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

// A command at an indent (inside a branch or a loop).
inline EventCommand Line(int indent, std::vector<int32_t> args, std::vector<std::string> strings = {}) {
  return Command(std::move(args), std::move(strings), indent);
}

// The commands followed by the end command (terminating in place would turn the last one into it).
inline std::vector<EventCommand> Script(std::vector<EventCommand> commands) {
  commands.push_back(MakeEndCommand());
  return commands;
}

// One page started by `trigger` whose script is `commands` and the end command.
inline EventPage ScriptPage(uint8_t trigger, std::vector<EventCommand> commands) {
  EventPage page;
  page.conditions.triggerType = trigger;
  page.commands = Script(std::move(commands));
  page.commandCount = static_cast<int32_t>(page.commands.size());
  return page;
}

// One move route command.
inline MoveCommand Step(uint8_t code, std::vector<int32_t> args = {}) {
  MoveCommand step;
  step.code = code;
  step.args = std::move(args);
  return step;
}

// Show-picture argument bits the demo writers share.
constexpr int32_t kAnchorCentre = 1 << 12;
constexpr int32_t kAlphaBlend = 1 << 8;
constexpr int kNeutralTone = 0x646464;  // red, green and blue at 100: the image unchanged
// Variable operation: both operands literal numbers.
constexpr int32_t kLiteralOperands = 0x4 | 0x8;

// The page of an object that stands on the map and is talked to with the confirm key: with half-tile
// steps an event holds only its own top row, so its box is made to reach the half row above (no one
// stands half behind it) and its trigger area a half row up and down (it answers a player right
// below it, or half a step off, as well as one standing exactly in front of it). The demo's field
// blocks the half row below it through the map (AddStandingObjectFronts, demo_map.cpp).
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
