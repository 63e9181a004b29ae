// The restart point: reloads the game data and gives the runtime fresh state.
#pragma once

// Flags of the first pass (start-up sets them, the first title processing clears them).
extern bool gFirstStart;
extern bool gFirstTitle;
extern bool gFirstFade;

// Runs whenever the game (re)starts at its title; leaves the scene state at 1 with no current map.
// Ends the program when the common events cannot be read.
void RunTitleProcessing();
