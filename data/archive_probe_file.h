// The reduced archive reader of the start-up probe: plain file reads only (never the file
// layer), the header's classification, and the in-place decryption of an archive image.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/archive_reader.h"

// Reads `size` bytes at `offset` in chunks (64-bit sizes); false when the file is shorter.
bool ReadFileChunked(const std::string& path, uint64_t offset, uint64_t size, std::vector<uint8_t>* out);

class ArchiveProbeFile {
 public:
  ~ArchiveProbeFile() { Destroy(); }
  // -1 when the file cannot be opened; otherwise the classification of its first 64 bytes:
  // -2 not an archive (a file shorter than the header included), 9 another format version,
  // 10/11/12 kinds 0/300/314, -3 any other kind.
  int Probe(const std::string& path);
  // Opens a caller's image with a key text: the table is decoded and every file decrypted in place.
  bool OpenImage(uint8_t* image, size_t size, const char* keyText);
  // A file's contents by its path inside the archive.
  bool ReadFile(const std::string& innerPath, std::vector<uint8_t>* out) const;
  // Forgets the image without touching it.
  void ClearHandle();
  // Gives the caller's image back encrypted as it came, and forgets it.
  void Destroy();

 private:
  ArchiveState state_;
};
