// The demo's ledger board (demo_ledger.cpp), west of the sign: talked to, it reads an item's price
// from the user database by names, puts the changeable "Ledger" type back as it starts, reshapes
// it (two entries inserted, one copied, one removed), exports it to a CSV file and imports that
// file into a second type: every visit shows the same results.
// Each result shows in a message and in a "MessageBox:" debug line.
#pragma once
#include <cstdint>
#include <vector>

class Database;
struct MapEventRecord;

namespace demo {

constexpr int kLedgerX = 11, kLedgerY = 8;  // tiles; the player stands below, one west of the start
inline constexpr const char* kLedgerType = "Ledger";
inline constexpr const char* kLedgerImportType = "Ledger import";
inline constexpr const char* kLedgerCsv = "Save/ledger.csv";
// Normal variables 70 (the price), 71 (the entry count), 72 (the imported amount), string
// variable 20 (the imported item).
constexpr int32_t kLedgerPriceVariable = 2000070;
constexpr int32_t kLedgerCountVariable = 2000071;
constexpr int32_t kLedgerAmountVariable = 2000072;
constexpr int32_t kLedgerItemVariable = 3000020;

// Appends the two changeable types: "Ledger" (Item, Amount) holding Apple 5 and Lamp 25, and
// "Ledger import" with one empty entry.
void AddLedgerTypes(Database& changeable);
// The board's event, with the id one past the largest in `existing`.
MapEventRecord LedgerEvent(const std::vector<MapEventRecord>& existing);

}  // namespace demo
