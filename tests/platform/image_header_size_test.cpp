// Image headers that claim far more pixels than their data holds are refused before the canvas
// is taken: a few bytes must not cost a gigabyte and seconds of clearing.
#include "tests/platform/graphics_test_support.h"
#include "tests/support/peak_memory.h"

namespace {

void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A run-length TGA header (type 10, 32 bits) of w x h followed by `packets` run packets of 128
// pixels each.
std::vector<uint8_t> RunLengthTga(int w, int h, size_t packets, uint32_t argb) {
  std::vector<uint8_t> b = MakeTga(w, h, {});
  b[2] = 10;
  for (size_t k = 0; k < packets; ++k) {
    b.push_back(0xFF);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(argb >> (8 * i)));
  }
  return b;
}

std::vector<uint8_t> DdsHeader(int w, int h, uint32_t flags, uint32_t fourcc, uint32_t bits) {
  std::vector<uint8_t> b(128, 0);
  std::copy_n("DDS ", 4, b.begin());
  Put32(&b, 4, 124);
  Put32(&b, 12, static_cast<uint32_t>(h));
  Put32(&b, 16, static_cast<uint32_t>(w));
  Put32(&b, 80, flags);
  Put32(&b, 84, fourcc);
  Put32(&b, 88, bits);
  Put32(&b, 92, 0x00FF0000);
  Put32(&b, 96, 0x0000FF00);
  Put32(&b, 100, 0x000000FF);
  Put32(&b, 104, 0xFF000000);
  return b;
}

TEST_F(ScreenTest, HugeHeadersWithShortDataAreRefusedAtOnce) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  std::vector<uint8_t> shortRun = RunLengthTga(16384, 16384, 0, 0);
  shortRun.push_back(0xFF);  // one packet: 20 bytes in all
  const Case cases[] = {
      {"20-byte run-length TGA", shortRun},
      {"run-length TGA one packet short", RunLengthTga(16384, 2, 255, 0xFFFF0000u)},
      {"uncompressed DDS header only", DdsHeader(16384, 16384, 0x41, 0, 32)},
      {"DXT1 header only", DdsHeader(16384, 16384, 0x4, 0x31545844, 0)},
      {"DXT5 one block", [] { auto b = DdsHeader(16384, 16384, 0x4, 0x35545844, 0); b.resize(144); return b; }()},
  };
  grux_test::ResetPeakMemory();
  const long peakBefore = grux_test::PeakMemoryKiB();
  for (const Case& c : cases)
    EXPECT_EQ(DxImageFromMemory(c.file.data(), static_cast<int64_t>(c.file.size())), -1) << c.what;
  // Clearing even one 16384 x 16384 canvas touches a gigabyte.
  EXPECT_LT(grux_test::PeakMemoryKiB() - peakBefore, 64 * 1024);
}

TEST_F(ScreenTest, RunLengthDataThatFillsTheCanvasStillDecodes) {
  // 256 x 2 pixels in four full run packets: the least data such a header can have.
  std::vector<uint8_t> tga = RunLengthTga(256, 2, 4, 0xFF00FF00u);
  int image = DxImageFromMemory(tga.data(), static_cast<int64_t>(tga.size()));
  ASSERT_GT(image, 0);
  Background(0, 0, 0);
  DxDrawImageAt(0, 0, image, 1);
  EXPECT_RGB_NEAR(Pixel(63, 1), 0, 255, 0, 0);
  // A DDS whose data is exactly as long as its header says.
  std::vector<uint8_t> dds = DdsHeader(2, 2, 0x41, 0, 32);
  for (int i = 0; i < 4; ++i)
    for (uint8_t v : {0x00, 0x00, 0xFF, 0xFF}) dds.push_back(v);
  image = DxImageFromMemory(dds.data(), static_cast<int64_t>(dds.size()));
  ASSERT_GT(image, 0);
  DxDrawImageAt(0, 0, image, 1);
  EXPECT_RGB_NEAR(Pixel(1, 1), 255, 0, 0, 0);
  dds.pop_back();
  EXPECT_EQ(DxImageFromMemory(dds.data(), static_cast<int64_t>(dds.size())), -1);
}

}  // namespace
