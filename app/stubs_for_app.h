// TEMPORARY: the save-file operation the frame body and the overlay call, until save files land.
#pragma once

// Writes the save files marked pending.
void FlushPendingSaves();
