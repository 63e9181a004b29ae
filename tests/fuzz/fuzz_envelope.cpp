// Envelope and cursor over arbitrary bytes: every header form, then typical item reads.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "data/data_file_envelope.h"
#include "tools/writers/byte_writer.h"
#include "tools/writers/envelope_writer.h"

// The shared body is an int32, a string and an int16, wrapped in three header forms times three
// kinds, giving nine seeds, seed0 to seed8.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* dir = std::getenv("GRUX_FUZZ_SEED_DIR");
  if (!dir || !std::filesystem::is_empty(dir)) return 0;
  ByteWriter body;
  body.Int32(3);
  body.String("seed");
  body.Int16(7);
  int n = 0;
  for (HeaderForm form : {HeaderForm::DataFile, HeaderForm::GameDat, HeaderForm::MapFile})
    for (EnvelopeKind kind : {EnvelopeKind::Plain, EnvelopeKind::Scrambled, EnvelopeKind::Protected}) {
      EnvelopeOptions o;
      o.kind = kind;
      // seeds[1] keeps its default value.
      o.seeds[0] = 9, o.seeds[2] = 200;
      auto file = WrapDataFile(body.bytes, form, o);
      std::ofstream(std::string(dir) + "/seed" + std::to_string(n++), std::ios::binary)
          .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input is tried under all three header forms, each with a new cursor, because the reads
  // move the cursor.
  for (HeaderForm form : {HeaderForm::DataFile, HeaderForm::GameDat, HeaderForm::MapFile}) {
    DataFileCursor cursor(std::vector<unsigned char>(data, data + size));
    EnvelopeInfo info;
    if (!OpenEnvelope(cursor, form, 'M', &info)) continue;
    int32_t count = cursor.ReadInt32();
    // The string loop runs only when CheckCount accepts the count read from the input, and it
    // stops at the first failed read.
    if (cursor.CheckCount(count, 4))
      for (int32_t i = 0; i < count && !cursor.Failed(); ++i) cursor.ReadString(511);
    cursor.ReadInt16();
    cursor.ReadByte();
    // The skip length comes straight from the input, so it may be negative or larger than what is
    // left.
    cursor.Skip(cursor.ReadInt32());
    // The checksum is compared after the reads, and its result is not used.
    EnvelopeChecksumMatches(cursor, info);
  }
  return 0;
}
