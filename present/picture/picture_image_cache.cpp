// Least body until the picture image cache lands.
#include "present/picture/graphics_cache.h"

void ReleaseImageFile(const std::string&) {}
