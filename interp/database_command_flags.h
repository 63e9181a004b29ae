// The flag word of the database commands (250, 251, 252) and the eight number operators that
// the database command and its prepared forms combine a cell and a value with. Decoded here
// only, so the plain commands, the precompiled forms and the tests agree on every bit.
#pragma once
#include <algorithm>
#include <cstdint>

#include "services/safe_arithmetic.h"

struct DatabaseCommandFlags {
  int valueMode = 0;  // 0 the value itself, 1 the value names the variable, 2 the text argument
  int op = 0;         // DataOperator
  int database = 0;   // 0 changeable, 1 system, 2 user
  int direction = 0;  // 250/251: 0 write (import), 1 read (export); 252: 0 insert, 1 remove, 2 copy
  bool typeByName = false;
  bool dataByName = false;
  bool fieldByName = false;

  static DatabaseCommandFlags Decode(int32_t flags) {
    const auto bits = static_cast<uint32_t>(flags);
    DatabaseCommandFlags f;
    f.valueMode = static_cast<int>(bits & 0x0Fu);
    f.op = static_cast<int>((bits >> 4) & 0x0Fu);
    f.database = static_cast<int>((bits >> 8) & 0x0Fu);
    f.direction = static_cast<int>((bits >> 12) & 0x0Fu);
    f.typeByName = (bits >> 16) & 1u;
    f.dataByName = (bits >> 17) & 1u;
    f.fieldByName = (bits >> 18) & 1u;
    return f;
  }
  bool AnyByName() const { return typeByName || dataByName || fieldByName; }
};

// 0 assign, 1 add, 2 subtract, 3 multiply, 4 divide, 5 remainder, 6 larger, 7 smaller; 8..15
// leave the cell alone. 32-bit wrapping arithmetic: INT_MIN / -1 stays INT_MIN, x % -1 is 0, and
// a zero divisor counts as 1 (divide keeps the cell, remainder gives 0).
inline void ApplyDataOperator(int op, int32_t& cell, int32_t value) {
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
