#include "data/archive_compression.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Runs the tokens of an LZ stream. With kWrite the bytes go to `out` (at most `capacity`);
// without it only their number is worked out. -1 when the tokens are damaged or overrun.
template <bool kWrite>
int64_t RunLzTokens(const uint8_t* in, const uint8_t* end, uint8_t escape, uint8_t* out, uint64_t capacity) {
  uint64_t produced = 0;
  while (in < end) {
    // Literal runs up to the next escape byte are copied in one block.
    const uint8_t* next = static_cast<const uint8_t*>(std::memchr(in, escape, static_cast<size_t>(end - in)));
    const uint8_t* runEnd = next ? next : end;
    size_t run = static_cast<size_t>(runEnd - in);
    if (run > capacity - produced) return -1;
    if constexpr (kWrite) std::memcpy(out + produced, in, run);
    produced += run;
    in = runEnd;
    if (in == end) break;
    // Escape token.
    if (++in == end) return -1;
    uint8_t code = *in++;
    if (code == escape) {
      if (produced == capacity) return -1;
      if constexpr (kWrite) out[produced] = escape;
      ++produced;
      continue;
    }
    uint32_t e = code > escape ? code - 1u : code;
    uint32_t length = e >> 3;
    if (e & 4) {
      if (in == end) return -1;
      length |= static_cast<uint32_t>(*in++) << 5;
    }
    length += 4;
    uint32_t distanceBytes = (e & 3) + 1;
    if (distanceBytes > 3 || static_cast<size_t>(end - in) < distanceBytes) return -1;
    uint32_t distance = 0;
    for (uint32_t i = 0; i < distanceBytes; ++i) distance |= static_cast<uint32_t>(in[i]) << (8 * i);
    in += distanceBytes;
    uint64_t back = uint64_t{distance} + 1;
    if (back > produced || length > capacity - produced) return -1;
    if constexpr (kWrite) {
      uint8_t* dst = out + produced;
      const uint8_t* src = dst - back;
      if (back >= length) {
        std::memcpy(dst, src, length);
      } else {
        // Overlapping match: blocks of the distance, then twice it, ... give the byte-by-byte result.
        size_t done = 0, block = static_cast<size_t>(back);
        while (done < length) {
          size_t n = std::min<size_t>(block, length - done);
          std::memcpy(dst + done, src, n);
          done += n;
          block = done + static_cast<size_t>(back);
        }
      }
    }
    produced += length;
  }
  return static_cast<int64_t>(produced);
}

// The header of an LZ stream; false when it is shorter than 9 bytes or claims more than it has.
bool ReadLzHeader(const uint8_t* stream, size_t streamSize, uint32_t* decodedSize, uint32_t* storedSize) {
  if (streamSize < 9) return false;
  *decodedSize = Read32(stream);
  *storedSize = Read32(stream + 4);
  return *storedSize >= 9 && *storedSize <= streamSize;
}

}  // namespace

int64_t DecodeArchiveLz(const uint8_t* stream, size_t streamSize, uint8_t* out, size_t outCapacity) {
  uint32_t decodedSize, storedSize;
  if (!ReadLzHeader(stream, streamSize, &decodedSize, &storedSize)) return -1;
  if (!out) return decodedSize;
  if (decodedSize > outCapacity) return -1;
  int64_t produced = RunLzTokens<true>(stream + 9, stream + storedSize, stream[8], out, decodedSize);
  // Tokens that end before the declared size are damage as much as tokens beyond it.
  return produced == static_cast<int64_t>(decodedSize) ? produced : -1;
}

int64_t CountArchiveLzOutput(const uint8_t* stream, size_t streamSize) {
  uint32_t decodedSize, storedSize;
  if (!ReadLzHeader(stream, streamSize, &decodedSize, &storedSize)) return -1;
  return RunLzTokens<false>(stream + 9, stream + storedSize, stream[8], nullptr, UINT64_MAX);
}

uint64_t ArchiveBitReader::ReadArchiveBits(int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) {
    size_t byte = bitPosition >> 3;
    int bit = 0;
    if (byte < size) {
      bit = (data[byte] >> (7 - (bitPosition & 7))) & 1;
    } else {
      overrun = true;
    }
    ++bitPosition;
    value = (value << 1) | static_cast<uint64_t>(bit);
  }
  return value;
}

void BuildArchiveHuffmanTree(const uint16_t weights[256], ArchiveHuffmanTree* tree) {
  for (int i = 0; i < 511; ++i) {
    tree->weight[static_cast<size_t>(i)] = i < 256 ? weights[i] : 0;
    tree->parent[static_cast<size_t>(i)] = -1;
    tree->child[static_cast<size_t>(i)] = {-1, -1};
  }
  for (int made = 256; made < 511; ++made) {
    int a = -1, b = -1;
    for (int n = 0; n < made; ++n) {
      if (tree->parent[static_cast<size_t>(n)] != -1) continue;
      uint64_t w = tree->weight[static_cast<size_t>(n)];
      if (a < 0 || w < tree->weight[static_cast<size_t>(a)]) {
        b = a;
        a = n;
      } else if (b < 0 || w < tree->weight[static_cast<size_t>(b)]) {
        b = n;
      }
    }
    size_t m = static_cast<size_t>(made);
    tree->weight[m] = tree->weight[static_cast<size_t>(a)] + tree->weight[static_cast<size_t>(b)];
    tree->child[m] = {static_cast<int16_t>(a), static_cast<int16_t>(b)};
    tree->parent[static_cast<size_t>(a)] = tree->parent[static_cast<size_t>(b)] = static_cast<int16_t>(made);
  }
}

int64_t DecodeArchiveHuffman(const uint8_t* stream, size_t streamSize, uint8_t* out,
                             size_t outCapacity) {
  ArchiveBitReader bits{stream, streamSize};
  int m = static_cast<int>(bits.ReadArchiveBits(6));
  uint64_t decodedSize = bits.ReadArchiveBits(m + 1);
  m = static_cast<int>(bits.ReadArchiveBits(6));
  bits.ReadArchiveBits(m + 1);  // coded size: not needed
  if (bits.overrun) return -1;
  if (decodedSize > static_cast<uint64_t>(INT64_MAX)) return -1;
  if (!out) return static_cast<int64_t>(decodedSize);
  if (decodedSize > outCapacity) return -1;

  uint16_t weights[256];
  for (int s = 0; s < 256; ++s) {
    int k = static_cast<int>(bits.ReadArchiveBits(3));
    bool minus = bits.ReadArchiveBits(1) != 0;
    uint16_t d = static_cast<uint16_t>(bits.ReadArchiveBits((k + 1) * 2));
    if (s == 0) {
      weights[0] = d;
    } else {
      weights[s] = static_cast<uint16_t>(minus ? weights[s - 1] - d : weights[s - 1] + d);
    }
  }
  if (bits.overrun) return -1;
  if (decodedSize == 0) return 0;

  ArchiveHuffmanTree tree;
  BuildArchiveHuffmanTree(weights, &tree);
  // For each 9-bit value (first coded bit lowest): the node reached from the root within 9 steps
  // and the number of bits taken; decoding then goes on bit by bit only from internal nodes.
  struct Entry {
    int16_t node;
    uint8_t bits;
  };
  Entry table[512];
  for (int v = 0; v < 512; ++v) {
    int node = 510, used = 0;
    while (node >= 256 && used < 9) node = tree.child[static_cast<size_t>(node)][(v >> used++) & 1];
    table[v] = {static_cast<int16_t>(node), static_cast<uint8_t>(used)};
  }

  size_t dataStart = (bits.bitPosition + 7) >> 3;
  if (dataStart > streamSize) return -1;
  const uint8_t* data = stream + dataStart;
  const uint64_t totalBits = static_cast<uint64_t>(streamSize - dataStart) * 8;
  uint64_t pos = 0;
  auto peek9 = [&](uint64_t at) {
    size_t byte = static_cast<size_t>(at >> 3);
    uint32_t window = 0;
    for (size_t i = 0; i < 3 && byte + i < streamSize - dataStart; ++i)
      window |= static_cast<uint32_t>(data[byte + i]) << (8 * i);
    return (window >> (at & 7)) & 511;
  };
  for (uint64_t o = 0; o < decodedSize; ++o) {
    const Entry& e = table[peek9(pos)];
    if (pos + e.bits > totalBits) return -1;  // the coded data ended before the decoded size
    pos += e.bits;
    int node = e.node;
    while (node >= 256) {
      if (pos >= totalBits) return -1;
      node = tree.child[static_cast<size_t>(node)][(data[pos >> 3] >> (pos & 7)) & 1];
      ++pos;
    }
    out[o] = static_cast<uint8_t>(node);
  }
  return static_cast<int64_t>(decodedSize);
}
