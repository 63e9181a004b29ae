// The renderer's primitives and one composed frame on a 1280x720 back buffer, each beside
// pixman's own composite of the same work (the *_Pixman cases), so the figures read as ratios.
// GRUX_BENCH_VECTOR_WIDTH=0 (SSE2) or 1 (AVX2) caps the compositor's vector width for a run.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/back_buffer.h"
#include "platform/dx_graphics.h"
#include "platform/graphics_internal.h"
#include "tests/support/tga_image.h"

namespace {

// The renderer's back buffer and pixman's destination are both this size, so each pair of cases
// covers the same pixels.
constexpr int kW = 1280, kH = 720;

// The images' straight pixels: a colour of each position and seed, with holes and half-covered
// pixels where asked.
uint32_t StraightPixel(int x, int y, uint32_t seed, bool holes) {
  // With holes, pixels where (x + y) % 7 == 0 are fully clear, the rest half-covered (128) where
  // (x * 5 + y) % 3 == 0, else opaque. For example, (0,0) is clear, (3,0) is half-covered because
  // 15 % 3 == 0, and (1,0) is opaque.
  uint32_t a = holes ? ((x + y) % 7 == 0 ? 0 : (x * 5 + y) % 3 == 0 ? 128 : 255) : 255;
  // The low 24 bits are the colour, and they differ with seed and position, so images made with
  // different seeds differ.
  uint32_t c = (seed * 2654435761u + static_cast<uint32_t>(x * 31 + y * 17)) & 0xFFFFFF;
  return (a << 24) | c;
}

// Builds straight ARGB pixels row by row and returns the renderer's image handle from ImageOf. It
// uses the same StraightPixel as PixmanImage, so a seed gives the same picture on both sides.
int Image(int w, int h, uint32_t seed, bool holes) {
  std::vector<uint32_t> argb;
  argb.reserve(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) argb.push_back(StraightPixel(x, y, seed, holes));
  return ImageOf(w, h, argb);
}

// Renderer image handles sit beside pixman images. The vectors own the pixels that
// pixman_image_create_bits wraps, so they must not be resized once their image exists.
struct Scene {
  int full = -1, tiles = -1, sprites = -1, picture = -1;
  int tileCells[16] = {};
  int spriteCells[12] = {};
  int font = -1;
  std::vector<uint32_t> pixmanDst;
  pixman_image_t* dst = nullptr;
  std::vector<uint32_t> fullPx, tilePx, spritePx, picturePx;
  pixman_image_t* fullImg = nullptr;
  pixman_image_t* tileImg = nullptr;
  pixman_image_t* spriteImg = nullptr;
  pixman_image_t* pictureImg = nullptr;
  pixman_image_t* halfMask = nullptr;
  std::vector<uint8_t> glyphPx;
  pixman_image_t* glyphs[16] = {};  // 9x16 a8 coverage masks standing in for rendered glyphs
  pixman_image_t* white = nullptr;
};

// Built on the first S() call and never freed. Every case shares it, and with it the renderer's
// back buffer and pixman's destination.
Scene* gScene = nullptr;

pixman_image_t* PixmanImage(std::vector<uint32_t>* px, int w, int h, uint32_t seed, bool holes) {
  px->resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // pixman's images hold premultiplied colour.
      const uint32_t c = StraightPixel(x, y, seed, holes), a = c >> 24;
      // Integer premultiplication. For example, alpha 128 and red 200 give 200 * 128 / 255 = 100.
      uint32_t r = ((c >> 16) & 0xFF) * a / 255, g = ((c >> 8) & 0xFF) * a / 255, b = (c & 0xFF) * a / 255;
      (*px)[static_cast<size_t>(y) * w + x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  // The stride is w * 4 bytes, one 32-bit pixel per column.
  return pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, px->data(), w * 4);
}

Scene& S() {
  if (gScene != nullptr) return *gScene;
  gScene = new Scene();
  Scene& s = *gScene;
  platform::GraphicsStart(kW, kH);
  // The cap is applied after GraphicsStart and before anything is drawn. std::atoi yields 0 for a
  // non-number, so such a value caps to SSE2.
  if (const char* width = std::getenv("GRUX_BENCH_VECTOR_WIDTH")) platform::gfx::CapVectorWidth(std::atoi(width));
  s.full = Image(kW, kH, 1, false);
  s.tiles = Image(256, 128, 2, true);
  // Cells 0–7 come from the top row of 32-pixel squares and cells 8–15 from the row below. For
  // example, cell 9 starts at (32,32).
  for (int i = 0; i < 16; ++i) s.tileCells[i] = DxSubImage((i % 8) * 32, (i / 8) * 32, 32, 32, s.tiles);
  s.sprites = Image(144, 256, 3, true);
  // Three columns of 48 by four rows of 64 fill the 144x256 sheet exactly. For example, cell 11
  // starts at (96,192).
  for (int i = 0; i < 12; ++i) s.spriteCells[i] = DxSubImage((i % 3) * 48, (i / 3) * 64, 48, 64, s.sprites);
  s.picture = Image(128, 128, 4, true);
  s.font = DxNewFont("MS Gothic", 16, 6, kDxFontAntialias);
  // Opaque black start. x8r8g8b8 has no alpha of its own.
  s.pixmanDst.assign(static_cast<size_t>(kW) * kH, 0xFF000000u);
  s.dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, s.pixmanDst.data(), kW * 4);
  s.fullImg = PixmanImage(&s.fullPx, kW, kH, 1, false);
  s.tileImg = PixmanImage(&s.tilePx, 256, 128, 2, true);
  s.spriteImg = PixmanImage(&s.spritePx, 144, 256, 3, true);
  s.pictureImg = PixmanImage(&s.picturePx, 128, 128, 4, true);
  // pixman colours use 16-bit channels, so 0x8080 is about half coverage. This mask is used by the
  // multiply and subtract cases.
  pixman_color_t half{0, 0, 0, 0x8080};
  s.halfMask = pixman_image_create_solid_fill(&half);
  // Stride of an a8 image is a multiple of 4 bytes.
  s.glyphPx.resize(16 * 12 * 16);
  for (int g = 0; g < 16; ++g) {
    // Each glyph takes 12 bytes by 16 rows, and only 9 bytes of each row are used.
    uint8_t* px = s.glyphPx.data() + g * 12 * 16;
    for (int y = 0; y < 16; ++y) {
      // Coverage is zero where (x*37 + y*11 + g*7) % 5 == 0. Otherwise it is (x + y + g) * 23
      // wrapped to 8 bits by the cast: x 8, y 15, g 15 gives 874, stored as 106.
      for (int x = 0; x < 9; ++x) px[y * 12 + x] = static_cast<uint8_t>((x * 37 + y * 11 + g * 7) % 5 == 0 ? 0 : (x + y + g) * 23);
    }
    s.glyphs[g] = pixman_image_create_bits(PIXMAN_a8, 9, 16, reinterpret_cast<uint32_t*>(px), 12);
  }
  pixman_color_t white{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  s.white = pixman_image_create_solid_fill(&white);
  return s;
}

// Run calls this before and after each case, so one case's blend, brightness or sampling never
// carries into the next.
void Reset() {
  DxSetBlendMode(kDxBlendNone, 255);
  DxSetBrightness(255, 255, 255);
  DxSetSamplingMode(0);
}

// --- The work of each primitive ---------------------------------------------------------------

void FullScreenBlit(Scene& s) {
  DxSetBlendMode(kDxBlendAlpha, 200);
  DxDrawImageAt(0, 0, s.full, 1);
}

void TileLayers(Scene& s) {
  DxSetBlendMode(kDxBlendNone, 255);
  int k = 0;
  for (int layer = 0; layer < 3; ++layer) {
    for (int y = 0; y < kH; y += 32) {
      // Each layer has 40 columns by 23 rows, because y reaches 704. That makes 920 draws a layer
      // and 2,760 over three layers, cycling through the 16 cells.
      for (int x = 0; x < kW; x += 32) DxDrawImageAt(x, y, s.tileCells[(k++) & 15], 1);
    }
  }
}

void Sprites(Scene& s) {
  DxSetBlendMode(kDxBlendAlpha, 255);
  // The modulus keeps each 48x64 sprite inside the buffer. For example, i = 20 lands at (708,
  // 404).
  for (int i = 0; i < 200; ++i) DxDrawImageAt((i * 97) % (kW - 48), (i * 53) % (kH - 64), s.spriteCells[i % 12], 1);
}

// Set only by RotatedPictures, which puts it back to -1 afterwards.
int gPictureFilter = -1;  // -1 all pictures; else only i % 10 == this

void Pictures(Scene& s) {
  for (int i = 0; i < 200; ++i) {
    if (gPictureFilter >= 0 && i % 10 != gPictureFilter) continue;
    // x stays in 0–1151 and y in 0–591, so the 128x128 picture always fits.
    int x = (i * 131) % (kW - 128), y = (i * 71) % (kH - 128);
    // Of the 200 pictures, 20 are rotated with sampling mode 1, 20 are added, and 160 are
    // alpha-blended.
    if (i % 10 == 0) {
      DxSetBlendMode(kDxBlendAlpha, 255);
      DxSetSamplingMode(1);
      DxDrawImageRotatedFast(x + 64.f, y + 64.f, 64.f, 64.f, 1.3f, 1.3f, 0.3f + i * 0.01f, s.picture, 1);
      DxSetSamplingMode(0);
    } else if (i % 10 == 1) {
      DxSetBlendMode(kDxBlendAdd, 255);
      DxDrawImageAt(x, y, s.picture, 1);
    } else {
      DxSetBlendMode(kDxBlendAlpha, 255);
      DxDrawImageAt(x, y, s.picture, 1);
    }
  }
}

void RotatedPictures(Scene& s) {
  // Draws only the 20 pictures with i % 10 == 0. Restoring -1 matters because Pictures is shared
  // with the full cases.
  gPictureFilter = 0;
  Pictures(s);
  gPictureFilter = -1;
}

void Tone(Scene& s) {
  // The darkening half of a screen tone: the map drawn with a per-channel brightness.
  DxSetBlendMode(kDxBlendNone, 255);
  DxSetBrightness(200, 180, 160);
  DxDrawImageAt(0, 0, s.full, 0);
  DxSetBrightness(255, 255, 255);
}

void Text(Scene& s) {
  static const char* line = "The quick brown fox jumps over the lazy dog 0123456789 ABCDEFGH";  // 64 glyphs
  // This draws 2000 / 64 + 1 = 32 lines of 64 glyphs, which is 2,048 glyphs. i % 40 never wraps,
  // so the last line sits at y 535.
  for (int i = 0; i < 2000 / 64 + 1; ++i) {
    DxDrawTextWithFont(8, 8 + (i % 40) * 17, line, DxColorValue(255, 255, 255), s.font);
  }
}

void SubtractPass(Scene& s) {
  DxSetBlendMode(kDxBlendSubtract, 128);
  DxDrawImageAt(0, 0, s.full, 1);
}

void MultiplyPass(Scene& s) {
  DxSetBlendMode(kDxBlendMultiplyAlpha, 200);
  DxDrawImageAt(0, 0, s.full, 1);
}

// --- pixman doing the same work ---------------------------------------------------------------

void PixmanFullScreen(Scene& s) {
  // 200 * 257 widens the 8-bit 200 to pixman's 16-bit scale, matching the renderer's blend amount
  // of 200.
  pixman_color_t c{0, 0, 0, 200 * 257};
  pixman_image_t* m = pixman_image_create_solid_fill(&c);
  pixman_image_composite32(PIXMAN_OP_OVER, s.fullImg, m, s.dst, 0, 0, 0, 0, 0, 0, kW, kH);
  pixman_image_unref(m);
}

void PixmanTiles(Scene& s) {
  int k = 0;
  for (int layer = 0; layer < 3; ++layer) {
    for (int y = 0; y < kH; y += 32) {
      for (int x = 0; x < kW; x += 32) {
        int cell = (k++) & 15;
        // The source offset selects the cell in the sheet, in the same order as tileCells.
        pixman_image_composite32(PIXMAN_OP_OVER, s.tileImg, nullptr, s.dst, (cell % 8) * 32, (cell / 8) * 32, 0, 0, x,
                                 y, 32, 32);
      }
    }
  }
}

void PixmanSprites(Scene& s) {
  for (int i = 0; i < 200; ++i) {
    int cell = i % 12;
    pixman_image_composite32(PIXMAN_OP_OVER, s.spriteImg, nullptr, s.dst, (cell % 3) * 48, (cell / 3) * 64, 0, 0,
                             (i * 97) % (kW - 48), (i * 53) % (kH - 64), 48, 64);
  }
}

void PixmanPictures(Scene& s) {
  for (int i = 0; i < 200; ++i) {
    int x = (i * 131) % (kW - 128), y = (i * 71) % (kH - 128);
    if (i % 10 == 0) {
      // pixman's transform maps destination to source. The matrix undoes a turn by a and a scale
      // by z, and its offsets send the screen centre (cx, cy) to the picture centre (64, 64).
      double a = 0.3 + i * 0.01, z = 1.3;
      double cs = std::cos(a), sn = std::sin(a);
      pixman_transform_t t;
      pixman_transform_init_identity(&t);
      double cx = x + 64.0, cy = y + 64.0;
      t.matrix[0][0] = pixman_double_to_fixed(cs / z);
      t.matrix[0][1] = pixman_double_to_fixed(sn / z);
      t.matrix[0][2] = pixman_double_to_fixed(64 - (cs * cx + sn * cy) / z);
      t.matrix[1][0] = pixman_double_to_fixed(-sn / z);
      t.matrix[1][1] = pixman_double_to_fixed(cs / z);
      t.matrix[1][2] = pixman_double_to_fixed(64 - (-sn * cx + cs * cy) / z);
      pixman_image_set_transform(s.pictureImg, &t);
      pixman_image_set_filter(s.pictureImg, PIXMAN_FILTER_BILINEAR, nullptr, 0);
      // For i = 10, the angle is 0.4: (0.921 + 0.389) * 64 * 1.3 is about 109.03, which rounds up
      // to 110. The composite then covers 220x220.
      int r = static_cast<int>(std::ceil(64 * z * (std::fabs(cs) + std::fabs(sn))));  // the turned bounding box
      // The source offset equals the destination offset, so each destination pixel goes through
      // the transform at its own screen position.
      pixman_image_composite32(PIXMAN_OP_OVER, s.pictureImg, nullptr, s.dst, static_cast<int>(cx) - r,
                               static_cast<int>(cy) - r, 0, 0, static_cast<int>(cx) - r, static_cast<int>(cy) - r,
                               2 * r, 2 * r);
      // Clears the transform so the unturned composites of this same image that follow are not
      // rotated.
      pixman_image_set_transform(s.pictureImg, nullptr);
    } else {
      // i % 10 == 1 uses ADD, matching the renderer's additive case.
      pixman_image_composite32(i % 10 == 1 ? PIXMAN_OP_ADD : PIXMAN_OP_OVER, s.pictureImg, nullptr, s.dst, 0, 0, 0, 0,
                               x, y, 128, 128);
    }
  }
}

void PixmanTone(Scene& s) {
  // pixman's nearest equivalent: the source IN a component-alpha colour mask.
  pixman_color_t c{200 * 257, 180 * 257, 160 * 257, 0xFFFF};
  pixman_image_t* m = pixman_image_create_solid_fill(&c);
  pixman_image_set_component_alpha(m, 1);
  pixman_image_composite32(PIXMAN_OP_SRC, s.fullImg, m, s.dst, 0, 0, 0, 0, 0, 0, kW, kH);
  pixman_image_unref(m);
}

void PixmanText(Scene& s) {
  // One glyph mask composite per glyph, as a text renderer on pixman would do.
  int glyph = 0;
  for (int i = 0; i < 2000 / 64 + 1; ++i) {
    for (int g = 0; g < 64; ++g, ++glyph) {
      // A white source through one of 16 coverage masks, cycled by glyph & 15. Each line spans 64
      // * 9 = 576 pixels.
      pixman_image_composite32(PIXMAN_OP_OVER, s.white, s.glyphs[glyph & 15], s.dst, 0, 0, 0, 0, 8 + g * 9,
                               8 + (i % 40) * 17, 9, 16);
    }
  }
}

void PixmanMultiply(Scene& s) {
  pixman_image_composite32(PIXMAN_OP_MULTIPLY, s.fullImg, s.halfMask, s.dst, 0, 0, 0, 0, 0, 0, kW, kH);
}

void PixmanSubtract(Scene& s) {
  // pixman has no subtract; the closest built-in is OUT_REVERSE (dest x (1 - src alpha)).
  pixman_image_composite32(PIXMAN_OP_OUT_REVERSE, s.fullImg, s.halfMask, s.dst, 0, 0, 0, 0, 0, 0, kW, kH);
}

template <void (*Work)(Scene&)>
void Run(benchmark::State& state) {
  Scene& s = S();
  Reset();
  for (auto _ : state) {
    Work(s);
    benchmark::ClobberMemory();
  }
  Reset();
}

void ComposedFrame(Scene& s) {
  // Clears the back buffer, then draws tiles, tone, sprites, pictures and text. The closing Reset
  // is needed because Pictures leaves the alpha blend set.
  DxClearDrawTarget();
  TileLayers(s);
  Tone(s);
  Sprites(s);
  Pictures(s);
  Text(s);
  Reset();
}

void PixmanComposedFrame(Scene& s) {
  // pixman_fill takes its stride in 32-bit units (kW) and 32 bits per pixel. It refills with the
  // same opaque black as the initial destination.
  pixman_fill(s.pixmanDst.data(), kW, 32, 0, 0, kW, kH, 0xFF000000u);
  PixmanTiles(s);
  PixmanTone(s);
  PixmanSprites(s);
  PixmanPictures(s);
  PixmanText(s);
}

}  // namespace

// Each renderer case is registered beside its pixman counterpart, so each pair's times can be read
// as a ratio.
BENCHMARK(Run<FullScreenBlit>)->Name("FullScreenAlphaBlit")->Unit(benchmark::kMicrosecond);
BENCHMARK(Run<PixmanFullScreen>)->Name("FullScreenAlphaBlit_Pixman")->Unit(benchmark::kMicrosecond);
BENCHMARK(Run<TileLayers>)->Name("Tiles2700")->Unit(benchmark::kMicrosecond);
BENCHMARK(Run<PixmanTiles>)->Name("Tiles2700_Pixman")->Unit(benchmark::kMicrosecond);
BENCHMARK(Run<Sprites>)->Name("Sprites200")->Unit(benchmark::kMicrosecond);
BENCHMARK(Run<PixmanSprites>)->Name("Sprites200_Pixman")->Unit(benchmark::kMicrosecond);
BENCHMARK(Run<Pictures>)->Name("Pictures200")->Unit(benchmark::kMicrosecond);
BENCHMARK(Run<PixmanPictures>)->Name("Pictures200_Pixman")->Unit(benchmark::kMicrosecond);
BENCHMARK(Run<RotatedPictures>)->Name("Pictures200_TheRotatedTwenty")->Unit(benchmark::kMicrosecond);
BENCHMARK(Run<Tone>)->Name("ToneBrightness")->Unit(benchmark::kMicrosecond);
BENCHMARK(Run<PixmanTone>)->Name("ToneBrightness_Pixman")->Unit(benchmark::kMicrosecond);
BENCHMARK(Run<SubtractPass>)->Name("FullScreenSubtract")->Unit(benchmark::kMicrosecond);
BENCHMARK(Run<PixmanSubtract>)->Name("FullScreenSubtract_PixmanOutReverse")->Unit(benchmark::kMicrosecond);
BENCHMARK(Run<MultiplyPass>)->Name("FullScreenMultiply")->Unit(benchmark::kMicrosecond);
BENCHMARK(Run<PixmanMultiply>)->Name("FullScreenMultiply_Pixman")->Unit(benchmark::kMicrosecond);
BENCHMARK(Run<Text>)->Name("Text2000Glyphs")->Unit(benchmark::kMicrosecond);
BENCHMARK(Run<PixmanText>)->Name("Text2000Glyphs_Pixman")->Unit(benchmark::kMicrosecond);
BENCHMARK(Run<ComposedFrame>)->Name("ComposedFrame")->Unit(benchmark::kMicrosecond);
BENCHMARK(Run<PixmanComposedFrame>)->Name("ComposedFrame_Pixman")->Unit(benchmark::kMicrosecond);
