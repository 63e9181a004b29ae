/*
 * Builds the data-file envelope: a 20-byte header for map files or 10 bytes for the other forms,
 * carrying seeds, letters and the UTF-8 flag, then, only for a protected non-map file, a small
 * protection block, then the body. EnvelopeBodyStart must give the same offset that WrapDataFile
 * lays out, so the two change together. A non-plain file is scrambled from the header's end, and a
 * one-byte checksum goes into byte 2 of every form except Game.dat.
 */
#include "tools/writers/envelope_writer.h"

// Example: a protected database that keeps its seed starts its body at 10 + 10 = 20; a map file
// starts at 20 whatever its kind, because the block is never added to the map form.
size_t EnvelopeBodyStart(HeaderForm form, const EnvelopeOptions& options) {
  size_t header = form == HeaderForm::MapFile ? 20 : 10;
  size_t block = options.omitProtectionSeed ? 9 : 10;
  return header + (options.kind == EnvelopeKind::Protected && form != HeaderForm::MapFile ? block : 0);
}

std::vector<uint8_t> WrapDataFile(const std::vector<uint8_t>& body, HeaderForm form,
                                  const EnvelopeOptions& o) {
  size_t headerSize = form == HeaderForm::MapFile ? 20 : 10;
  std::vector<uint8_t> file;
  // Room for the header, the largest protection block (10 bytes) and the body, so the inserts
  // below do not reallocate.
  file.reserve(headerSize + 10 + body.size());
  file.resize(headerSize, 0);
  bool plain = o.kind == EnvelopeKind::Plain;
  bool isProtected = o.kind == EnvelopeKind::Protected;
  if (form == HeaderForm::MapFile) {
    file[0] = o.seeds[0];
    file[3] = o.seeds[1];
    file[9] = o.seeds[2];
    if (plain) {
      const char magic[] = "GRUXM";
      // Only the five letters are copied; the literal's terminating NUL is left out.
      for (int i = 0; i < 5; ++i) file[10 + i] = static_cast<uint8_t>(magic[i]);
    }
    file[16] = o.utf8 ? 'U' : 0;
  } else {
    file[1] = isProtected ? 'P' : plain ? 'G' : 'Z';
    file[4] = 'R';
    file[5] = isProtected ? 'T' : 'U';
    file[7] = isProtected ? 'K' : 'X';
    if (form == HeaderForm::GameDat) {
      file[0] = o.seeds[0];
      file[8] = o.seeds[1];  // also the kind letter 'M' in a plain file
      file[6] = o.seeds[2];
      file[9] = o.utf8 ? 'U' : 0;
      // This runs after the seed write, so a plain Game.dat always carries 'M' at byte 8 in place
      // of seeds[1].
      if (plain) file[8] = 'M';
    } else {
      file[0] = o.seeds[0];
      file[3] = o.seeds[1];
      file[9] = o.seeds[2];
      file[6] = o.utf8 ? 'U' : 0;
      file[8] = static_cast<uint8_t>(o.kindLetter);
    }
  }
  if (isProtected && form != HeaderForm::MapFile) {
    // 5 bytes, then an int32-counted block of one byte: the seed.
    const uint8_t block[10] = {0, 0, 0, 0, 0, o.omitProtectionSeed ? uint8_t{0} : uint8_t{1}, 0, 0, 0,
                               o.protectionSeed};
    // With the seed omitted, the count at bytes 5 to 8 is 0 and the block stops after 9 bytes,
    // which matches the 9 that EnvelopeBodyStart adds.
    file.insert(file.end(), block, block + (o.omitProtectionSeed ? 9 : 10));
  }
  file.insert(file.end(), body.begin(), body.end());
  if (!plain || o.seeds[0] || o.seeds[1] || o.seeds[2]) {
    // The checksum is the sum of the plain body; only non-plain files are scrambled.
    uint8_t checksum = 0;
    // The sum runs over every byte after the header, the protection block included, and wraps
    // modulo 256; it is taken before scrambling changes those bytes.
    for (size_t p = headerSize; p < file.size(); ++p) checksum = static_cast<uint8_t>(checksum + file[p]);
    // The scrambled range begins at headerSize, so the header, including the checksum slot, stays
    // readable.
    if (!plain) ScrambleDataFile(file, headerSize, file.size(), 3, o.seeds, 0, nullptr);
    // The checksum is written after scrambling, into the header that scrambling does not touch;
    // Game.dat's byte 2 stays 0.
    if (form != HeaderForm::GameDat) file[2] = checksum;
  }
  return file;
}
