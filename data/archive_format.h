// The packed data archive (DX archive format version 8): header, keys, names and entries.
// All numbers little-endian; "none" is a 64-bit value with every bit set.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Little-endian numbers of the archive's byte layout.
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) { return Get16(p) | (static_cast<uint32_t>(Get16(p + 2)) << 16); }
inline uint64_t Get64(const uint8_t* p) { return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32); }

constexpr uint64_t kArchiveNone = ~uint64_t{0};
constexpr size_t kArchiveHeaderSize = 64;
constexpr size_t kArchiveFileEntrySize = 72;
constexpr size_t kArchiveDirectorySize = 32;
constexpr uint16_t kArchiveMagic = 0x5844;  // "DX"
constexpr uint16_t kArchiveVersion = 8;
constexpr uint32_t kArchiveFlagNoKey = 1;
constexpr uint32_t kArchiveFlagPlainTable = 2;
constexpr uint64_t kArchiveAttributeDirectory = 0x10;
constexpr const char* kDefaultArchiveKeyText = "QOPLENTM";
constexpr size_t kArchiveKeyTextLimit = 63;
constexpr size_t kArchiveFileKeyTextLimit = 2040;

struct ArchiveHeader {
  uint16_t magic = kArchiveMagic;
  uint16_t version = kArchiveVersion;
  uint32_t tableSize = 0;
  uint64_t dataStart = 0;
  uint64_t tableOffset = 0;
  uint64_t fileTableOffset = 0;
  uint64_t directoryTableOffset = 0;
  uint32_t codePage = 65001;
  uint32_t flags = 0;
  uint8_t huffmanKb = 0;

  bool NoKey() const { return (flags & kArchiveFlagNoKey) != 0; }
  bool PlainTable() const { return (flags & kArchiveFlagPlainTable) != 0; }
  uint32_t Kind() const { return flags >> 16; }
};

// Reads the 64-byte header; false when fewer than 64 bytes are given.
bool ParseArchiveHeader(const uint8_t* bytes, size_t size, ArchiveHeader* out);
void SerializeArchiveHeader(const ArchiveHeader& header, uint8_t out[kArchiveHeaderSize]);

// Start-up classification of a data archive by its first bytes: -2 not an archive (also any file
// shorter than the 64-byte header), 9 another format version, 10/11/12 kinds 0/300/314, -3 other kind.
int ClassifyArchiveHeader(const uint8_t* bytes, size_t size);

using ArchiveKey = std::array<uint8_t, 7>;

// CRC-32 of zlib and PNG (reflected 0xEDB88320, start all ones, final complement).
uint32_t ComputeCrc32(const uint8_t* bytes, size_t size);
// The 7-byte key of a key text; texts shorter than 4 bytes get the default key text appended.
ArchiveKey DeriveArchiveKey(const uint8_t* text, size_t size);
ArchiveKey DeriveArchiveKey(std::string_view text);
// XORs byte i with key[(start + i) mod 7].
void ApplyArchiveKey(uint8_t* bytes, size_t length, uint64_t start, const ArchiveKey& key);

// Bytes per character unit of a code page (1, 2 or 4); -1 for a code page the format does not list.
int ArchiveCodeUnitWidth(uint32_t codePage);
// Code pages outside the list are read as 932.
uint32_t EffectiveArchiveCodePage(uint32_t codePage);
// UTF-8 text to the archive's code page and back.
std::string EncodeArchiveName(std::string_view utf8, uint32_t codePage);
std::string DecodeArchiveName(std::string_view stored, uint32_t codePage);

// The search form of a name: ASCII a..z upper-cased (other characters unchanged), zero-padded to
// whole 4-byte units with at least one zero byte, and the 16-bit sum of the upper-cased bytes.
struct ArchiveSearchName {
  std::string upper;  // padded
  uint16_t units = 0;
  uint16_t checkSum = 0;
};
ArchiveSearchName MakeArchiveSearchName(std::string_view encodedName, uint32_t codePage);
// The name's bytes without the zero padding (up to the first all-zero unit).
std::string_view StripArchiveNamePadding(std::string_view padded, uint32_t codePage);

// "*" matches any run (resuming at the next occurrence of the character after it), "?" one
// character; both sides compared upper-cased.
bool MatchArchiveWildcard(std::string_view pattern, std::string_view name);
