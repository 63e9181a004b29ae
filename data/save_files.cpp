#include "data/save_files.h"

void FlushPendingSaves() {}
