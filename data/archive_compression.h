// The two coded stages of archive tables and files: LZ and, on top of it, Huffman.
// Both decoders work on whole buffers, never read beyond the stream they are given and never
// write beyond the output capacity; damaged data gives -1.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// Decoded size of an LZ stream (header only, no output when `out` is null), or the decoded size
// after decoding into `out`. -1 when the stream is damaged, its stored stream size exceeds
// `streamSize`, or the decoded size exceeds `outCapacity`.
int64_t DecodeArchiveLz(const uint8_t* stream, size_t streamSize, uint8_t* out, size_t outCapacity);
// The number of bytes the stream's tokens really produce, worked out without writing them, so a
// caller can refuse a declared size before allocating it; -1 when the tokens are damaged.
int64_t CountArchiveLzOutput(const uint8_t* stream, size_t streamSize);

// The same for a Huffman stream.
int64_t DecodeArchiveHuffman(const uint8_t* stream, size_t streamSize, uint8_t* out,
                             size_t outCapacity);

// Bit reader of the Huffman header: the most significant bit of each byte first. Reading past the
// end gives zero bits and sets `overrun`.
struct ArchiveBitReader {
  const uint8_t* data;
  size_t size;
  size_t bitPosition = 0;
  bool overrun = false;
  uint64_t ReadArchiveBits(int count);
};

// The code tree over 256 leaf weights: 511 nodes, leaves 0..255, node 510 the root. Between equal
// weights the lower node number is taken first.
struct ArchiveHuffmanTree {
  std::array<uint64_t, 511> weight{};
  std::array<int16_t, 511> parent{};
  std::array<std::array<int16_t, 2>, 511> child{};
};
void BuildArchiveHuffmanTree(const uint16_t weights[256], ArchiveHuffmanTree* tree);
