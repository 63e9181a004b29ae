// The compositor: every image, glyph and primitive draw ends here. Whole-pixel draws run our own
// vector loops straight over the source rows (one call per rectangle, so small tiles cost little);
// turned and stretched draws fetch each row through the affine sampler first. Nearest-sampled
// transforms of copy, alpha and add without brightness, colour or mask go to pixman.
// The loops are x86-64: SSE2 always, AVX2 and AVX-512 where the processor reports them (checked
// once at run time); every width gives the same bytes.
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
//   S.c := min(255, (S.c x 256 x round(b x 257 / 256)) >> 16), within one level of S.c x b / 255
//   and exact at 0, 255 and 510; for modes 4, 10 and 11 also at most Sa.
// g++ 12 warns inside its own AVX-512 intrinsics (their "undefined" vectors initialise
// themselves); the warning is about the header, so it is silenced for the header's lines only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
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

// Requests the cache lines of n pixels at p. The rectangle loops request destination rows
// kRowsAhead ahead for rows of at most kNarrowRow pixels: a blit of sprite or picture width
// touches only a few cache lines per row, too few for the processor's own prefetching, which
// serves wide rows better alone.
constexpr int kRowsAhead = 8;
constexpr int kNarrowRow = 256;
inline void PrefetchSpan(const uint32_t* p, int n) {
  for (int i = 0; i < n; i += 16) _mm_prefetch(reinterpret_cast<const char*>(p + i), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(p + n - 1), _MM_HINT_T0);
}

// Brightness b is applied as (c << 8) x round(b x 257 / 256) >> 16, which 16-bit vector lanes
// compute exactly; it is within one level of c x b / 255 and exact at 0, 255 and 510.
inline uint32_t MulFactor(int b) { return static_cast<uint32_t>((b * 257 + 128) / 256); }

struct CombineParams {
  int param = 255;
  uint32_t fr = 256, fg = 256, fb = 256;  // MulFactor of each channel's brightness
  uint32_t orAlpha = 0;
  void SetMul(const ColourMul& m) {
    fr = MulFactor(m.r);
    fg = MulFactor(m.g);
    fb = MulFactor(m.b);
  }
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
      sr = std::min<uint32_t>(255, (sr << 8) * p.fr >> 16);
      sg = std::min<uint32_t>(255, (sg << 8) * p.fg >> 16);
      sb = std::min<uint32_t>(255, (sb << 8) * p.fb >> 16);
    }
    uint32_t dc = d[i];
    uint32_t da = dc >> 24, dr = (dc >> 16) & 0xFF, dg = (dc >> 8) & 0xFF, db = dc & 0xFF;
    if constexpr (Mode == kDxBlendAdd) {
      dr = std::min<uint32_t>(255, dr + Div255(sr * k));
      dg = std::min<uint32_t>(255, dg + Div255(sg * k));
      db = std::min<uint32_t>(255, db + Div255(sb * k));
      da = std::min<uint32_t>(255, da + Div255(sa * k));
    } else if constexpr (Mode == kDxBlendSubtract) {
      uint32_t r = Div255(sr * k), g = Div255(sg * k), b = Div255(sb * k);
      dr = dr > r ? dr - r : 0;
      dg = dg > g ? dg - g : 0;
      db = db > b ? db - b : 0;
    } else if constexpr (Mode == kDxBlendMultiply || Mode == kDxBlendMultiplyAlpha) {
      uint32_t m = Mode == kDxBlendMultiply ? (HasCov ? Div255(255 * cov[i]) : 255) : k;
      sr = std::min(sr, sa);
      sg = std::min(sg, sa);
      sb = std::min(sb, sa);
      dr = Div255(dr * (255 - Div255((sa - sr) * m)));
      dg = Div255(dg * (255 - Div255((sa - sg) * m)));
      db = Div255(db * (255 - Div255((sa - sb) * m)));
    } else {
      if constexpr (Mode == kDxBlendInvertedSource) {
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

// The vector versions of the same formulas for the modes that whole-image draws use (alpha/none,
// add, subtract, multiply alpha), without coverage: SSE2 always, AVX2 where the processor has it.
// The formulas are written once, in graphics_composite_lanes.h, over each width's lane operations.
// Pixels are widened to 16-bit lanes; x / 255 is (x + 128 + ((x + 128) >> 8)) >> 8 as in the
// scalar code, so every width gives the same bytes. Three kinds of run:
//   General: the formula as written.
//   Copy:    alpha at full parameter over a source drawn opaque (transparency off), a copy.
//   Full:    parameter 255 and no colour: alpha blocks whose sources are all opaque are stored,
//            all-zero blocks are skipped (both exact), and add is a saturating byte add.
enum class RunKind { General, Copy, Full };

int gVectorCap = 2;  // 0 SSE2, 1 AVX2, 2 AVX-512

// The SSE2 lanes: four pixels a block.
namespace sse {
#define GRUX_LANES
using V = __m128i;
inline V Zero() { return _mm_setzero_si128(); }
inline V Set16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
inline V Add16(V a, V b) { return _mm_add_epi16(a, b); }
inline V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
inline V MulLo16(V a, V b) { return _mm_mullo_epi16(a, b); }
inline V MulHiU16(V a, V b) { return _mm_mulhi_epu16(a, b); }
inline V Min16(V a, V b) { return _mm_min_epi16(a, b); }
inline V SubsU16(V a, V b) { return _mm_subs_epu16(a, b); }
inline V AddsU8(V a, V b) { return _mm_adds_epu8(a, b); }
inline V And(V a, V b) { return _mm_and_si128(a, b); }
inline V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
inline V Or(V a, V b) { return _mm_or_si128(a, b); }
template <int N>
inline V Shl16(V a) { return _mm_slli_epi16(a, N); }
template <int N>
inline V Shr16(V a) { return _mm_srli_epi16(a, N); }
inline V UnpackLo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
inline V UnpackHi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
inline V PackUs16(V a, V b) { return _mm_packus_epi16(a, b); }
inline V AlphaLanes(V v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); }
inline V InverseAlphaWords(V v) {
  V a = _mm_srli_epi32(_mm_xor_si128(v, _mm_set1_epi32(-1)), 24);
  return _mm_or_si128(a, _mm_slli_epi32(a, 16));
}
#include "platform/graphics_composite_lanes.h"
#undef GRUX_LANES
}  // namespace sse

// `rows` rows of n pixels, `dstStride` and `srcStride` apart (the source stride is ignored for a
// solid colour, step 0).
template <int Mode, bool HasMul, RunKind Kind>
void CombineRowsSse(uint32_t* d, int dstStride, const uint32_t* s, int step, int srcStride, int n, int rows,
                    const CombineParams& p) {
  const __m128i zero = _mm_setzero_si128();
  const short mr = static_cast<short>(p.fr), mg = static_cast<short>(p.fg), mb = static_cast<short>(p.fb);
  const __m128i mul = _mm_set_epi16(256, mr, mg, mb, 256, mr, mg, mb);
  const __m128i k = _mm_set1_epi16(static_cast<short>(p.param));
  const __m128i alphaOnly = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i orAlpha = _mm_set1_epi32(static_cast<int>(p.orAlpha));
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  __m128i solid = _mm_or_si128(_mm_set1_epi32(static_cast<int>(*s)), orAlpha);
  const int ahead = n <= kNarrowRow ? kRowsAhead : 0;
  for (int row = 0; row < std::min(rows, ahead); ++row) PrefetchSpan(d + static_cast<intptr_t>(row) * dstStride, n);
  for (int row = 0; row < rows; ++row, d += dstStride, s += step ? srcStride : 0) {
    if (ahead != 0 && row + ahead < rows) PrefetchSpan(d + static_cast<intptr_t>(ahead) * dstStride, n);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
      __m128i sv = step ? _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), orAlpha) : solid;
      __m128i* dp = reinterpret_cast<__m128i*>(d + i);
      if constexpr (Kind == RunKind::Full && Mode == kDxBlendAdd) {
        _mm_storeu_si128(dp, _mm_adds_epu8(_mm_loadu_si128(dp), sv));
        continue;
      }
      if constexpr (Kind == RunKind::Copy && !HasMul) {
        _mm_storeu_si128(dp, sv);
        continue;
      }
      if constexpr (Kind == RunKind::Full) {
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(sv, alphaMask), alphaMask)) == 0xFFFF) {
          _mm_storeu_si128(dp, sv);
          continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sv, zero)) == 0xFFFF) continue;
        _mm_storeu_si128(dp, sse::OverFull(sv, _mm_loadu_si128(dp)));
        continue;
      }
      _mm_storeu_si128(dp, sse::CombineBlock<Mode, HasMul, Kind>(sv, _mm_loadu_si128(dp), mul, k, k, alphaOnly));
    }
    if (i < n) CombineRow<Mode, HasMul, false>(d + i, s + (step ? i : 0), step, n - i, p, nullptr);
  }
}

template <int Mode, bool HasMul, RunKind Kind>
void CombineRowSseBody(uint32_t* d, const uint32_t* s, int step, int n, const CombineParams& p, const uint8_t*) {
  CombineRowsSse<Mode, HasMul, Kind>(d, 0, s, step, 0, n, 1, p);
}

// Alpha through per-pixel coverage (rules and masks), four pixels at a time: each pixel's
// k = p x m / 255 spread over its four 16-bit lanes; the rest is CombineHalf's general blend.
template <bool HasMul>
void CombineRowCovSse(uint32_t* d, const uint32_t* s, int step, int n, const CombineParams& p, const uint8_t* cov) {
  const __m128i zero = _mm_setzero_si128();
  const short mr = static_cast<short>(p.fr), mg = static_cast<short>(p.fg), mb = static_cast<short>(p.fb);
  const __m128i mul = _mm_set_epi16(256, mr, mg, mb, 256, mr, mg, mb);
  const __m128i alphaOnly = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i orAlpha = _mm_set1_epi32(static_cast<int>(p.orAlpha));
  const uint32_t param = static_cast<uint32_t>(p.param);
  int i = 0;
  if (step == 1) {
    for (; i + 4 <= n; i += 4) {
      uint32_t cv;
      std::memcpy(&cv, cov + i, 4);
      if (cv == 0) continue;
      __m128i kv = sse::Div255(_mm_mullo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(cv)), zero),
                                               _mm_set1_epi16(static_cast<short>(param))));
      kv = _mm_unpacklo_epi16(kv, kv);  // k0 k0 k1 k1 k2 k2 k3 k3
      __m128i k01 = _mm_unpacklo_epi32(kv, kv), k23 = _mm_unpackhi_epi32(kv, kv);
      __m128i sv = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), orAlpha);
      __m128i* dp = reinterpret_cast<__m128i*>(d + i);
      _mm_storeu_si128(dp, sse::CombineBlock<kDxBlendAlpha, HasMul, RunKind::General>(sv, _mm_loadu_si128(dp), mul,
                                                                                     k01, k23, alphaOnly));
    }
  }
  if (i < n) {
    CombineRow<kDxBlendAlpha, HasMul, true>(d + i, s + static_cast<intptr_t>(i) * step, step, n - i, p, cov + i);
  }
}

#define GRUX_AVX2 __attribute__((target("avx2")))

// The AVX2 lanes: eight pixels a block, each 16-byte half of a register working as the SSE2 lanes do.
namespace avx2 {
#define GRUX_LANES GRUX_AVX2
using V = __m256i;
GRUX_LANES inline V Zero() { return _mm256_setzero_si256(); }
GRUX_LANES inline V Set16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
GRUX_LANES inline V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
GRUX_LANES inline V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
GRUX_LANES inline V MulLo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
GRUX_LANES inline V MulHiU16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
GRUX_LANES inline V Min16(V a, V b) { return _mm256_min_epi16(a, b); }
GRUX_LANES inline V SubsU16(V a, V b) { return _mm256_subs_epu16(a, b); }
GRUX_LANES inline V AddsU8(V a, V b) { return _mm256_adds_epu8(a, b); }
GRUX_LANES inline V And(V a, V b) { return _mm256_and_si256(a, b); }
GRUX_LANES inline V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
GRUX_LANES inline V Or(V a, V b) { return _mm256_or_si256(a, b); }
template <int N>
GRUX_LANES inline V Shl16(V a) { return _mm256_slli_epi16(a, N); }
template <int N>
GRUX_LANES inline V Shr16(V a) { return _mm256_srli_epi16(a, N); }
GRUX_LANES inline V UnpackLo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
GRUX_LANES inline V UnpackHi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
GRUX_LANES inline V PackUs16(V a, V b) { return _mm256_packus_epi16(a, b); }
GRUX_LANES inline V AlphaLanes(V v) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF); }
// One byte shuffle puts 255 - Sa in place.
GRUX_LANES inline V InverseAlphaWords(V v) {
  const V alphaWords = _mm256_setr_epi8(3, -128, 3, -128, 7, -128, 7, -128, 11, -128, 11, -128, 15, -128, 15, -128, 3,
                                        -128, 3, -128, 7, -128, 7, -128, 11, -128, 11, -128, 15, -128, 15, -128);
  return _mm256_shuffle_epi8(_mm256_xor_si256(v, _mm256_set1_epi32(-1)), alphaWords);
}
#include "platform/graphics_composite_lanes.h"
#undef GRUX_LANES
}  // namespace avx2

template <int Mode, bool HasMul, RunKind Kind>
GRUX_AVX2 void CombineRowsAvx2(uint32_t* d, int dstStride, const uint32_t* s, int step, int srcStride, int n, int rows,
                               const CombineParams& p) {
  const __m256i zero = _mm256_setzero_si256();
  const short mr = static_cast<short>(p.fr), mg = static_cast<short>(p.fg), mb = static_cast<short>(p.fb);
  const __m256i mul = _mm256_set_epi16(256, mr, mg, mb, 256, mr, mg, mb, 256, mr, mg, mb, 256, mr, mg, mb);
  const __m256i k = _mm256_set1_epi16(static_cast<short>(p.param));
  const __m256i alphaOnly = _mm256_set1_epi64x(static_cast<int64_t>(0xFFFF000000000000ull));
  const __m256i orAlpha = _mm256_set1_epi32(static_cast<int>(p.orAlpha));
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i solid = _mm256_or_si256(_mm256_set1_epi32(static_cast<int>(*s)), orAlpha);
  // The last partial block is read and written through a lane mask, so no scalar tail is needed.
  const int ahead = n <= kNarrowRow ? kRowsAhead : 0;
  for (int row = 0; row < std::min(rows, ahead); ++row) PrefetchSpan(d + static_cast<intptr_t>(row) * dstStride, n);
  for (int row = 0; row < rows; ++row, d += dstStride, s += step ? srcStride : 0) {
    if (ahead != 0 && row + ahead < rows) PrefetchSpan(d + static_cast<intptr_t>(ahead) * dstStride, n);
    for (int i = 0; i < n; i += 8) {
      bool whole = i + 8 <= n;
      __m256i lanesLeft = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lanes);
      int* dp = reinterpret_cast<int*>(d + i);
      const int* sp = reinterpret_cast<const int*>(s + i);
      __m256i sv = !step ? solid
                   : whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp))
                           : _mm256_maskload_epi32(sp, lanesLeft);
      sv = _mm256_or_si256(sv, orAlpha);
      __m256i dv = zero;
      __m256i out;
      if constexpr (Kind == RunKind::Copy && !HasMul) {
        out = sv;
      } else {
        if constexpr (Kind == RunKind::Full && Mode == kDxBlendAlpha) {
          if (whole && _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(sv, alphaMask), alphaMask)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp), sv);
            continue;
          }
          if (_mm256_testz_si256(sv, sv)) continue;
        }
        dv = whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp)) : _mm256_maskload_epi32(dp, lanesLeft);
        if constexpr (Kind == RunKind::Full && Mode == kDxBlendAdd) {
          out = _mm256_adds_epu8(dv, sv);
        } else if constexpr (Kind == RunKind::Full) {
          out = avx2::OverFull(sv, dv);
        } else {
          out = avx2::CombineBlock<Mode, HasMul, Kind>(sv, dv, mul, k, k, alphaOnly);
        }
      }
      if (whole) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp), out);
      } else {
        _mm256_maskstore_epi32(dp, lanesLeft, out);
      }
    }
  }
}

template <int Mode, bool HasMul, RunKind Kind>
GRUX_AVX2 void CombineRowAvx2Body(uint32_t* d, const uint32_t* s, int step, int n, const CombineParams& p,
                                  const uint8_t*) {
  CombineRowsAvx2<Mode, HasMul, Kind>(d, 0, s, step, 0, n, 1, p);
}

#define GRUX_AVX512 __attribute__((target("avx512f,avx512bw")))

GRUX_AVX512 inline __m512i Div255z(__m512i x) {
  return _mm512_mulhi_epu16(_mm512_add_epi16(x, _mm512_set1_epi16(128)), _mm512_set1_epi16(257));
}

// One block of FullRowsAvx512: all sixteen lanes (Whole), or those in `lanes`.
template <int Mode, bool Whole>
GRUX_AVX512 inline void FullBlockAvx512(uint32_t* d, __m512i sv, __mmask16 lanes) {
  if constexpr (Mode == kDxBlendAlpha) {
    // Alpha 255 is a source of at least 0xFF000000.
    const __m512i opaqueFloor = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    if (_mm512_mask_cmpge_epu32_mask(lanes, sv, opaqueFloor) == lanes) {
      if constexpr (Whole) {
        _mm512_storeu_si512(d, sv);
      } else {
        _mm512_mask_storeu_epi32(d, lanes, sv);
      }
      return;
    }
    if (_mm512_mask_test_epi32_mask(lanes, sv, sv) == 0) return;
  }
  __m512i dv = Whole ? _mm512_loadu_si512(d) : _mm512_maskz_loadu_epi32(lanes, d);
  __m512i out;
  if constexpr (Mode == kDxBlendAdd) {
    out = _mm512_adds_epu8(dv, sv);
  } else {
    // 255 - Sa in both 16-bit halves of each pixel; red and blue, then alpha and green, in the
    // low bytes of 16-bit lanes (no unpacking).
    const __m512i alphaWords = _mm512_set4_epi32(static_cast<int>(0x800F800Fu), static_cast<int>(0x800B800Bu),
                                                 static_cast<int>(0x80078007u), static_cast<int>(0x80038003u));
    __m512i inv = _mm512_shuffle_epi8(_mm512_xor_si512(sv, _mm512_set1_epi32(-1)), alphaWords);
    __m512i rb = Div255z(_mm512_mullo_epi16(_mm512_and_si512(dv, _mm512_set1_epi16(0xFF)), inv));
    __m512i ag = Div255z(_mm512_mullo_epi16(_mm512_srli_epi16(dv, 8), inv));
    out = _mm512_adds_epu8(sv, _mm512_or_si512(rb, _mm512_slli_epi16(ag, 8)));
  }
  if constexpr (Whole) {
    _mm512_storeu_si512(d, out);
  } else {
    _mm512_mask_storeu_epi32(d, lanes, out);
  }
}

// Alpha and add at full parameter without colour (the bulk of tiles, sprites and pictures),
// sixteen pixels at a time, the last block of a row masked; the same byte results as the Full
// runs above. Alpha runs never carry orAlpha (an opaque draw at full parameter is a copy).
template <int Mode>
GRUX_AVX512 void FullRowsAvx512(uint32_t* d, int dstStride, const uint32_t* s, int step, int srcStride, int n, int rows,
                                const CombineParams& p) {
  const __m512i orAlpha = _mm512_set1_epi32(static_cast<int>(Mode == kDxBlendAdd ? p.orAlpha : 0));
  const __m512i solid = _mm512_or_si512(_mm512_set1_epi32(static_cast<int>(*s)), orAlpha);
  const int whole = n & ~15;
  const __mmask16 tail = static_cast<__mmask16>((1u << (n & 15)) - 1);
  const int ahead = n <= kNarrowRow ? kRowsAhead : 0;
  for (int row = 0; row < std::min(rows, ahead); ++row) PrefetchSpan(d + static_cast<intptr_t>(row) * dstStride, n);
  for (int row = 0; row < rows; ++row, d += dstStride, s += step ? srcStride : 0) {
    if (ahead != 0 && row + ahead < rows) PrefetchSpan(d + static_cast<intptr_t>(ahead) * dstStride, n);
    int i = 0;
    for (; i < whole; i += 16) {
      __m512i sv = step ? _mm512_loadu_si512(s + i) : solid;
      if constexpr (Mode == kDxBlendAdd) sv = _mm512_or_si512(sv, orAlpha);
      FullBlockAvx512<Mode, true>(d + i, sv, 0xFFFF);
    }
    if (tail != 0) {
      __m512i sv = step ? _mm512_maskz_loadu_epi32(tail, s + i) : solid;
      if constexpr (Mode == kDxBlendAdd) sv = _mm512_or_si512(sv, orAlpha);
      FullBlockAvx512<Mode, false>(d + i, sv, tail);
    }
  }
}

template <int Mode>
GRUX_AVX512 void FullRowAvx512(uint32_t* d, const uint32_t* s, int step, int n, const CombineParams& p, const uint8_t*) {
  FullRowsAvx512<Mode>(d, 0, s, step, 0, n, 1, p);
}

bool HaveAvx512() {
  static const bool have = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return have && gVectorCap >= 2;
}

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have && gVectorCap >= 1;
}

using RowsFn = void (*)(uint32_t*, int, const uint32_t*, int, int, int, int, const CombineParams&);

// The row function and, for the modes with vector loops, a function for whole rectangles.
struct Combiner {
  CombineFn row = nullptr;
  RowsFn rows = nullptr;
};

template <int Mode, bool HasMul, RunKind Kind>
Combiner Widest() {
  if constexpr (Kind == RunKind::Full && !HasMul && (Mode == kDxBlendAlpha || Mode == kDxBlendAdd)) {
    if (HaveAvx512()) return {FullRowAvx512<Mode>, FullRowsAvx512<Mode>};
  }
  if (HaveAvx2()) return {CombineRowAvx2Body<Mode, HasMul, Kind>, CombineRowsAvx2<Mode, HasMul, Kind>};
  return {CombineRowSseBody<Mode, HasMul, Kind>, CombineRowsSse<Mode, HasMul, Kind>};
}

template <int Mode, bool HasMul>
Combiner PickVector(const CombineParams& p) {
  if constexpr (Mode == kDxBlendAlpha) {
    if (p.orAlpha != 0 && p.param == 255) return Widest<Mode, HasMul, RunKind::Copy>();
  }
  if constexpr ((Mode == kDxBlendAlpha || Mode == kDxBlendAdd) && !HasMul) {
    if (p.param == 255) return Widest<Mode, HasMul, RunKind::Full>();
  }
  return Widest<Mode, HasMul, RunKind::General>();
}

template <int Mode>
Combiner PickFor(bool mul, bool cov, const CombineParams& p) {
  if constexpr (Mode == kDxBlendAlpha || Mode == kDxBlendAdd || Mode == kDxBlendSubtract ||
                Mode == kDxBlendMultiplyAlpha) {
    if (!cov) return mul ? PickVector<Mode, true>(p) : PickVector<Mode, false>(p);
  }
  if constexpr (Mode == kDxBlendAlpha) return {mul ? CombineRowCovSse<true> : CombineRowCovSse<false>, nullptr};
  if (mul) return {cov ? CombineRow<Mode, true, true> : CombineRow<Mode, true, false>, nullptr};
  return {cov ? CombineRow<Mode, false, true> : CombineRow<Mode, false, false>, nullptr};
}

// The combine functions for the current mode; `p` must already carry the parameter and orAlpha.
Combiner PickCombine(int mode, bool mul, bool cov, const CombineParams& p) {
  switch (mode) {
    case kDxBlendAdd: return PickFor<kDxBlendAdd>(mul, cov, p);
    case kDxBlendSubtract: return PickFor<kDxBlendSubtract>(mul, cov, p);
    case kDxBlendMultiply: return PickFor<kDxBlendMultiply>(mul, cov, p);
    case kDxBlendMultiplyAlpha: return PickFor<kDxBlendMultiplyAlpha>(mul, cov, p);
    case kDxBlendInvertedSource: return PickFor<kDxBlendInvertedSource>(mul, cov, p);
    default: return PickFor<kDxBlendAlpha>(mul, cov, p);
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

// Bilinear samples where all four taps of every sample lie inside the source, several at a time:
// u and v are 16.16 positions already moved back by half a pixel. Each sample's two pixel pairs,
// (x, x + 1) of rows y and y + 1, are split into left and right pixels, one per 32-bit lane, and
// each pixel into red-blue and alpha-green words, so one 16-bit multiply serves a whole block.
// The arithmetic is the one-at-a-time loop's (vertical, then horizontal, 8-bit weights); for
// f in 0..255, (t x (256 - f) + b x f) >> 8 is computed as t + ((b - t) x 128 x 2f >> 16), the
// same value with one signed 16-bit multiply. Inside the source every position fits 32 bits
// (sides are at most 16384 pixels), so y x stride + x is one multiply-add of 16-bit words.

inline long long PixelPair(const uint32_t* row, int index) {
  long long v;
  std::memcpy(&v, row + index, sizeof v);
  return v;
}

inline __m128i LerpWords(__m128i t, __m128i b, __m128i w2) {
  return _mm_add_epi16(t, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(b, t), 7), w2));
}

// Left and right pixels of four samples from their pixel pairs (pairs of samples 0, 1 in `lo`,
// of 2, 3 in `hi`), the weights 2fx and 2fy in both words of each lane, the result in order.
inline __m128i FourBilinear(__m128i topLo, __m128i topHi, __m128i bottomLo, __m128i bottomHi, __m128i wx, __m128i wy) {
  const __m128i lowBytes = _mm_set1_epi16(0xFF);
  auto left = [](__m128i a, __m128i b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
  };
  auto right = [](__m128i a, __m128i b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
  };
  __m128i tl = left(topLo, topHi), tr = right(topLo, topHi);
  __m128i bl = left(bottomLo, bottomHi), br = right(bottomLo, bottomHi);
  __m128i lrb = LerpWords(_mm_and_si128(tl, lowBytes), _mm_and_si128(bl, lowBytes), wy);
  __m128i lag = LerpWords(_mm_srli_epi16(tl, 8), _mm_srli_epi16(bl, 8), wy);
  __m128i rrb = LerpWords(_mm_and_si128(tr, lowBytes), _mm_and_si128(br, lowBytes), wy);
  __m128i rag = LerpWords(_mm_srli_epi16(tr, 8), _mm_srli_epi16(br, 8), wy);
  return _mm_or_si128(LerpWords(lrb, rrb, wx), _mm_slli_epi16(LerpWords(lag, rag, wx), 8));
}

// Four samples at a time with SSE2; returns the number done (a multiple of four).
int BilinearInsideSse(const Surface& s, int64_t u, int64_t v, int64_t stepU, int64_t stepV, int n, uint32_t* out,
                      uint32_t orAlpha) {
  __m128i uv = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(u)),
                             _mm_setr_epi32(0, static_cast<int>(stepU), static_cast<int>(stepU * 2),
                                            static_cast<int>(stepU * 3)));
  __m128i vv = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(v)),
                             _mm_setr_epi32(0, static_cast<int>(stepV), static_cast<int>(stepV * 2),
                                            static_cast<int>(stepV * 3)));
  const __m128i stepU4 = _mm_set1_epi32(static_cast<int>(stepU * 4));
  const __m128i stepV4 = _mm_set1_epi32(static_cast<int>(stepV * 4));
  const __m128i strideWords = _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(s.stride) << 16) | 1u));
  const __m128i highWords = _mm_set1_epi32(static_cast<int>(0xFFFF0000u));
  const __m128i weightBits = _mm_set1_epi32(0x1FE);
  const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(orAlpha));
  const uint32_t* base = s.pixels;
  const uint32_t* below = s.pixels + s.stride;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i xy = _mm_or_si128(_mm_srli_epi32(uv, 16), _mm_and_si128(vv, highWords));
    __m128i index = _mm_madd_epi16(xy, strideWords);
    // Byte 1 of each position is its weight f; 2f in both words of the lane.
    __m128i wx = _mm_and_si128(_mm_srli_epi32(uv, 7), weightBits), wy = _mm_and_si128(_mm_srli_epi32(vv, 7), weightBits);
    wx = _mm_or_si128(wx, _mm_slli_epi32(wx, 16));
    wy = _mm_or_si128(wy, _mm_slli_epi32(wy, 16));
    alignas(16) int at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
    __m128i tLo = _mm_set_epi64x(PixelPair(base, at[1]), PixelPair(base, at[0]));
    __m128i tHi = _mm_set_epi64x(PixelPair(base, at[3]), PixelPair(base, at[2]));
    __m128i bLo = _mm_set_epi64x(PixelPair(below, at[1]), PixelPair(below, at[0]));
    __m128i bHi = _mm_set_epi64x(PixelPair(below, at[3]), PixelPair(below, at[2]));
    __m128i px = FourBilinear(tLo, tHi, bLo, bHi, wx, wy);
    // With orAlpha every tap's alpha reads 255, and so does their blend.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(px, alphaBits));
    uv = _mm_add_epi32(uv, stepU4);
    vv = _mm_add_epi32(vv, stepV4);
  }
  return i;
}

#define GRUX_AVX512_BILINEAR __attribute__((target("avx512f,avx512bw")))

GRUX_AVX512_BILINEAR inline __m512i LerpWordsZ(__m512i t, __m512i b, __m512i w2) {
  return _mm512_add_epi16(t, _mm512_mulhi_epi16(_mm512_slli_epi16(_mm512_sub_epi16(b, t), 7), w2));
}

// The sixteen lanes' source positions (16.16) for a span, their step per block of sixteen, and
// the row stride as the word pair that turns (x, y) into an index.
struct GatherLanes {
  __m512i uv, vv, stepU16, stepV16, strideWords;
};

GRUX_AVX512_BILINEAR inline GatherLanes StartGatherLanes(const Surface& s, int64_t u, int64_t v, int64_t stepU,
                                                         int64_t stepV) {
  const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  GatherLanes g;
  g.uv = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(u)),
                          _mm512_mullo_epi32(lane, _mm512_set1_epi32(static_cast<int>(stepU))));
  g.vv = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(v)),
                          _mm512_mullo_epi32(lane, _mm512_set1_epi32(static_cast<int>(stepV))));
  g.stepU16 = _mm512_set1_epi32(static_cast<int>(stepU * 16));
  g.stepV16 = _mm512_set1_epi32(static_cast<int>(stepV * 16));
  g.strideWords = _mm512_set1_epi32(static_cast<int>((static_cast<uint32_t>(s.stride) << 16) | 1u));
  return g;
}

// Sixteen samples at a time, the last block masked; the steps must be below 2^26 (1024 source
// pixels a pixel), so that 16 of them fit 32 bits. Returns n.
GRUX_AVX512_BILINEAR int BilinearInsideAvx512(const Surface& s, int64_t u, int64_t v, int64_t stepU, int64_t stepV,
                                              int n, uint32_t* out, uint32_t orAlpha) {
  GatherLanes g = StartGatherLanes(s, u, v, stepU, stepV);
  __m512i uv = g.uv, vv = g.vv;
  const __m512i stepU16 = g.stepU16, stepV16 = g.stepV16, strideWords = g.strideWords;
  const __m512i lowBytes = _mm512_set1_epi16(0xFF);
  const __m512i weightBytes = _mm512_set4_epi32(static_cast<int>(0x800D800Du), static_cast<int>(0x80098009u),
                                                static_cast<int>(0x80058005u), static_cast<int>(0x80018001u));
  const __m512i alphaBits = _mm512_set1_epi32(static_cast<int>(orAlpha));
  const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i odd = _mm512_add_epi32(even, _mm512_set1_epi32(1));
  const uint32_t* base = s.pixels;
  const uint32_t* below = s.pixels + s.stride;
  for (int i = 0; i < n; i += 16) {
    // x in the low word, y in the high word of each lane.
    __m512i xy = _mm512_mask_blend_epi16(static_cast<__mmask32>(0xAAAAAAAAu), _mm512_srli_epi32(uv, 16), vv);
    __m512i index = _mm512_madd_epi16(xy, strideWords);
    __m512i wx = _mm512_shuffle_epi8(uv, weightBytes), wy = _mm512_shuffle_epi8(vv, weightBytes);
    wx = _mm512_add_epi16(wx, wx);
    wy = _mm512_add_epi16(wy, wy);
    // The last block reads and writes only the samples that are left.
    const __mmask16 lanes = n - i >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << (n - i)) - 1);
    const __mmask8 lanesLo = static_cast<__mmask8>(lanes), lanesHi = static_cast<__mmask8>(lanes >> 8);
    __m256i indexLo = _mm512_castsi512_si256(index), indexHi = _mm512_extracti64x4_epi64(index, 1);
    const __m512i zero = _mm512_setzero_si512();
    __m512i t0 = _mm512_mask_i32gather_epi64(zero, lanesLo, indexLo, base, 4);
    __m512i t1 = _mm512_mask_i32gather_epi64(zero, lanesHi, indexHi, base, 4);
    __m512i b0 = _mm512_mask_i32gather_epi64(zero, lanesLo, indexLo, below, 4);
    __m512i b1 = _mm512_mask_i32gather_epi64(zero, lanesHi, indexHi, below, 4);
    __m512i tl = _mm512_permutex2var_epi32(t0, even, t1), tr = _mm512_permutex2var_epi32(t0, odd, t1);
    __m512i bl = _mm512_permutex2var_epi32(b0, even, b1), br = _mm512_permutex2var_epi32(b0, odd, b1);
    __m512i lrb = LerpWordsZ(_mm512_and_si512(tl, lowBytes), _mm512_and_si512(bl, lowBytes), wy);
    __m512i lag = LerpWordsZ(_mm512_srli_epi16(tl, 8), _mm512_srli_epi16(bl, 8), wy);
    __m512i rrb = LerpWordsZ(_mm512_and_si512(tr, lowBytes), _mm512_and_si512(br, lowBytes), wy);
    __m512i rag = LerpWordsZ(_mm512_srli_epi16(tr, 8), _mm512_srli_epi16(br, 8), wy);
    __m512i px = _mm512_or_si512(LerpWordsZ(lrb, rrb, wx), _mm512_slli_epi16(LerpWordsZ(lag, rag, wx), 8));
    _mm512_mask_storeu_epi32(out + i, lanes, _mm512_or_si512(px, alphaBits));
    uv = _mm512_add_epi32(uv, stepU16);
    vv = _mm512_add_epi32(vv, stepV16);
  }
  return n;
}

// Sixteen nearest samples at a time, every one inside the source, the last block masked; the
// steps must be below 2^26, as above. Returns n.
GRUX_AVX512_BILINEAR int NearestInsideAvx512(const Surface& s, int64_t u, int64_t v, int64_t stepU, int64_t stepV,
                                             int n, uint32_t* out, uint32_t orAlpha) {
  GatherLanes g = StartGatherLanes(s, u, v, stepU, stepV);
  __m512i uv = g.uv, vv = g.vv;
  const __m512i stepU16 = g.stepU16, stepV16 = g.stepV16, strideWords = g.strideWords;
  const __m512i alphaBits = _mm512_set1_epi32(static_cast<int>(orAlpha));
  const __m512i zero = _mm512_setzero_si512();
  for (int i = 0; i < n; i += 16) {
    __m512i xy = _mm512_mask_blend_epi16(static_cast<__mmask32>(0xAAAAAAAAu), _mm512_srli_epi32(uv, 16), vv);
    __m512i index = _mm512_madd_epi16(xy, strideWords);
    const __mmask16 lanes = n - i >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << (n - i)) - 1);
    __m512i px = _mm512_mask_i32gather_epi32(zero, lanes, index, s.pixels, 4);
    _mm512_mask_storeu_epi32(out + i, lanes, _mm512_or_si512(px, alphaBits));
    uv = _mm512_add_epi32(uv, stepU16);
    vv = _mm512_add_epi32(vv, stepV16);
  }
  return n;
}

GRUX_AVX2 inline __m256i LerpWordsY(__m256i t, __m256i b, __m256i w2) {
  return _mm256_add_epi16(t, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(b, t), 7), w2));
}

GRUX_AVX2 inline __m256i PairsY(const uint32_t* row, int a, int b, int c, int d) {
  return _mm256_set_epi64x(PixelPair(row, d), PixelPair(row, c), PixelPair(row, b), PixelPair(row, a));
}
// 32-bit lanes 0, 2 of a, 0, 2 of b, then the same from the upper halves (and 1, 3 for OddLanesY).
GRUX_AVX2 inline __m256i EvenLanesY(__m256i a, __m256i b) {
  return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}
GRUX_AVX2 inline __m256i OddLanesY(__m256i a, __m256i b) {
  return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}

// Eight samples at a time with AVX2; returns the number done (a multiple of eight). The pixel
// pairs are plain loads: gathers are slow on many processors.
GRUX_AVX2 int BilinearInsideAvx2(const Surface& s, int64_t u, int64_t v, int64_t stepU, int64_t stepV, int n,
                                 uint32_t* out, uint32_t orAlpha) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i uv = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(u)),
                                _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(stepU))));
  __m256i vv = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(v)),
                                _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(stepV))));
  const __m256i stepU8 = _mm256_set1_epi32(static_cast<int>(stepU * 8));
  const __m256i stepV8 = _mm256_set1_epi32(static_cast<int>(stepV * 8));
  const __m256i strideWords = _mm256_set1_epi32(static_cast<int>((static_cast<uint32_t>(s.stride) << 16) | 1u));
  const __m256i lowBytes = _mm256_set1_epi16(0xFF);
  const __m256i weightBytes = _mm256_setr_epi8(1, -128, 1, -128, 5, -128, 5, -128, 9, -128, 9, -128, 13, -128, 13,
                                               -128, 1, -128, 1, -128, 5, -128, 5, -128, 9, -128, 9, -128, 13, -128,
                                               13, -128);
  const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(orAlpha));
  const uint32_t* base = s.pixels;
  const uint32_t* below = s.pixels + s.stride;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i xy = _mm256_blend_epi16(_mm256_srli_epi32(uv, 16), vv, 0xAA);
    __m256i index = _mm256_madd_epi16(xy, strideWords);
    __m256i wx = _mm256_shuffle_epi8(uv, weightBytes), wy = _mm256_shuffle_epi8(vv, weightBytes);
    wx = _mm256_add_epi16(wx, wx);
    wy = _mm256_add_epi16(wy, wy);
    alignas(32) int at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
    // Pairs 0, 1, 4, 5 and 2, 3, 6, 7, so that the in-lane shuffles give samples 0..7 in order.
    __m256i t0 = PairsY(base, at[0], at[1], at[4], at[5]), t1 = PairsY(base, at[2], at[3], at[6], at[7]);
    __m256i b0 = PairsY(below, at[0], at[1], at[4], at[5]), b1 = PairsY(below, at[2], at[3], at[6], at[7]);
    __m256i tl = EvenLanesY(t0, t1), tr = OddLanesY(t0, t1), bl = EvenLanesY(b0, b1), br = OddLanesY(b0, b1);
    __m256i lrb = LerpWordsY(_mm256_and_si256(tl, lowBytes), _mm256_and_si256(bl, lowBytes), wy);
    __m256i lag = LerpWordsY(_mm256_srli_epi16(tl, 8), _mm256_srli_epi16(bl, 8), wy);
    __m256i rrb = LerpWordsY(_mm256_and_si256(tr, lowBytes), _mm256_and_si256(br, lowBytes), wy);
    __m256i rag = LerpWordsY(_mm256_srli_epi16(tr, 8), _mm256_srli_epi16(br, 8), wy);
    __m256i px = _mm256_or_si256(LerpWordsY(lrb, rrb, wx), _mm256_slli_epi16(LerpWordsY(lag, rag, wx), 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(px, alphaBits));
    uv = _mm256_add_epi32(uv, stepU8);
    vv = _mm256_add_epi32(vv, stepV8);
  }
  return i;
}

// Floor, ceiling and llround without library calls, exact for the clamped or bounded values
// used here (the draw path calls them many times per draw).
inline int FloorClamped(double v) {
  v = std::clamp(v, -1e9, 1e9);
  int i = static_cast<int>(v);
  return i > v ? i - 1 : i;
}
inline int CeilClamped(double v) {
  v = std::clamp(v, -1e9, 1e9);
  int i = static_cast<int>(v);
  return i < v ? i + 1 : i;
}
// Round half away from zero, as llround, for |v| below 2^62 (x - trunc(x) is exact); without
// branches, which the start of every sampled row would mispredict.
inline int64_t RoundHalfAway(double v) {
  int64_t t = static_cast<int64_t>(v);
  double rest = v - static_cast<double>(t);
  return t + static_cast<int64_t>(rest >= 0.5) - static_cast<int64_t>(rest <= -0.5);
}

// Samples n pixels along a line of the source, 16.16 fixed point. Outside the source (without
// repeat) the sample is transparent; bilinear samples blend towards it at the edges.
void FetchAffine(const Surface& s, double u0, double v0, double du, double dv, int n, uint32_t* out,
                 bool bilinear, bool repeat, uint32_t orAlpha) {
  int64_t u = RoundHalfAway(u0 * 65536.0), v = RoundHalfAway(v0 * 65536.0);
  int64_t stepU = RoundHalfAway(du * 65536.0), stepV = RoundHalfAway(dv * 65536.0);
  auto pixel = [&](int64_t x, int64_t y) -> uint32_t {
    if (repeat) {
      return s.Row(Wrap(y, s.height))[Wrap(x, s.width)] | orAlpha;
    }
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
    return s.Row(static_cast<int>(y))[x] | orAlpha;
  };
  if (!bilinear) {
    if (repeat) {
      for (int i = 0; i < n; ++i, u += stepU, v += stepV) out[i] = pixel(u >> 16, v >> 16);
      return;
    }
    // The samples inside the source are one run of i (u and v are linear in i); outside it they
    // are transparent, and inside it no sample needs a check.
    auto inside = [&](int i) {
      int64_t x = (u + i * stepU) >> 16, y = (v + i * stepV) >> 16;
      return x >= 0 && y >= 0 && x < s.width && y < s.height;
    };
    int first = 0, last = n;
    while (first < n && !inside(first)) out[first++] = 0;
    while (last > first && !inside(last - 1)) out[--last] = 0;
    constexpr int64_t kGatherStep = int64_t{1} << 26;
    if (last > first && HaveAvx512() && std::abs(stepU) < kGatherStep && std::abs(stepV) < kGatherStep) {
      NearestInsideAvx512(s, u + first * stepU, v + first * stepV, stepU, stepV, last - first, out + first, orAlpha);
      return;
    }
    int64_t uu = u + first * stepU, vv = v + first * stepV;
    // A copy the stores through `out` cannot alias, so it stays in a register.
    const uint32_t alphaBits = orAlpha;
    if (stepV == 0) {
      const uint32_t* row = s.Row(static_cast<int>(vv >> 16));
      for (int i = first; i < last; ++i, uu += stepU) out[i] = row[uu >> 16] | alphaBits;
    } else {
      for (int i = first; i < last; ++i, uu += stepU, vv += stepV)
        out[i] = s.Row(static_cast<int>(vv >> 16))[uu >> 16] | alphaBits;
    }
    return;
  }
  const int64_t maxX = s.width - 1, maxY = s.height - 1;
  // Sample i reads pixels (x, y) to (x + 1, y + 1) of u_i - 0.5, v_i - 0.5. Where all four lie
  // inside is one run of i (u and v are linear in i); it takes the unchecked loop.
  auto inside = [&](int i) {
    int64_t x = (u + i * stepU - 32768) >> 16, y = (v + i * stepV - 32768) >> 16;
    return x >= 0 && y >= 0 && x < maxX && y < maxY;
  };
  auto edgeSample = [&](int i) {
    int64_t uu = u + i * stepU - 32768, vv = v + i * stepV - 32768;
    int64_t x = uu >> 16, y = vv >> 16;
    uint32_t fx = static_cast<uint32_t>((uu >> 8) & 0xFF), fy = static_cast<uint32_t>((vv >> 8) & 0xFF);
    uint32_t top = Lerp(pixel(x, y), pixel(x + 1, y), fx);
    uint32_t bottom = Lerp(pixel(x, y + 1), pixel(x + 1, y + 1), fx);
    out[i] = Lerp(top, bottom, fy);
  };
  int first = 0, last = n;
  while (first < n && !inside(first)) edgeSample(first++);
  while (last > first && !inside(last - 1)) edgeSample(--last);
  int i = first;
  constexpr int64_t kVectorStep = int64_t{1} << 26;
  if (last > i && HaveAvx512() && std::abs(stepU) < kVectorStep && std::abs(stepV) < kVectorStep) {
    i += BilinearInsideAvx512(s, u + i * stepU - 32768, v + i * stepV - 32768, stepU, stepV, last - i, out + i,
                              orAlpha);
  }
  if (last - i >= 8 && HaveAvx2()) {
    i += BilinearInsideAvx2(s, u + i * stepU - 32768, v + i * stepV - 32768, stepU, stepV, last - i, out + i, orAlpha);
  }
  if (last - i >= 4) {
    i += BilinearInsideSse(s, u + i * stepU - 32768, v + i * stepV - 32768, stepU, stepV, last - i, out + i, orAlpha);
  }
  const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(orAlpha));
  const __m128i zero = _mm_setzero_si128();
  for (; i < last; ++i) {
    int64_t uu = u + i * stepU - 32768, vv = v + i * stepV - 32768;
    int64_t x = uu >> 16, y = vv >> 16;
    uint32_t fx = static_cast<uint32_t>((uu >> 8) & 0xFF), fy = static_cast<uint32_t>((vv >> 8) & 0xFF);
    const uint32_t* r0 = s.Row(static_cast<int>(y)) + x;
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
  *xl = CeilClamped(std::max(lo, -1e9) - 0.5);
  *xr = CeilClamped(std::min(hi, 1e9) - 0.5);
  return *xl < *xr;
}

// True for a four-cornered polygon whose sides run along the axes.
bool IsUprightRect(const PointF* p, int count) {
  if (count != 4) return false;
  return (p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x) ||
         (p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y);
}

// The first pixel whose centre lies at or beyond coordinate v (the rule SpanOf uses).
int CentreEdge(double v) { return CeilClamped(std::clamp(v, -1e9, 1e9) - 0.5); }

bool IsIntegerTranslation(const Affine& m) {
  // SaneMap has bounded c and f, so the casts are exact tests for whole numbers.
  return m.a == 1 && m.b == 0 && m.d == 0 && m.e == 1 && m.c == static_cast<double>(static_cast<int64_t>(m.c)) &&
         m.f == static_cast<double>(static_cast<int64_t>(m.f));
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

// Rule coverage of n pixels: each pixel's grey (its green) looked up in the per-draw table.
void RuleRowPlain(uint8_t* c, const uint32_t* rule, int n, const uint8_t* table) {
  for (int i = 0; i < n; ++i) c[i] = table[(rule[i] >> 8) & 0xFF];
}

// 64 pixels at a time: their greys gathered into one register of bytes, then looked up in
// the table's two halves with byte permutes (bit 7 of each grey picks the half).
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void RuleRowVbmi(uint8_t* c, const uint32_t* rule, int n,
                                                                      const uint8_t* table) {
  const __m512i lo = _mm512_loadu_si512(table);
  const __m512i lo2 = _mm512_loadu_si512(table + 64);
  const __m512i hi = _mm512_loadu_si512(table + 128);
  const __m512i hi2 = _mm512_loadu_si512(table + 192);
  // Byte 1 of each of 32 pixels in two registers, the list given twice.
  alignas(64) static const uint8_t kGreen[64] = {
      1,   5,   9,   13,  17,  21,  25,  29,  33,  37,  41,  45,  49,  53,  57,  61,  65,  69,  73,  77,  81,  85,
      89,  93,  97,  101, 105, 109, 113, 117, 121, 125, 1,   5,   9,   13,  17,  21,  25,  29,  33,  37,  41,  45,
      49,  53,  57,  61,  65,  69,  73,  77,  81,  85,  89,  93,  97,  101, 105, 109, 113, 117, 121, 125};
  const __m512i pick = _mm512_load_si512(kGreen);
  int i = 0;
  for (; i + 64 <= n; i += 64) {
    __m512i a = _mm512_loadu_si512(rule + i), b = _mm512_loadu_si512(rule + i + 16);
    __m512i d = _mm512_loadu_si512(rule + i + 32), e = _mm512_loadu_si512(rule + i + 48);
    // Greens of pixels 0..31 (from a, b) and 32..63 (from d, e), each in both halves.
    __m512i g0 = _mm512_permutex2var_epi8(a, pick, b);
    __m512i g1 = _mm512_permutex2var_epi8(d, pick, e);
    __m512i g = _mm512_mask_blend_epi64(0xF0, g0, g1);
    __m512i vlo = _mm512_permutex2var_epi8(lo, g, lo2);
    __m512i vhi = _mm512_permutex2var_epi8(hi, g, hi2);
    __mmask64 upper = _mm512_movepi8_mask(g);
    _mm512_storeu_si512(c + i, _mm512_mask_blend_epi8(upper, vlo, vhi));
  }
  RuleRowPlain(c + i, rule + i, n - i, table);
}

bool HaveVbmi() {
  static const bool have = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
  return have;
}

void RuleRow(uint8_t* c, const uint32_t* rule, int n, const uint8_t* table) {
  if (gVectorCap >= 2 && HaveVbmi()) {
    RuleRowVbmi(c, rule, n, table);
  } else {
    RuleRowPlain(c, rule, n, table);
  }
}

}  // namespace

DrawState& DrawingState() { return gState; }

void CapVectorWidth(int level) { gVectorCap = std::clamp(level, 0, 2); }
int VectorWidthCap() { return gVectorCap; }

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
  // Clamped first: corners may lie far outside the int range.
  int y0 = std::max(0, FloorClamped(minY));
  int y1 = std::min(dst.height, CeilClamped(maxY));
  int x0 = std::max(0, FloorClamped(minX));
  int x1 = std::min(dst.width, CeilClamped(maxX));
  if (x0 >= x1 || y0 >= y1) return;

  ColourMul mul{st.bright[0] * r.colour.r / 255, st.bright[1] * r.colour.g / 255, st.bright[2] * r.colour.b / 255};
  bool integer = IsIntegerTranslation(r.map) && !r.repeat;
  bool maskActive = MaskActive();
  bool bilinear = st.sampling != 0 && !integer;
  uint32_t orAlpha = (!r.transparent || !r.src.hasAlpha) ? 0xFF000000u : 0;

  // pixman's fast path for nearest-sampled transforms (stretches, turns) of copy, alpha and add.
  if (r.srcView != nullptr && !integer && !bilinear && mul.Neutral() && !maskActive && r.rule == nullptr &&
      !r.repeat && r.polyCount == 4 &&
      (st.mode == kDxBlendNone || st.mode == kDxBlendAlpha || st.mode == kDxBlendAdd)) {
    pixman_op_t op = st.mode == kDxBlendAdd ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;
    pixman_image_t* mask = st.param < 255 ? SolidMask(st.param) : nullptr;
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
    pixman_image_set_filter(r.srcView, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_composite32(op, r.srcView, mask, targetImage->view, x0, y0, 0, 0, x0, y0, x1 - x0, y1 - y0);
    pixman_image_set_transform(r.srcView, nullptr);
    return;
  }

  bool hasCov = maskActive || r.rule != nullptr;
  CombineParams params;
  params.param = st.param;
  params.SetMul(mul);
  // Whole-pixel translations read the source rows in place (orAlpha applied by the combine);
  // everything else is fetched into a scratch row with orAlpha already applied.
  params.orAlpha = integer ? orAlpha : 0;
  Combiner combiner = PickCombine(st.mode, !mul.Neutral(), hasCov, params);
  CombineFn combine = combiner.row;
  size_t width = static_cast<size_t>(x1 - x0);
  if (gRowBuffer.size() < width) gRowBuffer.resize(width);
  if (gCoverage.size() < width) gCoverage.resize(width);
  if (gMaskBytes.size() < width) gMaskBytes.resize(width);

  // The rule's coverage depends on its grey level alone: 256 entries once per draw.
  uint8_t ruleTable[256];
  if (r.rule != nullptr) {
    for (int g = 0; g < 256; ++g) ruleTable[g] = RuleCoverage(static_cast<uint32_t>(g) << 8, r.ruleBorder, r.ruleRange);
  }

  // An upright rectangle has the same span on every row: pixel centres inside it.
  int rectL = 0, rectR = 0;
  bool upright = IsUprightRect(r.poly, r.polyCount);
  if (upright) {
    rectL = std::max(x0, CentreEdge(minX));
    rectR = std::min(x1, CentreEdge(maxX));
    y0 = std::max(y0, CentreEdge(minY));
    y1 = std::min(y1, CentreEdge(maxY));
    if (rectL >= rectR) return;
    // A whole-pixel draw of a rectangle: one call for all rows.
    if (integer && combiner.rows != nullptr) {
      int sx = rectL + static_cast<int>(r.map.c), sy = y0 + static_cast<int>(r.map.f);
      int sx1 = rectR + static_cast<int>(r.map.c), sy1 = y1 + static_cast<int>(r.map.f);
      sx = std::max(sx, 0);
      sy = std::max(sy, 0);
      sx1 = std::min(sx1, r.src.width);
      sy1 = std::min(sy1, r.src.height);
      if (sx >= sx1 || sy >= sy1) return;
      int dx = sx - static_cast<int>(r.map.c), dy = sy - static_cast<int>(r.map.f);
      combiner.rows(dst.Row(dy) + dx, dst.stride, r.src.Row(sy) + sx, 1, r.src.stride, sx1 - sx, sy1 - sy, params);
      return;
    }
  }
  // A nearest-sampled draw whose source rows run along the destination rows (a stretch) reads
  // the same source row for several destination rows when it enlarges: that row is fetched once.
  const bool rowsRepeat = !integer && !bilinear && !r.repeat && r.map.b == 0 && r.map.d == 0;
  int fetchedL = 0, fetchedN = -1;
  int64_t fetchedRow = 0;
  for (int y = y0; y < y1; ++y) {
    int xl = rectL, xr = rectR;
    if (!upright) {
      if (!SpanOf(r.poly, r.polyCount, y, &xl, &xr)) continue;
      xl = std::max(xl, x0);
      xr = std::min(xr, x1);
    }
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
    } else {
      double cx = xl + 0.5, cy = y + 0.5;
      double v0 = r.map.d * cx + r.map.e * cy + r.map.f;
      // With b = d = 0 the row's u does not depend on y and its v only picks the source row.
      int64_t sourceRow = RoundHalfAway(v0 * 65536.0) >> 16;
      if (!rowsRepeat || xl != fetchedL || n != fetchedN || sourceRow != fetchedRow) {
        FetchAffine(r.src, r.map.a * cx + r.map.b * cy + r.map.c, v0, r.map.a, r.map.d, n, gRowBuffer.data(),
                    bilinear, r.repeat, orAlpha);
        fetchedL = xl;
        fetchedN = rowsRepeat ? n : -1;
        fetchedRow = sourceRow;
      }
      src = gRowBuffer.data();
    }
    const uint8_t* cov = nullptr;
    if (hasCov) {
      uint8_t* c = gCoverage.data();
      bool masked = maskActive && MaskRow(y, xl, n, gMaskBytes.data());
      if (masked) {
        for (int i = 0; i < n; ++i) c[i] = static_cast<uint8_t>(255 - gMaskBytes[i]);
      } else if (r.rule == nullptr) {
        std::fill(c, c + n, 255);
      }
      if (r.rule != nullptr) {
        // Pixels past the rule's right edge or below it are not shown.
        int inRule = integer && sy < r.rule->height ? std::clamp(r.rule->width - sx, 0, n) : 0;
        const uint32_t* rr = inRule > 0 ? r.rule->Row(sy) + sx : nullptr;
        if (masked) {
          for (int i = 0; i < inRule; ++i) c[i] = static_cast<uint8_t>(Div255(c[i] * ruleTable[(rr[i] >> 8) & 0xFF]));
        } else {
          // Unmasked coverage is 255, and 255 x t / 255 is t: the table's bytes as they stand.
          RuleRow(c, rr, inRule, ruleTable);
        }
        std::fill(c + inRule, c + n, 0);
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
  params.SetMul(ColourMul{st.bright[0], st.bright[1], st.bright[2]});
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
  PickCombine(st.mode, !neutral, cov != nullptr, params).row(d, &colour, 0, n, params, cov);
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
  DrawingState().mode = mode;
  DrawingState().param = std::clamp(param, 0, 255);
  return 0;
}

int DxGetBlendMode(int* mode, int* param) {
  if (mode) *mode = DrawingState().mode;
  if (param) *param = DrawingState().param;
  return 0;
}

int DxSetBrightness(int red, int green, int blue) {
  DrawingState().bright[0] = std::clamp(red, 0, 510);
  DrawingState().bright[1] = std::clamp(green, 0, 510);
  DrawingState().bright[2] = std::clamp(blue, 0, 510);
  return 0;
}

int DxSetSamplingMode(int mode) {
  DrawingState().sampling = mode > 0 ? 1 : 0;
  return 0;
}

int DxGetSamplingMode() { return DrawingState().sampling; }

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
