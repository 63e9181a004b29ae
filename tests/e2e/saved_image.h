// Images the end-to-end tests read from disk: the frames SDL's dummy driver saves (BMP, 24 or 32
// bits, uncompressed) and screenshots (binary PPM), read in place from the file's bytes.
#pragma once
#include "tests/support/read_file.h"
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/demo_colours.h"

namespace e2etest {

using testsupport::ReadWholeFile;

// Rows of `stride` bytes from `offset`, `bytes` per pixel, blue first (BMP) or red first (PPM),
// top-down unless `bottomUp`.
struct SavedImage {
  std::string data;
  int width = 0, height = 0;
  size_t offset = 0, stride = 0;
  int bytes = 3;
  bool bottomUp = false, blueFirst = false;

  // (-1, -1, -1) outside the image.
  testsupport::Rgb At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
    const size_t row = static_cast<size_t>(bottomUp ? height - 1 - y : y);
    const size_t at = offset + row * stride + static_cast<size_t>(x) * static_cast<size_t>(bytes);
    const int first = static_cast<uint8_t>(data[at]), second = static_cast<uint8_t>(data[at + 1]),
              third = static_cast<uint8_t>(data[at + 2]);
    return blueFirst ? testsupport::Rgb{third, second, first} : testsupport::Rgb{first, second, third};
  }
  // The pixel as 0xRRGGBB (0xFFFFFFFF outside the image).
  uint32_t Pixel(int x, int y) const {
    testsupport::Rgb c = At(x, y);
    if (c.r < 0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | static_cast<uint32_t>(c.b);
  }
  // Pixels of colour c in the rectangle.
  std::vector<std::pair<int, int>> Find(testsupport::Rgb c, int x0, int y0, int x1, int y1) const {
    std::vector<std::pair<int, int>> out;
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, width); ++x)
        if (At(x, y) == c) out.emplace_back(x, y);
    return out;
  }
};


inline uint32_t LittleEndian(const std::string& d, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(d[at + static_cast<size_t>(i)]);
  return v;
}

// A 24- or 32-bit uncompressed BMP as the dummy driver saves them; nothing for anything else
// (also a file still being written).
inline std::optional<SavedImage> ReadBmp(const std::filesystem::path& path) {
  SavedImage image;
  image.data = ReadWholeFile(path);
  const std::string& d = image.data;
  if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return std::nullopt;
  image.offset = LittleEndian(d, 10, 4);
  image.width = static_cast<int32_t>(LittleEndian(d, 18, 4));
  const int rawHeight = static_cast<int32_t>(LittleEndian(d, 22, 4));
  const int bpp = static_cast<int>(LittleEndian(d, 28, 2));
  image.height = std::abs(rawHeight);
  if (image.width <= 0 || image.width > 8192 || image.height <= 0 || image.height > 8192 || (bpp != 24 && bpp != 32))
    return std::nullopt;
  image.bytes = bpp / 8;
  image.stride = (static_cast<size_t>(image.width) * static_cast<size_t>(image.bytes) + 3) & ~size_t{3};
  if (image.offset + image.stride * static_cast<size_t>(image.height) > d.size()) return std::nullopt;
  image.bottomUp = rawHeight > 0;
  image.blueFirst = true;
  return image;
}

}  // namespace e2etest
