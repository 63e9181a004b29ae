#include "present/screen/screen_mask.h"

void ScreenMask::Clear() {}
