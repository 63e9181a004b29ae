#include <gtest/gtest.h>

#include <random>

#include "data/archive_compression.h"
#include "tests/data/archive_hand_coding.h"
#include "tools/writers/archive_writer.h"

namespace {

std::vector<uint8_t> DecodeLz(const std::vector<uint8_t>& s, int64_t* result = nullptr) {
  int64_t size = DecodeArchiveLz(s.data(), s.size(), nullptr, 0);
  std::vector<uint8_t> out(size > 0 ? static_cast<size_t>(size) : 0);
  int64_t r = DecodeArchiveLz(s.data(), s.size(), out.data(), out.size());
  if (result) *result = r;
  return out;
}

TEST(ArchiveLz, KnownTokens) {
  EXPECT_EQ(DecodeLz(HandLzStream(1, 0x7E, {0x7E, 0x7E})), std::vector<uint8_t>{0x7E});
  // Two literals, then a match of length 6 (field 2) at distance 2 (stored 1).
  std::vector<uint8_t> abab = {'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b'};
  EXPECT_EQ(DecodeLz(HandLzStream(8, 0xF0, {'a', 'b', 0xF0, 2 << 3, 1})), abab);
  // A code byte of K + 1 stands for E = K: with K = 16 that is the same match.
  EXPECT_EQ(DecodeLz(HandLzStream(8, 16, {'a', 'b', 16, 17, 1})), abab);
  // Extended length: field 0x25 = low 5 bits in the code, the rest in the next byte; 41 bytes.
  auto run = DecodeLz(HandLzStream(42, 0xF0, {'z', 0xF0, (5 << 3) | 4, 1, 0}));
  EXPECT_EQ(run, std::vector<uint8_t>(42, 'z'));
  // The longest match (length field 8191, plus 4) from a three-byte distance.
  // Code byte 0xFF above the escape stands for E = 0xFE: length bits 31, extension flag, three
  // distance bytes.
  const uint8_t match[] = {0xF0, 0xFF, 0xFF, 0x00, 0x00, 0x01};
  std::vector<uint8_t> tokens(0x10001 + sizeof match, 'q');
  std::copy(match, match + sizeof match, tokens.end() - sizeof match);
  auto farStream = HandLzStream(0x10001 + 8195, 0xF0, tokens);
  auto farOut = DecodeLz(farStream);
  EXPECT_EQ(farOut, std::vector<uint8_t>(0x10001 + 8195, 'q'));
}

TEST(ArchiveLz, CountingTheTokensGivesTheRealOutputWhateverTheHeaderSays) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
    int64_t count;
  } cases[] = {
      {"escaped escape", HandLzStream(1, 0x7E, {0x7E, 0x7E}), 1},
      {"overlapping match", HandLzStream(8, 0xF0, {'a', 'b', 0xF0, 2 << 3, 1}), 8},
      {"declares a gigabyte, gives eight bytes", HandLzStream(1u << 30, 0xF0, {'a', 'b', 0xF0, 2 << 3, 1}), 8},
      {"match before the start", HandLzStream(8, 0xF0, {'a', 'b', 0xF0, 2 << 3, 5}), -1},
      {"distance count field 3", HandLzStream(8, 0xF0, {'a', 0xF0, 3, 0, 0, 0}), -1},
      {"escape at the end", HandLzStream(3, 0xF0, {'a', 'b', 0xF0}), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(CountArchiveLzOutput(c.stream.data(), c.stream.size()), c.count) << c.what;
  auto cut = HandLzStream(1, 0x7E, {0x7E, 0x7E});
  cut[4] = 200;  // stream size beyond the buffer
  EXPECT_EQ(CountArchiveLzOutput(cut.data(), cut.size()), -1);
}

TEST(ArchiveLz, DamagedStreamsAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
  } cases[] = {
      {"three-byte distance count field 3", HandLzStream(8, 0xF0, {'a', 'b', 0xF0, (2 << 3) | 3, 1, 0, 0, 0})},
      {"match before the start", HandLzStream(8, 0xF0, {'a', 'b', 0xF0, 2 << 3, 5})},
      {"escape at the end", HandLzStream(3, 0xF0, {'a', 'b', 0xF0})},
      {"distance bytes missing", HandLzStream(8, 0xF0, {'a', 'b', 0xF0, (2 << 3) | 1, 1})},
      {"tokens end before the declared size", HandLzStream(9, 0xF0, {'a', 'b', 0xF0, 2 << 3, 1})},
      {"output beyond the declared size", HandLzStream(7, 0xF0, {'a', 'b', 0xF0, 2 << 3, 1})},
      {"literals beyond the declared size", HandLzStream(1, 0xF0, {'a', 'b'})},
  };
  for (const Case& c : cases) {
    int64_t r = 0;
    DecodeLz(c.stream, &r);
    EXPECT_EQ(r, -1) << c.what;
  }
  // A stored stream size larger than the real buffer, and a declared size above the capacity.
  auto s = HandLzStream(1, 0x7E, {0x7E, 0x7E});
  s[4] = 200;
  EXPECT_EQ(DecodeArchiveLz(s.data(), s.size(), nullptr, 0), -1);
  auto t = HandLzStream(2, 0x7E, {'a', 'b'});
  uint8_t one[1];
  EXPECT_EQ(DecodeArchiveLz(t.data(), t.size(), one, 1), -1);
}

TEST(ArchiveHuffman, EqualWeightsPairLeavesInOrderWithEightBitCodes) {
  uint16_t weights[256];
  for (auto& w : weights) w = 7;
  ArchiveHuffmanTree tree;
  BuildArchiveHuffmanTree(weights, &tree);
  EXPECT_EQ(tree.child[256][0], 0);
  EXPECT_EQ(tree.child[256][1], 1);
  EXPECT_EQ(tree.child[257][0], 2);
  EXPECT_EQ(tree.child[257][1], 3);
  for (int leaf = 0; leaf < 256; ++leaf) {
    int depth = 0;
    for (int n = leaf; n != 510; n = tree.parent[static_cast<size_t>(n)]) ++depth;
    EXPECT_EQ(depth, 8) << leaf;
  }
}

TEST(ArchiveHuffman, HandCodedStreamDecodes) {
  // Equal weights: the coded bytes are the data bytes bit-reversed, read lowest bit first.
  std::vector<uint8_t> data = {0x01, 0x80, 0x5A, 0x00, 0xFF, 0x3C, 0xC7};
  auto stream = EqualWeightHuffman(data);
  // Header: 2 x (6 + 3) size bits and 6 + 255 x 6 weight bits = 1554 bits; the coded data
  // begins at the next whole byte, 195.
  ASSERT_EQ(stream.size(), 195u + data.size());
  EXPECT_EQ(stream[195], 0x80);
  EXPECT_EQ(stream[196], 0x01);
  EXPECT_EQ(stream[201], 0xE3);
  EXPECT_EQ(DecodeArchiveHuffman(stream.data(), stream.size(), nullptr, 0), 7);
  std::vector<uint8_t> out(data.size());
  EXPECT_EQ(DecodeArchiveHuffman(stream.data(), stream.size(), out.data(), out.size()), 7);
  EXPECT_EQ(out, data);
  // One coded byte short: the data ends before the decoded size.
  EXPECT_EQ(DecodeArchiveHuffman(stream.data(), stream.size() - 1, out.data(), out.size()), -1);
  // A decoded size above the output's capacity writes nothing.
  EXPECT_EQ(DecodeArchiveHuffman(stream.data(), stream.size(), out.data(), 6), -1);
}

TEST(ArchiveHuffman, BitReaderTakesTheHighBitFirst) {
  const uint8_t bytes[] = {0xB4, 0x80};
  ArchiveBitReader r{bytes, 2};
  EXPECT_EQ(r.ReadArchiveBits(3), 5u);   // 101
  EXPECT_EQ(r.ReadArchiveBits(6), 41u);  // 10100 1
  EXPECT_FALSE(r.overrun);
  r.ReadArchiveBits(8);
  EXPECT_TRUE(r.overrun);
}

std::vector<std::vector<uint8_t>> Samples() {
  std::mt19937 rng(5);
  std::vector<std::vector<uint8_t>> samples = {{}, {42}, std::vector<uint8_t>(20000, 0)};
  std::vector<uint8_t> noise(30000);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  samples.push_back(noise);
  std::vector<uint8_t> text;
  while (text.size() < 200000) {
    const char* words[] = {"map ", "event ", "picture ", "common ", "\x01\xFF", "variable\n"};
    std::string w = words[rng() % 6];
    text.insert(text.end(), w.begin(), w.end());
  }
  samples.push_back(text);
  std::vector<uint8_t> far(150000);  // a repeat beyond two-byte distances
  for (size_t i = 0; i < 70000; ++i) far[i] = far[i + 80000] = static_cast<uint8_t>(rng());
  samples.push_back(far);
  return samples;
}

TEST(ArchiveCompression, EncodersRoundTripThroughTheDecoders) {
  for (const auto& data : Samples()) {
    auto lz = EncodeArchiveLz(data.data(), data.size());
    EXPECT_EQ(DecodeLz(lz), data) << data.size();
    auto huff = EncodeArchiveHuffman(data.data(), data.size());
    int64_t size = DecodeArchiveHuffman(huff.data(), huff.size(), nullptr, 0);
    ASSERT_EQ(size, static_cast<int64_t>(data.size()));
    std::vector<uint8_t> out(data.size());
    EXPECT_EQ(DecodeArchiveHuffman(huff.data(), huff.size(), out.data(), out.size()), size);
    EXPECT_EQ(out, data);
  }
}

TEST(ArchiveCompression, CutStreamsNeverOverrun) {
  std::vector<uint8_t> data;
  for (int i = 0; i < 3000; ++i) data.push_back(static_cast<uint8_t>((i * i) % 7 + (i % 50 == 0 ? 200 : 0)));
  for (auto coder : {EncodeArchiveLz, EncodeArchiveHuffman}) {
    auto stream = coder(data.data(), data.size());
    std::vector<uint8_t> out(data.size());
    for (size_t n = 0; n < stream.size(); ++n) {
      std::vector<uint8_t> cut(stream.begin(), stream.begin() + static_cast<long>(n));
      int64_t r = coder == EncodeArchiveLz ? DecodeArchiveLz(cut.data(), cut.size(), out.data(), out.size())
                                           : DecodeArchiveHuffman(cut.data(), cut.size(), out.data(), out.size());
      EXPECT_EQ(r, -1) << n;
    }
  }
  // A Huffman stream whose decoded size is 0 produces nothing.
  auto empty = EncodeArchiveHuffman(nullptr, 0);
  EXPECT_EQ(DecodeArchiveHuffman(empty.data(), empty.size(), nullptr, 0), 0);
}

}  // namespace
