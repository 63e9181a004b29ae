/*
 * Implements the archive's byte-level rules: the 64-byte header at fixed little-endian offsets,
 * the CRC-32 and the 7-byte key built from it, the positional XOR that applies the key, and the
 * conversion of names between UTF-8 and the archive's code page. A lookup encodes a UTF-8 name
 * with EncodeArchiveName and turns it into the search form with MakeArchiveSearchName. The reader
 * compares that form against each table entry. Listing goes the other way, through
 * StripArchiveNamePadding and DecodeArchiveName. Every name function first passes the code page
 * through EffectiveArchiveCodePage, so an unlisted code page behaves as 932 everywhere.
 */
#include "data/archive_format.h"

#include <cstring>

#include "services/text_utils.h"
#include "platform/text_codec.h"

namespace {

// Writes the low `bytes` bytes of v least significant first, the inverse of Get16/Get32/Get64;
// Put(p, 0x5844, 2) stores 0x44 then 0x58.
void Put(uint8_t* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Lead bytes of the double-byte code pages, so that the upper-casing skips trail bytes.
bool IsLeadByte(uint8_t b, uint32_t codePage) {
  // Code page 932 has two lead ranges; the other three double-byte pages share 0x81..0xFE.
  // Single-byte and Unicode pages return false here, so every byte of their names is examined on
  // its own.
  switch (codePage) {
    case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936: case 949: case 950: return b >= 0x81 && b <= 0xFE;
    default: return false;
  }
}

// Of the two-byte pages 1201 is big-endian and 1200 little-endian; of the four-byte pages 32767 is
// big-endian and 32766 little-endian.
bool BigEndian(uint32_t codePage) { return codePage == 1201 || codePage == 32767; }

// Emits `width` bytes of v in the chosen byte order; for example, 0x41 with width 2 gives 00 41
// big-endian and 41 00 little-endian.
void AppendUnit(std::string& out, uint32_t v, int width, bool big) {
  for (int i = 0; i < width; ++i) {
    int shift = big ? 8 * (width - 1 - i) : 8 * i;
    out.push_back(static_cast<char>((v >> shift) & 0xFF));
  }
}

// Reads back a unit written by AppendUnit; the caller must leave `width` bytes from `at`, which
// every loop here ensures with `i + w <= size`.
uint32_t UnitAt(std::string_view s, size_t at, int width, bool big) {
  uint32_t v = 0;
  for (int i = 0; i < width; ++i) {
    uint32_t byte = static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
    v |= byte << (big ? 8 * (width - 1 - i) : 8 * i);
  }
  return v;
}

// The count of continuation bytes comes from the lead byte's high bits alone, and each
// continuation byte only adds its low six bits. A sequence cut off at the end keeps the bits read
// so far. A byte below 0xC0 becomes a code point by itself.
std::u32string Utf8ToCodePoints(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra ? (c & (0x3F >> extra)) : c;
    ++i;
    // For "é" (C3 A9): extra is 1, the lead gives 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
    for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = (cp << 6) | (s[i] & 0x3F);
    out.push_back(cp);
  }
  return out;
}

}  // namespace

// Only the length is checked here; magic and version are left to ClassifyArchiveHeader and the
// reader. Bytes 49..63 are not read.
bool ParseArchiveHeader(const uint8_t* b, size_t size, ArchiveHeader* h) {
  if (size < kArchiveHeaderSize) return false;
  h->magic = Get16(b);
  h->version = Get16(b + 2);
  h->tableSize = Get32(b + 4);
  h->dataStart = Get64(b + 8);
  h->tableOffset = Get64(b + 16);
  h->fileTableOffset = Get64(b + 24);
  h->directoryTableOffset = Get64(b + 32);
  h->codePage = Get32(b + 40);
  h->flags = Get32(b + 44);
  h->huffmanKb = b[48];
  return true;
}

void SerializeArchiveHeader(const ArchiveHeader& h, uint8_t out[kArchiveHeaderSize]) {
  // Clears the whole block first so that the unused bytes 49..63 are written as zero.
  std::memset(out, 0, kArchiveHeaderSize);
  Put(out, h.magic, 2);
  Put(out + 2, h.version, 2);
  Put(out + 4, h.tableSize, 4);
  Put(out + 8, h.dataStart, 8);
  Put(out + 16, h.tableOffset, 8);
  Put(out + 24, h.fileTableOffset, 8);
  Put(out + 32, h.directoryTableOffset, 8);
  Put(out + 40, h.codePage, 4);
  Put(out + 44, h.flags, 4);
  out[48] = h.huffmanKb;
}

int ClassifyArchiveHeader(const uint8_t* bytes, size_t size) {
  ArchiveHeader h;
  // Magic is checked before version, so a short or foreign file is always -2, whatever its version
  // field holds.
  if (!ParseArchiveHeader(bytes, size, &h) || h.magic != kArchiveMagic) return -2;
  if (h.version != kArchiveVersion) return 9;
  // Kind is the upper 16 bits of flags; for example, flags 0x012C0001 has kind 300 and gives 11.
  switch (h.Kind()) {
    case 0: return 10;
    case 300: return 11;
    case 314: return 12;
    default: return -3;
  }
}

uint32_t ComputeCrc32(const uint8_t* bytes, size_t size) {
  // The lookup table is built once, on the first call, by a function-local static initializer.
  static const auto kTable = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // Starts from all ones and complements at the end, so the well-known check input "123456789"
  // gives 0xCBF43926.
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = kTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

ArchiveKey DeriveArchiveKey(const uint8_t* text, size_t size) {
  std::string full(reinterpret_cast<const char*>(text), size);
  // Texts of fewer than 4 bytes are extended with the default key text, so an empty text yields
  // the default key text on its own.
  if (full.size() < 4) full += kDefaultArchiveKeyText;
  std::string even, odd;
  // Bytes at even positions go to one string and odd positions to the other; for "abcd" these are
  // "ac" and "bd".
  for (size_t i = 0; i < full.size(); ++i) (i % 2 == 0 ? even : odd).push_back(full[i]);
  uint32_t a = ComputeCrc32(reinterpret_cast<const uint8_t*>(even.data()), even.size());
  uint32_t b = ComputeCrc32(reinterpret_cast<const uint8_t*>(odd.data()), odd.size());
  ArchiveKey key;
  for (int i = 0; i < 4; ++i) key[static_cast<size_t>(i)] = static_cast<uint8_t>(a >> (8 * i));
  // The odd-position CRC supplies only its three low bytes; its top byte is dropped because the
  // key has 7 bytes.
  for (int i = 0; i < 3; ++i) key[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(b >> (8 * i));
  return key;
}

ArchiveKey DeriveArchiveKey(std::string_view text) {
  // Takes size from the view, so the text needs no terminating NUL and may contain zero bytes.
  return DeriveArchiveKey(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void ApplyArchiveKey(uint8_t* bytes, size_t length, uint64_t start, const ArchiveKey& key) {
  // A 56-byte pattern (eight turns of the key) lets the loop XOR whole words.
  uint8_t pattern[56 + 8];
  // The pattern starts at the key phase of the first byte; for start 10, k is 3 and pattern[0] is
  // key[3].
  size_t k = static_cast<size_t>(start % 7);
  for (size_t i = 0; i < sizeof pattern; ++i) pattern[i] = key[(k + i) % 7];
  size_t i = 0;
  // Since 56 is a multiple of 7, every 56-byte block has the same phase and reuses the pattern
  // from offset 0. memcpy avoids unaligned word access, and XOR is byte-wise, so host byte order
  // does not change the result.
  while (i + 56 <= length) {
    for (size_t w = 0; w < 56; w += 8) {
      uint64_t a, p;
      std::memcpy(&a, bytes + i + w, 8);
      std::memcpy(&p, pattern + w, 8);
      a ^= p;
      std::memcpy(bytes + i + w, &a, 8);
    }
    i += 56;
  }
  // Fewer than 56 bytes remain here, so j stays inside the pattern. Applying the same key and
  // start twice restores the bytes.
  for (size_t j = 0; i < length; ++i, ++j) bytes[i] ^= pattern[j];
}

int ArchiveCodeUnitWidth(uint32_t codePage) {
  switch (codePage) {
    // 65001 and 32764 keep names as UTF-8 and the others are legacy single- or double-byte pages;
    // all of these count one byte per unit.
    case 932: case 936: case 949: case 950: case 1252: case 65001: case 32764: return 1;
    case 1200: case 1201: return 2;
    case 32766: case 32767: return 4;
    default: return -1;
  }
}

uint32_t EffectiveArchiveCodePage(uint32_t codePage) {
  // For example, code page 0 becomes 932.
  return ArchiveCodeUnitWidth(codePage) < 0 ? 932 : codePage;
}

std::string EncodeArchiveName(std::string_view utf8, uint32_t codePage) {
  codePage = EffectiveArchiveCodePage(codePage);
  int width = ArchiveCodeUnitWidth(codePage);
  // UTF-8 pages keep the text unchanged; other one-byte pages go through the platform's legacy
  // converter.
  if (codePage == 65001 || codePage == 32764) return std::string(utf8);
  if (width == 1) return platform::Utf8ToLegacy(utf8, static_cast<int>(codePage));
  std::string out;
  bool big = BigEndian(codePage);
  // Two-byte pages get UTF-16 and four-byte pages get one code point per unit, in the page's byte
  // order.
  for (char32_t cp : Utf8ToCodePoints(utf8)) {
    // For U+1F600: cp becomes 0xF600, the high unit is 0xD800 + 0x3D = 0xD83D and the low unit is
    // 0xDC00 + 0x200 = 0xDE00.
    if (width == 2 && cp >= 0x10000) {
      cp -= 0x10000;
      AppendUnit(out, 0xD800 + (cp >> 10), 2, big);
      AppendUnit(out, 0xDC00 + (cp & 0x3FF), 2, big);
    } else {
      AppendUnit(out, cp, width, big);
    }
  }
  return out;
}

std::string DecodeArchiveName(std::string_view stored, uint32_t codePage) {
  codePage = EffectiveArchiveCodePage(codePage);
  int width = ArchiveCodeUnitWidth(codePage);
  if (codePage == 65001 || codePage == 32764) return std::string(stored);
  if (width == 1) return platform::LegacyToUtf8(stored, static_cast<int>(codePage));
  std::string out;
  bool big = BigEndian(codePage);
  size_t w = static_cast<size_t>(width);
  // Bytes at the end that do not fill a whole unit are dropped.
  for (size_t i = 0; i + w <= stored.size(); i += w) {
    char32_t cp = UnitAt(stored, i, width, big);
    // A high surrogate is joined only when a low surrogate follows within the string. An unpaired
    // surrogate is passed on as a code point of its own.
    if (width == 2 && cp >= 0xD800 && cp < 0xDC00 && i + 2 * w <= stored.size()) {
      char32_t low = UnitAt(stored, i + w, width, big);
      if (low >= 0xDC00 && low < 0xE000) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += w;
      }
    }
    // Only four-byte units can exceed the Unicode range; such values become '?'.
    if (cp > 0x10FFFF) cp = '?';
    AppendUtf8(out, cp);
  }
  return out;
}

ArchiveSearchName MakeArchiveSearchName(std::string_view name, uint32_t codePage) {
  codePage = EffectiveArchiveCodePage(codePage);
  int width = ArchiveCodeUnitWidth(codePage);
  bool big = BigEndian(codePage);
  ArchiveSearchName result;
  std::string& up = result.upper;
  up.assign(name);
  if (width == 1) {
    for (size_t i = 0; i < up.size(); ++i) {
      uint8_t c = static_cast<uint8_t>(up[i]);
      // In double-byte pages the trail byte may fall in 0x61..0x7A, so it is skipped rather than
      // upper-cased.
      if (IsLeadByte(c, codePage)) {
        // If the lead byte is the last byte, this step simply ends the loop.
        ++i;  // the trail byte is part of the character
      } else if (c >= 'a' && c <= 'z') {
        up[i] = static_cast<char>(c - 32);
      }
    }
  } else {
    size_t w = static_cast<size_t>(width);
    for (size_t i = 0; i + w <= up.size(); i += w) {
      uint32_t v = UnitAt(up, i, width, big);
      // In wide pages the whole unit is compared, so only units whose full value is ASCII a..z
      // change.
      if (v >= 'a' && v <= 'z') {
        std::string unit;
        AppendUnit(unit, v - 32, width, big);
        up.replace(i, w, unit);
      }
    }
  }
  // The sum wraps at 16 bits and is taken before padding, although zero padding would not change
  // it anyway.
  for (char c : up) result.checkSum = static_cast<uint16_t>(result.checkSum + static_cast<uint8_t>(c));
  // Integer division plus one always leaves at least one zero byte; a 3-byte name gives 1 unit (4
  // bytes) and a 4-byte name gives 2 units (8 bytes).
  size_t units = up.size() / 4 + 1;
  up.resize(units * 4, '\0');
  result.units = static_cast<uint16_t>(units);
  return result;
}

std::string_view StripArchiveNamePadding(std::string_view padded, uint32_t codePage) {
  // Unlisted code pages go through the 932 rule first, so w is always 1, 2 or 4.
  size_t w = static_cast<size_t>(ArchiveCodeUnitWidth(EffectiveArchiveCodePage(codePage)));
  size_t n = 0;
  while (n + w <= padded.size()) {
    bool zero = true;
    for (size_t i = 0; i < w; ++i) zero = zero && padded[n + i] == 0;
    // Only a fully zero unit ends the name, so a UTF-16 'A' stored as 41 00 is kept. Without any
    // zero unit, all whole units are returned.
    if (zero) break;
    n += w;
  }
  return padded.substr(0, n);
}

bool MatchArchiveWildcard(std::string_view pattern, std::string_view name) {
  // Only ASCII a..z are folded; other bytes must match exactly.
  auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  size_t i = 0, j = 0;
  while (i < pattern.size()) {
    char p = pattern[i];
    if (p == '*') {
      ++i;
      if (i == pattern.size()) return true;
      // A '*' directly before '?' or another '*' consumes nothing itself; the next loop pass
      // handles that character.
      if (pattern[i] == '?' || pattern[i] == '*') continue;
      char next = up(pattern[i]);
      while (j < name.size() && up(name[j]) != next) ++j;
      if (j == name.size()) return false;
      continue;
    }
    if (j == name.size()) return false;
    if (p != '?' && up(p) != up(name[j])) return false;
    ++i;
    ++j;
  }
  // The pattern is used up, so this is a match only when the whole name has been consumed too.
  return j == name.size();
}
