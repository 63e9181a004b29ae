// The search of a label jump (213), shared by the plain handler (which keeps its result) and the
// common-event precompiler (which prepares it).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/event_command.h"

// Finds the first label (212) of the list whose name, turned by `expandLabel`, equals `name`, as
// the jump at `jumpLine` meets it, with the loop-stack operations that take the loops enclosing
// the jump to those enclosing the label. On success `prepared` is {213, label line, k, then k
// pairs}: (-1, 0) pops a loop, (indent, count) pushes one (count 0 for a counted loop, the
// unbounded count otherwise). `deterministic` is cleared when a compared label name holds an
// escape code. False when no label matches.
bool ScanLabelJump(const std::vector<EventCommand>& list, int jumpLine, const std::string& name,
                   const std::function<std::string(const std::string&)>& expandLabel, std::vector<int32_t>& prepared,
                   bool& deterministic);
