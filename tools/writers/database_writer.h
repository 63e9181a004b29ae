// Writes the database ".dat" (data) and ".project" (type definitions) files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/database.h"
#include "tools/writers/byte_writer.h"
#include "tools/writers/envelope_writer.h"

struct DatabaseFileOptions {
  uint8_t version = 0xC2;   // 0xC0 (short ".project" definitions), 0xC1 or 0xC2
  uint8_t trailing = 0xC2;  // 0xC0..0xC2
  // kind Protected also scrambles the ".project" with envelope.protectionSeed.
  EnvelopeOptions envelope;
};

// A type's layout follows its layoutTag: 0 or more writes the field count first (no tag),
// -1 writes -1 and the count, -2 and below writes the tag, the name source and the count.
void WriteDatabaseType(ByteWriter& out, const DatabaseType& type, bool utf8);
void WriteTypeDefinition(ByteWriter& out, const TypeDefinition& definition, bool shortForm, bool utf8);

std::vector<uint8_t> WriteDatabaseDat(const Database& database, const DatabaseFileOptions& options = {});
std::vector<uint8_t> WriteDatabaseProject(const Database& database, const DatabaseFileOptions& options = {});
// Both files into dataFolder + baseName + ".dat" / ".project".
bool SaveDatabaseFiles(const std::string& dataFolder, const std::string& baseName, const Database& database,
                       const DatabaseFileOptions& options = {});

// A type with `fieldClasses` (1 integer, 2 text, in field order; kinds numbered per class),
// `entryCount` entries and a definition named `name` with field names "f0", "f1", ...
void AddDatabaseType(Database& database, const std::string& name, const std::vector<int>& fieldClasses,
                     int32_t entryCount);
