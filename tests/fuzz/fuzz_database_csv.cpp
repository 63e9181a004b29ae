// Fuzzes the CSV parser of the database import. Input: one byte choosing the row limit, then the
// CSV text. The count pass (store off) must give what the store pass gives, and the store pass
// after the type was grown to hold the rows, as the import command runs them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/database.h"
#include "data/database_csv.h"
#include "tests/fuzz/fuzz_game_folder.h"
#include "tools/writers/database_writer.h"
#include "tools/writers/map_writer.h"

namespace {

void WriteSeeds(const std::string& dir) {
  Database db;
  AddDatabaseType(db, "a", {1, 2, 1}, 3);
  db.types[0].entries[1].texts = {"q\"uote, comma\r\nline"};
  db.types[0].entries[2].ints = {-2147483647 - 1, 2147483647};
  std::string text;
  FormatDatabaseCsv(db, text, 0, 0, 3);
  std::string withLimit = std::string(1, '\x05') + text;
  WriteGameDataBytes(dir + "/csv_export", std::vector<uint8_t>(withLimit.begin(), withLimit.end()));
  const std::string legacy = "\x02\"a\",\n1,\"\x93\xfa\"\r\n\"x\"\"y\",\x01\x03zz,\x01\x05";
  WriteGameDataBytes(dir + "/csv_legacy_codes", std::vector<uint8_t>(legacy.begin(), legacy.end()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartFuzzGameFolder("database_csv", WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t maxRows = data[0] == 0 ? 1000000 : data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  Database db;
  db.kind = kUserDb;
  AddDatabaseType(db, "a", {1, 2, 1}, 1);
  const int32_t counted = ParseDatabaseCsv(db, text, 0, 0, maxRows, false);
  if (counted < 0 || counted > maxRows) __builtin_trap();
  if (ParseDatabaseCsv(db, text, 0, 0, maxRows, true) != counted) __builtin_trap();
  if (counted > 0) db.ResizeType(0, counted);
  if (ParseDatabaseCsv(db, text, 0, 0, maxRows, true) != counted) __builtin_trap();
  // A type without fields and a missing type count the same rows.
  if (ParseDatabaseCsv(db, text, 5, 0, maxRows, true) != counted) __builtin_trap();
  return 0;
}
