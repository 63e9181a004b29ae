#include "tools/writers/media_writer.h"

#include <algorithm>
#include <cmath>

#include "tools/writers/byte_writer.h"

void RgbaImage::FillRect(int x, int y, int w, int h, uint32_t color) {
  for (int yy = std::max(0, y); yy < std::min(height, y + h); ++yy)
    for (int xx = std::max(0, x); xx < std::min(width, x + w); ++xx) At(xx, yy) = color;
}

std::vector<uint8_t> EncodeBmp(const RgbaImage& image) {
  const int headerSize = 14 + 108;
  const int dataSize = image.width * image.height * 4;
  ByteWriter w;
  w.Raw("BM");
  w.Int32(headerSize + dataSize);
  w.Int32(0);
  w.Int32(headerSize);
  w.Int32(108);                 // BITMAPV4HEADER
  w.Int32(image.width);
  w.Int32(-image.height);       // top-down
  w.Int16(1);
  w.Int16(32);
  w.Int32(3);                   // BI_BITFIELDS
  w.Int32(dataSize);
  w.Int32(2835);
  w.Int32(2835);
  w.Int32(0);
  w.Int32(0);
  w.Int32(0x00FF0000);          // red mask
  w.Int32(0x0000FF00);
  w.Int32(0x000000FF);
  w.Int32(static_cast<int32_t>(0xFF000000u));  // alpha mask
  w.Raw(std::string_view("BGRs", 4));          // LCS_sRGB ("sRGB" little-endian)
  for (int i = 0; i < 12; ++i) w.Int32(0);     // endpoints and gamma
  for (uint32_t p : image.pixels) w.Int32(static_cast<int32_t>(p));
  return w.bytes;
}

std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, int channels, int sampleRate) {
  ByteWriter w;
  const int dataSize = static_cast<int>(samples.size() * 2);
  w.Raw("RIFF");
  w.Int32(36 + dataSize);
  w.Raw("WAVEfmt ");
  w.Int32(16);
  w.Int16(1);
  w.Int16(static_cast<int16_t>(channels));
  w.Int32(sampleRate);
  w.Int32(sampleRate * channels * 2);
  w.Int16(static_cast<int16_t>(channels * 2));
  w.Int16(16);
  w.Raw("data");
  w.Int32(dataSize);
  for (int16_t s : samples) w.Int16(s);
  return w.bytes;
}

std::vector<int16_t> MakeTone(double frequency, double seconds, int sampleRate, double volume) {
  const int count = static_cast<int>(seconds * sampleRate);
  const int fade = std::max(1, std::min(count / 10, sampleRate / 50));
  std::vector<int16_t> out(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    double envelope = std::min({1.0, double(i) / fade, double(count - 1 - i) / fade});
    double v = std::sin(2.0 * M_PI * frequency * i / sampleRate) * volume * envelope;
    out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v * 32767.0));
  }
  return out;
}
