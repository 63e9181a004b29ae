// The compositor: every image, glyph and primitive draw ends here. Copy, alpha and additive
// draws without brightness, colour or mask go to pixman's fast paths; everything else runs
// through our own span loops (affine sampler + per-mode combine).
//
// Blend formulas (premultiplied source S after brightness, destination D, parameter p 0..255,
// coverage m 0..255 from the mask layer or a rule image; k = p x m / 255; all /255 rounded):
//   none (0), alpha (1), and any unknown mode:
//       a = Sa x k,  D.c = min(255, S.c x k + D.c x (255 - a)),  D.a = a + D.a x (255 - a)
//     "none" blends like alpha: an image's own alpha is kept (tiles with holes), the parameter
//     fades it; a draw with transparency off treats the source as opaque, which makes p = 255 a copy.
//   add (2):            D.c = min(255, D.c + S.c x k),  D.a = min(255, D.a + Sa x k)
//   subtract (3):       D.c = max(0, D.c - S.c x k),     D.a kept
//   multiply (4):       D.c = D.c x (255 - (Sa - S.c) x m),  parameter ignored (the source as if over white)
//   multiply alpha (11):D.c = D.c x (255 - (Sa - S.c) x k)
//   inverted source (10): S.c := Sa - S.c, then as alpha
// Brightness b per channel (0..510, 255 neutral) scales the source colour first:
//   S.c := min(255, S.c x b / 255); for modes 4, 10 and 11 also at most Sa.
#include <emmintrin.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/dx_graphics.h"
#include "platform/graphics_internal.h"

namespace platform::gfx {

namespace {

DrawState gState;

inline uint32_t Div255(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

struct CombineParams {
  int param = 255;
  int mr = 255, mg = 255, mb = 255;
  uint32_t orAlpha = 0;
  bool clampToAlpha = false;
};

template <int Mode, bool HasMul, bool HasCov>
void CombineRow(uint32_t* d, const uint32_t* s, int step, int n, const CombineParams& p, const uint8_t* cov) {
  const uint32_t param = static_cast<uint32_t>(p.param);
  for (int i = 0; i < n; ++i, s += step) {
    uint32_t c = *s | p.orAlpha;
    if (c == 0) continue;
    uint32_t k = param;
    if constexpr (HasCov) {
      k = Div255(k * cov[i]);
      if (k == 0) continue;
    }
    uint32_t sa = c >> 24, sr = (c >> 16) & 0xFF, sg = (c >> 8) & 0xFF, sb = c & 0xFF;
    if constexpr (HasMul) {
      sr = std::min<uint32_t>(255, sr * p.mr / 255);
      sg = std::min<uint32_t>(255, sg * p.mg / 255);
      sb = std::min<uint32_t>(255, sb * p.mb / 255);
    }
    uint32_t dc = d[i];
    uint32_t da = dc >> 24, dr = (dc >> 16) & 0xFF, dg = (dc >> 8) & 0xFF, db = dc & 0xFF;
    if constexpr (Mode == 2) {
      dr = std::min<uint32_t>(255, dr + Div255(sr * k));
      dg = std::min<uint32_t>(255, dg + Div255(sg * k));
      db = std::min<uint32_t>(255, db + Div255(sb * k));
      da = std::min<uint32_t>(255, da + Div255(sa * k));
    } else if constexpr (Mode == 3) {
      uint32_t r = Div255(sr * k), g = Div255(sg * k), b = Div255(sb * k);
      dr = dr > r ? dr - r : 0;
      dg = dg > g ? dg - g : 0;
      db = db > b ? db - b : 0;
    } else if constexpr (Mode == 4 || Mode == 11) {
      uint32_t m = Mode == 4 ? (HasCov ? Div255(255 * cov[i]) : 255) : k;
      sr = std::min(sr, sa);
      sg = std::min(sg, sa);
      sb = std::min(sb, sa);
      dr = Div255(dr * (255 - Div255((sa - sr) * m)));
      dg = Div255(dg * (255 - Div255((sa - sg) * m)));
      db = Div255(db * (255 - Div255((sa - sb) * m)));
    } else {
      if constexpr (Mode == 10) {
        sr = sa - std::min(sr, sa);
        sg = sa - std::min(sg, sa);
        sb = sa - std::min(sb, sa);
      }
      uint32_t a = Div255(sa * k);
      uint32_t inv = 255 - a;
      dr = std::min<uint32_t>(255, Div255(sr * k) + Div255(dr * inv));
      dg = std::min<uint32_t>(255, Div255(sg * k) + Div255(dg * inv));
      db = std::min<uint32_t>(255, Div255(sb * k) + Div255(db * inv));
      da = a + Div255(da * inv);
    }
    d[i] = (da << 24) | (dr << 16) | (dg << 8) | db;
  }
}

using CombineFn = void (*)(uint32_t*, const uint32_t*, int, int, const CombineParams&, const uint8_t*);

// SSE2 versions of the same formulas for the modes that full-screen passes use (alpha/none,
// add, subtract, multiply alpha), without coverage. Two pixels per 128-bit register in 16-bit
// lanes; x / 255 is (x + 128 + ((x + 128) >> 8)) >> 8 as in the scalar code; the brightness
// multiply is (c << 8) x round(b x 257 / 256) >> 16, within one level of c x b / 255.
inline __m128i Div255x(__m128i x) {
  x = _mm_add_epi16(x, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}
inline __m128i AlphaLanes(__m128i v) {  // broadcast lane 3 (alpha) of each pixel to its four lanes
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF);
}

template <int Mode, bool HasMul, bool Opaque>
inline __m128i CombineHalf(__m128i s, __m128i d, __m128i mul, __m128i k, __m128i alphaOnly) {
  const __m128i c255 = _mm_set1_epi16(255);
  if constexpr (HasMul) {
    s = _mm_min_epi16(_mm_mulhi_epu16(_mm_slli_epi16(s, 8), mul), c255);
  }
  if constexpr (Opaque) {  // alpha at full parameter over an opaque source is a copy
    (void)d;
    return s;
  } else if constexpr (Mode == 2) {
    return _mm_add_epi16(d, Div255x(_mm_mullo_epi16(s, k)));
  } else if constexpr (Mode == 3) {
    __m128i c = _mm_andnot_si128(alphaOnly, Div255x(_mm_mullo_epi16(s, k)));
    return _mm_subs_epu16(d, c);
  } else if constexpr (Mode == 11) {
    __m128i sa = AlphaLanes(s);
    __m128i diff = _mm_sub_epi16(sa, _mm_min_epi16(s, sa));
    __m128i t = _mm_sub_epi16(c255, Div255x(_mm_mullo_epi16(diff, k)));
    t = _mm_or_si128(_mm_andnot_si128(alphaOnly, t), _mm_and_si128(alphaOnly, c255));
    return Div255x(_mm_mullo_epi16(d, t));
  } else {
    __m128i c = Div255x(_mm_mullo_epi16(s, k));
    __m128i inv = _mm_sub_epi16(c255, AlphaLanes(c));
    return _mm_add_epi16(c, Div255x(_mm_mullo_epi16(d, inv)));
  }
}

template <int Mode, bool HasMul, bool Opaque>
void CombineRowSseBody(uint32_t* d, const uint32_t* s, int step, int n, const CombineParams& p, const uint8_t* cov) {
  const __m128i zero = _mm_setzero_si128();
  auto m = [](int v) { return static_cast<short>((v * 257 + 128) / 256); };
  const __m128i mul = _mm_set_epi16(256, m(p.mr), m(p.mg), m(p.mb), 256, m(p.mr), m(p.mg), m(p.mb));
  const __m128i k = _mm_set1_epi16(static_cast<short>(p.param));
  const __m128i alphaOnly = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i orAlpha = _mm_set1_epi32(static_cast<int>(p.orAlpha));
  int i = 0;
  __m128i solid = _mm_or_si128(_mm_set1_epi32(static_cast<int>(*s)), orAlpha);
  for (; i + 4 <= n; i += 4) {
    __m128i sv = step ? _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), orAlpha) : solid;
    __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    __m128i lo = CombineHalf<Mode, HasMul, Opaque>(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero), mul, k, alphaOnly);
    __m128i hi = CombineHalf<Mode, HasMul, Opaque>(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero), mul, k, alphaOnly);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
  }
  if (i < n) CombineRow<Mode, HasMul, false>(d + i, s + (step ? i : 0), step, n - i, p, cov);
}

template <int Mode, bool HasMul>
void CombineRowSse(uint32_t* d, const uint32_t* s, int step, int n, const CombineParams& p, const uint8_t* cov) {
  if (Mode == 1 && p.orAlpha != 0 && p.param == 255) {
    CombineRowSseBody<Mode, HasMul, true>(d, s, step, n, p, cov);
  } else {
    CombineRowSseBody<Mode, HasMul, false>(d, s, step, n, p, cov);
  }
}

template <int Mode>
CombineFn PickFor(bool mul, bool cov) {
  if constexpr (Mode == 1 || Mode == 2 || Mode == 3 || Mode == 11) {
    if (!cov) return mul ? CombineRowSse<Mode, true> : CombineRowSse<Mode, false>;
  }
  if (mul) return cov ? CombineRow<Mode, true, true> : CombineRow<Mode, true, false>;
  return cov ? CombineRow<Mode, false, true> : CombineRow<Mode, false, false>;
}

CombineFn PickCombine(int mode, bool mul, bool cov) {
  switch (mode) {
    case kDxBlendAdd: return PickFor<2>(mul, cov);
    case kDxBlendSubtract: return PickFor<3>(mul, cov);
    case kDxBlendMultiply: return PickFor<4>(mul, cov);
    case kDxBlendMultiplyAlpha: return PickFor<11>(mul, cov);
    case kDxBlendInvertedSource: return PickFor<10>(mul, cov);
    default: return PickFor<1>(mul, cov);
  }
}

// Scratch rows, grown on demand and kept, so that drawing does not allocate.
std::vector<uint32_t> gRowBuffer;
std::vector<uint8_t> gCoverage;
std::vector<uint8_t> gMaskBytes;
pixman_image_t* gSolidMasks[256] = {};

pixman_image_t* SolidMask(int param) {
  if (gSolidMasks[param] == nullptr) {
    pixman_color_t colour{0, 0, 0, static_cast<uint16_t>(param * 257)};
    gSolidMasks[param] = pixman_image_create_solid_fill(&colour);
  }
  return gSolidMasks[param];
}

inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t f) {  // f in 0..256
  uint32_t rb = (((a & 0xFF00FFu) * (256 - f) + (b & 0xFF00FFu) * f) >> 8) & 0xFF00FFu;
  uint32_t ag = ((((a >> 8) & 0xFF00FFu) * (256 - f) + ((b >> 8) & 0xFF00FFu) * f)) & 0xFF00FF00u;
  return rb | ag;
}

inline int Wrap(int64_t v, int size) {
  int64_t r = v % size;
  return static_cast<int>(r < 0 ? r + size : r);
}

// Samples n pixels along a line of the source, 16.16 fixed point. Outside the source (without
// repeat) the sample is transparent; bilinear samples blend towards it at the edges.
void FetchAffine(const Surface& s, double u0, double v0, double du, double dv, int n, uint32_t* out,
                 bool bilinear, bool repeat, uint32_t orAlpha) {
  int64_t u = std::llround(u0 * 65536.0), v = std::llround(v0 * 65536.0);
  int64_t stepU = std::llround(du * 65536.0), stepV = std::llround(dv * 65536.0);
  auto pixel = [&](int64_t x, int64_t y) -> uint32_t {
    if (repeat) {
      return s.Row(Wrap(y, s.height))[Wrap(x, s.width)] | orAlpha;
    }
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
    return s.Row(static_cast<int>(y))[x] | orAlpha;
  };
  if (!bilinear) {
    for (int i = 0; i < n; ++i, u += stepU, v += stepV) out[i] = pixel(u >> 16, v >> 16);
    return;
  }
  const int64_t maxX = s.width - 1, maxY = s.height - 1;
  const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(orAlpha));
  for (int i = 0; i < n; ++i, u += stepU, v += stepV) {
    int64_t uu = u - 32768, vv = v - 32768;
    int64_t x = uu >> 16, y = vv >> 16;
    uint32_t fx = static_cast<uint32_t>((uu >> 8) & 0xFF), fy = static_cast<uint32_t>((vv >> 8) & 0xFF);
    if (x >= 0 && y >= 0 && x < maxX && y < maxY) {  // all four samples inside: no checks
      const uint32_t* r0 = s.Row(static_cast<int>(y)) + x;
      const __m128i zero = _mm_setzero_si128();
      __m128i top = _mm_unpacklo_epi8(
          _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0)), alphaBits), zero);
      __m128i bottom = _mm_unpacklo_epi8(
          _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + s.stride)), alphaBits), zero);
      __m128i wy = _mm_set1_epi16(static_cast<short>(fy)), wy0 = _mm_set1_epi16(static_cast<short>(256 - fy));
      __m128i col = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, wy0), _mm_mullo_epi16(bottom, wy)), 8);
      __m128i right = _mm_srli_si128(col, 8);
      __m128i wx = _mm_set1_epi16(static_cast<short>(fx)), wx0 = _mm_set1_epi16(static_cast<short>(256 - fx));
      __m128i px = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(col, wx0), _mm_mullo_epi16(right, wx)), 8);
      out[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(px, zero)));
      continue;
    }
    uint32_t top = Lerp(pixel(x, y), pixel(x + 1, y), fx);
    uint32_t bottom = Lerp(pixel(x, y + 1), pixel(x + 1, y + 1), fx);
    out[i] = Lerp(top, bottom, fy);
  }
}

bool SaneMap(const Affine& m) {
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f}) {
    if (!std::isfinite(v) || std::fabs(v) > 1e7) return false;
  }
  return true;
}

// The pixel range [xl, xr) of row y whose centres lie inside the convex polygon.
bool SpanOf(const PointF* poly, int count, int y, int* xl, int* xr) {
  double yc = y + 0.5;
  double lo = 1e300, hi = -1e300;
  for (int i = 0; i < count; ++i) {
    PointF p = poly[i], q = poly[(i + 1) % count];
    if ((p.y <= yc && q.y > yc) || (q.y <= yc && p.y > yc)) {
      double x = p.x + (yc - p.y) * (q.x - p.x) / (q.y - p.y);
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
  }
  if (lo > hi) return false;
  *xl = static_cast<int>(std::ceil(std::max(lo, -1e9) - 0.5));
  *xr = static_cast<int>(std::ceil(std::min(hi, 1e9) - 0.5));
  return *xl < *xr;
}

bool IsIntegerTranslation(const Affine& m) {
  return m.a == 1 && m.b == 0 && m.d == 0 && m.e == 1 && m.c == std::floor(m.c) && m.f == std::floor(m.f);
}

uint8_t RuleCoverage(uint32_t rulePixel, int border, int range) {
  // Grey g of the rule pixel (its green). With p = border x (256 + range) / 255 - range the
  // coverage runs from 0 at g = p to 255 at g = p + range; range 0 is a hard edge at g >= border
  // scaled to 0..256, so border 0 shows everything and border 255 nothing.
  int g = static_cast<int>((rulePixel >> 8) & 0xFF);
  if (range <= 0) return g >= border * 256 / 255 ? 255 : 0;
  int p = border * (256 + range) / 255 - range;
  int c = (g - p) * 255 / range;
  return static_cast<uint8_t>(std::clamp(c, 0, 255));
}

}  // namespace

DrawState& State() { return gState; }

void Draw(const DrawRequest& r) {
  Image* targetImage = TargetImage();
  if (targetImage == nullptr || r.src.pixels == nullptr || r.polyCount < 3 || !SaneMap(r.map)) return;
  const DrawState& st = gState;
  if (st.param <= 0 && st.mode != kDxBlendMultiply) return;
  Surface dst = targetImage->AsSurface();
  // Bounding box of the polygon, clipped to the target.
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (int i = 0; i < r.polyCount; ++i) {
    if (!std::isfinite(r.poly[i].x) || !std::isfinite(r.poly[i].y)) return;
    minX = std::min(minX, r.poly[i].x);
    maxX = std::max(maxX, r.poly[i].x);
    minY = std::min(minY, r.poly[i].y);
    maxY = std::max(maxY, r.poly[i].y);
  }
  int y0 = static_cast<int>(std::max(0.0, std::floor(minY)));
  int y1 = static_cast<int>(std::min<double>(dst.height, std::ceil(maxY)));
  int x0 = static_cast<int>(std::max(0.0, std::floor(minX)));
  int x1 = static_cast<int>(std::min<double>(dst.width, std::ceil(maxX)));
  if (x0 >= x1 || y0 >= y1) return;

  ColourMul mul{st.bright[0] * r.colour.r / 255, st.bright[1] * r.colour.g / 255, st.bright[2] * r.colour.b / 255};
  bool integer = IsIntegerTranslation(r.map) && !r.repeat;
  bool maskActive = MaskActive();
  bool bilinear = st.sampling != 0 && !integer;
  uint32_t orAlpha = (!r.transparent || !r.src.hasAlpha) ? 0xFF000000u : 0;

  // pixman's fast paths: copy, alpha and add with nothing else to apply.
  if (r.srcView != nullptr && (integer || !bilinear) && mul.Neutral() && !maskActive && r.rule == nullptr && !r.repeat && r.polyCount == 4 &&
      (st.mode == kDxBlendNone || st.mode == kDxBlendAlpha || st.mode == kDxBlendAdd)) {
    pixman_op_t op = st.mode == kDxBlendAdd ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;
    pixman_image_t* mask = st.param < 255 ? SolidMask(st.param) : nullptr;
    if (integer) {
      pixman_image_composite32(op, r.srcView, mask, targetImage->view, x0 + static_cast<int>(r.map.c),
                               y0 + static_cast<int>(r.map.f), 0, 0, x0, y0, x1 - x0, y1 - y0);
    } else {
      pixman_transform_t t;
      t.matrix[0][0] = pixman_double_to_fixed(r.map.a);
      t.matrix[0][1] = pixman_double_to_fixed(r.map.b);
      t.matrix[0][2] = pixman_double_to_fixed(r.map.c);
      t.matrix[1][0] = pixman_double_to_fixed(r.map.d);
      t.matrix[1][1] = pixman_double_to_fixed(r.map.e);
      t.matrix[1][2] = pixman_double_to_fixed(r.map.f);
      t.matrix[2][0] = 0;
      t.matrix[2][1] = 0;
      t.matrix[2][2] = pixman_fixed_1;
      pixman_image_set_transform(r.srcView, &t);
      pixman_image_set_filter(r.srcView, bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
      pixman_image_composite32(op, r.srcView, mask, targetImage->view, x0, y0, 0, 0, x0, y0, x1 - x0, y1 - y0);
      pixman_image_set_transform(r.srcView, nullptr);
    }
    return;
  }

  bool hasCov = maskActive || r.rule != nullptr;
  CombineParams params;
  params.param = st.param;
  params.mr = mul.r;
  params.mg = mul.g;
  params.mb = mul.b;
  CombineFn combine = PickCombine(st.mode, !mul.Neutral(), hasCov);
  size_t width = static_cast<size_t>(x1 - x0);
  if (gRowBuffer.size() < width) gRowBuffer.resize(width);
  if (gCoverage.size() < width) gCoverage.resize(width);
  if (gMaskBytes.size() < width) gMaskBytes.resize(width);

  for (int y = y0; y < y1; ++y) {
    int xl, xr;
    if (!SpanOf(r.poly, r.polyCount, y, &xl, &xr)) continue;
    xl = std::max(xl, x0);
    xr = std::min(xr, x1);
    if (xl >= xr) continue;
    int n = xr - xl;
    const uint32_t* src;
    int sx = 0, sy = 0;
    if (integer) {
      sx = xl + static_cast<int>(r.map.c);
      sy = y + static_cast<int>(r.map.f);
      if (sy < 0 || sy >= r.src.height) continue;
      // The polygon lies within the source rectangle; clip once more against rounding.
      if (sx < 0) { xl -= sx; n += sx; sx = 0; }
      if (sx + n > r.src.width) n = r.src.width - sx;
      if (n <= 0) continue;
      src = r.src.Row(sy) + sx;
      params.orAlpha = orAlpha;
    } else {
      double cx = xl + 0.5, cy = y + 0.5;
      FetchAffine(r.src, r.map.a * cx + r.map.b * cy + r.map.c, r.map.d * cx + r.map.e * cy + r.map.f, r.map.a,
                  r.map.d, n, gRowBuffer.data(), bilinear, r.repeat, orAlpha);
      src = gRowBuffer.data();
      params.orAlpha = 0;
    }
    const uint8_t* cov = nullptr;
    if (hasCov) {
      uint8_t* c = gCoverage.data();
      std::fill(c, c + n, 255);
      if (maskActive && MaskRow(y, xl, n, gMaskBytes.data())) {
        for (int i = 0; i < n; ++i) c[i] = static_cast<uint8_t>(255 - gMaskBytes[i]);
      }
      if (r.rule != nullptr) {
        if (integer && sy < r.rule->height) {
          const uint32_t* rr = r.rule->Row(sy);
          for (int i = 0; i < n; ++i) {
            int rx = sx + i;
            uint8_t rc = rx < r.rule->width ? RuleCoverage(rr[rx], r.ruleBorder, r.ruleRange) : 0;
            c[i] = static_cast<uint8_t>(Div255(c[i] * rc));
          }
        } else {
          std::fill(c, c + n, 0);
        }
      }
      cov = c;
    }
    combine(dst.Row(y) + xl, src, 1, n, params, cov);
  }
}

void FillSpan(int y, int x0, int x1, uint32_t rgb) {
  Image* targetImage = TargetImage();
  if (targetImage == nullptr) return;
  Surface dst = targetImage->AsSurface();
  if (y < 0 || y >= dst.height) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, dst.width);
  if (x0 >= x1) return;
  const DrawState& st = gState;
  if (st.param <= 0 && st.mode != kDxBlendMultiply) return;
  int n = x1 - x0;
  uint32_t colour = 0xFF000000u | (rgb & 0xFFFFFFu);
  bool neutral = st.bright[0] == 255 && st.bright[1] == 255 && st.bright[2] == 255;
  bool maskActive = MaskActive();
  uint32_t* d = dst.Row(y) + x0;
  if (neutral && !maskActive && st.param == 255 && (st.mode == kDxBlendNone || st.mode == kDxBlendAlpha)) {
    std::fill(d, d + n, colour);
    return;
  }
  CombineParams params;
  params.param = st.param;
  params.mr = st.bright[0];
  params.mg = st.bright[1];
  params.mb = st.bright[2];
  const uint8_t* cov = nullptr;
  if (maskActive) {
    if (gCoverage.size() < static_cast<size_t>(n)) gCoverage.resize(n);
    if (gMaskBytes.size() < static_cast<size_t>(n)) gMaskBytes.resize(n);
    std::fill(gCoverage.begin(), gCoverage.begin() + n, 255);
    if (MaskRow(y, x0, n, gMaskBytes.data())) {
      for (int i = 0; i < n; ++i) gCoverage[i] = static_cast<uint8_t>(255 - gMaskBytes[i]);
    }
    cov = gCoverage.data();
  }
  PickCombine(st.mode, !neutral, cov != nullptr)(d, &colour, 0, n, params, cov);
}

void ClearTarget(int x0, int y0, int x1, int y1) {
  Image* targetImage = TargetImage();
  if (targetImage == nullptr) return;
  Surface dst = targetImage->AsSurface();
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, dst.width);
  y1 = std::min(y1, dst.height);
  uint32_t value = dst.hasAlpha ? 0 : 0xFF000000u;
  for (int y = y0; y < y1; ++y) std::fill(dst.Row(y) + x0, dst.Row(y) + x1, value);
}

}  // namespace platform::gfx

using namespace platform::gfx;

int DxSetBlendMode(int mode, int param) {
  State().mode = mode;
  State().param = std::clamp(param, 0, 255);
  return 0;
}

int DxGetBlendMode(int* mode, int* param) {
  if (mode) *mode = State().mode;
  if (param) *param = State().param;
  return 0;
}

int DxSetBrightness(int red, int green, int blue) {
  State().bright[0] = std::clamp(red, 0, 510);
  State().bright[1] = std::clamp(green, 0, 510);
  State().bright[2] = std::clamp(blue, 0, 510);
  return 0;
}

int DxSetSamplingMode(int mode) {
  State().sampling = mode > 0 ? 1 : 0;
  return 0;
}

int DxGetSamplingMode() { return State().sampling; }

unsigned DxColorValue(int red, int green, int blue) {
  return (static_cast<unsigned>(std::clamp(red, 0, 255)) << 16) |
         (static_cast<unsigned>(std::clamp(green, 0, 255)) << 8) | static_cast<unsigned>(std::clamp(blue, 0, 255));
}

int DxClearDrawTarget() {
  ClearTarget(0, 0, kMaxImageSide, kMaxImageSide);
  return 0;
}

int DxClearDrawTargetRect(const DxRect* rect) {
  if (rect == nullptr) return DxClearDrawTarget();
  ClearTarget(rect->left, rect->top, rect->right, rect->bottom);
  return 0;
}
