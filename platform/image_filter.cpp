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
// The blur and the hue-saturation-brightness filter take vector roads (AVX2) that stay within two
// levels of these exact values; with the vector width capped to none (CapVectorWidth(0)) they
// give the exact bytes.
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
// (65536 + the rounding of 129 weights) + 32768).
void BlurTapsPlain(uint8_t* out, const uint8_t* const* src, const uint32_t* weight, int taps, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t acc = 32768;
    for (int j = 0; j < taps; ++j) acc += src[j][i] * weight[j];
    out[i] = static_cast<uint8_t>(std::min<uint32_t>(255, acc >> 16));
  }
}

// The kernel is symmetric: the two rows (or columns) at the same distance are averaged as bytes
// (rounding up), then 32 bytes at a time go through 16-bit high multiplies against the pair's
// weight, summed in 16 bits with 8 bits below the level and rounded: the even bytes moved into
// the high half of their words, the odd bytes multiplied as their words stand, and what the even
// byte below added to them (the even result, in their units) taken off at the end. The averages
// add at most half a level and the cut products lose less than 1/256 each, so a pass gives
// bytes within one level of the exact sums, and the two passes within two. Needs every weight
// below 2^15 (blurs of strength 100 and above).
__attribute__((target("avx2"), always_inline)) inline __m256i LoadBytes32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2")))
void BlurTapsAvx2(uint8_t* out, const uint8_t* const* src, const uint32_t* weight, int taps, size_t n) {
  const int radius = taps / 2;
  __m256i pairs[65];
  for (int d = 0; d <= radius; ++d)
    pairs[d] = _mm256_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(d == 0 ? weight[radius] : 2 * weight[radius - d])));
  const __m256i oddBytes = _mm256_set1_epi16(static_cast<int16_t>(0xFF00)), half = _mm256_set1_epi16(128);
  auto tap = [&](__m256i a, __m256i w, __m256i& even, __m256i& odd) __attribute__((target("avx2"), always_inline)) {
    even = _mm256_adds_epu16(even, _mm256_mulhi_epu16(_mm256_slli_epi16(a, 8), w));
    odd = _mm256_adds_epu16(odd, _mm256_mulhi_epu16(a, w));
  };
  // Each word's high byte is the result (the sums saturate at a full byte): shifted down for the
  // even bytes, masked in place for the odd ones.
  auto store = [&](size_t at, __m256i even, __m256i odd) __attribute__((target("avx2"), always_inline)) {
    __m256i evenBytes = _mm256_srli_epi16(even, 8);
    // What the even bytes added to the odd sums is the even result in the odd sums' units.
    odd = _mm256_subs_epu16(odd, evenBytes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), _mm256_or_si256(evenBytes, _mm256_and_si256(odd, oddBytes)));
  };
  size_t i = 0;
  // No shuffles: even and odd bytes are apart in two sums of words. 64 bytes per step as two
  // independent halves.
  for (; i + 64 <= n; i += 64) {
    __m256i even0 = half, odd0 = half, even1 = half, odd1 = half;
    const uint8_t* centre = src[radius] + i;
    tap(LoadBytes32(centre), pairs[0], even0, odd0);
    tap(LoadBytes32(centre + 32), pairs[0], even1, odd1);
    for (int d = 1; d <= radius; ++d) {
      const uint8_t* before = src[radius - d] + i;
      const uint8_t* after = src[radius + d] + i;
      tap(_mm256_avg_epu8(LoadBytes32(before), LoadBytes32(after)), pairs[d], even0, odd0);
      tap(_mm256_avg_epu8(LoadBytes32(before + 32), LoadBytes32(after + 32)), pairs[d], even1, odd1);
    }
    store(i, even0, odd0);
    store(i + 32, even1, odd1);
  }
  for (; i + 32 <= n; i += 32) {
    __m256i even = half, odd = half;
    tap(LoadBytes32(src[radius] + i), pairs[0], even, odd);
    for (int d = 1; d <= radius; ++d) tap(_mm256_avg_epu8(LoadBytes32(src[radius - d] + i), LoadBytes32(src[radius + d] + i)), pairs[d], even, odd);
    store(i, even, odd);
  }
  if (i < n) {
    const uint8_t* rest[129];
    for (int j = 0; j < taps; ++j) rest[j] = src[j] + i;
    BlurTapsPlain(out + i, rest, weight, taps, n - i);
  }
}

// The vector path approximates (see above); with the vector width capped to SSE2 the exact sums
// run everywhere.
void BlurTaps(uint8_t* out, const uint8_t* const* src, const uint32_t* weight, int taps, size_t n) {
  static const bool haveAvx2 = __builtin_cpu_supports("avx2");
  bool narrow = true;
  for (int j = 0; j < taps; ++j) narrow = narrow && weight[j] < 32768 && weight[j] == weight[taps - 1 - j];
  if (haveAvx2 && narrow && VectorWidthCap() >= 1)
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
  buffers.copy.resize(static_cast<size_t>(width) * height);
  const uint8_t* sources[129];
  // Horizontal: each row, its edges clamped, into the copy. Where every tap lies inside the row
  // the row itself is read; the edges read a short run with the edge pixels repeated.
  const bool inside = width > 2 * radius;
  buffers.padded.resize(inside ? static_cast<size_t>(3 * radius) : static_cast<size_t>(width) + 2 * radius);
  auto pass = [&](uint32_t* out, const uint32_t* from, int pixels) {
    for (int j = 0; j < taps; ++j) sources[j] = reinterpret_cast<const uint8_t*>(from + j);
    BlurTaps(reinterpret_cast<uint8_t*>(out), sources, kernel, taps, static_cast<size_t>(pixels) * 4);
  };
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = s.Row(y);
    uint32_t* out = buffers.copy.data() + static_cast<size_t>(y) * width;
    uint32_t* padded = buffers.padded.data();
    if (!inside) {
      for (int i = 0; i < radius; ++i) padded[i] = row[0];
      std::copy(row, row + width, padded + radius);
      for (int i = 0; i < radius; ++i) padded[radius + width + i] = row[width - 1];
      pass(out, padded, width);
      continue;
    }
    pass(out + radius, row, width - 2 * radius);
    for (int k = 0; k < 3 * radius; ++k) padded[k] = row[std::clamp(k - radius, 0, width - 1)];
    pass(out, padded, radius);
    for (int k = 0; k < 3 * radius; ++k) padded[k] = row[std::clamp(width - 2 * radius + k, 0, width - 1)];
    pass(out + width - radius, padded, radius);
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

// The scalar path keeps each result in a table by its colour (2^17 slots: a map screen of tens of
// thousands of colours fits), and a run of one colour is worked out once.
struct HsbCache {
  static constexpr int kBits = 17;
  std::vector<uint64_t>& table;  // colour << 32 | result, or ~0 for an empty slot; kept between calls
  bool cleared = false;          // emptied on the first scalar pixel of a call
  bool haveLast = false;
  uint32_t lastIn = 0, lastOut = 0;

  uint32_t Apply(uint32_t c, const HsbSettings& k) {
    if (haveLast && c == lastIn) return lastOut;
    if (!cleared) {
      table.assign(size_t{1} << kBits, ~uint64_t{0});
      cleared = true;
    }
    uint64_t& slot = table[(c * 2654435761u) >> (32 - kBits)];
    if (slot != ~uint64_t{0} && static_cast<uint32_t>(slot >> 32) == c) {
      lastOut = static_cast<uint32_t>(slot);
    } else {
      lastOut = HsbPixel(c, k);
      slot = uint64_t{c} << 32 | lastOut;
    }
    lastIn = c;
    haveLast = true;
    return lastOut;
  }
};

// Exact tables of the vector path: c / 255 for every byte and the HSL saturation of every
// (max, min) byte pair, worked out by the very operations of RgbToHsl, so that a lookup gives the
// same double as the computation.
struct HsbTables {
  double byByte[256];
  std::vector<double> saturation;  // [max x 256 + min]
};

const HsbTables& Tables() {
  static const HsbTables tables = [] {
    HsbTables t;
    for (int i = 0; i < 256; ++i) t.byByte[i] = static_cast<double>(i) / 255;
    t.saturation.assign(256 * 256, 0.0);
    for (int hi = 0; hi < 256; ++hi)
      for (int lo = 0; lo <= hi; ++lo) {
        double mx = t.byByte[hi], mn = t.byByte[lo];
        double l = (mx + mn) / 2, d = mx - mn;
        if (d != 0) t.saturation[static_cast<size_t>(hi) * 256 + lo] = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
      }
    return t;
  }();
  return tables;
}

// Relative hues within this bound keep h + hue inside WrapDegrees' exact subtractions.
constexpr int kVectorHueBound = 720;

// HueChannel x 255 on four lanes, branch for branch.
__attribute__((target("avx2"), always_inline)) inline __m256d HueChannel4(__m256d p, __m256d q, __m256d t) {
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  __m256d whole = _mm256_blendv_pd(_mm256_and_pd(_mm256_cmp_pd(t, one, _CMP_GE_OQ), one), _mm256_set1_pd(-1.0),
                                   _mm256_cmp_pd(t, zero, _CMP_LT_OQ));
  t = _mm256_sub_pd(t, whole);
  __m256d qp = _mm256_sub_pd(q, p);
  __m256d rising = _mm256_add_pd(p, _mm256_mul_pd(_mm256_mul_pd(qp, _mm256_set1_pd(6)), t));
  __m256d falling =
      _mm256_add_pd(p, _mm256_mul_pd(_mm256_mul_pd(qp, _mm256_sub_pd(_mm256_set1_pd(2.0 / 3), t)), _mm256_set1_pd(6)));
  __m256d v = _mm256_blendv_pd(p, falling, _mm256_cmp_pd(t, _mm256_set1_pd(2.0 / 3), _CMP_LT_OQ));
  v = _mm256_blendv_pd(v, q, _mm256_cmp_pd(t, _mm256_set1_pd(0.5), _CMP_LT_OQ));
  v = _mm256_blendv_pd(v, rising, _mm256_cmp_pd(t, _mm256_set1_pd(1.0 / 6), _CMP_LT_OQ));
  return _mm256_mul_pd(v, _mm256_set1_pd(255));
}

// Brightness and Pack for opaque pixels: RoundSmall(clamp(v) x 255 / 255) as 32-bit lanes.
// The division is a multiplication unless a lane lies within a hair of a half, where the two
// could round apart; there the true quotient decides.
__attribute__((target("avx2"), always_inline)) inline __m128i PackChannel4(__m256d v, double bright) {
  if (bright > 0)
    v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_sub_pd(_mm256_set1_pd(255), v), _mm256_set1_pd(bright)));
  else if (bright < 0)
    v = _mm256_mul_pd(v, _mm256_set1_pd(1 + bright));
  __m256d x = _mm256_mul_pd(_mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(255)),
                            _mm256_set1_pd(255));
  __m256d y = _mm256_mul_pd(x, _mm256_set1_pd(1.0 / 255));
  __m256d whole = _mm256_round_pd(y, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  __m256d off = _mm256_sub_pd(_mm256_sub_pd(y, whole), _mm256_set1_pd(0.5));
  __m256d nearHalf = _mm256_cmp_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), off), _mm256_set1_pd(1e-9), _CMP_LT_OQ);
  if (_mm256_movemask_pd(nearHalf) != 0) {
    y = _mm256_div_pd(x, _mm256_set1_pd(255));
    whole = _mm256_round_pd(y, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  }
  __m256d up = _mm256_and_pd(_mm256_cmp_pd(_mm256_sub_pd(y, whole), _mm256_set1_pd(0.5), _CMP_GE_OQ), _mm256_set1_pd(1));
  __m128i b = _mm256_cvttpd_epi32(_mm256_add_pd(whole, up));
  return _mm_min_epi32(_mm_max_epi32(b, _mm_setzero_si128()), _mm_set1_epi32(255));
}

// table[index] for four 32-bit indices.
__attribute__((target("avx2"), always_inline)) inline __m256d Lookup4(const double* table, __m128i index) {
  alignas(16) int32_t i[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(i), index);
  return _mm256_setr_pd(table[i[0]], table[i[1]], table[i[2]], table[i[3]]);
}

// HsbPixel on four opaque pixels at once: the same operations in the same order on the same
// doubles (branches become selections), so every byte matches the scalar code.
__attribute__((target("avx2"), always_inline)) inline void HsbFourAvx2(uint32_t* px, uint32_t alphaFill, const HsbSettings& k,
                                                 const HsbTables& tab, double absoluteT) {
  __m128i c = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(px)), _mm_set1_epi32(static_cast<int>(alphaFill)));
  const __m128i byteMask = _mm_set1_epi32(0xFF);
  __m128i ri = _mm_and_si128(_mm_srli_epi32(c, 16), byteMask), gi = _mm_and_si128(_mm_srli_epi32(c, 8), byteMask);
  __m128i bi = _mm_and_si128(c, byteMask);
  __m128i hi = _mm_max_epi32(ri, _mm_max_epi32(gi, bi)), lo = _mm_min_epi32(ri, _mm_min_epi32(gi, bi));
  __m256d r = Lookup4(tab.byByte, ri), g = Lookup4(tab.byByte, gi), b = Lookup4(tab.byByte, bi);
  __m256d mx = _mm256_max_pd(r, _mm256_max_pd(g, b)), mn = _mm256_min_pd(r, _mm256_min_pd(g, b));
  __m256d l = _mm256_mul_pd(_mm256_add_pd(mx, mn), _mm256_set1_pd(0.5));
  __m256d sat = Lookup4(tab.saturation.data(), _mm_add_epi32(_mm_slli_epi32(hi, 8), lo));
  sat = _mm256_min_pd(_mm256_mul_pd(sat, _mm256_set1_pd(k.satFactor)), _mm256_set1_pd(1.0));
  __m256d grey = _mm256_cmp_pd(sat, _mm256_setzero_pd(), _CMP_LE_OQ);
  __m256d out[3];
  if (_mm256_movemask_pd(grey) == 0xF) {
    out[0] = out[1] = out[2] = _mm256_mul_pd(l, _mm256_set1_pd(255));
  } else {
    __m256d t;
    if (k.absolute) {
      t = _mm256_set1_pd(absoluteT);
    } else {
      __m256d d = _mm256_sub_pd(mx, mn);
      __m256d isR = _mm256_cmp_pd(mx, r, _CMP_EQ_OQ);
      __m256d isG = _mm256_andnot_pd(isR, _mm256_cmp_pd(mx, g, _CMP_EQ_OQ));
      __m256d num = _mm256_blendv_pd(_mm256_blendv_pd(_mm256_sub_pd(r, g), _mm256_sub_pd(b, r), isG),
                                     _mm256_sub_pd(g, b), isR);
      __m256d offset = _mm256_blendv_pd(_mm256_blendv_pd(_mm256_set1_pd(4), _mm256_set1_pd(2), isG), _mm256_set1_pd(6), isR);
      // Grey lanes divide 0 by 0 here; their hue is never used.
      __m256d h = _mm256_add_pd(_mm256_div_pd(num, d), offset);
      __m256d six = _mm256_set1_pd(6);
      h = _mm256_blendv_pd(h, _mm256_sub_pd(h, six), _mm256_and_pd(isR, _mm256_cmp_pd(h, six, _CMP_GE_OQ)));
      h = _mm256_add_pd(_mm256_mul_pd(h, _mm256_set1_pd(60)), _mm256_set1_pd(k.hue));
      // WrapDegrees for h in (-720, 1080).
      const __m256d d360 = _mm256_set1_pd(360), d720 = _mm256_set1_pd(720);
      __m256d m = _mm256_blendv_pd(h, _mm256_add_pd(h, d360), _mm256_cmp_pd(h, _mm256_set1_pd(-360), _CMP_LE_OQ));
      __m256d up = _mm256_blendv_pd(_mm256_blendv_pd(_mm256_sub_pd(h, d720), _mm256_sub_pd(h, d360),
                                                     _mm256_cmp_pd(h, d720, _CMP_LT_OQ)),
                                    h, _mm256_cmp_pd(h, d360, _CMP_LT_OQ));
      m = _mm256_blendv_pd(m, up, _mm256_cmp_pd(h, _mm256_setzero_pd(), _CMP_GE_OQ));
      __m256d y = _mm256_add_pd(m, d360);
      y = _mm256_blendv_pd(_mm256_blendv_pd(_mm256_sub_pd(y, d720), _mm256_sub_pd(y, d360),
                                            _mm256_cmp_pd(y, d720, _CMP_LT_OQ)),
                           y, _mm256_cmp_pd(y, d360, _CMP_LT_OQ));
      t = _mm256_div_pd(y, d360);
    }
    __m256d q = _mm256_blendv_pd(_mm256_sub_pd(_mm256_add_pd(l, sat), _mm256_mul_pd(l, sat)),
                                 _mm256_mul_pd(l, _mm256_add_pd(_mm256_set1_pd(1), sat)),
                                 _mm256_cmp_pd(l, _mm256_set1_pd(0.5), _CMP_LT_OQ));
    __m256d p = _mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(2), l), q);
    __m256d greyValue = _mm256_mul_pd(l, _mm256_set1_pd(255));
    out[0] = _mm256_blendv_pd(HueChannel4(p, q, _mm256_add_pd(t, _mm256_set1_pd(1.0 / 3))), greyValue, grey);
    out[1] = _mm256_blendv_pd(HueChannel4(p, q, t), greyValue, grey);
    out[2] = _mm256_blendv_pd(HueChannel4(p, q, _mm256_sub_pd(t, _mm256_set1_pd(1.0 / 3))), greyValue, grey);
  }
  __m128i result = _mm_or_si128(_mm_set1_epi32(static_cast<int>(0xFF000000u)),
                                _mm_or_si128(_mm_slli_epi32(PackChannel4(out[0], k.bright), 16),
                                             _mm_or_si128(_mm_slli_epi32(PackChannel4(out[1], k.bright), 8),
                                                          PackChannel4(out[2], k.bright))));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(px), result);
}

// The same filter on four opaque pixels by a shorter road: HSL on the 0..255 scale from the
// integer channels, the hue in sixths of a turn, each channel as L +- C along the hue's
// trapezoid. Every step of both roads is continuous in the colour and rounds within a few units
// in the last place, so the two values before rounding lie far below 1e-7 apart and give the
// same byte unless one lies within 1e-7 of a half. Returns false (nothing stored) for such a
// group, which then takes the exact road.
__attribute__((target("avx2"), always_inline)) inline bool HsbFourFast(uint32_t* px, uint32_t alphaFill,
                                                                      const HsbSettings& k, double absoluteSixths) {
  __m128i c = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(px)), _mm_set1_epi32(static_cast<int>(alphaFill)));
  const __m128i byteMask = _mm_set1_epi32(0xFF);
  __m128i ri = _mm_and_si128(_mm_srli_epi32(c, 16), byteMask), gi = _mm_and_si128(_mm_srli_epi32(c, 8), byteMask);
  __m128i bi = _mm_and_si128(c, byteMask);
  __m128i hi = _mm_max_epi32(ri, _mm_max_epi32(gi, bi)), lo = _mm_min_epi32(ri, _mm_min_epi32(gi, bi));
  __m256d sum = _mm256_cvtepi32_pd(_mm_add_epi32(hi, lo));
  __m256d d = _mm256_cvtepi32_pd(_mm_sub_epi32(hi, lo));
  __m256d light = _mm256_mul_pd(sum, _mm256_set1_pd(0.5));
  __m256d half = _mm256_min_pd(light, _mm256_sub_pd(_mm256_set1_pd(255), light));  // min(L, 255 - L)
  // HSL saturation d / (2 min(L, 255 - L)); grey lanes (d = 0) divide 0 by 0 and are zeroed.
  __m256d grey = _mm256_cmp_pd(d, _mm256_setzero_pd(), _CMP_EQ_OQ);
  __m256d sat = _mm256_div_pd(d, _mm256_add_pd(half, half));
  sat = _mm256_andnot_pd(grey, _mm256_min_pd(_mm256_mul_pd(sat, _mm256_set1_pd(k.satFactor)), _mm256_set1_pd(1.0)));
  __m256d chroma = _mm256_mul_pd(sat, half);
  __m256d u;  // hue in sixths of a turn, 0..6
  if (k.absolute) {
    u = _mm256_set1_pd(absoluteSixths);
  } else {
    __m128i isR = _mm_cmpeq_epi32(hi, ri);
    __m128i isG = _mm_andnot_si128(isR, _mm_cmpeq_epi32(hi, gi));
    __m128i num = _mm_blendv_epi8(_mm_blendv_epi8(_mm_sub_epi32(ri, gi), _mm_sub_epi32(bi, ri), isG),
                                  _mm_sub_epi32(gi, bi), isR);
    __m128i offset = _mm_blendv_epi8(_mm_blendv_epi8(_mm_set1_epi32(4), _mm_set1_epi32(2), isG), _mm_set1_epi32(6), isR);
    u = _mm256_add_pd(_mm256_div_pd(_mm256_cvtepi32_pd(num), d), _mm256_cvtepi32_pd(offset));
    u = _mm256_add_pd(u, _mm256_set1_pd(k.hue / 60.0));
    u = _mm256_sub_pd(u, _mm256_mul_pd(_mm256_floor_pd(_mm256_mul_pd(u, _mm256_set1_pd(1.0 / 6))), _mm256_set1_pd(6)));
    u = _mm256_andnot_pd(grey, u);  // grey lanes divided 0 by 0; their hue does not matter
  }
  const __m256d six = _mm256_set1_pd(6), zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1);
  const __m256d two = _mm256_set1_pd(2), four = _mm256_set1_pd(4);
  __m256d scale = k.bright > 0 ? _mm256_set1_pd(1 - k.bright) : _mm256_set1_pd(k.bright < 0 ? 1 + k.bright : 1.0);
  __m256d lift = _mm256_set1_pd(k.bright > 0 ? 255 * k.bright : 0.0);
  __m256d low = _mm256_sub_pd(light, chroma), span = _mm256_add_pd(chroma, chroma);
  // The value stays inside 0..255 up to rounding (L -+ C and the brightness mix keep it there), and
  // a hair outside rounds to the same end byte, so it needs no clamp.
  __m256d farthest = zero;
  __m128i bytes[3];
  for (int ch = 0; ch < 3; ++ch) {
    // The three channels sit 2 sixths apart; u + 2 can only pass 6 and u - 2 only fall below 0
    // (u itself may miss 0..6 by a rounding, where the trapezoid is 0 on both sides).
    __m256d w;
    if (ch == 0) {
      w = _mm256_add_pd(u, two);
      w = _mm256_sub_pd(w, _mm256_and_pd(_mm256_cmp_pd(w, six, _CMP_GE_OQ), six));
    } else if (ch == 1) {
      w = u;
    } else {
      w = _mm256_sub_pd(u, two);
      w = _mm256_add_pd(w, _mm256_and_pd(_mm256_cmp_pd(w, zero, _CMP_LT_OQ), six));
    }
    __m256d f = _mm256_max_pd(_mm256_min_pd(_mm256_min_pd(w, _mm256_sub_pd(four, w)), one), zero);
    __m256d v = _mm256_add_pd(low, _mm256_mul_pd(span, f));
    v = _mm256_add_pd(_mm256_mul_pd(v, scale), lift);
    __m256d r = _mm256_round_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    farthest = _mm256_max_pd(farthest, _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(v, r)));
    bytes[ch] = _mm256_cvtpd_epi32(r);
  }
  __m256d nearHalf = _mm256_cmp_pd(farthest, _mm256_set1_pd(0.5 - 1e-7), _CMP_GT_OQ);
  if (_mm256_movemask_pd(nearHalf) != 0) return false;
  __m128i result = _mm_or_si128(_mm_set1_epi32(static_cast<int>(0xFF000000u)),
                                _mm_or_si128(_mm_slli_epi32(bytes[0], 16), _mm_or_si128(_mm_slli_epi32(bytes[1], 8), bytes[2])));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(px), result);
  return true;
}

// The fast road on eight opaque pixels in single precision, rounding to nearest: values lie in
// 0..255, so single precision keeps them within 1e-4 of the double road and a byte differs by at
// most 1 from the exact filter (only where a value lies within that of a half).
__attribute__((target("avx2"), always_inline)) inline void HsbEightFloat(uint32_t* px, uint32_t alphaFill,
                                                                        const HsbSettings& k, float absoluteSixths) {
  __m256i c = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(px)), _mm256_set1_epi32(static_cast<int>(alphaFill)));
  const __m256i byteMask = _mm256_set1_epi32(0xFF);
  __m256i ri = _mm256_and_si256(_mm256_srli_epi32(c, 16), byteMask), gi = _mm256_and_si256(_mm256_srli_epi32(c, 8), byteMask);
  __m256i bi = _mm256_and_si256(c, byteMask);
  __m256i hi = _mm256_max_epi32(ri, _mm256_max_epi32(gi, bi)), lo = _mm256_min_epi32(ri, _mm256_min_epi32(gi, bi));
  __m256 d = _mm256_cvtepi32_ps(_mm256_sub_epi32(hi, lo));
  __m256 light = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(hi, lo)), _mm256_set1_ps(0.5f));
  __m256 half = _mm256_min_ps(light, _mm256_sub_ps(_mm256_set1_ps(255), light));
  __m256 grey = _mm256_cmp_ps(d, _mm256_setzero_ps(), _CMP_EQ_OQ);
  __m256 sat = _mm256_div_ps(d, _mm256_add_ps(half, half));
  sat = _mm256_andnot_ps(grey, _mm256_min_ps(_mm256_mul_ps(sat, _mm256_set1_ps(static_cast<float>(k.satFactor))),
                                             _mm256_set1_ps(1.0f)));
  __m256 chroma = _mm256_mul_ps(sat, half);
  __m256 u;  // hue in sixths of a turn, 0..6
  if (k.absolute) {
    u = _mm256_set1_ps(absoluteSixths);
  } else {
    __m256i isR = _mm256_cmpeq_epi32(hi, ri);
    __m256i isG = _mm256_andnot_si256(isR, _mm256_cmpeq_epi32(hi, gi));
    __m256i num = _mm256_blendv_epi8(_mm256_blendv_epi8(_mm256_sub_epi32(ri, gi), _mm256_sub_epi32(bi, ri), isG),
                                     _mm256_sub_epi32(gi, bi), isR);
    __m256i offset = _mm256_blendv_epi8(_mm256_blendv_epi8(_mm256_set1_epi32(4), _mm256_set1_epi32(2), isG),
                                        _mm256_set1_epi32(6), isR);
    u = _mm256_add_ps(_mm256_div_ps(_mm256_cvtepi32_ps(num), d), _mm256_cvtepi32_ps(offset));
    u = _mm256_add_ps(u, _mm256_set1_ps(static_cast<float>(k.hue / 60.0)));
    u = _mm256_sub_ps(u, _mm256_mul_ps(_mm256_floor_ps(_mm256_mul_ps(u, _mm256_set1_ps(1.0f / 6))), _mm256_set1_ps(6)));
    u = _mm256_andnot_ps(grey, u);  // grey lanes divided 0 by 0; their hue does not matter
  }
  const __m256 six = _mm256_set1_ps(6), zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1);
  const __m256 two = _mm256_set1_ps(2), four = _mm256_set1_ps(4);
  const float scaleValue = static_cast<float>(k.bright > 0 ? 1 - k.bright : (k.bright < 0 ? 1 + k.bright : 1.0));
  const __m256 scale = _mm256_set1_ps(scaleValue), lift = _mm256_set1_ps(static_cast<float>(k.bright > 0 ? 255 * k.bright : 0.0));
  __m256 low = _mm256_sub_ps(light, chroma), span = _mm256_add_ps(chroma, chroma);
  __m256i bytes[3];
  for (int ch = 0; ch < 3; ++ch) {
    __m256 w;
    if (ch == 0) {
      w = _mm256_add_ps(u, two);
      w = _mm256_sub_ps(w, _mm256_and_ps(_mm256_cmp_ps(w, six, _CMP_GE_OQ), six));
    } else if (ch == 1) {
      w = u;
    } else {
      w = _mm256_sub_ps(u, two);
      w = _mm256_add_ps(w, _mm256_and_ps(_mm256_cmp_ps(w, zero, _CMP_LT_OQ), six));
    }
    __m256 f = _mm256_max_ps(_mm256_min_ps(_mm256_min_ps(w, _mm256_sub_ps(four, w)), one), zero);
    __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(low, _mm256_mul_ps(span, f)), scale), lift);
    v = _mm256_min_ps(_mm256_max_ps(v, zero), _mm256_set1_ps(255));
    bytes[ch] = _mm256_cvtps_epi32(v);
  }
  __m256i result = _mm256_or_si256(_mm256_set1_epi32(static_cast<int>(0xFF000000u)),
                                   _mm256_or_si256(_mm256_slli_epi32(bytes[0], 16),
                                                   _mm256_or_si256(_mm256_slli_epi32(bytes[1], 8), bytes[2])));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(px), result);
}

// A row eight pixels at a time where all eight are opaque, else four at a time; groups with alpha
// and the odd end go to the scalar path.
__attribute__((target("avx2"))) void HsbRowAvx2(uint32_t* row, int width, uint32_t alphaFill, const HsbSettings& k,
                                                const HsbTables& tab, double absoluteT, HsbCache& cache) {
  auto four = [&](uint32_t* p) __attribute__((target("avx2"))) {
    if (((p[0] & p[1] & p[2] & p[3]) | alphaFill) >= 0xFF000000u) {
      if (!HsbFourFast(p, alphaFill, k, absoluteT * 6)) HsbFourAvx2(p, alphaFill, k, tab, absoluteT);
    } else {
      for (int i = 0; i < 4; ++i) p[i] = cache.Apply(p[i] | alphaFill, k);
    }
  };
  const float absoluteSixths = static_cast<float>(absoluteT * 6);
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    uint32_t* p = row + x;
    if (((p[0] & p[1] & p[2] & p[3] & p[4] & p[5] & p[6] & p[7]) | alphaFill) >= 0xFF000000u) {
      HsbEightFloat(p, alphaFill, k, absoluteSixths);
    } else {
      four(p);
      four(p + 4);
    }
  }
  for (; x + 4 <= width; x += 4) four(row + x);
  for (; x < width; ++x) row[x] = cache.Apply(row[x] | alphaFill, k);
}

// Opaque pixels go eight or four at a time through the vector path where the processor has it and the
// hue stays in the range of its exact wrap; pixels with alpha and odd ends through the scalar
// path.
void ApplyHsb(const Surface& s, const HsbSettings& k) {
  static const bool haveAvx2 = __builtin_cpu_supports("avx2");
  const bool vector = haveAvx2 && VectorWidthCap() >= 1 && (k.absolute || (k.hue > -kVectorHueBound && k.hue < kVectorHueBound));
  const HsbTables* tables = vector ? &Tables() : nullptr;
  const double absoluteT = WrapDegrees(k.hue) / 360;
  const uint32_t alphaFill = s.hasAlpha ? 0 : 0xFF000000u;
  static std::vector<uint64_t> table;
  HsbCache cache{table};
  for (int y = 0; y < s.height; ++y) {
    uint32_t* row = s.Row(y);
    if (vector) {
      HsbRowAvx2(row, s.width, alphaFill, k, *tables, absoluteT, cache);
    } else {
      for (int x = 0; x < s.width; ++x) row[x] = cache.Apply(row[x] | alphaFill, k);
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
