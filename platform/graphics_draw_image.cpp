// The image drawing operations: each one works out the affine map from destination pixels to
// image pixels and the destination polygon it covers, and hands both to the compositor.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/dx_graphics.h"
#include "platform/graphics_internal.h"

using namespace platform::gfx;

namespace platform::gfx {

// Draws an image (or glyph) with an extra colour multiplier; used by the text renderer too.
void DrawImageWithMap(Image& image, const Affine& map, const PointF* poly, int count, bool transparent,
                      const ColourMul& colour, bool repeat) {
  DrawRequest r;
  r.src = image.AsSurface();
  // A draw that is not transparent asks ViewOf for the opaque view rather than the one carrying
  // alpha.
  r.srcView = ViewOf(image, !transparent);
  r.transparent = transparent;
  r.repeat = repeat;
  r.map = map;
  // The request has room for four corners, so a longer polygon is cut to its first four. A count
  // of 0 leaves polyCount 0, which the request reads as the whole bounding box.
  r.polyCount = std::min(count, 4);
  for (int i = 0; i < r.polyCount; ++i) r.poly[i] = poly[i];
  r.colour = colour;
  Draw(r);
}

// The forward placement dest = p + R(angle) x diag(sx, sy) x (src - c), inverted.
void DrawImageRotated(Image& image, double px, double py, double cx, double cy, double sx, double sy,
                      double angle, bool transparent, bool mirrorX, bool mirrorY, const ColourMul& colour) {
  // A zero scale has no inverse, and a non-finite value would put NaN into every coefficient, so
  // nothing is drawn.
  if (sx == 0 || sy == 0 || !std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(angle)) return;
  // The map is the inverse src = c + diag(1/sx, 1/sy) x R(-angle) x (dest - p). Example: angle 0,
  // scales 1, p = (100, 50), c = (10, 10) give m.c = 10 - 100 = -90, so destination x 100 reads
  // source u 10, the centre.
  double cs = std::cos(angle), sn = std::sin(angle);
  Affine m;
  m.a = cs / sx;
  m.b = sn / sx;
  m.c = cx - (cs * px + sn * py) / sx;
  m.d = -sn / sy;
  m.e = cs / sy;
  m.f = cy - (-sn * px + cs * py) / sy;
  // Mirroring replaces u by width - u after the map. Negating a and b and taking width - c does
  // that in the coefficients; v and height are handled the same way below.
  if (mirrorX) {
    m.a = -m.a; m.b = -m.b; m.c = image.width - m.c;
  }
  if (mirrorY) {
    m.d = -m.d; m.e = -m.e; m.f = image.height - m.f;
  }
  // The polygon is the image's corners pushed through the forward placement. With a mirror each
  // corner is taken from the flipped side, matching the flipped map, so the polygon is the
  // parallelogram the image covers.
  PointF poly[4];
  const double us[4] = {0, static_cast<double>(image.width), static_cast<double>(image.width), 0};
  const double vs[4] = {0, 0, static_cast<double>(image.height), static_cast<double>(image.height)};
  for (int i = 0; i < 4; ++i) {
    double u = mirrorX ? image.width - us[i] : us[i];
    double v = mirrorY ? image.height - vs[i] : vs[i];
    double ox = sx * (u - cx), oy = sy * (v - cy);
    poly[i] = {px + cs * ox - sn * oy, py + sn * ox + cs * oy};
  }
  DrawImageWithMap(image, m, poly, 4, transparent, colour, false);
}

}  // namespace platform::gfx

namespace {

void DrawStretched(Image& image, double x1, double y1, double x2, double y2, bool transparent) {
  // A zero-width or zero-height box would divide by zero below.
  if (x1 == x2 || y1 == y2) return;
  Affine m;
  // u runs from 0 at x1 to width at x2. Reversed corners (x2 < x1) give a negative scale and so
  // draw the image mirrored. Example: width 100 into x1 = 10, x2 = 60 gives a = 2, c = -20, so x
  // 35 reads u 50.
  m.a = image.width / (x2 - x1);
  m.c = -x1 * m.a;
  m.e = image.height / (y2 - y1);
  m.f = -y1 * m.e;
  PointF poly[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
  DrawImageWithMap(image, m, poly, 4, transparent, ColourMul{}, false);
}

// The affine map taking destination triangle (p0, p1, p2) onto source points (s0, s1, s2).
bool TriangleMap(const PointF* p, const PointF* s, Affine* m) {
  // det is twice the signed area of the destination triangle. Near zero the points are almost on
  // one line and the map has no inverse, so false tells the caller to skip that triangle.
  double det = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
  if (std::fabs(det) < 1e-9) return false;
  // Solve for u (then v) = A x + B y + C through the three points.
  auto solve = [&](double s0, double s1, double s2, double* a, double* b, double* c) {
    // This is Cramer's rule on the two edge vectors from p[0]. c then makes the map hit s0 exactly
    // at p[0].
    double du1 = s1 - s0, du2 = s2 - s0;
    *a = (du1 * (p[2].y - p[0].y) - du2 * (p[1].y - p[0].y)) / det;
    *b = (du2 * (p[1].x - p[0].x) - du1 * (p[2].x - p[0].x)) / det;
    *c = s0 - *a * p[0].x - *b * p[0].y;
  };
  // The same solve runs twice: once for the u coefficients a, b, c, once for the v coefficients d,
  // e, f.
  solve(s[0].x, s[1].x, s[2].x, &m->a, &m->b, &m->c);
  solve(s[0].y, s[1].y, s[2].y, &m->d, &m->e, &m->f);
  return true;
}

}  // namespace

// Returns -1 for an unknown handle and 0 otherwise. The map is a plain shift, u = X - x, so
// destination pixel x reads image column 0.
int DxDrawImageAt(int x, int y, int image, int transparent) {
  Image* img = FindImage(image);
  if (img == nullptr) return -1;
  Affine m;
  m.c = -static_cast<double>(x);
  m.f = -static_cast<double>(y);
  PointF poly[4] = {{double(x), double(y)},
                    {double(x) + img->width, double(y)},
                    {double(x) + img->width, double(y) + img->height},
                    {double(x), double(y) + img->height}};
  DrawImageWithMap(*img, m, poly, 4, transparent != 0, ColourMul{}, false);
  return 0;
}

int DxDrawImagePart(int destX, int destY, int srcX, int srcY, int width, int height, int image, int transparent) {
  Image* img = FindImage(image);
  if (img == nullptr) return -1;
  // Clip the source rectangle to the image, moving the destination with it (64-bit, so that
  // extreme arguments cannot overflow).
  int64_t dx = destX, dy = destY, sx = srcX, sy = srcY, w = width, h = height;
  // A negative source start moves the destination by the same amount and shortens the rectangle.
  // Example: destX 10, srcX -5, width 20 give dx 15, w 15, sx 0.
  if (sx < 0) { dx -= sx; w += sx; sx = 0; }
  if (sy < 0) { dy -= sy; h += sy; sy = 0; }
  // The size is then cut at the image's right and bottom edges; an empty rectangle draws nothing
  // and still returns 0.
  w = std::min<int64_t>(w, img->width - sx);
  h = std::min<int64_t>(h, img->height - sy);
  if (w <= 0 || h <= 0) return 0;
  Affine m;
  // The shift is u = X + (sx - dx). In the example above, destination x 15 reads column 0.
  m.c = static_cast<double>(sx - dx);
  m.f = static_cast<double>(sy - dy);
  PointF poly[4] = {{double(dx), double(dy)},
                    {double(dx + w), double(dy)},
                    {double(dx + w), double(dy + h)},
                    {double(dx), double(dy + h)}};
  DrawImageWithMap(*img, m, poly, 4, transparent != 0, ColourMul{}, false);
  return 0;
}

int DxDrawImageStretched(int x1, int y1, int x2, int y2, int image, int transparent) {
  Image* img = FindImage(image);
  if (img == nullptr) return -1;
  // The integer and float corners both reach DrawStretched as doubles.
  DrawStretched(*img, x1, y1, x2, y2, transparent != 0);
  return 0;
}

int DxDrawImageStretchedF(float x1, float y1, float x2, float y2, int image, int transparent) {
  Image* img = FindImage(image);
  if (img == nullptr) return -1;
  DrawStretched(*img, x1, y1, x2, y2, transparent != 0);
  return 0;
}

// Two triangles, top left - top right - bottom left and bottom right - bottom left - top right,
// each mapped affinely (the shared diagonal runs from top right to bottom left).
int DxDrawImageQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int image,
                    int transparent) {
  Image* img = FindImage(image);
  if (img == nullptr) return -1;
  double w = img->width, h = img->height;
  // The arguments are the corners in order top left, top right, bottom right, bottom left, matched
  // to the image's corners below.
  PointF tl{x1, y1}, tr{x2, y2}, br{x3, y3}, bl{x4, y4};
  PointF first[3] = {tl, tr, bl};
  PointF firstSrc[3] = {{0, 0}, {w, 0}, {0, h}};
  PointF second[3] = {br, bl, tr};
  PointF secondSrc[3] = {{w, h}, {0, h}, {w, 0}};
  Affine m;
  // Each triangle is drawn only when its corners are not collinear, so a quad folded onto a line
  // draws one half or nothing.
  if (TriangleMap(first, firstSrc, &m)) DrawImageWithMap(*img, m, first, 3, transparent != 0, ColourMul{}, false);
  if (TriangleMap(second, secondSrc, &m)) DrawImageWithMap(*img, m, second, 3, transparent != 0, ColourMul{}, false);
  return 0;
}

int DxDrawImageRotatedXY(int x, int y, int cx, int cy, double scaleX, double scaleY, double angle, int image,
                         int transparent, int mirrorX, int mirrorY) {
  Image* img = FindImage(image);
  if (img == nullptr) return -1;
  DrawImageRotated(*img, x, y, cx, cy, scaleX, scaleY, angle, transparent != 0, mirrorX != 0, mirrorY != 0,
                   ColourMul{});
  return 0;
}

int DxDrawImageRotatedF(float x, float y, double scale, double angle, int image, int transparent, int mirrorX,
                        int mirrorY) {
  Image* img = FindImage(image);
  if (img == nullptr) return -1;
  // The image turns about its own centre, with one scale for both axes.
  DrawImageRotated(*img, x, y, img->width / 2.0, img->height / 2.0, scale, scale, angle, transparent != 0,
                   mirrorX != 0, mirrorY != 0, ColourMul{});
  return 0;
}

int DxDrawImageRotatedFast(float x, float y, float cx, float cy, float scaleX, float scaleY, float angle,
                           int image, int transparent, int mirrorX, int mirrorY) {
  Image* img = FindImage(image);
  if (img == nullptr) return -1;
  DrawImageRotated(*img, x, y, cx, cy, scaleX, scaleY, angle, transparent != 0, mirrorX != 0, mirrorY != 0,
                   ColourMul{});
  return 0;
}

int DxDrawImageTiled(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale, double angle,
                     int image, int transparent) {
  Image* img = FindImage(image);
  if (img == nullptr) return -1;
  // Corners may come in either order. An empty box, a scale that is not positive (NaN included) or
  // a non-finite angle draws nothing and still returns 0.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x1 == x2 || y1 == y2 || !(scale > 0) || !std::isfinite(scale) || !std::isfinite(angle)) return 0;
  double cs = std::cos(angle), sn = std::sin(angle);
  double mx = (double(x1) + x2) / 2.0, my = (double(y1) + y2) / 2.0;
  // Unturned point X' = m + R(-angle)(X - m); pattern u = (X' - x1) / scale + offsetX.
  Affine m;
  m.a = cs / scale;
  m.b = sn / scale;
  // Example: angle 0 and scale 2 give a = 0.5 and c = -x1 / 2 + offsetX. So x1 reads pattern
  // column offsetX, and each pattern pixel covers two destination pixels.
  m.c = (mx - cs * mx - sn * my - x1) / scale + offsetX;
  m.d = -sn / scale;
  m.e = cs / scale;
  m.f = (my + sn * mx - cs * my - y1) / scale + offsetY;
  PointF poly[4] = {{double(x1), double(y1)}, {double(x2), double(y1)}, {double(x2), double(y2)}, {double(x1), double(y2)}};
  DrawRequest r;
  r.src = img->AsSurface();
  r.srcView = nullptr;
  r.transparent = transparent != 0;
  // repeat is set so the pattern can continue past the image's own size across the box.
  r.repeat = true;
  r.map = m;
  r.polyCount = 4;
  for (int i = 0; i < 4; ++i) r.poly[i] = poly[i];
  Draw(r);
  return 0;
}

int DxDrawImageThroughRule(int x, int y, int image, int ruleImage, int border, int range, int transparent) {
  Image* img = FindImage(image);
  Image* rule = FindImage(ruleImage);
  if (img == nullptr) return -1;
  // A missing rule image falls back to an ordinary draw at (x, y). A missing image returns -1
  // before that.
  if (rule == nullptr) return DxDrawImageAt(x, y, image, transparent);
  // r.rule points at this local, so the request must not outlive this function.
  Surface ruleSurface = rule->AsSurface();
  DrawRequest r;
  r.src = img->AsSurface();
  r.srcView = nullptr;
  r.transparent = transparent != 0;
  r.map.c = -static_cast<double>(x);
  r.map.f = -static_cast<double>(y);
  r.poly[0] = {double(x), double(y)};
  r.poly[1] = {double(x) + img->width, double(y)};
  r.poly[2] = {double(x) + img->width, double(y) + img->height};
  r.poly[3] = {double(x), double(y) + img->height};
  r.polyCount = 4;
  r.rule = &ruleSurface;
  // Border and range are held within 0..255.
  r.ruleBorder = std::clamp(border, 0, 255);
  r.ruleRange = std::clamp(range, 0, 255);
  Draw(r);
  return 0;
}
