// The screen mask.
#pragma once

struct ScreenMask {
  static void Clear();
};
