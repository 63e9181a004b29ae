// Packs files into a data archive (format version 8): keyed or not, table and files LZ-coded,
// Huffman-coded, both or stored, nested folders. Also the two encoders.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class ArchiveCoding { Stored, Lz, Huffman, LzHuffman };

struct ArchivePackOptions {
  bool keyed = true;
  std::optional<std::string> keyText;  // none: the default key text
  ArchiveCoding files = ArchiveCoding::Lz;
  bool compressTable = true;           // LZ then Huffman; otherwise stored plain (flag bit 1)
  uint8_t huffmanKb = 255;             // 255: Huffman covers whole files
  uint32_t kind = 0;                   // archive kind in the flags' high half: 0, 300 or 314
  uint32_t codePage = 65001;
};

struct ArchiveInputFile {
  std::string path;  // inside the archive, "/" or "\" separated, e.g. "BasicData/Game.dat"
  std::vector<uint8_t> bytes;
};

std::vector<uint8_t> PackArchive(const std::vector<ArchiveInputFile>& files, const ArchivePackOptions& options);

std::vector<uint8_t> EncodeArchiveLz(const uint8_t* data, size_t size);
std::vector<uint8_t> EncodeArchiveHuffman(const uint8_t* data, size_t size);

// A key file that LocateArchiveKeyFile accepts: the key text (at most 128 bytes), the index of
// the archive extension it selects (0..7) and the scramble seed. `fill` varies the unused bytes.
std::vector<uint8_t> WriteArchiveKeyFile(const std::string& keyText, uint8_t extensionIndex, uint8_t seed,
                                         uint8_t fill = 0x5A);

// The key texts of the three archive kinds and of the key file, for packing test and demo data.
std::string ArchiveKindKeyText(int probeResult);
