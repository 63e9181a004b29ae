// Least body until the graphics cache lands: nothing is cached.
#include "present/picture/graphics_cache.h"

void ReleaseAllGraphics() {}
void ReleaseImageFile(const std::string&) {}
void ReloadAllGraphics(int) {}
