// Archive streams coded by hand from the format's definition, independent of the packer, so the
// decoders and the reader are checked against the format itself and not only against our writer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A Huffman stream whose 256 weights are all 1. The leaves then pair up in order, so the code of
// a byte is its eight bits, highest first; the coded data takes each byte's lowest bit first, so
// every coded byte is the bit-reversed data byte.
inline std::vector<uint8_t> EqualWeightHuffman(const std::vector<uint8_t>& data) {
  // The header as a text of '0' and '1', first bit first, packed highest bit first.
  std::string bits;
  auto putSize = [&](uint64_t v) {
    std::string digits;
    for (uint64_t rest = v; rest != 0 || digits.empty(); rest >>= 1) digits.insert(digits.begin(), rest & 1 ? '1' : '0');
    size_t m = digits.size() - 1;
    for (int i = 5; i >= 0; --i) bits += (m >> i) & 1 ? '1' : '0';
    bits += digits;
  };
  putSize(data.size());                            // decoded size
  putSize(data.size());                            // coded size
  bits += "000" "0" "01";                          // symbol 0: k 0, unused bit, weight 1
  for (int s = 1; s < 256; ++s) bits += "000000";  // k 0, sign 0, difference 0
  while (bits.size() % 8 != 0) bits += '0';
  std::vector<uint8_t> out;
  for (size_t i = 0; i < bits.size(); i += 8) out.push_back(static_cast<uint8_t>(std::stoi(bits.substr(i, 8), nullptr, 2)));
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
