// The flag word of the database commands (250, 251, 252); the number operator it names combines
// a cell and a value through AssignWrapping (interp/variable_assign.h). Decoded here only, so the
// plain commands, the precompiled forms and the tests agree on every bit.
#pragma once
#include <cstdint>

struct DatabaseCommandFlags {
  int valueMode = 0;  // 0 the value itself, 1 the value names the variable, 2 the text argument
  int op = 0;         // AssignWrapping's operator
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
