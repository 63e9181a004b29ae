// Generated images and sounds for test games and the demo game.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// A 32-bit image, pixels as 0xAARRGGBB (straight alpha), row-major.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  RgbaImage() = default;
  RgbaImage(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
  uint32_t& At(int x, int y) { return pixels[std::size_t(y) * width + x]; }
  void FillRect(int x, int y, int w, int h, uint32_t color);
};

// A PNG file (8-bit RGBA, straight alpha), its image data in stored deflate blocks.
std::vector<uint8_t> EncodePng(const RgbaImage& image);
// A top-down 32-bit BMP file with an alpha channel (BITMAPV4 header).
std::vector<uint8_t> EncodeBmp(const RgbaImage& image);
// A 16-bit PCM WAV file of the samples (mono or interleaved stereo).
std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, int channels, int sampleRate);
// A WAV of 32-bit float samples (format 3) holding them exactly as given, infinities and NaNs too.
std::vector<uint8_t> EncodeFloatWav(const std::vector<float>& samples, int channels, int sampleRate);
// A sine tone with a short fade at both ends, for sound effects.
std::vector<int16_t> MakeTone(double frequency, double seconds, int sampleRate, double volume = 0.3);
// A sine tone for a sound that loops as a whole: no fade, and the frequency moved to the nearest
// whole number of cycles over the length, so that the end joins the start without a step or dip.
std::vector<int16_t> MakeLoopTone(double frequency, double seconds, int sampleRate, double volume = 0.3);
