// The integer assignment operators the variable and database commands share.
#pragma once
#include <algorithm>
#include <cstdint>

#include "services/safe_arithmetic.h"

// Bits of the operation word the variable, operation-plus and string commands share: results held
// to six digits, and a target that names the variable holding the real target.
enum : int32_t { kSixDigits = 0x1, kIndirectTarget = 0x10 };

// x assigned to a variable holding cur through operator op: the number to store, or false for
// the operators that store nothing (12 and up). 0 =, 1 +=, 2 -=, 3 *= (sums and products clamped
// to the wide bound), 4 /=, 5 %= (a zero divisor counts as 1), 6 max, 7 min, 8 |x|; 9..11 take
// the angle of (a, b) and the sine and cosine of x.
bool AssignInteger(int op, int32_t cur, int32_t x, int32_t a, int32_t b, int32_t& out);

// value combined into cell through operator op in 32-bit wrapping arithmetic, as the database
// commands and the precompiled variable operations do (the plain variable operation clamps
// instead): 0 assign, 1 add, 2 subtract, 3 multiply, 4 divide, 5 remainder, 6 larger, 7 smaller;
// 8 and up leave the cell alone. INT_MIN / -1 stays INT_MIN, x % -1 is 0, and a zero divisor
// counts as 1 (divide keeps the cell, remainder gives 0).
inline void AssignWrapping(int op, int32_t& cell, int32_t value) {
  switch (op) {
    case 0: cell = value; break;
    case 1: cell = WrapAdd(cell, value); break;
    case 2: cell = WrapSub(cell, value); break;
    case 3: cell = WrapMul(cell, value); break;
    case 4:
      if (value != 0) cell = WrapDiv(cell, value);
      break;
    case 5: cell = value == 0 ? 0 : WrapRem(cell, value); break;
    case 6: cell = std::max(cell, value); break;
    case 7: cell = std::min(cell, value); break;
    default: break;
  }
}
