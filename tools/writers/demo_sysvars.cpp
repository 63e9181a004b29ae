// The demo's system-variable corner: a notice board east of the sign whose page moves the
// message text to (200, 40), shows a message with an icon there, then lays the "Mist" fog over
// the map at half opacity and puts the message origin back.
#include "data/database.h"
#include "data/map_data.h"
#include "data/event_command_code.h"
#include "tools/writers/database_writer.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/event_command_builder.h"

namespace demo {
namespace {

namespace Code = CommandCode;

// Command 121: system variable `index` := literal `value`.
EventCommand SetSystemVariable(int index, int32_t value) {
  return Command({Code::kVariableOperation, 9000000 + index, value, 0, 0x4 | 0x8});
}

// The fog is drawn once, not tiled: the image spans the whole 640 x 480 view.
RgbaImage MistImage() {
  return RgbaImage(640, 480, 0xFF000000u | (uint32_t{kMistRed} << 16) | (uint32_t{kMistGreen} << 8) | kMistBlue);
}

}  // namespace

void AddSysvarRows(Database& db) {
  // The mist is a row of the panorama and fog type (file, x and y speed, parallax divisor) that
  // the scenery starts; rows between stay empty.
  DatabaseType& fog = db.types[13];
  TypeDefinition& definition = db.definitions[13];
  DataEntry empty = fog.entries[0];
  for (int32_t& v : empty.ints) v = 0;
  for (std::string& t : empty.texts) t.clear();
  while (fog.entries.size() <= static_cast<size_t>(kMistFogRow)) fog.entries.push_back(empty);
  if (definition.dataNames.size() < fog.entries.size()) definition.dataNames.resize(fog.entries.size());
  fog.entries[static_cast<size_t>(kMistFogRow)] = empty;
  fog.entries[static_cast<size_t>(kMistFogRow)].texts[0] = kMistImage;
  definition.dataNames[static_cast<size_t>(kMistFogRow)] = "Mist";
}

MapEventRecord NoticeBoardEvent(int id, int x, int y) {
  EventPage page;
  page.conditions.triggerType = 0;  // the confirm key
  page.tileGraphicId = kChipSign;
  MakeStandingObject(page);
  page.commands = {
      SetSystemVariable(1, kNoticeTextX),
      SetSystemVariable(2, kNoticeTextY),
      Command({Code::kShowMessage}, {kNoticeText}),
      SetSystemVariable(61, kMistFogRow),
      SetSystemVariable(64, 0),
      SetSystemVariable(65, kMistOpacity),
      SetSystemVariable(1, -1),
      SetSystemVariable(2, -1),
      MakeEndCommand(),
  };
  page.commandCount = static_cast<int32_t>(page.commands.size());
  MapEventRecord e;
  e.id = id;
  e.name = "Notice board";
  e.x = x;
  e.y = y;
  e.pages = {page};
  e.pageCount = 1;
  return e;
}

void AddSysvarFiles(std::vector<ArchiveInputFile>& files) { files.push_back({kMistImage, EncodePng(MistImage())}); }

}  // namespace demo
