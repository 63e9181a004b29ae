/*
 * Writes a database as two files. The .dat file holds each type's layout and entry values in an
 * envelope whose kind letter is forced to 'M'. The .project file holds the type definitions and is
 * XOR-scrambled when the envelope is Protected. AddDatabaseType appends a matching type and
 * definition at the same index, so the two lists stay parallel. SaveDatabaseFiles writes both
 * files.
 */
#include "tools/writers/database_writer.h"

#include "data/crt_random.h"
#include "data/data_file_envelope.h"
#include "tools/writers/map_writer.h"

void WriteDatabaseType(ByteWriter& out, const DatabaseType& type, bool utf8) {
  int32_t fieldCount = static_cast<int32_t>(type.fieldKinds.size());
  // A non-negative tag writes only the field count; -1 writes a -1 marker first; any other
  // negative tag also writes the tag and nameSource.
  if (type.layoutTag >= 0) {
    out.Int32(fieldCount);
  } else if (type.layoutTag == -1) {
    out.Int32(-1);
    out.Int32(fieldCount);
  } else {
    out.Int32(type.layoutTag);
    out.Int32(type.nameSource);
    out.Int32(fieldCount);
  }
  for (int32_t k : type.fieldKinds) out.Int32(k);
  out.Int32(static_cast<int32_t>(type.entries.size()));
  for (const DataEntry& entry : type.entries) {
    // No per-entry counts are written, so an entry's ints and texts lengths are not stored.
    for (int32_t v : entry.ints) out.Int32(v);
    for (const std::string& text : entry.texts) WriteDataText(out, text, utf8);
  }
}

void WriteTypeDefinition(ByteWriter& out, const TypeDefinition& d, bool shortForm, bool utf8) {
  auto texts = [&](const std::vector<std::string>& list) {
    out.Int32(static_cast<int32_t>(list.size()));
    for (const auto& text : list) WriteDataText(out, text, utf8);
  };
  WriteDataText(out, d.name, utf8);
  texts(d.fieldNames);
  texts(d.dataNames);
  WriteDataText(out, d.memo, utf8);
  // The short form ends after the memo; WriteDatabaseProject chooses it when the version is 0xC0.
  if (shortForm) return;
  out.Int32(static_cast<int32_t>(d.fieldAttributes.size()));
  out.Raw(d.fieldAttributes);
  texts(d.fieldTexts);
  out.Int32(static_cast<int32_t>(d.fieldTextLists.size()));
  for (const auto& list : d.fieldTextLists) texts(list);
  out.Int32(static_cast<int32_t>(d.fieldNumberLists.size()));
  for (const auto& list : d.fieldNumberLists) {
    out.Int32(static_cast<int32_t>(list.size()));
    for (int32_t v : list) out.Int32(v);
  }
  out.Int32(static_cast<int32_t>(d.fieldDefaults.size()));
  for (int32_t v : d.fieldDefaults) out.Int32(v);
}

std::vector<uint8_t> WriteDatabaseDat(const Database& database, const DatabaseFileOptions& options) {
  ByteWriter body;
  body.Byte(options.version);
  body.Int32(static_cast<int32_t>(database.types.size()));
  for (const DatabaseType& type : database.types) WriteDatabaseType(body, type, options.envelope.utf8);
  body.Byte(options.trailing);
  EnvelopeOptions envelope = options.envelope;
  // Overrides any kind letter the caller set.
  envelope.kindLetter = 'M';
  return WrapDataFile(body.bytes, HeaderForm::DataFile, envelope);
}

std::vector<uint8_t> WriteDatabaseProject(const Database& database, const DatabaseFileOptions& options) {
  ByteWriter out;
  out.Int32(static_cast<int32_t>(database.definitions.size()));
  for (const TypeDefinition& d : database.definitions)
    WriteTypeDefinition(out, d, options.version == 0xC0, options.envelope.utf8);
  if (options.envelope.kind == EnvelopeKind::Protected) {
    // The seed byte is sign-extended, as the reader seeds the generator with it.
    CrtRandom random(static_cast<uint32_t>(int32_t{static_cast<int8_t>(options.envelope.protectionSeed)}));
    // XORs every project byte with the low byte of successive generator outputs. Example: seed
    // byte 0xF0 seeds the generator with 0xFFFFFFF0.
    for (auto& byte : out.bytes) byte = static_cast<uint8_t>(byte ^ (random.Next() & 0xFF));
  }
  return out.bytes;
}

bool SaveDatabaseFiles(const std::string& dataFolder, const std::string& baseName, const Database& database,
                       const DatabaseFileOptions& options) {
  // The && skips the .project file if writing .dat fails. Paths are joined by plain concatenation,
  // so dataFolder must already end with a separator.
  return WriteGameDataBytes(dataFolder + baseName + ".dat", WriteDatabaseDat(database, options)) &&
         WriteGameDataBytes(dataFolder + baseName + ".project", WriteDatabaseProject(database, options));
}

void AddDatabaseType(Database& database, const std::string& name, const std::vector<int>& fieldClasses,
                     int32_t entryCount) {
  DatabaseType type;
  type.fieldKinds.clear();
  int32_t ints = 0, texts = 0;
  // Field kinds are numbered per class: class 1 counts up from 1000 and any other class from 2000.
  // For example, {1, 0, 1} gives 1000, 2000, 1001.
  for (int c : fieldClasses) type.fieldKinds.push_back(c == 1 ? 1000 + ints++ : 2000 + texts++);
  type.entries.assign(static_cast<size_t>(entryCount), DataEntry());
  for (DataEntry& entry : type.entries) {
    // Each entry gets one zero per int field and one empty text per text field.
    entry.ints.assign(static_cast<size_t>(ints), 0);
    entry.texts.assign(static_cast<size_t>(texts), std::string());
  }
  TypeDefinition definition;
  definition.name = name;
  definition.fieldNames.clear();
  for (size_t i = 0; i < fieldClasses.size(); ++i) {
    std::string fieldName = "f";
    fieldName += std::to_string(i);
    definition.fieldNames.push_back(fieldName);
  }
  definition.dataNames.assign(static_cast<size_t>(entryCount), std::string());
  definition.fieldTexts.assign(fieldClasses.size(), std::string());
  definition.fieldTextLists.assign(fieldClasses.size(), {});
  definition.fieldNumberLists.assign(fieldClasses.size(), {});
  definition.fieldDefaults.assign(fieldClasses.size(), 0);
  database.types.push_back(std::move(type));
  database.definitions.push_back(std::move(definition));
}
