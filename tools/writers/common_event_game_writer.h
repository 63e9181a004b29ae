// A generated game for the end-to-end run of the interpreter: the demo's files with an empty start
// map and common events that start by themselves, run in parallel (while a condition holds, and
// always) and are called, computing, branching, looping and jumping; they report through
// "MessageBox:" debug texts and end the game.
#pragma once
#include <string>
#include <vector>

#include "tools/writers/archive_writer.h"

// With `valueWatch` a "ValWatch:" debug text is added, which in test play turns the common-event
// precompiler off.
std::vector<ArchiveInputFile> BuildCommonEventGameFiles(bool valueWatch);
// The texts the game reports, in order.
std::vector<std::string> CommonEventGameReport();
