// Save files and slots. Saving is not built yet, so no save file is ever pending.
#pragma once

// Writes the save files marked pending.
void FlushPendingSaves();
