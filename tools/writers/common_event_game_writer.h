// A generated game for the end-to-end run of the interpreter: the demo's files with an empty start
// map and common events that start by themselves, run in parallel (while a condition holds, and
// always) and are called, computing, branching, looping and jumping; they report through
// "MessageBox:" debug texts and end the game.
#pragma once
#include <string>
#include <vector>

#include "data/common_event.h"
#include "tools/writers/archive_writer.h"

// The demo's files with these common events and a start map without events, so that only the
// common events run.
std::vector<ArchiveInputFile> GameWithCommonEvents(const std::vector<CommonEvent>& events);

// With `valueWatch` a "ValWatch:" debug text is added, which in test play turns the common-event
// precompiler off.
std::vector<ArchiveInputFile> BuildCommonEventGameFiles(bool valueWatch);
// The texts the game reports, in order.
std::vector<std::string> CommonEventGameReport();
