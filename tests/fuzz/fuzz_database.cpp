// Fuzzes the database readers (".dat" and ".project") and the cell and name operations on what
// they load. Input: a 2-byte length of the ".dat" part, the ".dat", then the ".project". The
// ".project" part is also read as types in the save form.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "services/startup_facts.h"
#include "tests/fuzz/fuzz_game_folder.h"
#include "data/data_file_cursor.h"
#include "data/data_file_envelope.h"
#include "data/database.h"
#include "data/save_stream.h"
#include "tools/writers/database_writer.h"
#include "tools/writers/map_writer.h"

namespace {

std::string gFolder;

std::vector<uint8_t> Pack(const std::vector<uint8_t>& dat, const std::vector<uint8_t>& project) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(dat.size() & 0xFF), static_cast<uint8_t>(dat.size() >> 8)};
  out.insert(out.end(), dat.begin(), dat.end());
  out.insert(out.end(), project.begin(), project.end());
  return out;
}

void WriteSeeds(const std::string& dir) {
  Database db;
  AddDatabaseType(db, "a", {1, 2, 1}, 3);
  AddDatabaseType(db, "b", {2}, 2);
  db.types[1].nameSource = 1;
  db.types[0].layoutTag = -1;
  for (uint8_t version : {0xC0, 0xC2}) {
    DatabaseFileOptions options;
    options.version = version;
    WriteGameDataBytes(dir + "/db_" + std::to_string(version),
                       Pack(WriteDatabaseDat(db, options), WriteDatabaseProject(db, options)));
  }
  DatabaseFileOptions options;
  options.envelope.kind = EnvelopeKind::Protected;
  options.envelope.protectionSeed = 0x80;
  WriteGameDataBytes(dir + "/db_protected", Pack(WriteDatabaseDat(db, options), WriteDatabaseProject(db, options)));
  SaveStream saved;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0) saved.BeginMeasure();
    else saved.BeginWrite();
    for (const DatabaseType& type : db.types) type.Write(saved);
  }
  WriteGameDataBytes(dir + "/db_saved_types",
                     Pack(WriteDatabaseDat(db, {}),
                          std::vector<uint8_t>(saved.Buffer().begin(), saved.Buffer().begin() + saved.Position())));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gFolder = StartFuzzGameFolder("database", WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t datSize = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
  std::vector<uint8_t> dat(data + 2, data + 2 + datSize);
  std::vector<uint8_t> project(data + 2 + datSize, data + size);
  for (size_t at : {0, 3, 9})
    if (at < dat.size()) dat[at] = 0;  // no checksum, whose mismatch ends the process by design
  // A protected ".dat" without its protection block, or whose block holds no seed byte (5
  // bytes, int32 n >= 1, n bytes), is reported as damaged, which ends the process by design:
  // such inputs are not run.
  if (dat.size() >= 10 && dat[1] == 'P' && dat[5] == 'T' && dat[7] == 'K') {
    DataFileCursor probe(dat);
    if (!OpenEnvelope(probe, HeaderForm::DataFile, 'M', nullptr)) return 0;
    probe.SetPosition(15);
    if (probe.ReadInt32() < 1 || probe.Failed()) return 0;
  }
  WriteGameDataBytes(gFolder + "D.dat", dat);
  WriteGameDataBytes(gFolder + "D.project", project);
  gUserDatabase = Database();
  gUserDatabase.kind = kUserDb;
  LoadDatabaseFiles(gUserDatabase, "D");
  gSystemDatabase = Database();
  gChangeableDatabase = Database();
  BuildDatabaseIndexes();
  for (int32_t t = -1; t <= gUserDatabase.GetTypeCount(); ++t)
    for (int32_t f = -1; f <= gUserDatabase.GetFieldCount(t); ++f) {
      gUserDatabase.GetInt(t, 0, f);
      gUserDatabase.GetString(t, 1, f);
      gUserDatabase.SetInt(t, 0, f, 1);
      gUserDatabase.SetString(t, 0, f, "x");
    }
  if (gUserDatabase.GetTypeCount() > 0) gUserDatabase.ResizeType(0, 5);

  SaveStream stream;
  stream.BeginRead(project);
  DatabaseType type;
  while (ReadDatabaseType(type, stream))
    for (const DataEntry& entry : type.entries)
      if (entry.ints.size() != static_cast<size_t>(type.IntFieldCount())) __builtin_trap();
  return 0;
}
