// Image handles, decoders on damaged input, saving and loading back, soft images and filters.
#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "platform/handle_kinds.h"
#include "tests/platform/graphics_test_support.h"

namespace {

// Reads the whole file as bytes; a path that cannot be opened gives an empty vector, which the
// callers' size checks then reject.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Files for the round trips go in the directory named by GRUX_BINARY_DIR; the tests that write PNG
// and JPEG files remove them at the end.
std::string TempPath(const char* name) { return std::string(GRUX_BINARY_DIR) + "/" + name; }

// A 24-bit bottom-up BMP of 3 x 2 pixels.
std::vector<uint8_t> SmallBmp() {
  // Offsets and sizes are written little-endian: the file size is 54 header bytes plus 24 pixel
  // bytes, then a reserved word and the pixel offset of 54.
  std::vector<uint8_t> b = {'B', 'M'};
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i))); };
  auto u16 = [&](uint32_t v) { for (int i = 0; i < 2; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i))); };
  u32(54 + 24); u32(0); u32(54);
  // Info header: size 40, width 3, height 2 (positive, so the rows are bottom-up), one plane, 24
  // bits, no compression, 24 data bytes (two rows of 12), then zero resolutions and palette
  // counts.
  u32(40); u32(3); u32(2); u16(1); u16(24); u32(0); u32(24); u32(0); u32(0); u32(0); u32(0);
  // Bottom row first: blue, green, red; then the top row white, black, grey; rows padded to 12.
  const uint8_t rows[2][9] = {{255, 0, 0, 0, 255, 0, 0, 0, 255}, {255, 255, 255, 0, 0, 0, 128, 128, 128}};
  // Each row has 9 colour bytes in blue, green, red order, padded with 3 zeros to 12, a multiple
  // of four.
  for (const auto& row : rows) {
    b.insert(b.end(), row, row + 9);
    b.insert(b.end(), 3, 0);
  }
  return b;
}

// Because the rows are stored bottom-up, the second stored row lands at y = 0 (white, black, grey)
// and the first at y = 1 (blue, green, red). Every prefix of the file, from zero bytes up to one
// byte short, must be refused.
TEST_F(ScreenTest, BmpDecodesAndEveryTruncationFails) {
  std::vector<uint8_t> bmp = SmallBmp();
  int image = DxImageFromMemory(bmp.data(), static_cast<int64_t>(bmp.size()));
  ASSERT_GT(image, 0);
  Background(0, 0, 0);
  DxDrawImageAt(0, 0, image, 1);
  EXPECT_RGB_NEAR(Pixel(0, 0), 255, 255, 255, 0);
  EXPECT_RGB_NEAR(Pixel(2, 0), 128, 128, 128, 0);
  EXPECT_RGB_NEAR(Pixel(0, 1), 0, 0, 255, 0);
  EXPECT_RGB_NEAR(Pixel(2, 1), 255, 0, 0, 0);
  for (size_t cut = 0; cut < bmp.size(); ++cut) {
    EXPECT_EQ(DxImageFromMemory(bmp.data(), static_cast<int64_t>(cut)), -1) << cut;
  }
}

// Little-endian writers for the hand-built files below.
void Put16(std::vector<uint8_t>* b, uint32_t v) {
  for (int i = 0; i < 2; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put32(std::vector<uint8_t>* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An uncompressed 2 x 1 RGBA TIFF (straight alpha): opaque red, then half-transparent blue.
std::vector<uint8_t> SmallTiff() {
  // Header: "II" (little-endian), the magic 42, and the directory offset 8. kBits is 146, which is
  // the 8-byte header, 2-byte entry count, 11 twelve-byte entries and 4-byte next-directory
  // offset. kData is 154, after the four 16-bit bit depths.
  std::vector<uint8_t> b = {'I', 'I', 42, 0};
  Put32(&b, 8);
  const uint32_t kEntries = 11, kBits = 8 + 2 + kEntries * 12 + 4, kData = kBits + 8;
  Put16(&b, kEntries);
  auto entry = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
    Put16(&b, tag);
    Put16(&b, type);
    Put32(&b, count);
    Put32(&b, value);
  };
  entry(256, 3, 1, 2);      // width
  entry(257, 3, 1, 1);      // height
  // Four 16-bit values need 8 bytes, more than the 4-byte value field, so this entry holds an
  // offset instead of the values.
  entry(258, 3, 4, kBits);  // bits per sample, stored after the directory
  entry(259, 3, 1, 1);      // no compression
  entry(262, 3, 1, 2);      // RGB
  entry(273, 4, 1, kData);  // strip offset
  entry(277, 3, 1, 4);      // samples per pixel
  entry(278, 3, 1, 1);      // rows per strip
  // Eight bytes make up the strip: 2 pixels of 4 samples.
  entry(279, 4, 1, 8);      // strip bytes
  entry(284, 3, 1, 1);      // interleaved
  entry(338, 3, 1, 2);      // the fourth sample is straight alpha
  // A next-directory offset of 0 ends the directory chain.
  Put32(&b, 0);
  for (int i = 0; i < 4; ++i) Put16(&b, 8);
  // RGBA samples: 255, 0, 0, 255 is opaque red; 0, 0, 255, 128 is blue at about half alpha.
  for (uint8_t v : {255, 0, 0, 255, 0, 0, 255, 128}) b.push_back(v);
  return b;
}

// A DDS header (128 bytes) of `w` x `h` with the given pixel-format fields.
std::vector<uint8_t> DdsFileHeader(int w, int h, uint32_t flags, uint32_t fourcc, uint32_t bits) {
  // Fields by byte offset: 4 is the header size 124, 12 the height, 16 the width, 80 the
  // pixel-format flags, 84 the FourCC, 88 the bit count, and 92 to 104 the red, green, blue and
  // alpha masks. A 32-bit pixel read little-endian is therefore ARGB.
  std::vector<uint8_t> b(128, 0);
  std::copy_n("DDS ", 4, b.begin());
  auto at = [&](size_t o, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[o + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  at(4, 124);
  at(12, static_cast<uint32_t>(h));
  at(16, static_cast<uint32_t>(w));
  at(80, flags);
  at(84, fourcc);
  at(88, bits);
  at(92, 0x00FF0000);
  at(96, 0x0000FF00);
  at(100, 0x000000FF);
  at(104, 0xFF000000);
  return b;
}

// 32-bit DDS of 2 x 1: opaque green, half-transparent red.
std::vector<uint8_t> SmallDds32() {
  // Flags 0x41 combine the DDS RGB and alpha-pixels bits, so the data is uncompressed 32-bit with
  // alpha.
  std::vector<uint8_t> b = DdsFileHeader(2, 1, 0x41, 0, 32);
  Put32(&b, 0xFF00FF00);
  Put32(&b, 0x80FF0000);
  return b;
}

// One DXT1 block of 4 x 4: colour 0 red, colour 1 blue; the first row uses colour 0, the
// second colour 1.
std::vector<uint8_t> SmallDxt1() {
  // Flag 0x4 marks a FourCC format; the constant is "DXT1" read little-endian.
  std::vector<uint8_t> b = DdsFileHeader(4, 4, 0x4, 0x31545844, 0);
  // In RGB565, 0xF800 is full red and 0x001F full blue. Colour 0 is larger than colour 1, so the
  // block uses four opaque colours.
  Put16(&b, 0xF800);
  Put16(&b, 0x001F);
  // Two index bits per pixel, one byte per row with the first row in the low byte. Byte 0 is 0x00,
  // so row 0 is all index 0 (red). Byte 1 is 0x55, binary 01010101, so row 1 is all index 1
  // (blue).
  Put32(&b, 0x00005500);
  return b;
}

// `file` is a builder function, so each instantiation makes its own bytes.
struct FormatCase {
  const char* name;
  std::vector<uint8_t> (*file)();
  int x, y, r, g, b;  // a pixel drawn over black
};

class FormatTest : public ScreenTest, public ::testing::WithParamInterface<FormatCase> {};

// The alpha blend over black turns half alpha into about 128, within tolerance 1. Dropping the
// last 4 bytes removes part of each file's pixel data: the TIFF's second pixel, the DDS's second
// pixel, or the DXT1 index word.
TEST_P(FormatTest, DecodesAndTruncatedFails) {
  const FormatCase& c = GetParam();
  SCOPED_TRACE(c.name);
  std::vector<uint8_t> file = c.file();
  int image = DxImageFromMemory(file.data(), static_cast<int64_t>(file.size()));
  ASSERT_GT(image, 0);
  Background(0, 0, 0);
  DxSetBlendMode(1, 255);
  DxDrawImageAt(0, 0, image, 1);
  EXPECT_RGB_NEAR(Pixel(c.x, c.y), c.r, c.g, c.b, 1);
  // Without its pixel data the file is damaged.
  EXPECT_EQ(DxImageFromMemory(file.data(), static_cast<int64_t>(file.size()) - 4), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FormatTest,
    ::testing::Values(FormatCase{"tiff red", SmallTiff, 0, 0, 255, 0, 0},
                      FormatCase{"tiff half blue", SmallTiff, 1, 0, 0, 0, 128},
                      FormatCase{"dds green", SmallDds32, 0, 0, 0, 255, 0},
                      FormatCase{"dds half red", SmallDds32, 1, 0, 128, 0, 0},
                      FormatCase{"dxt1 first row", SmallDxt1, 2, 0, 255, 0, 0},
                      FormatCase{"dxt1 second row", SmallDxt1, 2, 1, 0, 0, 255}));

TEST_F(ScreenTest, PngAndJpegRoundTripAndDamagedPngFails) {
  int image = ImageOf(4, 2, {0xFFFF0000, 0x80FFFFFF, 0x00000000, 0xFF0000FF, 0xFF00FF00, 0xFF102030, 0xFF000000,
                             0xFFFFFFFF});
  std::string png = TempPath("roundtrip_test.png");
  ASSERT_EQ(DxSaveImagePng(image, 0, 0, 4, 2, png.c_str(), 6), 0);
  std::vector<uint8_t> bytes = ReadFile(png);
  ASSERT_GT(bytes.size(), 8u);
  int back = DxImageFromMemory(bytes.data(), static_cast<int64_t>(bytes.size()));
  ASSERT_GT(back, 0);
  Background(0, 0, 0);
  DxDrawImageAt(0, 0, back, 1);
  EXPECT_RGB_NEAR(Pixel(0, 0), 255, 0, 0, 0);
  // 0x80FFFFFF is white at half alpha, which over black gives 128 ± 1.
  EXPECT_RGB_NEAR(Pixel(1, 0), 128, 128, 128, 1);
  EXPECT_RGB_NEAR(Pixel(2, 0), 0, 0, 0, 0);
  EXPECT_RGB_NEAR(Pixel(1, 1), 16, 32, 48, 0);
  // Damaged: the image data is overwritten; and cut short at several points.
  std::vector<uint8_t> damaged = bytes;
  // The flipping spares the first 40 bytes, which cover the signature and the header chunk, and
  // the last 12, the size of an IEND chunk (length, type, CRC). Everything between is garbled.
  for (size_t i = 40; i < damaged.size() - 12; ++i) damaged[i] ^= 0x5A;
  EXPECT_EQ(DxImageFromMemory(damaged.data(), static_cast<int64_t>(damaged.size())), -1);
  // Only cuts that lose bytes before those last 12 are required to fail. A cut that removes only
  // end-chunk bytes is not checked.
  for (size_t cut = 0; cut + 12 < bytes.size(); ++cut) {  // anything short of the end chunk
    EXPECT_EQ(DxImageFromMemory(bytes.data(), static_cast<int64_t>(cut)), -1) << cut;
  }
  std::vector<uint8_t> tga = MakeTga(2, 2, {0xFFFFFFFF, 0xFF000000, 0x80808080, 0});
  for (size_t cut = 0; cut < tga.size(); ++cut) {
    EXPECT_EQ(DxImageFromMemory(tga.data(), static_cast<int64_t>(cut)), -1) << cut;
  }
  // JPEG keeps colours approximately.
  int big = SolidImage(16, 16, 0xFF4080C0);
  std::string jpg = TempPath("roundtrip_test.jpg");
  ASSERT_EQ(DxSaveImageJpeg(big, 0, 0, 16, 16, jpg.c_str(), 95), 0);
  std::vector<uint8_t> jbytes = ReadFile(jpg);
  int jback = DxImageFromMemory(jbytes.data(), static_cast<int64_t>(jbytes.size()));
  ASSERT_GT(jback, 0);
  DxDrawImageAt(0, 0, jback, 1);
  EXPECT_RGB_NEAR(Pixel(8, 8), 0x40, 0x80, 0xC0, 4);
  // A cut must lose more than the 2-byte end marker before it is required to fail.
  for (size_t cut = 0; cut + 2 < jbytes.size(); ++cut) {  // short of the end marker
    EXPECT_EQ(DxImageFromMemory(jbytes.data(), static_cast<int64_t>(cut)), -1) << cut;
  }
  // The screen saves too.
  EXPECT_EQ(DxSaveScreenPng(0, 0, 64, 64, TempPath("screen_test.png").c_str()), 0);
  EXPECT_EQ(DxSaveScreenJpeg(0, 0, 64, 64, TempPath("screen_test.jpg").c_str(), 80, 1), 0);
  std::remove(png.c_str());
  std::remove(jpg.c_str());
}

TEST_F(ScreenTest, AbsurdSizesAndBadInputGiveMinusOne) {
  // Each of the three creators refuses zero, negative and 16385 sizes on either axis.
  for (auto [w, h] : {std::pair{0, 4}, {4, 0}, {-1, 4}, {4, -5}, {16385, 1}, {1, 16385}}) {
    EXPECT_EQ(DxCreateBlankImage(w, h), -1) << w << "x" << h;
    EXPECT_EQ(DxCreateRenderImage(w, h, 1), -1) << w << "x" << h;
    EXPECT_EQ(DxCreateSoftImage(w, h), -1) << w << "x" << h;
  }
  // A TGA header claiming 20000 x 20000 pixels.
  std::vector<uint8_t> tga = MakeTga(1, 1, {0xFFFFFFFF});
  // The TGA width and height sit at bytes 12 to 15, little-endian, so 0x4E20 makes both 20000. The
  // data still holds a single pixel.
  tga[12] = 0x20; tga[13] = 0x4E; tga[14] = 0x20; tga[15] = 0x4E;
  EXPECT_EQ(DxImageFromMemory(tga.data(), static_cast<int64_t>(tga.size())), -1);
  EXPECT_EQ(DxImageFromMemory(nullptr, 10), -1);
  EXPECT_EQ(DxImageFromMemory(tga.data(), 0), -1);
  const char junk[] = "not an image at all";
  EXPECT_EQ(DxImageFromMemory(junk, sizeof junk), -1);
  // A DDS header with a huge size.
  std::vector<uint8_t> dds(128, 0);
  std::copy_n("DDS ", 4, dds.begin());
  dds[4] = 124;
  // The height becomes 0x7FFFFFFF with width 4, while the file ends at the 128-byte header and its
  // pixel-format fields stay zero.
  dds[12] = 0xFF; dds[13] = 0xFF; dds[14] = 0xFF; dds[15] = 0x7F;
  dds[16] = 4;
  EXPECT_EQ(DxImageFromMemory(dds.data(), static_cast<int64_t>(dds.size())), -1);
}

// Coordinates at the ends of the int range draw or capture nothing outside the target and leave
// it untouched; their arithmetic must not overflow (the sanitizer build checks that).
TEST_F(ScreenTest, ExtremeCoordinatesDrawAndCaptureNothing) {
  constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
  int image = SolidImage(8, 8, 0xFFFF0000);
  int target = DxCreateRenderImage(8, 8, 1);
  int soft = DxCreateSoftImage(8, 8);
  ASSERT_GT(image, 0);
  ASSERT_GT(target, 0);
  ASSERT_GT(soft, 0);
  Background(1, 2, 3);
  // With the 8-pixel image, kMax - 7 puts the right edge exactly one past the int maximum, and
  // kMin + 1 sits next to the unnegatable minimum. Each draw must succeed with 0, not fail. The
  // capture results are not checked.
  for (int v : {kMin, kMin + 1, kMax, kMax - 7}) {
    EXPECT_EQ(DxDrawImageAt(v, v, image, 1), 0) << v;
    EXPECT_EQ(DxDrawImagePart(v, 0, v, 0, kMax, kMax, image, 1), 0) << v;
    EXPECT_EQ(DxDrawImagePart(0, v, 0, v, 8, 8, image, 1), 0) << v;
    EXPECT_EQ(DxDrawImageTiled(v, v, kMax, kMax, v, v, 1.0, 0.0, image, 1), 0) << v;
    EXPECT_EQ(DxDrawImageThroughRule(v, v, image, image, 128, 16, 1), 0) << v;
    DxCaptureScreenRect(v, v, kMax, kMax, target);
    DxCaptureToSoftImage(kMin, kMin, v, v, soft, v, v);
  }
  // Float corners far beyond the int range.
  EXPECT_EQ(DxDrawImageStretchedF(3e9f, 3e9f, 4e9f, 4e9f, image, 1), 0);
  EXPECT_EQ(DxDrawImageQuad(3e9f, 3e9f, 4e9f, 3e9f, 4e9f, 4e9f, 3e9f, 4e9f, image, 1), 0);
  EXPECT_EQ(DxDrawImageRotatedFast(-5e9f, 5e9f, 0.f, 0.f, 1.f, 1.f, 0.5f, image, 1), 0);
  // The tiled fill over the whole int range covers the screen; nothing else reached it.
  EXPECT_RGB_NEAR(Pixel(5, 5), 255, 0, 0, 0);
  Background(1, 2, 3);
  // A part request at the far negative end with the largest sizes must leave the background
  // untouched.
  DxDrawImagePart(0, 0, kMin, kMin, kMax, kMax, image, 1);
  EXPECT_RGB_NEAR(Pixel(5, 5), 1, 2, 3, 0);
}

TEST_F(ScreenTest, HandlesAreNeverReusedAndDeadHandlesAreHarmless) {
  int first = SolidImage(2, 2, 0xFFFFFFFF);
  int sub = DxSubImage(0, 0, 1, 1, first);
  // The sub-image counts as a handle of its own. Deleting the parent leaves the count at 1, so the
  // sub-image outlives it.
  EXPECT_EQ(DxImageHandleCount(), 2);
  EXPECT_EQ(DxDeleteImage(first), 0);
  EXPECT_EQ(DxDeleteImage(first), -1);
  EXPECT_EQ(DxImageHandleCount(), 1);
  int second = SolidImage(2, 2, 0xFFFFFFFF);
  // The new handle matches neither the dead handle nor the live sub-image.
  EXPECT_NE(second, first);
  EXPECT_NE(second, sub);
  Background(0, 0, 0);
  // Draws through a dead handle fail with -1 and, as the pixel check shows, write nothing.
  EXPECT_EQ(DxDrawImageAt(0, 0, first, 1), -1);
  EXPECT_EQ(DxDrawImageStretched(0, 0, 10, 10, first, 1), -1);
  EXPECT_EQ(DxDrawImageQuad(0, 0, 9, 0, 9, 9, 0, 9, first, 1), -1);
  EXPECT_RGB_NEAR(Pixel(0, 0), 0, 0, 0, 0);
  EXPECT_EQ(DxDeleteImage(-1), -1);
  EXPECT_EQ(DxDeleteImage(0), -1);
  // Handles of other kinds go to their owner's deleter.
  static int deleted = 0;
  platform::RegisterHandleDeleter(platform::HandleKind::Sound, [](int h) {
    deleted = h;
    return 0;
  });
  int sound = platform::MakeHandle(platform::HandleKind::Sound, 7);
  // DxDeleteImage hands a sound handle to the registered deleter and returns that deleter's 0.
  EXPECT_EQ(DxDeleteImage(sound), 0);
  EXPECT_EQ(deleted, sound);
  // Unregistering keeps later tests from calling this deleter.
  platform::RegisterHandleDeleter(platform::HandleKind::Sound, nullptr);
  DxDeleteAllImages();
  EXPECT_EQ(DxImageHandleCount(), 0);
}

TEST_F(ScreenTest, RefillKeepsTheHandleAndItsSubImages) {
  int image = SolidImage(2, 2, 0xFF000000);
  int sub = DxSubImage(1, 1, 1, 1, image);
  std::vector<uint8_t> red = MakeTga(2, 2, std::vector<uint32_t>(4, 0xFFFF0000));
  // The refill has the same size, so the sub-image at (1, 1) now shows the new red pixels.
  ASSERT_EQ(DxRefillImageFromMemory(red.data(), static_cast<int64_t>(red.size()), image), 0);
  Background(0, 0, 0);
  DxDrawImageAt(0, 0, sub, 1);
  EXPECT_RGB_NEAR(Pixel(0, 0), 255, 0, 0, 0);
  // Five bytes do not hold a TGA, and the refill fails.
  EXPECT_EQ(DxRefillImageFromMemory(red.data(), 5, image), -1);
  // A different size replaces the parent's pixels; the old sub-image stays drawable.
  std::vector<uint8_t> wide = MakeTga(4, 1, std::vector<uint32_t>(4, 0xFF00FF00));
  ASSERT_EQ(DxRefillImageFromMemory(wide.data(), static_cast<int64_t>(wide.size()), image), 0);
  int w = 0, h = 0;
  DxGetImageSize(image, &w, &h);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(DxDrawImageAt(0, 0, sub, 1), 0);
}

// Loading and reloading from files: the reload keeps the handle (its sub-images see the new
// pixels) and can mirror; missing files and dead handles give -1.
TEST_F(ScreenTest, LoadAndReloadFromFiles) {
  int left = ImageOf(2, 1, {0xFFFF0000, 0xFF0000FF});  // red, blue
  int right = ImageOf(2, 1, {0xFF00FF00, 0xFFFFFFFF});  // green, white
  std::string first = TempPath("load_first.png"), second = TempPath("load_second.png");
  ASSERT_EQ(DxSaveImagePng(left, 0, 0, 2, 1, first.c_str(), 6), 0);
  ASSERT_EQ(DxSaveImagePng(right, 0, 0, 2, 1, second.c_str(), 6), 0);
  int image = DxLoadImage(first.c_str());
  ASSERT_GT(image, 0);
  int sub = DxSubImage(1, 0, 1, 1, image);
  ASSERT_GT(sub, 0);
  Background(0, 0, 0);
  DxDrawImageAt(0, 0, sub, 1);
  EXPECT_RGB_NEAR(Pixel(0, 0), 0, 0, 255, 0);
  ASSERT_EQ(DxReloadImage(second.c_str(), image), 0);
  DxDrawImageAt(0, 0, sub, 1);
  EXPECT_RGB_NEAR(Pixel(0, 0), 255, 255, 255, 0);
  // The third argument 1 mirrors the image, so the sub-image at x = 1 shows the first saved pixel,
  // green, instead of white.
  ASSERT_EQ(DxReloadImage(second.c_str(), image, 1), 0);  // mirrored: white, green
  DxDrawImageAt(0, 0, sub, 1);
  EXPECT_RGB_NEAR(Pixel(0, 0), 0, 255, 0, 0);
  EXPECT_EQ(DxLoadImage(TempPath("no_such_image.png").c_str()), -1);
  EXPECT_EQ(DxLoadImage(nullptr), -1);
  EXPECT_EQ(DxReloadImage(TempPath("no_such_image.png").c_str(), image), -1);
  DxDeleteImage(image);
  // Once the handle is deleted, a reload into it fails even from a good file.
  EXPECT_EQ(DxReloadImage(second.c_str(), image), -1);
  std::remove(first.c_str());
  std::remove(second.c_str());
}

TEST_F(ScreenTest, SoftImagesCarryTheScreenIntoAnImage) {
  Background(10, 20, 30);
  int soft = DxCreateSoftImage(8, 8);
  ASSERT_GT(soft, 0);
  // The capture copies the 8 x 8 background corner. The image made from it, drawn at (20, 20),
  // shows that colour at (21, 21).
  ASSERT_EQ(DxCaptureToSoftImage(0, 0, 8, 8, soft), 0);
  int image = DxImageFromSoftImage(soft);
  ASSERT_GT(image, 0);
  Background(0, 0, 0);
  DxDrawImageAt(20, 20, image, 1);
  EXPECT_RGB_NEAR(Pixel(21, 21), 10, 20, 30, 0);
  EXPECT_EQ(DxDeleteSoftImage(soft), 0);
  // A second delete, or a conversion from the dead soft handle, gives -1.
  EXPECT_EQ(DxDeleteSoftImage(soft), -1);
  EXPECT_EQ(DxImageFromSoftImage(soft), -1);
}

// `filter` picks the filter and p1 to p5 are its arguments. `input` fills a solid image whose
// pixel (1, 1) must come out as r, g, b within 2.
struct FilterCase {
  const char* name;
  int filter, p1, p2, p3, p4, p5;
  uint32_t input;
  int r, g, b;
};

class FilterTest : public ScreenTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FilterTest, OnASmallImage) {
  const FilterCase& c = GetParam();
  // Every pixel is the same, so a blur cannot change (1, 1); only per-pixel arithmetic shows.
  int image = SolidImage(4, 4, c.input);
  ASSERT_EQ(DxApplyImageFilter(image, c.filter, c.p1, c.p2, c.p3, c.p4, c.p5), 0);
  Background(0, 0, 0);
  DxDrawImageAt(0, 0, image, 1);
  SCOPED_TRACE(c.name);
  EXPECT_RGB_NEAR(Pixel(1, 1), c.r, c.g, c.b, 2);
}

// Invert example: 0xC8, 0x64 and 0x32 are 200, 100 and 50, and 255 minus each gives 55, 155 and
// 205.
INSTANTIATE_TEST_SUITE_P(
    Filters, FilterTest,
    ::testing::Values(FilterCase{"invert", 6, 0, 0, 0, 0, 0, 0xFFC86432, 55, 155, 205},
                      FilterCase{"levels halve", 7, 0, 255, 100, 0, 128, 0xFFFFFFFF, 128, 128, 128},
                      FilterCase{"levels stretch", 7, 64, 192, 100, 0, 255, 0xFF808080, 128, 128, 128},
                      FilterCase{"hue shift 120", 5, 0, 120, 0, 0, 0, 0xFFFF0000, 0, 255, 0},
                      FilterCase{"hue set 240", 5, 1, 240, 0, 0, 0, 0xFFFF0000, 0, 0, 255},
                      FilterCase{"grey", 5, 0, 0, -255, 0, 0, 0xFFFF0000, 128, 128, 128},
                      FilterCase{"brighter", 5, 0, 0, 0, 255, 0, 0xFF000000, 255, 255, 255},
                      FilterCase{"blur keeps a flat image", 1, 8, 300, 0, 0, 0, 0xFF336699, 0x33, 0x66, 0x99},
                      // Absurd parameters: a bounded kernel, no overflow, the same flat image.
                      FilterCase{"blur absurd", 1, INT_MAX, INT_MAX, 0, 0, 0, 0xFF336699, 0x33, 0x66, 0x99},
                      FilterCase{"saturation absurd", 5, 0, 0, INT_MAX, 0, 0, 0xFF808080, 128, 128, 128}));

// One white pixel at the centre of a black 9 x 9 image.
TEST_F(ScreenTest, BlurSpreadsASinglePixel) {
  std::vector<uint32_t> dot(9 * 9, 0xFF000000);
  dot[4 * 9 + 4] = 0xFFFFFFFF;
  int image = ImageOf(9, 9, dot);
  ASSERT_EQ(DxApplyImageFilter(image, 1, 8, 100), 0);
  Background(0, 0, 0);
  DxDrawImageAt(0, 0, image, 1);
  EXPECT_LT(Pixel(4, 4).r, 255);
  EXPECT_GT(Pixel(5, 4).r, 0);
  // The corner stays black, so the spread is bounded.
  EXPECT_EQ(Pixel(0, 0).r, 0);
  int total = 0;
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) total += Pixel(x, y).r;
  }
  // The red over all 81 pixels stays near the single pixel's 255, within 12 for rounding, so the
  // blur neither gains nor loses much light.
  EXPECT_NEAR(total, 255, 12);
  // An invalid handle and the unknown filter 99 are both refused with -1.
  EXPECT_EQ(DxApplyImageFilter(-1, 1, 8, 100), -1);
  EXPECT_EQ(DxApplyImageFilter(image, 99), -1);
}

}  // namespace
