// The demo's walkers and step events in the field's north-east: the villager's repeating route, a
// wanderer in a closed pen, a stepping stone that counts and pushes the player, a parallel page
// counting frames and an automatic event that erases itself.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/event_command_code.h"
#include "tools/writers/event_command_builder.h"
#include "tools/writers/demo_game_writer.h"

using namespace demo;

namespace {

namespace Code = CommandCode;

// Codes of the route steps used here.
constexpr uint8_t kStepLeft = 1, kStepRight = 2, kStepUp = 3;
constexpr uint8_t kRouteWait = 47, kFullTileSteps = 49;

// Variable operation: target := value, or target += value.
EventCommand SetNumber(int32_t target, int32_t value, bool add) {
  EventCommand c;
  c.args = {Code::kVariableOperation, target, value, 0, 0x4 | 0x8 | (add ? 1 << 8 : 0)};
  return c;
}

MapEventRecord Walker(int id, const char* name, int x, int y, EventPage page) {
  MapEventRecord e;
  e.id = id;
  e.name = name;
  e.x = x;
  e.y = y;
  e.pages = {std::move(page)};
  e.pageCount = 1;
  return e;
}

}  // namespace

void MakeDemoVillagerWalk(EventPage& firstPage) {
  MoveRoute& route = firstPage.moveRoute;
  route.bytes[0] = 1;  // custom route
  route.bytes[2] = kVillagerSpeed;
  route.bytes[3] = kVillagerFrequency;
  route.bytes[5] = 0x01;  // repeats; a blocked step waits instead of being skipped
  route.commands = {Step(kFullTileSteps), Step(kStepRight), Step(kStepRight), Step(kStepRight),
                    Step(kRouteWait, {kVillagerWaitFrames}), Step(kStepLeft), Step(kStepLeft), Step(kStepLeft)};
  // Talking to the villager once shows its second page from then on.
  firstPage.commands.insert(firstPage.commands.begin(), SetNumber(kDemoVariable0, 1, false));
  firstPage.commandCount = static_cast<int32_t>(firstPage.commands.size());
}

void AddDemoWalkers(MapData& map) {
  // The pen: a ring of rocks around the wanderer's yard.
  for (int x = kPenLeft; x <= kPenRight; ++x) {
    map.SetTile(1, x, kPenTop, kChipRock);
    map.SetTile(1, x, kPenBottom, kChipRock);
  }
  for (int y = kPenTop + 1; y < kPenBottom; ++y) {
    map.SetTile(1, kPenLeft, y, kChipRock);
    map.SetTile(1, kPenRight, y, kChipRock);
  }

  EventPage wander = ScriptPage(0, {});
  wander.graphicFile = kVillagerSheet;
  wander.moveRoute.bytes[0] = 2;  // random
  wander.moveRoute.bytes[3] = 1;  // a decision every 20 frames at rest
  map.events.push_back(Walker(kWandererId, "Wanderer", kWandererX, kWandererY, wander));

  // Stepped on, the stone counts in its own self variable 0 and pushes the player one tile up;
  // the run waits until the push has ended.
  MoveRoute push;
  push.bytes[5] = 0x04;
  push.commands = {Step(kStepUp), Step(kStepUp)};
  EventCommand pushPlayer;
  pushPlayer.args = {Code::kMoveRoute, -2};
  pushPlayer.moveRoutes = {push};
  EventPage stone = ScriptPage(3, {SetNumber(kThisEventSelf0, 1, true), pushPlayer});
  stone.tileGraphicId = kChipQuarterStone;
  stone.moveRoute.bytes[4] |= 0x08;  // walked onto, so it starts on arrival
  map.events.push_back(Walker(kStoneId, "Stepping stone", kStoneX, kStoneY, stone));

  EventPage frames = ScriptPage(2, {SetNumber(kThisEventSelf0, 1, true)});
  map.events.push_back(Walker(kFrameCounterId, "Frame counter", kFrameCounterX, kFrameCounterY, frames));

  // Runs once: sets its variable, which also keeps its page from holding again, and erases itself.
  EventPage once = ScriptPage(1, {SetNumber(kAutoEraseDoneVariable, 1, false), [] {
                                    EventCommand erase;
                                    erase.args = {Code::kEraseEvent, -1, 0};
                                    return erase;
                                  }()});
  once.conditions.operators[0] = 0x01 | (2 << 4);  // used, ==
  once.conditions.leftIds[0] = kAutoEraseDoneVariable;
  once.conditions.rightOperands[0] = 0;
  map.events.push_back(Walker(kAutoEraseId, "Erases itself", kAutoEraseX, kAutoEraseY, once));
}
