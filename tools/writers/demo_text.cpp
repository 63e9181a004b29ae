// The demo's text parts: message icons with the list an archive needs, the page cursor with its
// cells stacked vertically, and the sign's words (Western and Japanese text, a colour, an icon
// and ruby).
#include <string>

#include "tools/writers/demo_game_writer.h"
#include "tools/writers/media_writer.h"

namespace {

constexpr uint32_t kIconColours[3] = {demo::kIcon1Colour, 0xFF40C040u, 0xFF4060E0u};

}  // namespace

RgbaImage DemoPageCursor() {
  constexpr int kCells = 4, kSize = 16;
  RgbaImage image(kSize, kCells * kSize, 0);
  for (int i = 0; i < kCells; ++i) {
    uint32_t v = static_cast<uint32_t>(160 + 90 * i / (kCells - 1));
    // A diamond that grows and shrinks from cell to cell, opaque in a single colour per cell.
    int r = 3 + i;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        int dx = x - kSize / 2, dy = y - kSize / 2;
        if ((dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) <= r) image.At(x, i * kSize + y) = 0xFF000000u | v << 16 | v << 8 | 255u;
      }
  }
  return image;
}

void AddDemoTextFiles(std::vector<ArchiveInputFile>& files) {
  std::string list;
  for (int i = 0; i < 3; ++i) {
    std::string name = "icon00" + std::to_string(i + 1) + ".png";
    files.push_back({"BasicData/" + name, EncodePng(RgbaImage(24, 24, kIconColours[i]))});
    list += name + "\n";
  }
  files.push_back({"BasicData/EncodedIconList.xxxxx", std::vector<uint8_t>(list.begin(), list.end())});
}
