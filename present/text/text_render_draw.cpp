// Drawing for TextObject::Render: glyphs in their three forms with the shadow pass, icons,
// inline images with cuts, and ruby over its base.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "services/startup_facts.h"
#include "services/error_report.h"
#include "services/path_utils.h"
#include "services/game_settings.h"
#include "services/text_utils.h"
#include "dict/message_dictionary.h"
#include "platform/dx_graphics.h"
#include "present/picture/graphics_cache.h"
#include "present/screen/screen_object.h"
#include "present/text/window_hand_over.h"
#include "state/system_state.h"
#include "present/text/text_conversions.h"
#include "present/text/text_resources.h"
#include "present/text/text_walk.h"

namespace {

// Colour-table index used for the ruby text. Ruby restores the base colour once the ruby text is
// drawn.
constexpr int kRubyColour = 13;

// The kind occupies the low two bits of a key, so the same bytes reported as a glyph, draw or
// image failure give different keys.
enum ReportKind : uint64_t { kReportGlyphCache = 1, kReportDraw = 2, kReportImage = 3 };

// Hashes the bytes, shifts the hash left by two bits and ORs the kind into the freed bits.
uint64_t KeyOf(ReportKind kind, std::string_view bytes) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return (h << 2) | kind;
}

// A decimal number at text[*pos] (one sign, digits), saturated; *pos moves past it.
int64_t ReadCutNumber(std::string_view text, size_t* pos) {
  // A sign with no digits after it reads as 0 and still consumes the sign. The value saturates at
  // INT32_MAX before the sign is applied.
  bool negative = false;
  if (*pos < text.size() && (text[*pos] == '-' || text[*pos] == '+')) negative = text[(*pos)++] == '-';
  int64_t v = 0;
  while (*pos < text.size() && text[*pos] >= '0' && text[*pos] <= '9') {
    v = std::min<int64_t>(v * 10 + (text[(*pos)++] - '0'), INT32_MAX);
  }
  return negative ? -v : v;
}

// Moves pos past what only when the text at pos matches it exactly; on a mismatch pos is left
// where it was.
bool Expect(std::string_view text, size_t* pos, std::string_view what) {
  if (text.substr(*pos, what.size()) != what) return false;
  *pos += what.size();
  return true;
}

}  // namespace

// Converts text units to glyph pixels: size 24 gives 48 with scaleDivisor 4, and 24 with
// scaleDivisor 2.
int TextWalk::FontPixels(int size) const {
  return SaturateInt(static_cast<int64_t>(size) * t_.scaleDivisor / 2);
}

// GetFontHandle runs first so a font exists for this slot, pixel size, edge and smoothing.
// FontHandle then looks it up, and Glyph treats a non-positive handle as no font.
int TextWalk::AskFont() {
  int pixels = FontPixels(t_.fontSize);
  gTextResources.GetFontHandle(t_.fontSlot, pixels, thickness_, t_.edgeSize, smoothing_);
  return gTextResources.FontHandle(t_.fontSlot, pixels, t_.edgeSize, smoothing_);
}

int TextWalk::AlignOffset() const {
  size_t line = static_cast<size_t>(std::max(0, t_.lineIndex));
  int width = line < t_.linePixelWidths.size() ? t_.linePixelWidths[line] : 0;
  return static_cast<int>((static_cast<double>(t_.maxLinePixelWidth) - width) * alignment_ * zoomX_ * 0.5);
}

// Tolerance for culling on the left and top: the zoomed element size plus two tiles, times
// drawScale. Pieces that stick partly off those edges are therefore still drawn.
int TextWalk::Margin(int size, double zoom) const {
  return SaturateInt((static_cast<int64_t>(size * zoom) + 2 * gScreenFacts.tileSize) * gScreenFacts.drawScale);
}

// Records the key and returns true only the first time this text sees it, so each failure is shown
// once per text.
bool TextWalk::FirstReport(uint64_t key) {
  if (std::find(t_.reportedKeys.begin(), t_.reportedKeys.end(), key) != t_.reportedKeys.end()) return false;
  t_.reportedKeys.push_back(key);
  return true;
}

// A negative width from the library counts as 0, so a failed measurement never moves the pen
// backwards by itself.
int TextWalk::TextWidth(const char* text, int bytes, int handle) const {
  return std::max(0, DxTextWidthWithFont(text, bytes, handle));
}

// Draws one piece at px, py relative to the origin. It is rotated about the origin when angle_ is
// non-zero, drawn plainly at zoom 1, and drawn scaled otherwise. The main draw's result is
// returned so Glyph can detect -1.
int TextWalk::DrawPiece(const char* text, double px, double py, int handle) {
  double a = angle_;
  double cs = std::cos(a), sn = std::sin(a);
  // The shadow offset is added after rotation, to both x and y, so the shadow falls down and right
  // on screen whatever the angle.
  auto drawAt = [&](double offset, unsigned colour, unsigned edge) {
    if (a != 0) {
      double x = t_.originX + px * cs - py * sn + offset;
      double y = t_.originY + px * sn + py * cs + offset;
      return DxDrawTextRotated(static_cast<int>(x), static_cast<int>(y), zoomX_, zoomY_, 0, 0, a, colour, handle, edge,
                               0, text);
    }
    if (zoomX_ == 1 && zoomY_ == 1) {
      return DxDrawTextWithFont(static_cast<int>(t_.originX + px + offset), static_cast<int>(t_.originY + py + offset),
                                text, colour, handle, edge, 0);
    }
    return DxDrawTextScaledF(static_cast<float>(t_.originX + px + offset), static_cast<float>(t_.originY + py + offset),
                             zoomX_, zoomY_, text, colour, handle, edge);
  };
  // The shadow goes first, using the shadow colour for both fill and edge, so the main draw lands
  // on top of it.
  if (shadowOffset_ != 0) {
    unsigned shadow = static_cast<unsigned>(t_.ColourByIndex(t_.shadowColourIndex));
    drawAt(shadowOffset_, shadow, shadow);
  }
  return drawAt(0, static_cast<unsigned>(t_.ColourByIndex(t_.colourIndex)),
                static_cast<unsigned>(t_.ColourByIndex(t_.edgeColourIndex)));
}

// Draws one character when the walk draws and it is on screen, then advances penX and, on a layout
// walk, records the line metrics. A drawing walk returns early, without advancing, when the font
// is missing or cannot cache glyphs.
void TextWalk::Glyph(std::string_view bytes, int countedBytes) {
  char glyph[8] = {};
  // At most four bytes go into the zeroed eight-byte buffer, so glyph always ends in a zero byte.
  std::memcpy(glyph, bytes.data(), std::min<size_t>(bytes.size(), 4));
  // The line is at least as tall as the current font, so a larger size later on the line pushes
  // every glyph's baseline down.
  lineHeight_ = std::max(lineHeight_, t_.fontSize);
  int handle = AskFont();
  ++elementCount_;
  if (draw_) {
    bool visible = true;
    // Culling happens only without rotation; rotated glyphs are always drawn.
    if (angle_ == 0) {
      double yTop = static_cast<int>((static_cast<double>(lineHeight_) - t_.fontSize + t_.penY) * zoomY_) + static_cast<double>(t_.originY);
      double xLeft = AlignOffset() + static_cast<double>(t_.originX) + static_cast<int>(t_.penX * zoomX_);
      visible = !(yTop >= screenH_ || yTop <= -Margin(t_.fontSize, zoomY_) || xLeft <= -Margin(t_.fontSize, zoomX_) ||
                  xLeft >= screenW_);
    }
    if (visible) {
      // A font that could not be made was reported once when it was asked for: its characters
      // are skipped without a report each.
      if (handle <= 0) return;
      // Without soft mode, a font that does not use the texture cache or is not valid skips the
      // glyph. The message names the glyph and the size, and comes once per size for this text.
      if (gGameSettings.softModeFlag == 0 && (DxFontUsesTextureCache(handle) == 0 || DxIsFontValid(handle) == 0)) {
        if (FirstReport(KeyOf(kReportGlyphCache, std::to_string(t_.fontSize)))) {
          ShowErrorOverlay(true,
                           FormatText(LookupMessage("次の文字がキャッシュできませんでした。サイズを小さくしてください =>　文字「%s」 フォントサイズ %d"),
                                      {std::string(glyph), std::to_string(t_.fontSize)}),
                           "", "");
        }
        return;
      }
      // dy moves smaller glyphs down onto the line's baseline: line height 32, font 24 and
      // verticalFactor_ 4 give 16.
      int dy = static_cast<int>((static_cast<int64_t>(lineHeight_) - t_.fontSize) * verticalFactor_ / 2);
      double px = AlignOffset() + t_.penX * zoomX_;
      double py = (static_cast<double>(dy) + t_.penY) * zoomY_;
      if (DrawPiece(glyph, px, py, handle) == -1 && FirstReport(KeyOf(kReportDraw, bytes))) {
        ShowErrorOverlay(true, "Can't Draw Message.", t_.sourceText, std::string(glyph));
      }
    }
  }
  // The advance is the width, minus scaleDivisor × letterSpacing_ / 2, minus scaleDivisor ×
  // countedBytes × spacing10_ / 4, plus 2 for a space with an edge. For example, width 24, divisor
  // 4, letter spacing 0, one byte and spacing10_ 2 give 22.
  int w = TextWidth(glyph, static_cast<int>(bytes.size()), handle);
  int sd = t_.scaleDivisor;
  int edgeBonus = t_.edgeSize != 0 && bytes == " " ? 2 : 0;
  int64_t advance = static_cast<int64_t>(w) - static_cast<int64_t>(sd) * letterSpacing_ / 2 -
                    static_cast<int64_t>(sd) * countedBytes * spacing10_ / 4 + edgeBonus;
  t_.penX = SaturateInt(t_.penX + advance);
  // Recording after every glyph keeps the line's widest point, top and height current for Measure
  // and AlignOffset.
  if (!draw_) t_.UpdateLineMetrics(lineHeight_);
  // In choice mode, lineHeights is cut or padded to the choice count after each glyph.
  if (t_.choiceMode) t_.lineHeights.resize(static_cast<size_t>(std::max(0, gWindowHandOver.choiceCount)), 0);
}

// Places icon n from the loaded icon list, scaled by iconScale_ percent. A number outside 0 to
// 9999 or past the list, or an unloaded handle, places nothing and leaves the pen where it is.
void TextWalk::Icon(int n, bool nearest) {
  size_t line = static_cast<size_t>(std::max(0, t_.lineIndex));
  // Padding linePixelWidths lets AlignOffset read this line before any metrics have been recorded
  // on it.
  if (t_.linePixelWidths.size() < line + 1) t_.linePixelWidths.resize(line + 1, 0);
  const TextResources& res = gTextResources;
  if (n < 0 || n > 9999 || static_cast<size_t>(n) >= res.iconHandles.size()) return;
  int image = res.iconHandles[static_cast<size_t>(n)];
  if (image <= 0) return;
  // iconScale_ is a percentage: a 32-pixel icon at 150 is placed as 48.
  int w = static_cast<int>(static_cast<int64_t>(res.iconWidths[static_cast<size_t>(n)]) * iconScale_ / 100);
  int h = static_cast<int>(static_cast<int64_t>(res.iconHeights[static_cast<size_t>(n)]) * iconScale_ / 100);
  PlaceImage(image, w, h, nearest);
}

// Reads a file name from the walk position up to ']' and moves the walk past it, then loads the
// file through the graphics cache and places it. An optional cut prefix selects a rectangle of the
// image.
void TextWalk::Image(bool nearest) {
  size_t line = static_cast<size_t>(std::max(0, t_.lineIndex));
  if (t_.linePixelWidths.size() < line + 1) t_.linePixelWidths.resize(line + 1, 0);
  const std::string& text = t_.shownText;
  std::string& name = t_.scratch;
  name.clear();
  size_t pos = static_cast<size_t>(t_.position);
  while (pos < text.size()) {
    size_t n = Utf8CharLength(text, pos);
    if (pos == text.size() - 1) {  // a character at the last byte ends the name unread
      pos += n;
      break;
    }
    if (text[pos] == ']') {
      ++pos;
      break;
    }
    // Zero bytes in the name become backslashes before the escape conversion.
    for (size_t k = 0; k < n; ++k) name.push_back(text[pos + k] == '\0' ? '\\' : text[pos + k]);
    pos += n;
  }
  // The walk moves past the name even when nothing is placed, so the name's bytes never reach Step
  // as glyphs.
  t_.position = static_cast<int>(pos);
  if (name.empty()) return;
  std::string file = ConvertCodesToEscapes(name);
  int64_t left = 0, top = 0, right = 0, bottom = 0;
  // The cut form is <CUT/Xleft-right/Ytop-bottom> in front of the file name. For example,
  // '<CUT/X10-50/Y0-20>a.png' reads left 10, right 50, top 0, bottom 20 and the file 'a.png'.
  bool cut = file.size() >= 14 && file.compare(0, 6, "<CUT/X") == 0;
  if (cut) {
    size_t p = 6;
    left = ReadCutNumber(file, &p);
    bool ok = Expect(file, &p, "-");
    right = ReadCutNumber(file, &p);
    ok = ok && Expect(file, &p, "/Y");
    top = ReadCutNumber(file, &p);
    ok = ok && Expect(file, &p, "-");
    bottom = ReadCutNumber(file, &p);
    ok = ok && Expect(file, &p, ">");
    // A missing separator drops the whole image. The walk has already moved past the name.
    if (!ok) return;
    file.erase(0, p);
  }
  // A file that failed for this text is not asked for again: its report would come every frame.
  uint64_t key = KeyOf(kReportImage, file);
  if (std::find(t_.reportedKeys.begin(), t_.reportedKeys.end(), key) != t_.reportedKeys.end()) return;
  if (!IsSafeRelativePath(file, true) || !LoadGraphicCached(1, 1, 0, file)) {
    t_.reportedKeys.push_back(key);
    return;
  }
  // The first handle of the cache entry is the image; a missing entry, an empty entry or a
  // non-positive handle places nothing.
  int entry = gGraphicsCache.Find(file);
  if (entry < 0 || static_cast<size_t>(entry) >= gGraphicsCache.handles.size()) return;
  const std::vector<int>& handles = gGraphicsCache.handles[static_cast<size_t>(entry)];
  if (handles.empty() || handles[0] <= 0) return;
  int image = handles[0];
  int iw = 0, ih = 0;
  DxGetImageSize(image, &iw, &ih);
  int sub = -1;
  if (cut) {
    // Script numbers: the rectangle is brought inside the image; an empty one draws nothing.
    int64_t x0 = std::clamp<int64_t>(left, 0, iw), y0 = std::clamp<int64_t>(top, 0, ih);
    // An image 100 wide with left 80 and right 130 gives x0 80 and a width clamped to 20.
    int64_t cw = std::clamp<int64_t>(right - left, 0, iw - x0), ch = std::clamp<int64_t>(bottom - top, 0, ih - y0);
    if (cw <= 0 || ch <= 0) return;
    iw = static_cast<int>(cw);
    ih = static_cast<int>(ch);
    if (draw_) {
      // Only a drawing walk makes the sub-image, since a layout walk needs nothing but the cut
      // size. The sub-image is deleted once PlaceImage has drawn it.
      sub = DxSubImage(static_cast<int>(x0), static_cast<int>(y0), iw, ih, image);
      if (sub <= 0) return;
      image = sub;
    }
  }
  int w = static_cast<int>(static_cast<int64_t>(iw) * iconScale_ / 100);
  int h = static_cast<int>(static_cast<int64_t>(ih) * iconScale_ / 100);
  PlaceImage(image, w, h, nearest);
  if (sub > 0) DxDeleteImage(sub);
}

// Draws the image with its bottom on the line's bottom, then advances penX by scaleDivisor × w / 2
// minus letter spacing. On a layout walk it records the metrics. With nearest, sampling switches
// to 0 for the draw and afterwards returns to 0 or the screen's sampling, depending on
// nearestSampling.
void TextWalk::PlaceImage(int image, int w, int h, bool nearest) {
  if (draw_ && nearest) DxSetSamplingMode(0);
  // The line grows to the image's height, so a tall image pushes the whole line's baseline down.
  lineHeight_ = std::max(lineHeight_, h);
  int sd = t_.scaleDivisor;
  double zx = zoomX_, zy = zoomY_;
  double ox = t_.originX, oy = t_.originY;
  if (draw_) {
    bool visible = true;
    if (angle_ == 0) {
      double xLeft = static_cast<int>(t_.penX * zx) + ox;
      double yTop = static_cast<int>((static_cast<double>(t_.penY) - h + lineHeight_) * zy) + oy;
      visible = !(xLeft <= -Margin(w, zx) || xLeft >= screenW_ || yTop >= screenH_ || yTop <= -Margin(h, zy));
    }
    int align = AlignOffset();
    if (visible) {
      double cs = std::cos(angle_), sn = std::sin(angle_);
      // Rotated draws scale the image by drawScale × iconScale_ / 100.
      double scale = static_cast<double>(gScreenFacts.drawScale) * iconScale_ / 100.0;
      auto rotated = [&](double px, double py) {
        DxDrawImageRotatedXY(static_cast<int>(ox + px * cs - py * sn), static_cast<int>(oy + px * sn + py * cs), 0, 0,
                             scale * zx, scale * zy, angle_, image, 1, 0, 0);
      };
      // At render scale 100, an unrotated image is stretched to scaleDivisor × w / 2 wide. Its
      // bottom is the line bottom plus (scaleDivisor − 2) × h / 2, which is exactly the line
      // bottom at draw scale 1.
      if (renderScale_ != 200) {
        if (angle_ != 0) {
          rotated(align + t_.penX * zx, (static_cast<double>(t_.penY) - h + lineHeight_) * zy);
        } else {
          int x1 = static_cast<int>(align + ox + static_cast<int>(t_.penX * zx));
          int y1 = static_cast<int>(static_cast<int>((static_cast<double>(t_.penY) - h + lineHeight_) * zy) + oy);
          int x2 = static_cast<int>(align + ox + static_cast<int>((t_.penX + static_cast<double>(sd) * w / 2) * zx));
          int y2 = static_cast<int>((static_cast<double>(t_.penY) + lineHeight_ + static_cast<double>((sd - 2) * h / 2)) * zy + oy);
          DxDrawImageStretched(x1, y1, x2, y2, image, 1);
        }
      } else {
        // At render scale 200, g is the image height in line units, and the image sits
        // (lineHeight_ − g) × verticalFactor_ / 2 below penY.
        int v = verticalFactor_;
        int g = v != 0 ? h * 2 / v : 0;
        double py = (static_cast<double>((lineHeight_ - g) * v / 2) + t_.penY) * zy;
        if (angle_ != 0) {
          rotated(align + t_.penX * zx, py);
        } else {
          int x1 = static_cast<int>(align + ox + t_.penX * zx);
          int y1 = static_cast<int>(py + oy);
          int x2 = static_cast<int>(align + ox + (t_.penX + static_cast<double>(w) * v / std::max(1, gScreenFacts.drawScale)) * zx);
          int y2 = static_cast<int>((static_cast<double>(v) * lineHeight_ / 2 + t_.penY) * zy + oy);
          DxDrawImageStretched(x1, y1, x2, y2, image, 1);
        }
      }
    }
  }
  // At render scale 200, the width in the advance is multiplied by 2 / drawScale using integer
  // division: doubled at draw scale 1, unchanged at 2.
  if (renderScale_ == 200) w = (2 / std::max(1, gScreenFacts.drawScale)) * w;
  // With scaleDivisor 2, w 32 and letter spacing 0, the pen moves 32.
  t_.penX = SaturateInt(t_.penX + static_cast<int64_t>(sd) * w / 2 - static_cast<int64_t>(sd) * letterSpacing_ / 2);
  ++elementCount_;
  if (!draw_) {
    t_.UpdateLineMetrics(lineHeight_);
  } else if (nearest) {
    DxSetSamplingMode(t_.nearestSampling == 1 ? 0 : gScreenFacts.drawSampling);
  }
}

// Handles the ruby code. It draws the base text up to ',' in the current font, then the ruby text
// up to ']' at the ruby font size, either centred over the base or spread across it. It adjusts
// skippedBytes, and before version_ 230 also revealed, so the reveal counts the base text and not
// the ruby text. It returns false when the text ends inside the base.
bool TextWalk::Ruby() {
  const std::string& text = t_.shownText;
  int lineMax = std::max(t_.fontSize, lineHeight_);
  if (!draw_) t_.UpdateLineMetrics(lineMax);
  int baseHandle = AskFont();
  int rememberedSize = t_.fontSize;
  int rememberedColour = t_.colourIndex;
  // From version_ 230, ActOnCode leaves the three code bytes for this function to count.
  if (version_ >= 230) t_.skippedBytes += 3;
  int baseStart = t_.penX;
  lineHeight_ = lineMax;
  int sd = t_.scaleDivisor;
  bool hidden = false;
  size_t pos = static_cast<size_t>(t_.position);
  size_t baseBytes = 0;
  char glyph[8];
  while (pos < text.size()) {
    // The comma ends the base and counts as one of its bytes.
    if (text[pos] == ',') {
      ++pos;
      ++baseBytes;
      break;
    }
    size_t n = Utf8CharLength(text, pos);
    std::memset(glyph, 0, sizeof glyph);
    for (size_t k = 0; k < n && k < 4; ++k) glyph[k] = text[pos + k] == '\0' ? '\\' : text[pos + k];
    pos += n;
    baseBytes += n;
    t_.position = static_cast<int>(pos);
    // From version_ 230, a drawing walk stops at the first base character that is not yet
    // revealed, and the ruby stays hidden with it.
    if (draw_ && version_ >= 230 && t_.position >= static_cast<int64_t>(static_cast<int>(t_.revealed)) + t_.skippedBytes) {
      hidden = true;
      break;
    }
    if (draw_) {
      double px = AlignOffset() + t_.penX * zoomX_;
      double py = (static_cast<double>(lineMax) - t_.fontSize + t_.penY) * zoomY_;
      DrawPiece(glyph, px, py, baseHandle);
    }
    int64_t advance = static_cast<int64_t>(TextWidth(glyph, static_cast<int>(n), baseHandle)) -
                      static_cast<int64_t>(sd) * letterSpacing_ / 2 -
                      static_cast<int64_t>(sd) * static_cast<int64_t>(std::min<size_t>(n, 2)) * spacing10_ / 4;
    // A negative advance is dropped, so the base never moves the pen to the left.
    if (advance >= 0) t_.penX = SaturateInt(t_.penX + advance);
  }
  t_.position = static_cast<int>(pos);
  // Set when the text ran out without a comma. In that case no ruby is read and the walk stops
  // after this element.
  bool ended = !hidden && pos >= text.size() && (pos == 0 || text[pos - 1] != ',');
  if (!hidden && !ended) {
    int rubySize = gSystemState.rubyFontSize;
    t_.fontSize = rubySize;
    int rubyHandle = AskFont();
    std::string& ruby = t_.scratch;
    ruby.clear();
    size_t rubyBytes = 0;
    while (pos < text.size()) {
      // rubyBytes also counts the closing ']', which the loop consumes without adding it to the
      // ruby text.
      ++rubyBytes;
      if (text[pos] == ']') {
        ++pos;
        break;
      }
      ruby.push_back(text[pos] == '\0' ? '\\' : text[pos]);
      ++pos;
    }
    t_.position = static_cast<int>(pos);
    // r is the ruby's width, and baseWidth is how far the base moved the pen.
    int r = TextWidth(ruby.c_str(), static_cast<int>(ruby.size()), rubyHandle);
    int baseWidth = t_.penX - baseStart;
    t_.colourIndex = kRubyColour;
    if (draw_) {
      int align = AlignOffset();
      // The ruby sits above the base: the line bottom minus the base size and minus the ruby size
      // in pixels.
      double py = (static_cast<double>(t_.penY) + lineMax - rememberedSize - static_cast<double>(FontPixels(rubySize))) * zoomY_;
      // A ruby wider than the base is centred on it as one piece. A base from 10 to 50 with a ruby
      // 60 wide gives px (60 / 2 − 30) = 0, ten pixels before the base starts.
      if (r > baseWidth) {
        double px = ((t_.penX + baseStart) / 2 - r / 2) * zoomX_ + align;
        DrawPiece(ruby.c_str(), px, py, rubyHandle);
      } else {
        // Otherwise each ruby character gets an equal slot of the base width and is centred in it.
        // A base 60 wide with three characters 12 wide each gives slots at 0, 20 and 40, each
        // shifted by (20 − 12) / 2 = 4.
        size_t count = 0;
        for (size_t k = 0; k < ruby.size(); k += Utf8CharLength(ruby, k)) ++count;
        size_t k = 0;
        for (size_t i = 0; i < ruby.size(); ++k) {
          size_t n = Utf8CharLength(ruby, i);
          std::memset(glyph, 0, sizeof glyph);
          std::memcpy(glyph, ruby.data() + i, std::min<size_t>(n, 4));
          int wk = TextWidth(glyph, static_cast<int>(n), rubyHandle);
          int c = static_cast<int>(count);
          double slot = static_cast<double>(k) / c * baseWidth;
          double px = (baseStart + static_cast<int>(slot) + (baseWidth / c - wk) / 2) * zoomX_ + align;
          DrawPiece(glyph, px, py, rubyHandle);
          i += n;
        }
      }
    }
    if (version_ >= 230) {
      t_.skippedBytes = SaturateInt(static_cast<int64_t>(t_.skippedBytes) + rubyBytes);
    } else {
      // Before version_ 230, a drawing walk raises revealed to the position minus the base bytes,
      // and skippedBytes drops by the base bytes.
      if (draw_) t_.revealed = std::max(t_.revealed, static_cast<double>(t_.position) - static_cast<double>(baseBytes));
      t_.skippedBytes = SaturateInt(static_cast<int64_t>(t_.skippedBytes) - static_cast<int64_t>(baseBytes));
    }
  }
  // Size and colour are restored whether or not any ruby was read, so neither the ruby font nor
  // the ruby colour carries over to later text.
  t_.colourIndex = rememberedColour;
  t_.fontSize = rememberedSize;
  ++elementCount_;
  if (!draw_) t_.UpdateLineMetrics(lineMax);
  lineHeight_ = lineMax;
  if (ended) stopped_ = true;
  return !stopped_;
}
