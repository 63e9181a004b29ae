/*
 * Supplies the key texts that open the archives. Three built-in texts are rebuilt on demand by
 * XORing stored bytes with the output of a seeded runtime generator; the probe result selects
 * which one. A fourth can come from a key file. That file is found by trying fixed names and
 * extensions in one folder, then descrambled with the generator under a seed taken from its own
 * header, and accepted only when a check byte matches. Nothing is cached; each call repeats the
 * work.
 */
#include "data/archive_key_texts.h"

#include "services/startup_facts.h"
#include "data/crt_random.h"
#include "data/data_file_cursor.h"
#include "platform/dx_file.h"

// The search tries every extension of one name before moving to the next name, so "Game.grux",
// then "Game.data", …, and only then "List.grux"; the first file that exists is taken.
const char* const kKeyFileNames[5] = {"Game", "List", "Data2", "GameFile", "BasicData2"};
const char* const kKeyFileExtensions[8] = {".grux", ".data", ".pak",     ".bin",
                                           ".assets", ".content", ".res", ".resource"};

// Takes the value ClassifyArchiveHeader returns for the archive.
std::string BuildArchiveKindKeyText(int probeResult) {
  // Each text is kept XORed with the runtime's generator under its own seed.
  static const uint8_t kKind0[] = {0xB9, 0x51, 0x36, 0x11, 0x92, 0xC0, 0xD2, 0x21, 0x2B,
                                   0xEB, 0x3F, 0x88, 0x4A, 0xF8, 0x0A, 0xA8, 0x76, 0xDE};
  static const uint8_t kKind300[] = {0x61, 0x27, 0x26, 0x10, 0xAD, 0x36, 0x66, 0x38, 0x99, 0xCD,
                                     0xFD, 0x29, 0xC7, 0x7E, 0xE6, 0x74, 0x49, 0xF6, 0x43, 0xAA};
  static const uint8_t kKind314[] = {0x91, 0x24, 0xB4, 0x96, 0xCF, 0x95, 0x41, 0xE4, 0x7A, 0xB9,
                                     0xFE, 0x70, 0xB6, 0x21, 0xFD, 0x27, 0x41, 0x04, 0x54, 0x7E};
  const uint8_t* bytes;
  size_t size;
  uint32_t seed;
  switch (probeResult) {
    case 10: bytes = kKind0, size = sizeof kKind0, seed = 0x3A71; break;
    case 11: bytes = kKind300, size = sizeof kKind300, seed = 0x51C3; break;
    case 12: bytes = kKind314, size = sizeof kKind314, seed = 0x6E25; break;
    default: return {};
  }
  CrtRandom random(seed);
  std::string text(size, '\0');
  // Only the low byte of each generator output is used.
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(bytes[i] ^ (random.Next() & 0xFF));
  return text;
}

std::string LocateArchiveKeyFile(int where, std::string* extension) {
  // Only 0 and -1 name a folder; any other value finds nothing.
  if (where != 0 && where != -1) return {};
  const std::string& folder = where == 0 ? gStartup.dataRoot : gStartup.exeFolder;
  std::string path;
  for (const char* name : kKeyFileNames) {
    for (const char* ext : kKeyFileExtensions) {
      std::string candidate = folder + name + ext;
      if (platform::FileExists(candidate)) {
        path = candidate;
        break;
      }
    }
    if (!path.empty()) break;
  }
  if (path.empty()) return {};

  DataFileCursor cursor;
  // A file shorter than 304 bytes is rejected before its body is touched.
  if (!cursor.Open(path) || cursor.Size() < kKeyFileSize) return {};
  auto& b = cursor.Buffer();
  uint8_t seed = b[0], extensionIndex = b[1], length = b[2];
  // The extension index must stay within the 8 listed extensions. A length of at most 128 keeps
  // the text's last byte at 32 + 2 × 127 = 286, inside the 304-byte body.
  if (extensionIndex > 7 || length > kKeyFileTextMax) return {};
  CrtRandom random(seed);
  for (size_t p = kKeyFileHeaderSize; p < kKeyFileSize; ++p)
    b[p] = static_cast<uint8_t>(b[p] ^ (random.Next() >> 12));
  // A wrong seed or an unrelated file almost always fails this check, and then no text is
  // returned.
  if (b[kKeyFileCheckOffset] != kKeyFileCheckValue) return {};
  std::string text;
  for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>(b[kKeyFileTextStart + 2 * i]));
  // The extension is written only on success.
  if (extension) *extension = kKeyFileExtensions[extensionIndex];
  return text;
}
