// The generated PNG files decode to the pixels they were made from.
#include "tools/writers/media_writer.h"

#include <gtest/gtest.h>

#include "platform/graphics_internal.h"

namespace {

// Converts straight ARGB to the premultiplied form the decoder is compared in: each colour channel
// times alpha over 255, rounded to nearest by the +127. For channel 0xFF at alpha 0x80: (255 * 128
// + 127) / 255 = 128; alpha 0 gives 0 in every colour channel.
uint32_t Premultiplied(uint32_t argb) {
  uint32_t a = argb >> 24;
  auto channel = [&](int shift) { return ((argb >> shift & 0xFF) * a + 127) / 255; };
  return a << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
}

TEST(EncodePng, DecodesToTheSamePixels) {
  // Sizes around one stored deflate block (65535 bytes of rows) and a single pixel.
  struct Case {
    int width, height;
  } cases[] = {{1, 1}, {7, 3}, {128, 127}, {200, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    RgbaImage image(c.width, c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        // Alpha cycles through opaque, half and clear along the diagonals, so every image has
        // translucent pixels and the decoder must report alpha.
        uint32_t alpha = (x + y) % 3 == 0 ? 0xFF : (x + y) % 3 == 1 ? 0x80 : 0x00;
        image.At(x, y) = alpha << 24 | uint32_t(x * 37 & 0xFF) << 16 | uint32_t(y * 59 & 0xFF) << 8 | uint32_t((x ^ y) & 0xFF);
      }
    std::vector<uint8_t> png = EncodePng(image);
    bool hasAlpha = false;
    auto store = platform::gfx::DecodeImage(png.data(), png.size(), &hasAlpha);
    ASSERT_TRUE(store);
    EXPECT_TRUE(hasAlpha);
    ASSERT_EQ(store->width, c.width);
    ASSERT_EQ(store->height, c.height);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        // Rows are addressed through the store's stride rather than the image width.
        uint32_t got = store->pixels[y * store->stride + x];
        uint32_t want = Premultiplied(image.At(x, y));
        // Premultiplying may round either way.
        for (int shift : {0, 8, 16, 24}) {
          int d = int(got >> shift & 0xFF) - int(want >> shift & 0xFF);
          if (d < -1 || d > 1) ++wrong;
        }
      }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
