// Archive streams coded by hand from the format's definition, independent of the packer, so the
// decoders and the reader are checked against the format itself and not only against our writer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// MSB-first bit output, as the Huffman header is read.
class HandBits {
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

// A Huffman stream whose 256 weights are all 1. The leaves then pair up in order, so the code of
// a byte is its eight bits, highest first; the coded data takes each byte's lowest bit first, so
// every coded byte is the bit-reversed data byte.
inline std::vector<uint8_t> EqualWeightHuffman(const std::vector<uint8_t>& data) {
  HandBits h;
  auto putSize = [&](uint64_t v) {
    int n = 1;
    while (n < 64 && (v >> n) != 0) ++n;
    h.Put(static_cast<uint64_t>(n - 1), 6);
    h.Put(v, n);
  };
  putSize(data.size());
  putSize(data.size());
  h.Put(0, 3), h.Put(0, 1), h.Put(1, 2);  // symbol 0: k 0, unused bit, weight 1
  for (int s = 1; s < 256; ++s) h.Put(0, 6);  // k 0, sign 0, difference 0
  std::vector<uint8_t> out = h.bytes;
  for (uint8_t b : data) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | (((b >> i) & 1) << (7 - i)));
    out.push_back(r);
  }
  return out;
}

// An LZ stream of the given tokens: decoded size, stream size (header included), escape byte.
inline std::vector<uint8_t> HandLzStream(uint32_t decoded, uint8_t escape, const std::vector<uint8_t>& tokens) {
  uint32_t size = static_cast<uint32_t>(9 + tokens.size());
  std::vector<uint8_t> s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<uint8_t>(decoded >> (8 * i)));
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<uint8_t>(size >> (8 * i)));
  s.push_back(escape);
  s.insert(s.end(), tokens.begin(), tokens.end());
  return s;
}

// The data as LZ literals only: every escape byte doubled.
inline std::vector<uint8_t> LiteralLzStream(const std::vector<uint8_t>& data, uint8_t escape) {
  std::vector<uint8_t> tokens;
  for (uint8_t b : data) {
    tokens.push_back(b);
    if (b == escape) tokens.push_back(escape);
  }
  return HandLzStream(static_cast<uint32_t>(data.size()), escape, tokens);
}
