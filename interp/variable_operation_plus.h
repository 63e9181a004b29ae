// What the variable operation plus keeps between commands.
#pragma once

// Set once a position fact named a place outside the map in test play: the warning shows once a
// run (tests reset it).
extern bool gPositionWarningShown;
