// Reads the entries of a zip archive (minizip), from a file or from memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

struct ZipEntryInfo {
  std::string name;       // as stored, "\" or "/" separated
  bool utf8Name = false;  // flag bit 11: the name is UTF-8, else the legacy code page
  bool isLink = false;    // a symbolic link stored by a Unix archiver
  uint64_t size = 0;      // uncompressed size
};

class ZipReader {
 public:
  ZipReader() = default;
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;
  ~ZipReader();
  bool OpenFile(const std::string& path);
  // The bytes must outlive the reader.
  bool OpenMemory(const void* data, size_t size);
  // Steps to the first or the next entry: 1 an entry, 0 the end of the list, -1 a damaged archive.
  int First();
  int Next();
  bool Current(ZipEntryInfo* out);
  bool OpenEntry();
  // Bytes read into `buffer` (0 at the entry's end), -1 on damaged data.
  int64_t Read(void* buffer, size_t size);
  // False when the entry's data failed its CRC check.
  bool CloseEntry();

  struct Memory {
    const unsigned char* data = nullptr;
    uint64_t size = 0;
    uint64_t position = 0;
  };

 private:
  void Close();
  void* archive_ = nullptr;
  bool entryOpen_ = false;
  Memory memory_;
};

}  // namespace platform
