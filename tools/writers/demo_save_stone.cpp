// The demo's save stone, east of the start and north of the start row: it tells how often slot 1
// was saved (a value read out of that save), then offers Save, Load and Back. Saving counts the
// save, writes a note into slot 2, saves into slot 1 and says so; loading brings slot 1 back.
#include <algorithm>
#include <string>
#include <vector>

#include "data/event_command_code.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/event_command_builder.h"

using namespace demo;

namespace {

namespace Code = CommandCode;

constexpr int32_t kAdd = 1 << 8;

// The game shows nothing when it saves, so the stone says it did. A load starts the saved game
// afresh, with no script under way, so these words follow a save only.
std::vector<EventCommand> SaveStoneCommands() {
  const std::string shown = std::to_string(kSaveStoneShownVariable - 2000000);
  return {
      Line(0, {Code::kReadSaveData, kSaveStoneShownVariable, kSaveStoneSlot, kSaveStoneCountVariable}),
      Line(0, {Code::kShowMessage}, {std::string(kSaveStoneGreeting) + "\\v[" + shown + "]"}),
      Line(0, {Code::kShowChoices, 3}, {kSaveStoneRows[0], kSaveStoneRows[1], kSaveStoneRows[2]}),
      Line(0, {Code::kCaseLabel, 2}),
      Line(1, {Code::kVariableOperation, kSaveStoneCountVariable, 1, 0, kLiteralOperands | kAdd}),
      Line(1, {Code::kStringOperation, kSaveStoneNoteVariable, 0}, {kSaveStoneNote}),
      Line(1, {Code::kWriteSaveData, kSaveStoneNoteVariable, kSaveStoneNoteSlot, kSaveStoneNoteVariable}),
      Line(1, {Code::kSaveLoad, 0, kSaveStoneSlot}),
      Line(1, {Code::kShowMessage}, {kSaveStoneSavedText}),
      Line(0, {Code::kCaseLabel, 3}),
      Line(1, {Code::kSaveLoad, 1, kSaveStoneSlot}),
      Line(0, {Code::kCaseLabel, 4}),
      Line(0, {Code::kBranchEnd}),
  };
}

}  // namespace

MapEventRecord demo::SaveStoneEvent(const std::vector<MapEventRecord>& existing) {
  EventPage page;
  page.conditions.triggerType = 0;  // the confirm key, facing it
  page.tileGraphicId = kChipRock;
  MakeStandingObject(page);
  page.commands = SaveStoneCommands();
  page.commands.push_back(MakeEndCommand());
  page.commandCount = static_cast<int32_t>(page.commands.size());
  MapEventRecord event;
  int32_t id = 0;
  for (const MapEventRecord& e : existing) id = std::max(id, e.id + 1);
  event.id = id;
  event.name = "Save stone";
  event.x = kSaveStoneX;
  event.y = kSaveStoneY;
  event.pages = {page};
  event.pageCount = 1;
  return event;
}
