// The sign asks the player's name: a text input into one string variable (Escape allowed, it
// keeps the name typed before), then a greeting that shows the name. The field opens at once
// after the sign's own words, so that no window stands between them.
#include <string>
#include <vector>

#include "data/event_command_code.h"
#include "tools/writers/demo_game_writer.h"

namespace {

EventCommand Line(std::vector<int32_t> args, std::vector<std::string> strings = {}) {
  EventCommand c;
  c.args = std::move(args);
  c.strings = std::move(strings);
  return c;
}

using CommandCode::kShowMessage;
using CommandCode::kStringOperation;
// Source kind 3 (text input), cancel allowed, starting from the name typed before.
constexpr int32_t kTextInputFlags = 3 | 0x1000 | 0x2000;

}  // namespace

std::vector<EventCommand> DemoNameCommands() {
  using namespace demo;
  return {
      Line({kStringOperation, kNameVariable, kTextInputFlags, kNameLength}, {""}),
      Line({kShowMessage}, {std::string(kNameGreeting) + "\\s[" + std::to_string(kNameVariable - 3000000) + "]!"}),
  };
}

void AddDemoNameEntry(EventPage& sign) {
  std::vector<EventCommand> asks = DemoNameCommands();
  // Before the end command that closes the list.
  auto end = sign.commands.empty() ? sign.commands.end() : sign.commands.end() - 1;
  sign.commands.insert(end, asks.begin(), asks.end());
  sign.commandCount = static_cast<int32_t>(sign.commands.size());
}
