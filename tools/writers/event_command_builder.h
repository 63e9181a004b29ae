// One event command for the writers' scripts: its arguments (the command code first), its texts
// and its indent.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/event_command.h"

inline EventCommand Command(std::vector<int32_t> args, std::vector<std::string> strings = {}, int indent = 0) {
  EventCommand c;
  c.args = std::move(args);
  c.strings = std::move(strings);
  c.indent = static_cast<int8_t>(indent);
  return c;
}
