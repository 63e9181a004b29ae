// A run of entries of one database type as a CSV file and back: the text the export writes (a
// byte-order mark, a line of field names, one line per entry, every value followed by a comma),
// and the parser of such files (quoted values, doubled quotes, commas and line ends inside quotes,
// embedded text codes, UTF-8 or legacy text).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class Database;

// Import files larger than this read as missing (a variable so that tests can lower it).
extern uint64_t gCsvImportByteLimit;

// Appends the CSV text of entries first .. first + count - 1 (cut to the entries that exist) to
// `out`. False, with nothing appended, for a type that does not exist or has more than 100 fields.
bool FormatDatabaseCsv(const Database& database, std::string& out, int32_t type, int32_t first, int32_t count);
// Writes that text to `path` (relative to the executable folder) in one atomic replace; true only
// when the file landed. The folders of the path must exist.
bool ExportDatabaseCsv(const Database& database, const std::string& path, int32_t type, int32_t first,
                       int32_t count);
// Reads `path` (relative to the executable folder, through the archive-aware file layer) and
// parses it; a missing or too large file is reported on the overlay and gives 0.
int32_t ImportDatabaseCsv(Database& database, const std::string& path, int32_t type, int32_t first,
                          int32_t maxRows, bool store);
// The rows of `text` (after its header line) from entry `first` on, at most `maxRows`; values are
// stored only when `store` is set, and the count is the same either way. A type with more than 100
// fields reads 0 rows.
int32_t ParseDatabaseCsv(Database& database, std::string_view text, int32_t type, int32_t first, int32_t maxRows,
                         bool store);
