// Font handles, the glyph cache and text drawing. A glyph is cached as a small white image
// (premultiplied coverage) plus, for edged kinds, an edge image dilated by the edge size; text
// is drawn glyph by glyph through the compositor with the text colour as a multiplier.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dx_graphics.h"
#include "platform/font_builtin.h"
#include "platform/font_face.h"
#include "platform/graphics_internal.h"
#include "platform/handle_kinds.h"

using namespace platform;
using namespace platform::gfx;
using namespace platform::fonts;

namespace {

// Each font keeps its glyphs until they take more than this many bytes and number at least the
// glyph count asked for when it was made (at least 170); then the cache is emptied.
constexpr size_t kGlyphCacheBytes = size_t{8} << 20;
constexpr int kGlyphCacheFloor = 170;
constexpr int kMaxFontSize = 512;
// Sizes beyond this are refused: the first glyph alone would be a huge bitmap.
constexpr int kLargestFontRequest = 2048;

struct Glyph {
  int advance = 0;
  int left = 0, top = 0;  // top-left of the images relative to the pen and the cell top
  bool empty = true;
  Image body;
  Image edge;
  Glyph() = default;
  Glyph(const Glyph&) = delete;
  Glyph& operator=(const Glyph&) = delete;
  ~Glyph() {
    ReleaseLooseImage(body);
    ReleaseLooseImage(edge);
  }
};

struct OpenFace {
  FaceFile file;
  FT_Face face = nullptr;
};

struct Font {
  std::string face;
  int size = 16, thickness = 6, kind = 0, edge = 0, italic = 0;
  int ascent = 0;
  bool builtin = false;  // the compiled-in bitmap face: no FreeType face at all
  std::vector<OpenFace> faces;  // [0] the primary; fallbacks are added on demand
  std::unordered_map<uint32_t, std::unique_ptr<Glyph>> glyphs;
  size_t glyphBytes = 0;
  size_t glyphFloor = kGlyphCacheFloor;
  ~Font() {
    for (OpenFace& f : faces) {
      if (f.face != nullptr) FT_Done_Face(f.face);
    }
  }
};

struct FontState {
  std::unordered_map<int, std::unique_ptr<Font>> fonts;
  int nextSerial = 1;
  std::string defaultFace = "MS Gothic";
  int defaultSize = 16, defaultThickness = 6, defaultKind = 0;
  int defaultFont = -1;
  int cacheGlyphs = kGlyphCacheFloor;  // for fonts made from now on
  std::vector<uint8_t> scratch;
};
FontState* gFonts = nullptr;

FontState& F() {
  if (gFonts == nullptr) gFonts = new FontState();
  return *gFonts;
}

Font* FindFont(int handle) {
  if (KindOfHandle(handle) != HandleKind::Font || gFonts == nullptr) return nullptr;
  auto it = gFonts->fonts.find(handle);
  return it == gFonts->fonts.end() ? nullptr : it->second.get();
}

bool OpenSized(const FaceFile& file, int size, FT_Face* out) {
  if (Library() == nullptr || FT_New_Face(Library(), file.path.c_str(), file.index, out) != 0) return false;
  if (FT_Set_Pixel_Sizes(*out, 0, static_cast<FT_UInt>(size)) != 0) {
    FT_Done_Face(*out);
    return false;
  }
  return true;
}

// UTF-8 decoding; a malformed byte is taken as one character U+FFFD.
uint32_t NextCodepoint(const unsigned char* s, size_t len, size_t* i) {
  unsigned char c = s[*i];
  int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || *i + n > len) {
    ++*i;
    return 0xFFFD;
  }
  uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (int k = 1; k < n; ++k) {
    unsigned char b = s[*i + k];
    if ((b & 0xC0) != 0x80) {
      ++*i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  *i += n;
  return cp;
}

FT_Face FaceWithGlyph(Font& font, uint32_t cp, FT_UInt* index) {
  for (OpenFace& f : font.faces) {
    if (f.face != nullptr && (*index = FT_Get_Char_Index(f.face, cp)) != 0) return f.face;
  }
  // Per-character fallback: the fixed list first, then whatever fontconfig finds.
  auto tryFile = [&](const FaceFile& file) -> FT_Face {
    for (OpenFace& f : font.faces) {
      if (f.file.path == file.path && f.file.index == file.index) return nullptr;  // already tried
    }
    OpenFace open{file, nullptr};
    if (!OpenSized(file, font.size, &open.face)) return nullptr;
    font.faces.push_back(open);
    *index = FT_Get_Char_Index(open.face, cp);
    return *index != 0 ? open.face : nullptr;
  };
  FaceFile file;
  for (int i = 0; i < FixedFallbackCount(); ++i) {
    if (FixedFallback(i, &file)) {
      if (FT_Face face = tryFile(file)) return face;
    }
  }
  if (FallbackFaceFor(cp, &file)) {
    if (FT_Face face = tryFile(file)) return face;
  }
  return nullptr;
}

// Bits a pixel of the bitmap's mode takes; 0 for the modes glyphs are not drawn from.
int BitsPerPixel(unsigned char pixelMode) {
  switch (pixelMode) {
    case FT_PIXEL_MODE_MONO: return 1;
    case FT_PIXEL_MODE_GRAY2: return 2;
    case FT_PIXEL_MODE_GRAY4: return 4;
    case FT_PIXEL_MODE_GRAY: return 8;
    default: return 0;
  }
}

void MakeGlyphImages(Font& font, const FT_Bitmap& bitmap, Glyph* g) {
  int w = static_cast<int>(bitmap.width), h = static_cast<int>(bitmap.rows);
  const int bits = BitsPerPixel(bitmap.pixel_mode);
  if (w <= 0 || h <= 0 || bits == 0 || bitmap.buffer == nullptr) return;
  // Rows hold w * bits / 8 bytes rounded up, packed from the high bits; the top level of each
  // depth becomes full coverage (1 -> 255, 3 -> 255, 15 -> 255).
  const int levels = (1 << bits) - 1, scale = 255 / levels;
  // With a negative pitch the rows run upwards from the end of the block.
  const unsigned char* top = bitmap.buffer;
  if (bitmap.pitch < 0) top -= static_cast<ptrdiff_t>(bitmap.pitch) * (h - 1);
  int pad = font.edge;
  int W = w + 2 * pad, H = h + 2 * pad;
  std::vector<uint8_t> cov(static_cast<size_t>(W) * H, 0);
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = top + static_cast<ptrdiff_t>(y) * bitmap.pitch;
    for (int x = 0; x < w; ++x) {
      const size_t bit = static_cast<size_t>(x) * bits;
      const int level = (row[bit >> 3] >> (8 - bits - (bit & 7))) & levels;
      cov[static_cast<size_t>(y + pad) * W + x + pad] = static_cast<uint8_t>(level * scale);
    }
  }
  auto toImage = [&](const std::vector<uint8_t>& c, Image* out) {
    auto store = AllocatePixels(W, H);
    if (!store) return;
    for (size_t i = 0; i < c.size(); ++i) store->pixels[i] = c[i] * 0x01010101u;
    MakeLooseImage(std::move(store), true, out);
  };
  toImage(cov, &g->body);
  if (pad > 0) {
    // The edge: the coverage dilated by the edge size within a round brush.
    std::vector<uint8_t> edge(cov.size(), 0);
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        uint8_t m = 0;
        for (int dy = -pad; dy <= pad; ++dy) {
          int yy = y + dy;
          if (yy < 0 || yy >= H) continue;
          for (int dx = -pad; dx <= pad; ++dx) {
            int xx = x + dx;
            if (xx < 0 || xx >= W || dx * dx + dy * dy > pad * pad + pad) continue;
            m = std::max(m, cov[static_cast<size_t>(yy) * W + xx]);
          }
        }
        edge[static_cast<size_t>(y) * W + x] = m;
      }
    }
    toImage(edge, &g->edge);
  }
  g->empty = false;
}

// The compiled-in face's glyph, scaled by whole pixels, through the same images as an outline's.
void MakeBuiltinGlyph(Font& font, uint32_t cp, Glyph* g, std::vector<uint8_t>& scratch) {
  int scale = BuiltinScale(font.size);
  uint8_t columns[kBuiltinColumns];
  BuiltinGlyphColumns(cp, columns);
  g->advance = kBuiltinAdvance * scale;
  if (cp == ' ') return;
  int w = kBuiltinColumns * scale, h = kBuiltinRows * scale;
  scratch.assign(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if ((columns[x / scale] >> (y / scale)) & 1) scratch[static_cast<size_t>(y) * w + x] = 255;
    }
  }
  FT_Bitmap bitmap{};
  bitmap.width = static_cast<unsigned>(w);
  bitmap.rows = static_cast<unsigned>(h);
  bitmap.pitch = w;
  bitmap.buffer = scratch.data();
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  g->left = -font.edge;
  g->top = font.ascent - h - font.edge;
  MakeGlyphImages(font, bitmap, g);
}

Glyph* GetGlyph(Font& font, uint32_t cp) {
  auto it = font.glyphs.find(cp);
  if (it != font.glyphs.end()) return it->second.get();
  if (font.glyphs.size() >= font.glyphFloor && font.glyphBytes > kGlyphCacheBytes) {
    font.glyphs.clear();
    font.glyphBytes = 0;
  }
  auto glyph = std::make_unique<Glyph>();
  FT_UInt index = 0;
  FT_Face face = font.builtin ? nullptr : FaceWithGlyph(font, cp, &index);
  if (font.builtin) MakeBuiltinGlyph(font, cp, glyph.get(), F().scratch);
  if (face == nullptr && !font.faces.empty()) face = font.faces[0].face;  // its missing-glyph box
  bool antialias = font.kind == kDxFontAntialias || font.kind == kDxFontAntialiasEdge;
  if (face != nullptr && FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | (antialias ? 0 : FT_LOAD_TARGET_MONO)) == 0) {
    FT_GlyphSlot slot = face->glyph;
    if (font.thickness >= 7 && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Embolden(slot);
    if (font.italic && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Oblique(slot);
    glyph->advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (FT_Render_Glyph(slot, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0) {
      glyph->left = slot->bitmap_left - font.edge;
      glyph->top = font.ascent - slot->bitmap_top - font.edge;
      MakeGlyphImages(font, slot->bitmap, glyph.get());
    }
  }
  Glyph* out = glyph.get();
  font.glyphBytes += sizeof(Glyph) + 4 * (static_cast<size_t>(out->body.width) * out->body.height +
                                          static_cast<size_t>(out->edge.width) * out->edge.height);
  font.glyphs.emplace(cp, std::move(glyph));
  return out;
}

ColourMul MulOf(unsigned colour) {
  return ColourMul{static_cast<int>((colour >> 16) & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                   static_cast<int>(colour & 0xFF)};
}

// Lays out the text and draws each glyph: local glyph point L goes to origin + R(angle) S (L - c).
int DrawText(Font& font, double ox, double oy, double sx, double sy, double cx, double cy, double angle,
             const char* text, unsigned colour, unsigned edgeColour) {
  if (text == nullptr) return -1;
  size_t len = std::strlen(text);
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  bool plain = sx == 1 && sy == 1 && angle == 0 && ox == std::floor(ox) && oy == std::floor(oy);
  double cs = std::cos(angle), sn = std::sin(angle);
  int pen = 0;
  bool hasEdge = font.edge > 0;
  for (int layer = hasEdge ? 0 : 1; layer < 2; ++layer) {
    pen = 0;
    for (size_t i = 0; i < len;) {
      uint32_t cp = NextCodepoint(s, len, &i);
      if (cp == '\n' || cp == '\r') continue;
      Glyph* g = GetGlyph(font, cp);
      if (!g->empty) {
        Image& image = layer == 0 ? g->edge : g->body;
        ColourMul mul = MulOf(layer == 0 ? edgeColour : colour);
        double lx = pen + g->left - cx, ly = g->top - cy;
        if (plain) {
          Affine m;
          // Whole numbers in double: the origin may lie anywhere, even beyond the int range.
          double x = ox + pen + g->left, y = oy + g->top;
          m.c = -x;
          m.f = -y;
          PointF poly[4] = {{x, y}, {x + image.width, y}, {x + image.width, y + image.height}, {x, y + image.height}};
          if (image.view != nullptr) DrawImageWithMap(image, m, poly, 4, true, mul, false);
        } else if (image.view != nullptr) {
          double px = ox + cx + cs * sx * lx - sn * sy * ly, py = oy + cy + sn * sx * lx + cs * sy * ly;
          DrawImageRotated(image, px, py, 0, 0, sx, sy, angle, true, false, false, mul);
        }
      }
      pen += g->advance;
    }
  }
  return 0;
}

int RegisterFont(std::unique_ptr<Font> font) {
  FontState& st = F();
  int serial = st.nextSerial;
  st.nextSerial = serial >= kHandleSerialMask ? 1 : serial + 1;
  int handle = MakeHandle(HandleKind::Font, serial);
  st.fonts[handle] = std::move(font);
  return handle;
}

// The default font draws the texts that report failures, so it never depends on a font file:
// when its face cannot be made it is the compiled-in face at the same size.
int DefaultFont() {
  FontState& st = F();
  if (FindFont(st.defaultFont) == nullptr) {
    st.defaultFont = DxNewFont(st.defaultFace.c_str(), st.defaultSize, st.defaultThickness, st.defaultKind);
  }
  if (FindFont(st.defaultFont) == nullptr) {
    auto font = std::make_unique<Font>();
    font->builtin = true;
    font->face = st.defaultFace;
    font->size = st.defaultSize;
    font->thickness = st.defaultThickness;
    font->kind = st.defaultKind;
    bool edged = font->kind == kDxFontEdge || font->kind == kDxFontAntialiasEdge;
    font->edge = edged ? 1 : 0;
    // The grid sits in the middle of the cell, its bottom row on the baseline.
    int h = kBuiltinRows * BuiltinScale(font->size);
    font->ascent = std::max(h, (font->size + h) / 2);
    st.defaultFont = RegisterFont(std::move(font));
  }
  return st.defaultFont;
}

void DropDefaultFont() {
  FontState& st = F();
  if (st.defaultFont != -1) DxDeleteFont(st.defaultFont);
  st.defaultFont = -1;
}

}  // namespace

namespace platform::gfx {
void ShutdownFonts() {
  if (gFonts == nullptr) return;
  gFonts->fonts.clear();
  gFonts->defaultFont = -1;
}
}  // namespace platform::gfx

int DxSetDefaultFontSize(int size) {
  if (size <= 0) return -1;
  F().defaultSize = std::min(size, kMaxFontSize);
  DropDefaultFont();
  return 0;
}

int DxGetDefaultFontSize() { return F().defaultSize; }

int DxSetDefaultFontWeight(int thickness) {
  F().defaultThickness = std::clamp(thickness, 0, 9);
  DropDefaultFont();
  return 0;
}

int DxSetDefaultFontKind(int kind) {
  F().defaultKind = kind;
  DropDefaultFont();
  return 0;
}

int DxSetDefaultFontFace(const char* face, int) {
  if (face == nullptr) return -1;
  F().defaultFace = face;
  DropDefaultFont();
  return 0;
}

int DxCountFontFaces(const char* face, int) {
  FaceFile file;
  return face != nullptr && ResolveFace(face, &file, true) ? 1 : 0;
}

int DxNewFont(const char* face, int size, int thickness, int kind, int, int edgeSize, int italic) {
  FontState& st = F();
  if (size > kLargestFontRequest) return -1;
  auto font = std::make_unique<Font>();
  font->glyphFloor = static_cast<size_t>(st.cacheGlyphs);
  font->face = face != nullptr && *face != 0 ? face : st.defaultFace;
  font->size = size < 0 ? st.defaultSize : std::clamp(size, 1, kMaxFontSize);
  font->thickness = thickness < 0 ? st.defaultThickness : std::min(thickness, 9);
  font->kind = kind < 0 ? st.defaultKind : kind;
  bool edged = font->kind == kDxFontEdge || font->kind == kDxFontAntialiasEdge;
  font->edge = edged ? std::clamp(edgeSize < 0 ? 1 : edgeSize, 1, 16) : 0;
  font->italic = italic;
  FaceFile file;
  if (!ResolveFace(font->face, &file) && !FixedFallback(0, &file)) return -1;
  OpenFace primary{file, nullptr};
  if (!OpenSized(file, font->size, &primary.face)) return -1;
  FT_Face f = primary.face;
  int span = f->ascender - f->descender;
  font->ascent = span > 0 ? static_cast<int>(std::lround(static_cast<double>(font->size) * f->ascender / span)) : font->size;
  font->faces.push_back(primary);
  return RegisterFont(std::move(font));
}

int DxDeleteFont(int font) { return gFonts != nullptr && gFonts->fonts.erase(font) ? 0 : -1; }

int DxDeleteAllFonts() {
  if (gFonts != nullptr) {
    gFonts->fonts.clear();
    gFonts->defaultFont = -1;
  }
  return 0;
}

int DxSetFontCacheGlyphs(int count) {
  F().cacheGlyphs = std::max(count, kGlyphCacheFloor);
  return 0;
}
int DxFontUsesTextureCache(int font) { return FindFont(font) != nullptr ? 1 : 0; }
int DxIsFontValid(int font) { return FindFont(font) != nullptr ? 1 : 0; }

int DxFontLineHeight(int font) {
  Font* f = FindFont(font);
  return f == nullptr ? -1 : f->size + 2 * f->edge;
}

int DxDrawTextWithFont(int x, int y, const char* text, unsigned colour, int font, unsigned edgeColour, int) {
  Font* f = FindFont(font);
  return f == nullptr ? -1 : DrawText(*f, x, y, 1, 1, 0, 0, 0, text, colour, edgeColour);
}

int DxDrawTextScaledF(float x, float y, double scaleX, double scaleY, const char* text, unsigned colour, int font,
                      unsigned edgeColour) {
  Font* f = FindFont(font);
  return f == nullptr ? -1 : DrawText(*f, x, y, scaleX, scaleY, 0, 0, 0, text, colour, edgeColour);
}

int DxDrawTextRotated(int x, int y, double scaleX, double scaleY, int cx, int cy, double angle, unsigned colour,
                      int font, unsigned edgeColour, int, const char* text) {
  Font* f = FindFont(font);
  return f == nullptr ? -1 : DrawText(*f, x, y, scaleX, scaleY, cx, cy, angle, text, colour, edgeColour);
}

int DxTextWidthWithFont(const char* text, int byteLength, int font) {
  Font* f = FindFont(font);
  if (f == nullptr || text == nullptr) return -1;
  size_t len = std::strlen(text);
  if (byteLength >= 0) len = std::min(len, static_cast<size_t>(byteLength));
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  int width = 0;
  for (size_t i = 0; i < len;) {
    uint32_t cp = NextCodepoint(s, len, &i);
    if (cp == '\n' || cp == '\r') continue;
    width += GetGlyph(*f, cp)->advance;
  }
  return width;
}

int DxDrawTextDefault(int x, int y, const char* text, unsigned colour, unsigned edgeColour) {
  return DxDrawTextWithFont(x, y, text, colour, DefaultFont(), edgeColour);
}

int DxDrawTextFormatted(int x, int y, unsigned colour, const char* format, ...) {
  if (format == nullptr) return -1;
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return DxDrawTextDefault(x, y, buffer, colour);
}

int DxTextWidthDefault(const char* text, int byteLength) {
  return DxTextWidthWithFont(text, byteLength, DefaultFont());
}

int DxCharByteCount(const char* text, int codePage) {
  if (text == nullptr || *text == 0) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  int n = 1;
  if (codePage == 932) {
    n = ((s[0] >= 0x81 && s[0] <= 0x9F) || (s[0] >= 0xE0 && s[0] <= 0xFC)) ? 2 : 1;
  } else {
    n = s[0] < 0x80 ? 1 : (s[0] >> 5) == 6 ? 2 : (s[0] >> 4) == 14 ? 3 : (s[0] >> 3) == 30 ? 4 : 1;
  }
  // Never step over the terminating zero of a cut-off character.
  for (int k = 1; k < n; ++k) {
    if (s[k] == 0) return k;
  }
  return n;
}
