// Image filters applied in place on an image's pixels.
//  1 gaussian blur (p1 pixel width 8/16/32, p2 strength): sigma = strength / 100 pixels, the
//    kernel radius at most min(p1 / 2, ceil(3 sigma), 64); separable, on premultiplied channels,
//    edges clamped. Strength 0 changes nothing.
//  5 hue-saturation-brightness (p1 0 relative hue / 1 absolute hue, p2 hue in degrees,
//    p3 saturation, p4 brightness), on straight colour in HSL:
//    hue h' = h + p2 (relative) or p2 (absolute); saturation S' = S x (255 + p3) / 255 (p3 >= -255);
//    then brightness: p4 > 0 mixes towards white by p4 / 255, p4 < 0 towards black by -p4 / 255.
//  6 inversion: straight colour c' = 255 - c (alpha kept).
//  7 levels (p1 input min, p2 input max, p3 gamma x 100, p4 output min, p5 output max):
//    t = clamp((c - p1) / (p2 - p1), 0, 1), c' = p4 + t^(100 / p3) x (p5 - p4).
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/dx_graphics.h"
#include "platform/graphics_internal.h"

using namespace platform::gfx;

namespace {

struct Straight {
  double r, g, b;
  uint32_t a;
};

inline Straight Unpack(uint32_t c) {
  uint32_t a = c >> 24;
  if (a == 0) return {0, 0, 0, 0};
  double f = 255.0 / a;
  return {std::min(255.0, ((c >> 16) & 0xFF) * f), std::min(255.0, ((c >> 8) & 0xFF) * f),
          std::min(255.0, (c & 0xFF) * f), a};
}

inline uint32_t Pack(double r, double g, double b, uint32_t a) {
  auto ch = [a](double v) {
    int x = static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0) * a / 255.0));
    return static_cast<uint32_t>(std::clamp(x, 0, static_cast<int>(a)));
  };
  return (a << 24) | (ch(r) << 16) | (ch(g) << 8) | ch(b);
}

template <typename F>
void ForEachPixel(const Surface& s, F f) {
  for (int y = 0; y < s.height; ++y) {
    uint32_t* row = s.Row(y);
    for (int x = 0; x < s.width; ++x) row[x] = f(row[x] | (s.hasAlpha ? 0 : 0xFF000000u));
  }
}

void Blur(const Surface& s, int pixelWidth, int strength) {
  if (strength <= 0) return;
  double sigma = strength / 100.0;
  // Widths beyond 128 are taken as 128, so that absurd arguments cannot ask for a huge kernel.
  int radius = std::min(std::clamp(pixelWidth, 2, 128) / 2, static_cast<int>(std::ceil(3 * sigma)));
  if (radius < 1) return;
  std::vector<int> kernel(2 * radius + 1);
  double sum = 0;
  std::vector<double> w(2 * radius + 1);
  for (int i = -radius; i <= radius; ++i) sum += w[i + radius] = std::exp(-(i * i) / (2 * sigma * sigma));
  for (int i = 0; i <= 2 * radius; ++i) kernel[i] = static_cast<int>(std::lround(w[i] / sum * 65536));
  std::vector<uint32_t> line(static_cast<size_t>(std::max(s.width, s.height)));
  auto pass = [&](int count, int length, auto at) {
    for (int k = 0; k < count; ++k) {
      for (int i = 0; i < length; ++i) line[i] = at(k, i);
      for (int i = 0; i < length; ++i) {
        uint64_t acc[4] = {32768, 32768, 32768, 32768};
        for (int j = -radius; j <= radius; ++j) {
          uint32_t c = line[std::clamp(i + j, 0, length - 1)];
          uint64_t kw = static_cast<uint64_t>(kernel[j + radius]);
          acc[0] += (c >> 24) * kw;
          acc[1] += ((c >> 16) & 0xFF) * kw;
          acc[2] += ((c >> 8) & 0xFF) * kw;
          acc[3] += (c & 0xFF) * kw;
        }
        uint32_t out = 0;
        for (int ch = 0; ch < 4; ++ch) out = (out << 8) | static_cast<uint32_t>(std::min<uint64_t>(255, acc[ch] >> 16));
        at(k, i) = out;
      }
    }
  };
  pass(s.height, s.width, [&](int y, int x) -> uint32_t& { return s.Row(y)[x]; });
  pass(s.width, s.height, [&](int x, int y) -> uint32_t& { return s.Row(y)[x]; });
}

void RgbToHsl(double r, double g, double b, double* h, double* sat, double* l) {
  r /= 255; g /= 255; b /= 255;
  double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  *l = (mx + mn) / 2;
  double d = mx - mn;
  if (d == 0) {
    *h = 0;
    *sat = 0;
    return;
  }
  *sat = *l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  if (mx == r) *h = std::fmod((g - b) / d + 6, 6.0);
  else if (mx == g) *h = (b - r) / d + 2;
  else *h = (r - g) / d + 4;
  *h *= 60;
}

double HueChannel(double p, double q, double t) {
  t = t - std::floor(t);
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

void HslToRgb(double h, double sat, double l, double* r, double* g, double* b) {
  if (sat <= 0) {
    *r = *g = *b = l * 255;
    return;
  }
  double q = l < 0.5 ? l * (1 + sat) : l + sat - l * sat;
  double p = 2 * l - q;
  double t = h / 360;
  *r = HueChannel(p, q, t + 1.0 / 3) * 255;
  *g = HueChannel(p, q, t) * 255;
  *b = HueChannel(p, q, t - 1.0 / 3) * 255;
}

}  // namespace

int DxApplyImageFilter(int image, int filter, int p1, int p2, int p3, int p4, int p5) {
  Image* img = FindImage(image);
  if (img == nullptr) return -1;
  Surface s = img->AsSurface();
  switch (filter) {
    case kDxFilterGauss:
      Blur(s, p1, p2);
      return 0;
    case kDxFilterHsb: {
      bool absolute = p1 != 0;
      double satFactor = (std::clamp(p3, -255, 1 << 20) + 255) / 255.0;
      double bright = std::clamp(p4, -255, 255) / 255.0;
      ForEachPixel(s, [&](uint32_t c) {
        Straight v = Unpack(c);
        if (v.a == 0) return c;
        double h, sat, l;
        RgbToHsl(v.r, v.g, v.b, &h, &sat, &l);
        h = absolute ? p2 : h + p2;
        h = std::fmod(std::fmod(h, 360.0) + 360.0, 360.0);
        sat = std::min(1.0, sat * satFactor);
        double r, g, b;
        HslToRgb(h, sat, l, &r, &g, &b);
        if (bright > 0) {
          r += (255 - r) * bright; g += (255 - g) * bright; b += (255 - b) * bright;
        } else if (bright < 0) {
          r *= 1 + bright; g *= 1 + bright; b *= 1 + bright;
        }
        return Pack(r, g, b, v.a);
      });
      return 0;
    }
    case kDxFilterInvert:
      ForEachPixel(s, [](uint32_t c) {
        uint32_t a = c >> 24;
        uint32_t r = std::min(a, (c >> 16) & 0xFF), g = std::min(a, (c >> 8) & 0xFF), b = std::min(a, c & 0xFF);
        return (a << 24) | ((a - r) << 16) | ((a - g) << 8) | (a - b);
      });
      return 0;
    case kDxFilterLevel: {
      int inMin = std::clamp(p1, 0, 255), inMax = std::clamp(p2, 0, 255);
      double gamma = p3 > 0 ? 100.0 / p3 : 1.0;
      int outMin = std::clamp(p4, 0, 255), outMax = std::clamp(p5, 0, 255);
      uint8_t table[256];
      for (int i = 0; i < 256; ++i) {
        double t = inMax == inMin ? (i >= inMax ? 1.0 : 0.0)
                                  : std::clamp(static_cast<double>(i - inMin) / (inMax - inMin), 0.0, 1.0);
        table[i] = static_cast<uint8_t>(std::clamp(std::lround(outMin + std::pow(t, gamma) * (outMax - outMin)), 0L, 255L));
      }
      ForEachPixel(s, [&](uint32_t c) {
        Straight v = Unpack(c);
        if (v.a == 0) return c;
        return Pack(table[static_cast<int>(std::lround(v.r))], table[static_cast<int>(std::lround(v.g))],
                    table[static_cast<int>(std::lround(v.b))], v.a);
      });
      return 0;
    }
    default:
      return -1;
  }
}
