// The demo's start-up: a common event that starts by itself once, sets the windows' system sounds,
// greets the player through the "Greeting" event called by name while the map's events go on
// moving, and then stops holding its start condition.
#include <string>
#include <vector>

#include "data/event_command_code.h"
#include "tools/writers/event_command_builder.h"
#include "tools/writers/demo_game_writer.h"

namespace {

namespace Code = CommandCode;

}  // namespace

void AddDemoStartUp(std::vector<CommonEvent>& events) {
  constexpr int32_t kDoneSlot = 1600099;  // this event's self slot 99: 1 once it has run
  CommonEvent startUp;
  startUp.name = "Start-up";
  startUp.trigger = 0x21;  // starts by itself while the condition (==) holds
  startUp.conditionVariable = kDoneSlot;
  startUp.conditionValue = 0;
  // The choice window's cursor, decide and cancel sounds: SE rows 0, 1 and 2.
  constexpr int32_t kDecideSe = 9000017, kCursorSe = 9000018, kCancelSe = 9000019;
  startUp.commands = {Command({Code::kComment}, {"Runs once at the start: greets the player by calling \"Greeting\"."}),
                      Command({Code::kVariableOperation, kCursorSe, 0, 0, 0x0C}),
                      Command({Code::kVariableOperation, kDecideSe, 1, 0, 0x0C}),
                      Command({Code::kVariableOperation, kCancelSe, 2, 0, 0x0C}),
                      Command({Code::kSetMoveDuringEvents}),
                      Command({Code::kCallEventByName, 0, 0}, {"Greeting"}),
                      Command({Code::kClearMoveDuringEvents}),
                      Command({Code::kVariableOperation, kDoneSlot, 1, 0, 0x0C}),
                      MakeEndCommand()};
  startUp.id = static_cast<int32_t>(events.size());
  events.push_back(std::move(startUp));
}
