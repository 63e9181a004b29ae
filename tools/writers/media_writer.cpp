/*
 * Encodes generated images and sounds into files without any outside encoder: PNG with
 * uncompressed deflate blocks, a top-down 32-bit BMP, 16-bit PCM or 32-bit float WAV, and sine
 * tones for them. RgbaImage pixels are 0xAARRGGBB words in row-major order, and each image encoder
 * reorders or masks them for its format. The PNG path frames chunks with BigEndian32 and
 * ComputeCrc32, while BMP and WAV headers go through ByteWriter.
 */
#include "tools/writers/media_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/archive_format.h"
#include "tools/writers/byte_writer.h"

void RgbaImage::FillRect(int x, int y, int w, int h, uint32_t color) {
  // The rectangle is clipped to the image, and a zero or negative width or height draws nothing:
  // FillRect(-2, 0, 5, 1) on a 4-pixel-wide image fills x 0 to 2 of row 0.
  for (int yy = std::max(0, y); yy < std::min(height, y + h); ++yy)
    for (int xx = std::max(0, x); xx < std::min(width, x + w); ++xx) At(xx, yy) = color;
}

namespace {

void BigEndian32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>((v >> shift) & 0xFF));
}

void PngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  BigEndian32(out, static_cast<uint32_t>(data.size()));
  // The CRC covers the type and the data but not the length field, so both are gathered into one
  // buffer first.
  std::vector<uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  BigEndian32(out, ComputeCrc32(typed.data(), typed.size()));
}

// The RIFF header of a WAV whose samples (format 1 PCM, 3 IEEE float) take `dataSize` bytes.
void WavHeader(ByteWriter& w, int format, int channels, int sampleRate, int bits, int dataSize) {
  w.Raw("RIFF");
  // 36 counts the bytes after the RIFF size up to the samples: "WAVE" (4), the fmt header (8), its
  // 16-byte body and the data header (8).
  w.Int32(36 + dataSize);
  w.Raw("WAVEfmt ");
  w.Int32(16);
  w.Int16(static_cast<int16_t>(format));
  w.Int16(static_cast<int16_t>(channels));
  w.Int32(sampleRate);
  // Byte rate: 44100 Hz stereo at 16 bits gives 44100 * 2 * 2 = 176400; the block align below is
  // 4.
  w.Int32(sampleRate * channels * bits / 8);
  w.Int16(static_cast<int16_t>(channels * bits / 8));
  w.Int16(static_cast<int16_t>(bits));
  w.Raw("data");
  w.Int32(dataSize);
}

}  // namespace

std::vector<uint8_t> EncodePng(const RgbaImage& image) {
  std::vector<uint8_t> raw;
  // Each row holds one filter byte plus 4 bytes per pixel.
  raw.reserve(std::size_t(image.height) * (1 + 4 * std::size_t(image.width)));
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < image.width; ++x) {
      uint32_t p = image.pixels[std::size_t(y) * image.width + x];
      // Shifts 16, 8, 0, 24 take R, G, B, A out of the 0xAARRGGBB word, the byte order PNG's RGBA
      // expects.
      for (int shift : {16, 8, 0, 24}) raw.push_back(static_cast<uint8_t>((p >> shift) & 0xFF));
    }
  }
  // zlib stream of stored blocks: small generated images need no compression.
  std::vector<uint8_t> z = {0x78, 0x01};
  std::size_t at = 0;
  do {
    // A stored block holds at most 65535 bytes and is written as a final flag (1 only on the
    // last), LEN little-endian, then its complement NLEN. Example: 100000 raw bytes become a
    // 65535-byte block with flag 0 and a 34465-byte block with flag 1. Because the loop is a
    // do-while, empty data still yields one final empty block.
    std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n & 0xFF));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n & 0xFF));
    z.push_back(static_cast<uint8_t>((~n >> 8) & 0xFF));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  // Adler-32 of the uncompressed bytes, appended big-endian, which the zlib stream format requires
  // at its end.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  BigEndian32(z, (b << 16) | a);

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  BigEndian32(header, static_cast<uint32_t>(image.width));
  BigEndian32(header, static_cast<uint32_t>(image.height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter set, no interlace
  PngChunk(out, "IHDR", header);
  PngChunk(out, "IDAT", z);
  PngChunk(out, "IEND", {});
  return out;
}

std::vector<uint8_t> EncodeBmp(const RgbaImage& image) {
  // A 14-byte file header plus the 108-byte BITMAPV4HEADER, which carries the channel masks and
  // the alpha mask.
  const int headerSize = 14 + 108;
  const int dataSize = image.width * image.height * 4;
  ByteWriter w;
  w.Raw("BM");
  w.Int32(headerSize + dataSize);
  w.Int32(0);
  w.Int32(headerSize);
  w.Int32(108);                 // BITMAPV4HEADER
  w.Int32(image.width);
  // A negative height marks the rows as top-down, so pixels can be written in RgbaImage's own row
  // order.
  w.Int32(-image.height);       // top-down
  w.Int16(1);
  w.Int16(32);
  w.Int32(3);                   // BI_BITFIELDS
  w.Int32(dataSize);
  // 2835 pixels per metre is about 72 dpi, for both axes.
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
  // The masks above match the 0xAARRGGBB layout, so each pixel word is written as it is, with no
  // reordering.
  for (uint32_t p : image.pixels) w.Int32(static_cast<int32_t>(p));
  return w.bytes;
}

std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, int channels, int sampleRate) {
  ByteWriter w;
  // Two bytes per sample; channels are interleaved just as the caller ordered the samples.
  WavHeader(w, 1, channels, sampleRate, 16, static_cast<int>(samples.size() * 2));
  for (int16_t s : samples) w.Int16(s);
  return w.bytes;
}

std::vector<uint8_t> EncodeFloatWav(const std::vector<float>& samples, int channels, int sampleRate) {
  ByteWriter w;
  WavHeader(w, 3, channels, sampleRate, 32, static_cast<int>(samples.size() * 4));
  for (float s : samples) {
    uint32_t bits;
    // memcpy copies the float's bit pattern into an integer without breaking aliasing rules, and
    // WAV format 3 stores these IEEE bits directly.
    std::memcpy(&bits, &s, sizeof bits);
    w.Int32(static_cast<int32_t>(bits));
  }
  return w.bytes;
}

std::vector<int16_t> MakeTone(double frequency, double seconds, int sampleRate, double volume) {
  const int count = static_cast<int>(seconds * sampleRate);
  // The fade is at least one sample, at most a tenth of the tone and at most 20 ms: 0.5 s at 44100
  // Hz gives 22050 samples and a fade of min(2205, 882) = 882.
  const int fade = std::max(1, std::min(count / 10, sampleRate / 50));
  std::vector<int16_t> out(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // The envelope rises over the first fade samples and falls to 0 at the last sample, so the
    // tone neither starts nor stops with a click.
    double envelope = std::min({1.0, double(i) / fade, double(count - 1 - i) / fade});
    double v = std::sin(2.0 * M_PI * frequency * i / sampleRate) * volume * envelope;
    out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v * 32767.0));
  }
  return out;
}

std::vector<int16_t> MakeLoopTone(double frequency, double seconds, int sampleRate, double volume) {
  const int count = std::max(1, static_cast<int>(seconds * sampleRate));
  // The frequency is rounded to a whole number of cycles over the buffer, so the last sample leads
  // smoothly into the first when the buffer loops. Example: 441 Hz over 0.1 s at 44100 Hz gives
  // 4410 samples and 44.1 cycles, which round to 44, so the tone plays at 440 Hz.
  const double cycles = std::max(1.0, std::round(frequency * count / sampleRate));
  std::vector<int16_t> out(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // There is no fade here, because a fade would dip at every loop seam.
    double v = std::sin(2.0 * M_PI * cycles * i / count) * volume;
    out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v * 32767.0));
  }
  return out;
}
