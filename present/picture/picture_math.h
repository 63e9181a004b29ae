#include "services/safe_arithmetic.h"
// Arithmetic of timed picture values. Script values reach every field, so products are formed in
// 64 bits or doubles and every conversion back to int saturates.
#pragma once
#include <climits>
#include <cmath>
#include <cstdint>

namespace picture_math {

// Truncation toward zero into int; NaN gives 0, out of range the nearest end.
inline int TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return static_cast<int>(v);
}

// Truncation toward zero kept as a double (a whole number), NaN as 0.
inline double TruncWhole(double v) { return std::isnan(v) ? 0.0 : std::trunc(v); }

// Integer division truncating toward zero that survives a zero divisor (0) and INT_MIN / -1.
inline int64_t Div(int64_t a, int64_t b) {
  if (b == 0) return 0;
  if (b == -1) return -a;
  return a / b;
}

// target + (from - target) x left / frames in integers, frames at least 1.
inline int TimedInt(int target, int from, int left, int frames) {
  if (frames < 1) frames = 1;
  return SaturateInt(static_cast<int64_t>(target) + (static_cast<int64_t>(from) - target) * left / frames);
}

inline double TimedDouble(double target, double from, int left, int frames) {
  if (frames < 1) frames = 1;
  return target + (from - target) * left / frames;
}

// A colour channel of a packed colour word (0..200 each, 100 neutral) as an offset -255..255.
inline int ColourOffset(int channel) { return TruncToInt((channel - 100) * 2.55); }

// The three offsets of a colour word, components read with truncating division.
inline void ColourOffsets(int colour, int* r, int* g, int* b) {
  *r = TruncToInt((colour / 65536 - 100) * 2.55);
  *g = TruncToInt(((colour % 65536) / 256 - 100) * 2.55);
  *b = TruncToInt((colour % 256 - 100) * 2.55);
}

}  // namespace picture_math
