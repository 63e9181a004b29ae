// The script of a small game that exercises the string operation's files end to end: its one
// auto-start common event writes a note with a byte-order mark, reads it back as text and as
// Base64, lists its folder, measures a text's width, tries paths outside the game folder, writes
// every result into "Save/result.txt", then tries to write into the game's data and ends.
#pragma once
#include <string>
#include <vector>

#include "data/common_event.h"
#include "tools/writers/archive_writer.h"

namespace stringgame {

inline constexpr const char* kNotePath = "Save/notes/a.txt";
inline constexpr const char* kResultPath = "Save/result.txt";
// The note's text as the script holds it; the file has "\r\n" for the line break and a BOM.
inline constexpr const char* kNoteText = "Hello\nワールド";

}  // namespace stringgame

std::vector<CommonEvent> StringFilesGameEvents();
// The demo's data with this script as its only common event and a start map without events, so
// that the script is the first thing that runs.
std::vector<ArchiveInputFile> BuildStringFilesGameFiles();
