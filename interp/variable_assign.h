// The integer assignment operators the variable commands share.
#pragma once
#include <cstdint>

// x assigned to a variable holding cur through operator op: the number to store, or false for
// the operators that store nothing (12 and up). 0 =, 1 +=, 2 -=, 3 *= (sums and products clamped
// to the wide bound), 4 /=, 5 %= (a zero divisor counts as 1), 6 max, 7 min, 8 |x|; 9..11 take
// the angle of (a, b) and the sine and cosine of x.
bool AssignInteger(int op, int32_t cur, int32_t x, int32_t a, int32_t b, int32_t& out);
