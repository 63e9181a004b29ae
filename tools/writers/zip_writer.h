// Small zip archives for tests, fuzz seeds and demos: stored (uncompressed) entries with chosen
// names, flags and attributes, and a way to break an entry's checksum.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ZipEntrySpec {
  std::string name;
  std::string data;
  bool utf8Flag = false;   // flag bit 11
  bool unixLink = false;   // made by Unix, mode a symbolic link (data is the link's target)
  bool badCrc = false;     // the stored checksum does not match the data
};

std::string WriteStoredZip(const std::vector<ZipEntrySpec>& entries);
uint32_t ZipCrc32(const std::string& data);
