// libFuzzer driver over the image decoders (DxImageFromMemory): BMP, PNG, JPEG, TGA, TIFF, DDS.
// Seeds are small images made here: TGA, BMP, DDS and TIFF by hand, PNG and JPEG by the renderer.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/back_buffer.h"
#include "platform/dx_graphics.h"

namespace {

// Appends v as two bytes, low byte first; Put32 builds the four-byte little-endian form from two
// of these.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// The 18-byte header is followed by six 32-bit pixels, each with its top bit set. In the RLE form
// each pixel gets a leading zero byte.
std::vector<uint8_t> Tga(bool rle) {
  std::vector<uint8_t> b(18, 0);
  b[2] = rle ? 10 : 2;
  b[12] = 3;
  b[14] = 2;
  b[16] = 32;
  b[17] = 0x28;
  for (int i = 0; i < 6; ++i) {
    if (rle) b.push_back(0);
    Put32(b, 0x80000000u | (i * 0x102030u));
  }
  return b;
}

std::vector<uint8_t> Bmp(int bpp) {
  int w = 3, h = 2;
  // Rows are padded to a multiple of four bytes. With a width of 3, 24 bpp gives 72 bits, so (72 +
  // 31) / 32 = 3 words or 12 bytes, and 1 bpp gives a single 4-byte word.
  int rowBytes = ((w * bpp + 31) / 32) * 4;
  // Depths up to 8 carry 2^bpp palette entries of 4 bytes each, for example 1024 bytes at 8 bpp.
  int palette = bpp <= 8 ? (1 << bpp) * 4 : 0;
  std::vector<uint8_t> b = {'B', 'M'};
  // 54 is the 14-byte file header plus the 40-byte info header, so the file size and pixel offset
  // count from the start of the file.
  Put32(b, 54 + palette + rowBytes * h);
  Put32(b, 0);
  Put32(b, 54 + palette);
  Put32(b, 40);
  Put32(b, w);
  Put32(b, h);
  Put16(b, 1);
  Put16(b, bpp);
  // The six remaining info-header fields are left at zero.
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  for (int i = 0; i < palette / 4; ++i) Put32(b, i * 0x010101u);
  for (int i = 0; i < rowBytes * h; ++i) b.push_back(static_cast<uint8_t>(i * 37));
  return b;
}

// The header runs from offset 4 to offset 128: 124 bytes after the magic, padded to 76 where the
// pixel format begins.
std::vector<uint8_t> Dds(bool dxt) {
  std::vector<uint8_t> b = {'D', 'D', 'S', ' '};
  Put32(b, 124);
  Put32(b, 0);
  Put32(b, 4);  // height
  Put32(b, 4);  // width
  while (b.size() < 76) b.push_back(0);
  Put32(b, 32);  // pixel format size
  Put32(b, dxt ? 0x4 : 0x41);
  Put32(b, dxt ? 0x35545844 : 0);
  Put32(b, 32);
  Put32(b, 0x00FF0000);
  Put32(b, 0x0000FF00);
  Put32(b, 0x000000FF);
  Put32(b, 0xFF000000);
  while (b.size() < 128) b.push_back(0);
  // The DXT seed carries a single 16-byte block. The raw seed carries 4 x 4 pixels at 4 bytes
  // each, which is 64 bytes.
  int bytes = dxt ? 16 : 4 * 4 * 4;
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(i * 29));
  return b;
}

std::vector<uint8_t> Tiff() {
  // Little-endian, 2 x 2 RGB, one uncompressed strip.
  std::vector<uint8_t> b = {'I', 'I', 42, 0};
  Put32(b, 8);
  const uint16_t tags[][4] = {{256, 3, 1, 2}, {257, 3, 1, 2}, {258, 3, 1, 8}, {259, 3, 1, 1},
                              {262, 3, 1, 2}, {273, 4, 1, 0}, {277, 3, 1, 3}, {278, 3, 1, 2}, {279, 4, 1, 12}};
  size_t count = sizeof tags / sizeof tags[0];
  // The pixel data sits after the 8-byte header, the 2-byte count, 12 bytes per entry and the
  // 4-byte next-directory offset. With nine entries that is 8 + 2 + 108 + 4 = 122.
  uint32_t dataAt = static_cast<uint32_t>(8 + 2 + count * 12 + 4);
  Put16(b, static_cast<uint32_t>(count));
  for (const auto& t : tags) {
    Put16(b, t[0]);
    Put16(b, t[1]);
    Put32(b, t[2]);
    // The strip-offset tag is the one entry whose value is the computed data position.
    Put32(b, t[0] == 273 ? dataAt : t[3]);
  }
  // A zero next-directory offset ends the list, and the 12 bytes that follow are 2 x 2 pixels of 3
  // bytes.
  Put32(b, 0);
  for (int i = 0; i < 12; ++i) b.push_back(static_cast<uint8_t>(i * 20));
  return b;
}

void WriteSeed(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The graphics layer is started before any decode, because the seeds' PNG and JPEG are rendered
  // through it.
  platform::GraphicsStart(32, 32);
  const char* dir = std::getenv("GRUX_FUZZ_SEED_DIR");
  if (dir == nullptr || !std::filesystem::is_directory(dir) || !std::filesystem::is_empty(dir)) return 0;
  std::string d = dir;
  WriteSeed(d, "plain.tga", Tga(false));
  WriteSeed(d, "rle.tga", Tga(true));
  WriteSeed(d, "b1.bmp", Bmp(1));
  WriteSeed(d, "b4.bmp", Bmp(4));
  WriteSeed(d, "b8.bmp", Bmp(8));
  WriteSeed(d, "b24.bmp", Bmp(24));
  WriteSeed(d, "b32.bmp", Bmp(32));
  WriteSeed(d, "raw.dds", Dds(false));
  WriteSeed(d, "dxt5.dds", Dds(true));
  WriteSeed(d, "rgb.tif", Tiff());
  // The PNG and JPEG seeds are made by decoding the plain TGA seed and saving a 3 x 2 region of
  // it.
  std::vector<uint8_t> tga = Tga(false);
  int image = DxImageFromMemory(tga.data(), static_cast<int64_t>(tga.size()));
  DxSaveImagePng(image, 0, 0, 3, 2, (d + "/seed.png").c_str(), 6);
  DxSaveImageJpeg(image, 0, 0, 3, 2, (d + "/seed.jpg").c_str(), 80);
  DxDeleteImage(image);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int image = DxImageFromMemory(data, static_cast<int64_t>(size));
  // A positive handle means the bytes decoded; a decoded image outside 1 to 16384 on either side
  // is reported as a crash.
  if (image > 0) {
    int w = 0, h = 0;
    DxGetImageSize(image, &w, &h);
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) std::abort();
    DxSetSamplingMode(1);
    // Drawing the image rotated and scaled with sampling mode 1 reads the decoded pixels, not just
    // the header.
    DxDrawImageRotatedXY(16, 16, w / 2, h / 2, 0.7, 1.3, 0.5, image, 1);
    DxDeleteImage(image);
  }
  // The same bytes are also read as a mask, which is freed only when a positive handle came back.
  int mask = DxMaskFromMemory(data, static_cast<int64_t>(size));
  if (mask > 0) DxDeleteMask(mask);
  return 0;
}
