// TEMPORARY body for app/stubs_for_app.h: no save is ever pending until save files land.
#include "app/stubs_for_app.h"

void FlushPendingSaves() {}
