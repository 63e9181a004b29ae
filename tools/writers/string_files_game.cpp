/*
 * Builds the string-files test game's script as a single auto-start common event and puts it,
 * along with an event-free start map, into the demo game's file list. Each step is a string
 * operation made by Text, whose numeric arguments point at one string variable and pick the
 * operation, with the path or text as the command's string argument.
 */
#include "data/event_command_code.h"
#include "tools/writers/event_command_builder.h"
#include "tools/writers/string_files_game.h"

#include <cstdint>

#include "tools/writers/common_event_writer.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/map_writer.h"

namespace {

namespace Code = CommandCode;

// Text adds the variable number to this base, so string variable 7 is addressed as 3000007.
constexpr int32_t kS = 3000000;  // string variable 0
constexpr int32_t kAssign = 0x000, kRead = 0x500, kWrite = 0x600, kList = 0x700, kBase64 = 0xE00;

// The arguments are the command code, the target string variable, the operation and 0. A fifth
// value is appended only when arg4 is zero or more, so the default of -1 leaves it out. The write
// with a byte-order mark passes 1.
EventCommand Text(int32_t op, int variable, const std::string& s, int32_t arg4 = -1) {
  std::vector<int32_t> args{Code::kStringOperation, kS + variable, op, 0};
  if (arg4 >= 0) args.push_back(arg4);
  return Command(std::move(args), {s});
}

}  // namespace

std::vector<CommonEvent> StringFilesGameEvents() {
  using namespace stringgame;
  CommonEvent script;
  script.name = "Files";
  script.trigger = 0x21;  // starts by itself while variable 0 == 0
  script.conditionVariable = 2000000;
  script.conditionValue = 0;
  script.commands = {
      Text(kAssign, 0, kNoteText),
      Text(kWrite, 0, kNotePath, 1),  // with a byte-order mark
      Text(kRead, 1, kNotePath),
      Text(kBase64, 2, kNotePath),
      Text(kList, 3, "Save/notes"),
      Text(kRead, 4, "<<GET_STRING_WIDTH_COUNT>>ab\\cあ"),
      Text(kAssign, 5, "unchanged"),
      Text(kRead, 5, "../x.txt"),
      Text(kAssign, 6, "unchanged"),
      Text(kRead, 6, "/etc/hostname"),
      Text(kAssign, 7, "read=\\s[1]\nbase64=\\s[2]\nlist=\\s[3]\nwidth=\\s[4]\nup=\\s[5]\nabsolute=\\s[6]"),
      Text(kWrite, 7, kResultPath),
      // Refused with an overlay, which waits until the window closes.
      Text(kWrite, 0, "BasicData/x.dat"),
      Command({Code::kEndGame}),
      MakeEndCommand(),
  };
  script.id = 0;
  return {script};
}

std::vector<ArchiveInputFile> BuildStringFilesGameFiles() {
  // The demo's file list is kept as it is, and only the common event file and the field map are
  // replaced in place. If either path is missing from the list, nothing is replaced and no error
  // is raised.
  std::vector<ArchiveInputFile> files = BuildDemoGameFiles();
  // The width and height are set before ResetTiles, so the empty map has the same size as the demo
  // field it replaces.
  MapData empty;
  empty.header.width = demo::kFieldWidth;
  empty.header.height = demo::kFieldHeight;
  empty.ResetTiles();
  for (ArchiveInputFile& f : files) {
    if (f.path == "BasicData/CommonEvent.dat") f.bytes = WriteCommonEventFile(StringFilesGameEvents());
    if (f.path == demo::kFieldMapFile) f.bytes = WriteMapFile(empty);
  }
  return files;
}
