#include "services/safe_arithmetic.h"
// Integer helpers of the map code: positions and distances come from map files and scripts,
// so products are taken in 64 bits and brought back saturated.
#pragma once
#include <climits>
#include <cstdint>

// v modulo m in 0..m - 1 (m > 0).
inline int64_t WrapInto(int64_t v, int64_t m) {
  int64_t r = v % m;
  return r < 0 ? r + m : r;
}

// a modulo b in 0..b - 1; 0 for a divisor of 0 or less.
inline int64_t Wrap(int64_t a, int64_t b) { return b <= 0 ? 0 : WrapInto(a, b); }

// The quotient rounded toward positive infinity (d > 0).
inline int64_t DivideRoundingUp(int64_t n, int64_t d) {
  int64_t q = n / d;
  return (n % d != 0 && n > 0) ? q + 1 : q;
}
