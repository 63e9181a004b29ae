// Rectangles, segments, ellipses and triangles, drawn as spans of pixels whose centres lie
// inside the shape (no anti-aliasing), with the blend, brightness and mask of every draw.
#include <algorithm>
#include <cmath>

#include "platform/dx_graphics.h"
#include "platform/graphics_internal.h"

using namespace platform::gfx;

namespace {

constexpr int kMaxCoord = 1 << 20;  // far beyond any target; keeps the arithmetic in range

// Clamping every coordinate to plus or minus 2^20 keeps sums such as y2 - 1 and cx + outer + 1 far
// from int overflow.
int Clip(int v) { return std::clamp(v, -kMaxCoord, kMaxCoord); }

// Rows are clipped to the target here; the column range goes to FillSpan as it is.
void FillBox(int x1, int y1, int x2, int y2, uint32_t colour) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  Image* target = TargetImage();
  if (target == nullptr) return;
  y1 = std::max(y1, 0);
  y2 = std::min(y2, target->height);
  for (int y = y1; y < y2; ++y) FillSpan(y, x1, x2, colour);
}

// Fills the pixels whose centres lie inside a convex polygon.
void FillConvex(const PointF* p, int count, uint32_t colour) {
  Image* target = TargetImage();
  if (target == nullptr) return;
  double minY = p[0].y, maxY = p[0].y;
  for (int i = 1; i < count; ++i) {
    minY = std::min(minY, p[i].y);
    maxY = std::max(maxY, p[i].y);
  }
  // Only the rows that the vertical extent touches are visited, cut to the target's height.
  int y0 = std::max(0, static_cast<int>(std::floor(minY)));
  int y1 = std::min(target->height, static_cast<int>(std::ceil(maxY)));
  for (int y = y0; y < y1; ++y) {
    double yc = y + 0.5, lo = 1e300, hi = -1e300;
    for (int i = 0; i < count; ++i) {
      PointF a = p[i], b = p[(i + 1) % count];
      // An edge counts when it crosses the centre line half-open: one end at or below it, the
      // other above. A vertex on the line is then not counted twice, and horizontal edges are
      // never counted.
      if ((a.y <= yc && b.y > yc) || (b.y <= yc && a.y > yc)) {
        double x = a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y);
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
    }
    // With no crossing, lo stays above hi and the row is skipped.
    if (lo > hi) continue;
    // Pixel x is filled when its centre x + 0.5 lies in [lo, hi). Example: lo 2.3 and hi 5.5 give
    // ceil(1.8) = 2 to ceil(5.0) = 5, so pixels 2, 3 and 4.
    FillSpan(y, static_cast<int>(std::ceil(lo - 0.5)), static_cast<int>(std::ceil(hi - 0.5)), colour);
  }
}

void Segment(double x1, double y1, double x2, double y2, uint32_t colour, int thickness) {
  double dx = x2 - x1, dy = y2 - y1;
  double length = std::sqrt(dx * dx + dy * dy);
  if (length == 0) return;
  // (nx, ny) is the unit normal scaled to half the thickness, so the band is thickness wide.
  // Thickness 1 puts half a pixel on each side.
  double half = std::max(1, thickness) / 2.0;
  double nx = -dy / length * half, ny = dx / length * half;
  // Through pixel centres, end point excluded.
  x1 += 0.5; y1 += 0.5; x2 += 0.5; y2 += 0.5;
  PointF poly[4] = {{x1 + nx, y1 + ny}, {x2 + nx, y2 + ny}, {x2 - nx, y2 - ny}, {x1 - nx, y1 - ny}};
  FillConvex(poly, 4, colour);
}

// Half width of the ellipse row dy (|dy| <= ry), in whole pixels from the centre; -1 outside.
int HalfWidth(int rx, int ry, int dy) {
  if (rx < 0 || ry <= 0 || std::abs(dy) > ry) return -1;
  double t = static_cast<double>(dy) / ry;
  // Rounds rx x sqrt(1 - t²) to the nearest pixel. Example: rx 10, ry 10, dy 6 give t 0.6 and 10 x
  // 0.8 = 8.
  return static_cast<int>(std::floor(rx * std::sqrt(std::max(0.0, 1 - t * t)) + 0.5));
}

}  // namespace

int DxDrawRectangle(int x1, int y1, int x2, int y2, unsigned colour, int filled) {
  x1 = Clip(x1); y1 = Clip(y1); x2 = Clip(x2); y2 = Clip(y2);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x1 == x2 || y1 == y2) return 0;
  if (filled) {
    FillBox(x1, y1, x2, y2, colour);
    return 0;
  }
  // Draws the top row, then the bottom row only when the box is taller than one pixel, then the
  // side columns only between them. No pixel is drawn twice, so a blended outline stays even.
  FillBox(x1, y1, x2, y1 + 1, colour);
  if (y2 - 1 > y1) FillBox(x1, y2 - 1, x2, y2, colour);
  if (y2 - 1 > y1 + 1) {
    FillBox(x1, y1 + 1, x1 + 1, y2 - 1, colour);
    if (x2 - 1 > x1) FillBox(x2 - 1, y1 + 1, x2, y2 - 1, colour);
  }
  return 0;
}

int DxDrawSegment(int x1, int y1, int x2, int y2, unsigned colour, int thickness) {
  Segment(Clip(x1), Clip(y1), Clip(x2), Clip(y2), colour, std::clamp(thickness, 1, 4096));
  return 0;
}

int DxDrawEllipse(int cx, int cy, int rx, int ry, unsigned colour, int filled, int thickness) {
  cx = Clip(cx); cy = Clip(cy);
  rx = std::clamp(rx, 0, kMaxCoord);
  ry = std::clamp(ry, 0, kMaxCoord);
  if (rx == 0 && ry == 0) return 0;
  Image* target = TargetImage();
  if (target == nullptr) return 0;
  int t = std::clamp(thickness, 1, kMaxCoord);
  int yStart = std::max(cy - ry, 0), yEnd = std::min(cy + ry, target->height - 1);
  for (int y = yStart; y <= yEnd; ++y) {
    int dy = y - cy;
    // With ry 0 the ellipse is a single row of half width rx; HalfWidth itself rejects ry 0.
    int outer = ry == 0 ? rx : HalfWidth(rx, ry, dy);
    if (outer < 0) continue;
    if (filled) {
      FillSpan(y, cx - outer, cx + outer + 1, colour);
      continue;
    }
    // The inner edge is the ellipse shrunk by the thickness on both radii. When it vanishes, or
    // this row lies outside it, the whole row is filled.
    int inner = (rx - t < 0 || ry - t <= 0) ? -1 : HalfWidth(rx - t, ry - t, dy);
    if (inner < 0) {
      FillSpan(y, cx - outer, cx + outer + 1, colour);
    } else {
      // The ring is the part outside the inner half width: [cx - outer, cx - inner) and [cx +
      // inner + 1, cx + outer + 1).
      FillSpan(y, cx - outer, cx - inner, colour);
      FillSpan(y, cx + inner + 1, cx + outer + 1, colour);
    }
  }
  return 0;
}

int DxDrawTri(int x1, int y1, int x2, int y2, int x3, int y3, unsigned colour, int filled) {
  x1 = Clip(x1); y1 = Clip(y1); x2 = Clip(x2); y2 = Clip(y2); x3 = Clip(x3); y3 = Clip(y3);
  if (filled) {
    PointF poly[3] = {{double(x1), double(y1)}, {double(x2), double(y2)}, {double(x3), double(y3)}};
    FillConvex(poly, 3, colour);
    return 0;
  }
  // An outline is three one-pixel segments, each leaving out its end point.
  Segment(x1, y1, x2, y2, colour, 1);
  Segment(x2, y2, x3, y3, colour, 1);
  Segment(x3, y3, x1, y1, colour, 1);
  return 0;
}
