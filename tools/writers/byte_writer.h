// Little-endian byte output for the game-data writers.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ByteWriter {
 public:
  void Byte(uint8_t v) { bytes.push_back(v); }
  void Int16(int16_t v) {
    Byte(static_cast<uint8_t>(v & 0xFF));
    Byte(static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF));
  }
  void Int32(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>((u >> (8 * i)) & 0xFF));
  }
  // A string item: int32 length counting the terminating NUL, the bytes, the NUL.
  void String(std::string_view text) {
    Int32(static_cast<int32_t>(text.size() + 1));
    Raw(text);
    Byte(0);
  }
  void Raw(std::string_view data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
  void Raw(const std::vector<uint8_t>& data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
  size_t Size() const { return bytes.size(); }

  std::vector<uint8_t> bytes;
};
