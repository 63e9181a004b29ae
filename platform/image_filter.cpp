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
#include <immintrin.h>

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

// lround of a value in 0..255: half-way cases away from zero, as the library rounds them (the
// difference to the whole part is exact).
inline int RoundSmall(double v) {
  int whole = static_cast<int>(v);
  return v - whole >= 0.5 ? whole + 1 : whole;
}

inline uint32_t Pack(double r, double g, double b, uint32_t a) {
  auto ch = [a](double v) {
    int x = RoundSmall(std::clamp(v, 0.0, 255.0) * a / 255.0);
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

// The taps of the separable blur over a run of channel bytes: out[i] = min(255, (32768 +
// sum over j of src[j][i] x weight[j]) >> 16). The sums are exact integers (below 2^32: 255 x
// (65536 + the rounding of 129 weights) + 32768), so the order of the taps and the vector width
// change no byte.
void BlurTapsPlain(uint8_t* out, const uint8_t* const* src, const uint32_t* weight, int taps, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t acc = 32768;
    for (int j = 0; j < taps; ++j) acc += src[j][i] * weight[j];
    out[i] = static_cast<uint8_t>(std::min<uint32_t>(255, acc >> 16));
  }
}

// The 16 bytes at distance d from the centre tap as 16-bit values, both sides added (the centre
// alone).
__attribute__((target("avx2"), always_inline)) inline __m256i FoldedTap(const uint8_t* const* src, int radius, int d,
                                                                       size_t i) {
  __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src[radius - d] + i)));
  if (d == 0) return c;
  __m256i e = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src[radius + d] + i)));
  return _mm256_add_epi16(c, e);
}

// The kernel is symmetric: the two rows (or columns) at the same distance are added first, then
// two distances at a time go through 16-bit multiply-adds, 16 bytes per step with the sums in
// registers. Needs every weight below 2^15 (blurs of strength 100 and above).
__attribute__((target("avx2")))
void BlurTapsAvx2(uint8_t* out, const uint8_t* const* src, const uint32_t* weight, int taps, size_t n) {
  const int radius = taps / 2;
  __m256i pairs[33];
  for (int d = 0; d <= radius; d += 2) {
    uint32_t first = weight[radius - d];
    uint32_t second = d + 1 <= radius ? weight[radius - d - 1] : 0;
    pairs[d / 2] = _mm256_set1_epi32(static_cast<int>(second << 16 | first));
  }
  const __m256i zero = _mm256_setzero_si256();
  auto at = [&](int d, size_t i) __attribute__((target("avx2"))) { return FoldedTap(src, radius, d, i); };
  auto store = [&](size_t at, __m256i low, __m256i high) __attribute__((target("avx2"))) {
    __m256i words = _mm256_packus_epi32(_mm256_srli_epi32(low, 16), _mm256_srli_epi32(high, 16));
    __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm256_castsi256_si128(bytes));
  };
  size_t i = 0;
  // 32 bytes per step as two independent halves, so that the multiply-adds overlap.
  for (; i + 32 <= n; i += 32) {
    __m256i low0 = _mm256_set1_epi32(32768), high0 = low0, low1 = low0, high1 = low0;
    for (int d = 0; d <= radius; d += 2) {
      __m256i a0 = at(d, i), a1 = at(d, i + 16);
      __m256i b0 = d + 1 <= radius ? at(d + 1, i) : zero;
      __m256i b1 = d + 1 <= radius ? at(d + 1, i + 16) : zero;
      __m256i w = pairs[d / 2];
      low0 = _mm256_add_epi32(low0, _mm256_madd_epi16(_mm256_unpacklo_epi16(a0, b0), w));
      high0 = _mm256_add_epi32(high0, _mm256_madd_epi16(_mm256_unpackhi_epi16(a0, b0), w));
      low1 = _mm256_add_epi32(low1, _mm256_madd_epi16(_mm256_unpacklo_epi16(a1, b1), w));
      high1 = _mm256_add_epi32(high1, _mm256_madd_epi16(_mm256_unpackhi_epi16(a1, b1), w));
    }
    store(i, low0, high0);
    store(i + 16, low1, high1);
  }
  for (; i + 16 <= n; i += 16) {
    __m256i low = _mm256_set1_epi32(32768);
    __m256i high = low;
    for (int d = 0; d <= radius; d += 2) {
      __m256i a = at(d, i);
      __m256i b = d + 1 <= radius ? at(d + 1, i) : zero;
      low = _mm256_add_epi32(low, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), pairs[d / 2]));
      high = _mm256_add_epi32(high, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), pairs[d / 2]));
    }
    store(i, low, high);
  }
  if (i < n) {
    const uint8_t* rest[129];
    for (int j = 0; j < taps; ++j) rest[j] = src[j] + i;
    BlurTapsPlain(out + i, rest, weight, taps, n - i);
  }
}

void BlurTaps(uint8_t* out, const uint8_t* const* src, const uint32_t* weight, int taps, size_t n) {
  static const bool haveAvx2 = __builtin_cpu_supports("avx2");
  bool narrow = true;
  for (int j = 0; j < taps; ++j) narrow = narrow && weight[j] < 32768 && weight[j] == weight[taps - 1 - j];
  if (haveAvx2 && narrow)
    BlurTapsAvx2(out, src, weight, taps, n);
  else
    BlurTapsPlain(out, src, weight, taps, n);
}

// Work buffers of the blur, kept from call to call (filters run once per frame).
struct BlurBuffers {
  std::vector<uint32_t> padded;  // one row with its edge pixels repeated
  std::vector<uint32_t> copy;    // the image after the horizontal pass
};

void Blur(const Surface& s, int pixelWidth, int strength) {
  if (strength <= 0 || s.width <= 0 || s.height <= 0) return;
  double sigma = strength / 100.0;
  // Widths beyond 128 are taken as 128, so that absurd arguments cannot ask for a huge kernel.
  int radius = std::min(std::clamp(pixelWidth, 2, 128) / 2, static_cast<int>(std::ceil(3 * sigma)));
  if (radius < 1) return;
  const int taps = 2 * radius + 1;
  uint32_t kernel[129];
  double sum = 0;
  double w[129];
  for (int i = -radius; i <= radius; ++i) sum += w[i + radius] = std::exp(-(i * i) / (2 * sigma * sigma));
  for (int i = 0; i < taps; ++i) kernel[i] = static_cast<uint32_t>(std::lround(w[i] / sum * 65536));
  // Each channel sum stays below 2^32: 255 x (65536 + the rounding of 129 weights) + 32768.
  static BlurBuffers buffers;
  const int width = s.width, height = s.height;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  buffers.padded.resize(static_cast<size_t>(width) + 2 * radius);
  buffers.copy.resize(static_cast<size_t>(width) * height);
  const uint8_t* sources[129];
  // Horizontal: each row, its edges clamped, into the copy.
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = s.Row(y);
    uint32_t* padded = buffers.padded.data();
    for (int i = 0; i < radius; ++i) padded[i] = row[0];
    std::copy(row, row + width, padded + radius);
    for (int i = 0; i < radius; ++i) padded[radius + width + i] = row[width - 1];
    for (int j = 0; j < taps; ++j) sources[j] = reinterpret_cast<const uint8_t*>(padded + j);
    BlurTaps(reinterpret_cast<uint8_t*>(buffers.copy.data() + static_cast<size_t>(y) * width), sources, kernel, taps,
             rowBytes);
  }
  // Vertical: each row of the result from the rows of the copy above and below, edges clamped.
  for (int y = 0; y < height; ++y) {
    for (int j = 0; j < taps; ++j) {
      int from = std::clamp(y + j - radius, 0, height - 1);
      sources[j] = reinterpret_cast<const uint8_t*>(buffers.copy.data() + static_cast<size_t>(from) * width);
    }
    BlurTaps(reinterpret_cast<uint8_t*>(s.Row(y)), sources, kernel, taps, rowBytes);
  }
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
  if (mx == r) {
    // (g - b) / d + 6 lies in 5..7: its remainder by 6 is one exact subtraction.
    double t = (g - b) / d + 6;
    *h = t >= 6 ? t - 6 : t;
  }
  else if (mx == g) *h = (b - r) / d + 2;
  else *h = (r - g) / d + 4;
  *h *= 60;
}

double HueChannel(double p, double q, double t) {
  // t lies in -1/3..4/3: its whole part is -1, 0 or 1.
  t = t - (t < 0 ? -1.0 : t >= 1 ? 1.0 : 0.0);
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

// fmod(fmod(h, 360) + 360, 360) with the remainders of the common ranges taken by exact
// subtractions, the library's fmod for the rest.
double WrapDegrees(double h) {
  double m;
  if (h >= 0 && h < 1080)
    m = h < 360 ? h : h < 720 ? h - 360 : h - 720;
  else if (h > -360 && h < 0)
    m = h;
  else
    m = std::fmod(h, 360.0);
  double y = m + 360.0;  // 0..720
  return y < 360 ? y : y < 720 ? y - 360 : y - 720;
}

struct HsbSettings {
  bool absolute;
  int hue;
  double satFactor;
  double bright;
};

uint32_t HsbPixel(uint32_t c, const HsbSettings& k) {
  Straight v = Unpack(c);
  if (v.a == 0) return c;
  double h, sat, l;
  RgbToHsl(v.r, v.g, v.b, &h, &sat, &l);
  h = WrapDegrees(k.absolute ? k.hue : h + k.hue);
  sat = std::min(1.0, sat * k.satFactor);
  double r, g, b;
  HslToRgb(h, sat, l, &r, &g, &b);
  if (k.bright > 0) {
    r += (255 - r) * k.bright; g += (255 - g) * k.bright; b += (255 - b) * k.bright;
  } else if (k.bright < 0) {
    r *= 1 + k.bright; g *= 1 + k.bright; b *= 1 + k.bright;
  }
  return Pack(r, g, b, v.a);
}

// Screens repeat their colours (flat areas, tiles, sprites): each pixel's result is kept in a
// table by its colour (2^17 slots: a map screen of tens of thousands of colours fits), and a run
// of one colour is worked out once.
void ApplyHsb(const Surface& s, const HsbSettings& k) {
  constexpr int kBits = 17;
  static std::vector<uint64_t> table;  // colour << 32 | result, or ~0 for an empty slot
  table.assign(size_t{1} << kBits, ~uint64_t{0});
  bool haveLast = false;
  uint32_t lastIn = 0, lastOut = 0;
  for (int y = 0; y < s.height; ++y) {
    uint32_t* row = s.Row(y);
    for (int x = 0; x < s.width; ++x) {
      uint32_t c = row[x] | (s.hasAlpha ? 0 : 0xFF000000u);
      if (!(haveLast && c == lastIn)) {
        uint64_t& slot = table[(c * 2654435761u) >> (32 - kBits)];
        if (slot != ~uint64_t{0} && static_cast<uint32_t>(slot >> 32) == c) {
          lastOut = static_cast<uint32_t>(slot);
        } else {
          lastOut = HsbPixel(c, k);
          slot = uint64_t{c} << 32 | lastOut;
        }
        lastIn = c;
        haveLast = true;
      }
      row[x] = lastOut;
    }
  }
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
      HsbSettings settings{p1 != 0, p2, (std::clamp(p3, -255, 1 << 20) + 255) / 255.0,
                           std::clamp(p4, -255, 255) / 255.0};
      ApplyHsb(s, settings);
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
