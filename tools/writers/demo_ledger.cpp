// The ledger board: database commands by names, entry insertion, copy and removal, and a CSV round
// trip through "Save/ledger.csv". Types are named, never numbered, so other changeable types may
// come before them.
#include "tools/writers/event_command_builder.h"
#include "tools/writers/demo_ledger.h"

#include <algorithm>
#include <string>

#include "data/database.h"
#include "data/map_data.h"
#include "tools/writers/database_writer.h"
#include "tools/writers/demo_game_writer.h"

namespace demo {
namespace {

// Flags of the database commands: value mode, operator, database (0 changeable, 2 user),
// direction, and the by-name bits (16 type, 17 data, 18 field).
constexpr int32_t kTypeByName = 1 << 16;
constexpr int32_t kAllByName = 7 << 16;
// A write whose data number is -2 resets the type: its first entry count, every entry emptied.
constexpr int kResetAll = -2;
int32_t Flags(int mode, int db, int direction, int32_t names = kTypeByName) {
  return mode | db << 8 | direction << 12 | names;
}

// 250 on a named changeable type: write a literal number, write a text, read into a variable.
EventCommand WriteNumber(const char* type, int data, int field, int32_t value) {
  return Command({250, 0, data, field, Flags(0, 0, 0), value}, {"", type, "", ""});
}
EventCommand WriteText(const char* type, int data, int field, const std::string& text) {
  return Command({250, 0, data, field, Flags(2, 0, 0), 0}, {text, type, "", ""});
}
EventCommand Read(const char* type, int data, int field, int32_t variable) {
  return Command({250, 0, data, field, Flags(0, 0, 1), variable}, {"", type, "", ""});
}
// 252: 0 insert n entries at data, 1 remove n from data, 2 copy entry n onto data.
EventCommand Entries(int operation, int data, int32_t n) {
  return Command({252, 0, data, 0, Flags(0, 0, operation), n}, {"", kLedgerType});
}
// 251: 1 export from entry 0, 0 import to entry 0, at most 100 rows.
EventCommand Csv(int direction, const char* type) {
  return Command({251, 0, 0, 0, Flags(0, 0, direction), 100}, {kLedgerCsv, type});
}
// A message, and the same words as a debug line that a headless run writes to standard error.
void Say(std::vector<EventCommand>& out, const std::string& text) {
  out.push_back(Command({101}, {text}));
  out.push_back(Command({106}, {"MessageBox:" + text}));
}

std::string Value(int32_t variable) { return "\\v[" + std::to_string(variable - 2000000) + "]"; }

}  // namespace

void AddLedgerTypes(Database& changeable) {
  AddDatabaseType(changeable, kLedgerType, {2, 1}, 2);
  changeable.definitions.back().fieldNames = {"Item", "Amount"};
  AddDatabaseType(changeable, kLedgerImportType, {2, 1}, 1);
  changeable.definitions.back().fieldNames = {"Item", "Amount"};
  DatabaseType& ledger = changeable.types[changeable.types.size() - 2];
  ledger.entries[0].texts = {"Apple"};
  ledger.entries[0].ints = {5};
  ledger.entries[1].texts = {"Lamp"};
  ledger.entries[1].ints = {25};
}

MapEventRecord LedgerEvent(const std::vector<MapEventRecord>& existing) {
  std::vector<EventCommand> commands;
  // User database "Items", entry "Lamp", field "Price", all by name.
  commands.push_back(
      Command({250, 0, 0, 0, Flags(0, 2, 1, kAllByName), kLedgerPriceVariable}, {"", "Items", "Lamp", "Price"}));
  Say(commands, "Lamp price " + Value(kLedgerPriceVariable));
  // The ledger back as it starts (its two entries, emptied, then Apple 5 and Lamp 25), so that
  // every visit reshapes the same ledger and shows the same results.
  commands.push_back(WriteNumber(kLedgerType, kResetAll, 0, 0));
  commands.push_back(WriteText(kLedgerType, 0, 0, "Apple"));
  commands.push_back(WriteNumber(kLedgerType, 0, 1, 5));
  commands.push_back(WriteText(kLedgerType, 1, 0, "Lamp"));
  commands.push_back(WriteNumber(kLedgerType, 1, 1, 25));
  commands.push_back(Entries(0, 0, 2));
  commands.push_back(WriteText(kLedgerType, 0, 0, "Bread"));
  commands.push_back(WriteNumber(kLedgerType, 0, 1, 3));
  commands.push_back(WriteText(kLedgerType, 1, 0, "Milk"));
  commands.push_back(WriteNumber(kLedgerType, 1, 1, 2));
  commands.push_back(Entries(2, 4, 3));  // the lamp's entry copied to a new fifth entry
  commands.push_back(Entries(1, 1, 1));  // the milk removed
  commands.push_back(Read(kLedgerType, -1, 0, kLedgerCountVariable));
  Say(commands, "Ledger entries " + Value(kLedgerCountVariable));
  commands.push_back(Csv(1, kLedgerType));
  commands.push_back(Csv(0, kLedgerImportType));
  commands.push_back(Read(kLedgerImportType, 0, 0, kLedgerItemVariable));
  commands.push_back(Read(kLedgerImportType, 0, 1, kLedgerAmountVariable));
  Say(commands,
      "Imported first row \\s[" + std::to_string(kLedgerItemVariable - 3000000) + "] " + Value(kLedgerAmountVariable));
  commands.push_back(MakeEndCommand());

  return TalkedToChipEvent(existing, "Ledger board", kLedgerX, kLedgerY, kChipSign, std::move(commands));
}

}  // namespace demo
