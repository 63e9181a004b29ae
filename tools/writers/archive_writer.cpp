/*
 * Packs a list of path and byte inputs into one archive, plus the two encoders and a key-file
 * builder. PackArchive first folds the paths into a PackDir tree. It then walks the tree breadth
 * first, filling three buffers: a name pool, a file-entry table and a directory-record table.
 * Meanwhile each file's payload is appended to a data region, coded as the options select and
 * optionally keyed. The three buffers are joined into one table, which may be LZ-then-Huffman
 * coded and keyed, and the output is header, data, then table. MsbBitWriter, PutSize and PutWeight
 * produce only the Huffman header bits.
 */
#include "tools/writers/archive_writer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include "data/archive_compression.h"
#include "data/archive_format.h"
#include "data/archive_key_texts.h"
#include "tools/writers/byte_writer.h"

#include "data/crt_random.h"

// Only forwards; the text comes entirely from BuildArchiveKindKeyText.
std::string ArchiveKindKeyText(int probeResult) { return BuildArchiveKindKeyText(probeResult); }

std::vector<uint8_t> WriteArchiveKeyFile(const std::string& keyText, uint8_t extensionIndex, uint8_t seed,
                                         uint8_t fill) {
  if (keyText.size() > kKeyFileTextMax) throw std::length_error("key text longer than 128 bytes");
  std::vector<uint8_t> file(kKeyFileSize);
  // Unused bytes get the pattern fill + 37·i mod 256; with the default fill 0x5A this gives 0x5A,
  // 0x7F, 0xA4 and so on.
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(fill + i * 37);
  file[0] = seed;
  file[1] = extensionIndex;
  file[2] = static_cast<uint8_t>(keyText.size());
  file[kKeyFileCheckOffset] = kKeyFileCheckValue;
  // Text bytes land on every second byte from kKeyFileTextStart, so the filler stays in the gaps
  // between them.
  for (size_t i = 0; i < keyText.size(); ++i) file[kKeyFileTextStart + 2 * i] = static_cast<uint8_t>(keyText[i]);
  CrtRandom random(seed);
  // Runs after every plain write, so the scramble covers whatever text or filler lies from
  // kKeyFileHeaderSize on. It uses bits 12 and up of each draw from a generator seeded with the
  // same seed that is stored plainly at byte 0.
  for (size_t p = kKeyFileHeaderSize; p < kKeyFileSize; ++p)
    file[p] = static_cast<uint8_t>(file[p] ^ (random.Next() >> 12));
  return file;
}

// Output is a 9-byte header followed by tokens. The header holds the decoded size (LE32), the
// whole stream size including these 9 bytes (LE32), and the escape byte. A literal is the byte
// itself, doubled if it equals the escape. A match is the escape, a code byte, an optional
// high-length byte and 1 to 3 little-endian bytes of distance minus 1. Empty input gives exactly 9
// bytes, with size 9 and escape 0.
std::vector<uint8_t> EncodeArchiveLz(const uint8_t* in, size_t n) {
  if (n > 0xFFFFFFF0u) throw std::length_error("LZ stream too large");
  size_t freq[256] = {};
  for (size_t i = 0; i < n; ++i) ++freq[in[i]];
  // The escape is the least frequent byte value, with ties going to the lowest value, so it needs
  // doubling as rarely as possible.
  uint8_t escape = static_cast<uint8_t>(std::min_element(freq, freq + 256) - freq);
  std::vector<uint8_t> out(9, 0);
  out.reserve(n / 2 + 16);
  constexpr int kHashBits = 16;
  // head holds the newest position for each 16-bit hash, and prev links each position to the
  // previous one with the same hash; -1 ends a chain.
  std::vector<int64_t> head(size_t{1} << kHashBits, -1), prev(n, -1);
  auto hash = [&](size_t i) {
    uint32_t v;
    std::memcpy(&v, in + i, 4);
    // Reads four bytes, so it is only reached where i + 4 <= n.
    return (v * 2654435761u) >> (32 - kHashBits);
  };
  auto insert = [&](size_t i) {
    if (i + 4 > n) return;
    uint32_t h = hash(i);
    prev[i] = head[h];
    head[h] = static_cast<int64_t>(i);
  };
  size_t i = 0;
  while (i < n) {
    size_t bestLen = 0, bestBack = 0;
    if (i + 4 <= n) {
      // Length minus 4 must fit 13 bits: 5 bits go in the code byte and 8 in the extra byte. 8195
      // − 4 = 8191, whose high part 8191 >> 5 = 255 still fits one byte.
      size_t maxLen = std::min<size_t>(8195, n - i);
      int64_t cand = head[hash(i)];
      // Walks at most 16 candidates, newest first. Since older candidates only lie farther back,
      // the loop can stop once the distance limit is passed.
      for (int depth = 0; cand >= 0 && depth < 16; ++depth, cand = prev[static_cast<size_t>(cand)]) {
        size_t c = static_cast<size_t>(cand), back = i - c;
        // Keeps the distance minus 1 within the three bytes that a match can carry.
        if (back > 0x1000000) break;
        size_t len = 0;
        while (len < maxLen && in[c + len] == in[i + len]) ++len;
        // A strict comparison keeps the nearest candidate among equal lengths, which favours
        // shorter distance fields.
        if (len > bestLen) bestLen = len, bestBack = back;
        if (len == maxLen) break;
      }
    }
    if (bestLen >= 4) {
      uint32_t lengthField = static_cast<uint32_t>(bestLen - 4);
      uint32_t distance = static_cast<uint32_t>(bestBack - 1);
      uint32_t distanceBytes = distance < 0x100 ? 1 : distance < 0x10000 ? 2 : 3;
      // Bits 3–7 hold the low 5 length bits, bit 2 flags the extra length byte, and bits 0–1 hold
      // the distance byte count minus 1. Example: length 10 at distance 300 gives field 6 and
      // stored distance 299 (two bytes), so e = 49. With escape 20, the output is escape, 50,
      // 0x2B, 0x01.
      uint32_t e = ((lengthField & 31) << 3) | (lengthField > 31 ? 4 : 0) | (distanceBytes - 1);
      out.push_back(escape);
      // The code byte is raised by one when it is at least the escape, so it never equals the
      // escape; escape followed by escape therefore always means a literal. The largest e is 254,
      // so adding 1 cannot wrap.
      out.push_back(static_cast<uint8_t>(e < escape ? e : e + 1));
      if (lengthField > 31) out.push_back(static_cast<uint8_t>(lengthField >> 5));
      for (uint32_t b = 0; b < distanceBytes; ++b) out.push_back(static_cast<uint8_t>(distance >> (8 * b)));
      // Every covered position is hashed so that later matches can start inside this one.
      for (size_t k = 0; k < bestLen; ++k) insert(i + k);
      i += bestLen;
    } else {
      out.push_back(in[i]);
      if (in[i] == escape) out.push_back(escape);
      insert(i);
      ++i;
    }
  }
  // Written last, because the stream size is only known once all tokens have been emitted.
  uint32_t decoded = static_cast<uint32_t>(n), stream = static_cast<uint32_t>(out.size());
  for (int b = 0; b < 4; ++b) {
    out[static_cast<size_t>(b)] = static_cast<uint8_t>(decoded >> (8 * b));
    out[static_cast<size_t>(4 + b)] = static_cast<uint8_t>(stream >> (8 * b));
  }
  out[8] = escape;
  return out;
}

namespace {

// Packs bits most significant first and appends a zeroed byte each time the bit count reaches a
// byte boundary.
class MsbBitWriter {
 public:
  void Put(uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      if (bits_ % 8 == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> (bits_ % 8));
      ++bits_;
    }
  }
  std::vector<uint8_t> bytes;

 private:
  size_t bits_ = 0;
};

// Returns at least 1, so zero still takes one bit; for example 5 gives 3.
int BitLength(uint64_t v) {
  int n = 1;
  while (n < 64 && (v >> n) != 0) ++n;
  return n;
}

// A 6-bit field holds the width minus 1, then the value follows; 5 becomes 000010 then 101.
void PutSize(MsbBitWriter& w, uint64_t v) {
  int n = BitLength(v);
  w.Put(static_cast<uint64_t>(n - 1), 6);
  w.Put(v, n);
}

// Picks the smallest even width 2(k+1) that holds d, up to 16 bits at k = 7. It then writes k in 3
// bits, a sign bit, and d. Example: d = 10 fails 4 bits and fits 4 bits at k = 1, so the output is
// 001, sign, 1010.
void PutWeight(MsbBitWriter& w, uint32_t d, bool minus) {
  int k = 0;
  while (k < 7 && d >= (1u << (2 * (k + 1)))) ++k;
  w.Put(static_cast<uint64_t>(k), 3);
  w.Put(minus ? 1 : 0, 1);
  w.Put(d, 2 * (k + 1));
}

}  // namespace

std::vector<uint8_t> EncodeArchiveHuffman(const uint8_t* in, size_t n) {
  uint64_t freq[256] = {};
  for (size_t i = 0; i < n; ++i) ++freq[in[i]];
  uint64_t maxFreq = std::max<uint64_t>(1, *std::max_element(freq, freq + 256));
  uint16_t weights[256];
  for (int s = 0; s < 256; ++s)
    weights[s] = static_cast<uint16_t>(freq[s] == 0 ? 0 : std::max<uint64_t>(1, freq[s] * 65535 / maxFreq));
  ArchiveHuffmanTree tree;
  BuildArchiveHuffmanTree(weights, &tree);
  std::vector<std::vector<uint8_t>> codes(256);
  uint64_t codedBits = 0;
  for (int s = 0; s < 256; ++s) {
    std::vector<uint8_t>& code = codes[static_cast<size_t>(s)];
    // Climbs from leaf s to node 510, writing 1 where the node is the parent's second child. The
    // reverse then puts the code in root-to-leaf order.
    for (int node = s; node != 510;) {
      int parent = tree.parent[static_cast<size_t>(node)];
      code.push_back(tree.child[static_cast<size_t>(parent)][1] == node ? 1 : 0);
      node = parent;
    }
    std::reverse(code.begin(), code.end());
    codedBits += freq[s] * code.size();
  }
  MsbBitWriter header;
  PutSize(header, n);
  // Stores the coded data length in bytes, rounded up.
  PutSize(header, (codedBits + 7) / 8);
  PutWeight(header, weights[0], false);
  // The weights after the first are stored as signed differences from their neighbour, so they are
  // recovered by a running sum.
  for (int s = 1; s < 256; ++s) {
    int diff = weights[s] - weights[s - 1];
    PutWeight(header, static_cast<uint32_t>(diff < 0 ? -diff : diff), diff < 0);
  }
  std::vector<uint8_t> out = std::move(header.bytes);
  size_t dataStart = out.size();
  out.resize(dataStart + static_cast<size_t>((codedBits + 7) / 8), 0);
  uint64_t bit = 0;
  for (size_t i = 0; i < n; ++i)
    for (uint8_t b : codes[in[i]]) {
      // Data bits fill each byte least significant first, unlike the MSB-first header.
      if (b) out[dataStart + static_cast<size_t>(bit >> 3)] |= static_cast<uint8_t>(1u << (bit & 7));
      ++bit;
    }
  return out;
}

namespace {

struct PackDir {
  std::string name;  // UTF-8
  std::vector<std::string> order;  // child names in first-seen order, "d:" or "f:" prefixed
  std::map<std::string, PackDir> dirs;
  std::map<std::string, const ArchiveInputFile*> files;
};

// Empty components are dropped, so "a//b/" gives {a, b} and an empty path gives nothing, which the
// caller skips.
std::vector<std::string> SplitComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

void Put64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> PackArchive(const std::vector<ArchiveInputFile>& files, const ArchivePackOptions& o) {
  PackDir root;
  for (const ArchiveInputFile& f : files) {
    std::vector<std::string> parts = SplitComponents(f.path);
    if (parts.empty()) continue;
    PackDir* dir = &root;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      // A directory is recorded in order only on first sight, so each child keeps its first-seen
      // position.
      if (!dir->dirs.count(parts[i])) dir->order.push_back("d:" + parts[i]);
      dir = &dir->dirs[parts[i]];
      dir->name = parts[i];
    }
    if (!dir->files.count(parts.back())) dir->order.push_back("f:" + parts.back());
    // A repeated file path keeps one slot in order but points at the last input with that path.
    dir->files[parts.back()] = &f;
  }

  const std::string keyText = (o.keyText ? *o.keyText : std::string(kDefaultArchiveKeyText)).substr(0, kArchiveKeyTextLimit);
  ByteWriter names, fileTable, dirTable;
  std::vector<uint8_t> data;
  // Each pool item is the unit count, the checksum, the upper-cased form, and the encoded name
  // padded or cut to that form's length. It returns the item's offset in the pool and passes back
  // the unpadded upper form used for key texts.
  auto addName = [&](const std::string& utf8, std::string* upperOut) {
    std::string encoded = EncodeArchiveName(utf8, o.codePage);
    ArchiveSearchName search = MakeArchiveSearchName(encoded, o.codePage);
    uint64_t at = names.Size();
    names.Int16(static_cast<int16_t>(search.units));
    names.Int16(static_cast<int16_t>(search.checkSum));
    names.Raw(search.upper);
    encoded.resize(search.upper.size(), '\0');
    names.Raw(encoded);
    *upperOut = std::string(StripArchiveNamePadding(search.upper, o.codePage));
    return at;
  };
  auto entry = [&](uint64_t nameAt, uint64_t attributes, uint64_t dataOffset, uint64_t size, uint64_t lz,
                   uint64_t huff) {
    // Fields sit at offsets 0, 8, 40, 48, 56 and 64; every other byte stays zero.
    std::vector<uint8_t> e(kArchiveFileEntrySize, 0);
    Put64(e, 0, nameAt);
    Put64(e, 8, attributes);
    Put64(e, 40, dataOffset);
    Put64(e, 48, size);
    Put64(e, 56, lz);
    Put64(e, 64, huff);
    fileTable.Raw(e);
  };

  // Breadth first: the root's entry, then each directory's entries one after another.
  struct Pending {
    const PackDir* dir;
    uint64_t selfEntry, parentRecord;
    std::string keySuffix;  // upper-cased names of this directory and its parents, innermost first
  };
  std::string rootUpper;
  uint64_t rootName = addName("", &rootUpper);
  entry(rootName, kArchiveAttributeDirectory, 0, 0, kArchiveNone, kArchiveNone);
  std::vector<Pending> queue{{&root, 0, kArchiveNone, ""}};
  // The queue is indexed rather than iterated because it grows inside the loop.
  for (size_t q = 0; q < queue.size(); ++q) {
    // Copied by value, because push_back below may reallocate the queue and invalidate a
    // reference.
    Pending p = queue[q];
    uint64_t record = q * kArchiveDirectorySize;
    uint64_t first = fileTable.Size();
    std::vector<uint8_t> rec(kArchiveDirectorySize, 0);
    Put64(rec, 0, p.selfEntry);
    Put64(rec, 8, p.parentRecord);
    Put64(rec, 16, p.dir->order.size());
    // The byte offset in the file table of this directory's first child entry; its children follow
    // it contiguously.
    Put64(rec, 24, first);
    dirTable.Raw(rec);
    // Directory records are numbered in queue order, so a child's record is known in advance.
    size_t nextRecord = queue.size();
    for (const std::string& child : p.dir->order) {
      std::string name = child.substr(2), upper;
      uint64_t nameAt = addName(name, &upper);
      if (child[0] == 'd') {
        uint64_t self = fileTable.Size();
        // A directory entry's data-offset field holds its record's byte offset in the directory
        // table. Example: when the queue has 1 item, the root's subdirectories get records 1 and
        // 2.
        entry(nameAt, kArchiveAttributeDirectory, nextRecord * kArchiveDirectorySize, 0, kArchiveNone, kArchiveNone);
        // Builds the key suffix innermost first; for a file in "A/B" the suffix is B's upper form
        // followed by A's.
        queue.push_back({&p.dir->dirs.at(name), self, record, upper + p.keySuffix});
        ++nextRecord;
        continue;
      }
      const std::vector<uint8_t>& content = p.dir->files.at(name)->bytes;
      std::vector<uint8_t> staged = content;
      uint64_t lzSize = kArchiveNone, huffSize = kArchiveNone;
      if (o.files == ArchiveCoding::Lz || o.files == ArchiveCoding::LzHuffman) {
        staged = EncodeArchiveLz(content.data(), content.size());
        lzSize = staged.size();
      }
      std::vector<uint8_t> stored = staged;
      if (o.files == ArchiveCoding::Huffman || o.files == ArchiveCoding::LzHuffman) {
        size_t half = size_t{o.huffmanKb} * 1024;
        // With a limit below 255 and a large staged size, only the first and last half bytes are
        // Huffman-coded, joined into one input, and the raw middle is appended after them.
        // Example: huffmanKb 4 and 10000 bytes codes bytes 0–4095 and 5904–9999, then appends 1808
        // raw bytes.
        if (o.huffmanKb == 255 || staged.size() <= 2 * half) {
          stored = EncodeArchiveHuffman(staged.data(), staged.size());
          huffSize = stored.size();
        } else {
          std::vector<uint8_t> ends(staged.begin(), staged.begin() + static_cast<long>(half));
          ends.insert(ends.end(), staged.end() - static_cast<long>(half), staged.end());
          stored = EncodeArchiveHuffman(ends.data(), ends.size());
          huffSize = stored.size();
          stored.insert(stored.end(), staged.begin() + static_cast<long>(half), staged.end() - static_cast<long>(half));
        }
      }
      if (o.keyed) {
        // Each file's key text is the archive key text plus the file's upper name and its
        // directory suffix, cut to kArchiveFileKeyTextLimit.
        std::string fileKeyText = (keyText + upper + p.keySuffix).substr(0, kArchiveFileKeyTextLimit);
        ApplyArchiveKey(stored.data(), stored.size(), content.size(), DeriveArchiveKey(fileKeyText));
      }
      // The data offset is relative to the data region, and the size is the original unencoded
      // length.
      entry(nameAt, 0x20, data.size(), content.size(), lzSize, huffSize);
      data.insert(data.end(), stored.begin(), stored.end());
    }
  }

  ArchiveHeader h;
  // Offsets inside the joined table: the names start at 0, the file entries follow them, then the
  // directory records.
  h.fileTableOffset = names.Size();
  h.directoryTableOffset = names.Size() + fileTable.Size();
  std::vector<uint8_t> table = names.bytes;
  table.insert(table.end(), fileTable.bytes.begin(), fileTable.bytes.end());
  table.insert(table.end(), dirTable.bytes.begin(), dirTable.bytes.end());
  h.tableSize = static_cast<uint32_t>(table.size());
  h.dataStart = kArchiveHeaderSize;
  h.tableOffset = kArchiveHeaderSize + data.size();
  h.codePage = o.codePage;
  // Each flag bit marks a feature that is off, and the archive kind occupies the high 16 bits.
  h.flags = (o.keyed ? 0 : kArchiveFlagNoKey) | (o.compressTable ? 0 : kArchiveFlagPlainTable) | (o.kind << 16);
  h.huffmanKb = o.huffmanKb;
  std::vector<uint8_t> storedTable = table;
  if (o.compressTable) {
    std::vector<uint8_t> lz = EncodeArchiveLz(table.data(), table.size());
    // The table is always coded whole, with no huffmanKb split.
    storedTable = EncodeArchiveHuffman(lz.data(), lz.size());
  }
  // The table is keyed with the archive key text alone, with 0 as the third argument instead of a
  // file size.
  if (o.keyed) ApplyArchiveKey(storedTable.data(), storedTable.size(), 0, DeriveArchiveKey(keyText));

  std::vector<uint8_t> file(kArchiveHeaderSize);
  SerializeArchiveHeader(h, file.data());
  file.insert(file.end(), data.begin(), data.end());
  file.insert(file.end(), storedTable.begin(), storedTable.end());
  return file;
}
