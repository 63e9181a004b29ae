// Images built in memory as TGA files (32-bit, top-down, straight alpha) and loaded by the
// renderer: the pixel tests' and the drawing benchmarks' images. No test framework here.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/dx_graphics.h"

// A TGA file of `w` x `h` pixels given row by row as straight 0xAARRGGBB.
inline std::vector<uint8_t> MakeTga(int w, int h, const std::vector<uint32_t>& argb) {
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;
  out[12] = static_cast<uint8_t>(w);
  out[13] = static_cast<uint8_t>(w >> 8);
  out[14] = static_cast<uint8_t>(h);
  out[15] = static_cast<uint8_t>(h >> 8);
  out[16] = 32;
  out[17] = 0x28;  // top-down, 8 alpha bits
  out.reserve(out.size() + argb.size() * 4);
  for (uint32_t c : argb) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
    out.push_back(static_cast<uint8_t>(c >> 16));
    out.push_back(static_cast<uint8_t>(c >> 24));
  }
  return out;
}

// The renderer's image of those pixels (its handle, or the loader's error).
inline int ImageOf(int w, int h, const std::vector<uint32_t>& argb) {
  std::vector<uint8_t> tga = MakeTga(w, h, argb);
  return DxImageFromMemory(tga.data(), static_cast<int64_t>(tga.size()));
}
