// What scripts ask about a picture: where it is, its size and state, the mouse over it, its movie.
#include <algorithm>
#include <cmath>

#include "present/picture/picture_internal.h"
#include "data/basic_data.h"
#include "present/picture/picture_list.h"
#include "present/picture/picture_math.h"
#include "present/picture/picture_range.h"
#include "services/input_state.h"

using picture_math::TimedInt;
using picture_math::TruncToInt;

namespace {

constexpr double kInsideSum = 6.233185307;  // 2 pi less 0.05

// Sum of the angles the sides of the polygon (points relative to the mouse) span, each side's
// cosine taken with the vector lengths truncated.
double AngleSum(const double* vx, const double* vy, const int* order, int n) {
  // For a point inside a convex polygon the angles between consecutive vertex vectors add up to
  // about 2 pi; outside they add up to less.
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    int a = order[i], b = order[(i + 1) % n];
    double la = std::trunc(std::hypot(vx[a], vy[a])), lb = std::trunc(std::hypot(vx[b], vy[b]));
    double cosine = (vx[a] * vx[b] + vy[a] * vy[b]) / (la * lb);
    // A zero length (mouse exactly on a corner) gives 0/0, which counts as an angle of 0. The
    // clamp keeps the truncated lengths from pushing the cosine out of acos's range.
    if (std::isnan(cosine)) cosine = 1;
    sum += std::acos(std::clamp(cosine, -1.0, 1.0));
  }
  return sum;
}

int MouseOver(PictureRecord& p) {
  if (p.erased) return 0;
  // The drawn corners and edges are read only after Draw(0).
  p.Draw(0);
  const double mx = gInput.mouseX, my = gInput.mouseY;
  const int L = std::max(0, p.moveLeft), F = std::max(1, p.moveFrames);
  int64_t angleNow = TimedInt(p.angle, p.angleFrom, L, F);
  int64_t effectNow = static_cast<int64_t>(p.effectAngle) -
                      (static_cast<int64_t>(p.effectAngle) - p.effectAngleFrom) * p.effectAngleLeft / std::max(1, p.effectAngleFrames);
  // Angles are in tenths of a degree: 900 becomes pi / 2 radians.
  const double A = static_cast<double>(angleNow + effectNow) * 3.1415926535 / 1800;
  if (gBasicData.DataVersion() >= 230 && !p.isWindow && (p.freeCorners || A != 0)) {
    double vx[4], vy[4];
    if (p.freeCorners) {
      for (int k = 0; k < 4; ++k) {
        vx[k] = p.drawnCornerX[k] - mx;
        vy[k] = p.drawnCornerY[k] - my;
      }
      // The four triangles cover both diagonal splits of the quadrilateral, and the mouse is over
      // the picture when it lies in any one of them.
      static const int kTriangles[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
      for (const auto& t : kTriangles)
        if (AngleSum(vx, vy, t, 3) > kInsideSum) return 1;
      return 0;
    }
    // The edges are turned about the centre, truncated, and the test then uses the turned corners
    // relative to the mouse.
    const double cx = std::trunc((p.drawnLeft + p.drawnRight) * 0.5), cy = std::trunc((p.drawnTop + p.drawnBottom) * 0.5);
    const double bx[4] = {p.drawnLeft, p.drawnRight, p.drawnRight, p.drawnLeft};
    const double by[4] = {p.drawnTop, p.drawnTop, p.drawnBottom, p.drawnBottom};
    const double cs = std::cos(A), sn = std::sin(A);
    for (int k = 0; k < 4; ++k) {
      vx[k] = cx + (bx[k] - cx) * cs - (by[k] - cy) * sn - mx;
      vy[k] = cy + (bx[k] - cx) * sn + (by[k] - cy) * cs - my;
    }
    static const int kQuad[4] = {0, 1, 2, 3};
    return AngleSum(vx, vy, kQuad, 4) > kInsideSum ? 1 : 0;
  }
  // For older data, windows and unturned pictures, free corners are tested against their bounding
  // box, each bound truncated.
  if (p.freeCorners) {
    double x0 = p.drawnCornerX[0], x1 = x0, y0 = p.drawnCornerY[0], y1 = y0;
    for (int k = 1; k < 4; ++k) {
      x0 = std::min(x0, p.drawnCornerX[k]);
      x1 = std::max(x1, p.drawnCornerX[k]);
      y0 = std::min(y0, p.drawnCornerY[k]);
      y1 = std::max(y1, p.drawnCornerY[k]);
    }
    return mx >= std::trunc(x0) && mx <= std::trunc(x1) && my >= std::trunc(y0) && my <= std::trunc(y1) ? 1 : 0;
  }
  // The edges are compared in either order, so a flipped picture, with right left of left, still
  // matches.
  auto between = [](double v, double a, double b) { return v >= std::min(a, b) && v <= std::max(a, b); };
  return between(mx, p.drawnLeft, p.drawnRight) && between(my, p.drawnTop, p.drawnBottom) ? 1 : 0;
}

int MovieLengthMs(int graph) {
  int64_t frames = picture_detail::gPictureMovie.frameCount(graph);
  // A frame time of at least 1 is used. For example, 300 frames at 33333 give 300 * 33333 / 1000 =
  // 9999.
  int64_t frameTime = std::max(1, picture_detail::gPictureMovie.frameTime(graph));
  return SaturateInt(frames * frameTime / 1000);
}

}  // namespace

int PictureRecord::GetInfo(int index) {
  const int L = std::max(0, moveLeft), F = std::max(1, moveFrames);
  int sx = 0, sy = 0;
  // Pictures that follow the map report positions with the map scroll subtracted.
  if (followsMap) picture_detail::MapScroll(&sx, &sy);
  auto position = [&](bool horizontal) {
    const double* corners = horizontal ? cornerX : cornerY;
    const double* from = horizontal ? cornerXFrom : cornerYFrom;
    const int64_t wrap = horizontal ? mapWrapX : mapWrapY, scroll = horizontal ? sx : sy;
    if (!freeCorners) {
      double now = picture_math::TimedDouble(horizontal ? x : y, horizontal ? xFrom : yFrom, L, F);
      return SaturateInt(static_cast<int64_t>(TruncToInt(now - static_cast<double>(scroll) + static_cast<double>(wrap))));
    }
    // The corners are summed one by one, each truncated, in 64 bits.
    int64_t sum = 0;
    for (int k = 0; k < 4; ++k) sum += TruncToInt(picture_math::TimedDouble(corners[k], from[k], L, F));
    // With free corners the position is the mean of the four truncated corners: 10, 11, 12 and 13
    // give 46 / 4 = 11.
    return SaturateInt(sum / 4 + wrap - scroll);
  };
  auto corner = [&](int k, bool horizontal) {
    // Without free corners each corner query answers -1.
    if (!freeCorners) return -1;
    double now = horizontal ? picture_math::TimedDouble(cornerX[k], cornerXFrom[k], L, F)
                            : picture_math::TimedDouble(cornerY[k], cornerYFrom[k], L, F);
    return TruncToInt(now - (horizontal ? sx : sy));
  };
  switch (index) {
    case 0:
      return position(true);
    case 1:
      return position(false);
    case 2:
      // For windows divX and divY hold the size, so the width is that size zoomed; others report
      // the cell size.
      return isWindow ? TruncToInt(divX * zoomX / 100) : cellWidth;
    case 3:
      return isWindow ? TruncToInt(divY * zoomY / 100) : cellHeight;
    case 4:
      return pattern;
    case 5:
      return TimedInt(opacity, opacityFrom, L, F);
    case 6:
      return TimedInt(angle, angleFrom, L, F);
    case 7: {
      double zx = picture_math::TimedDouble(zoomX, zoomXFrom, L, F);
      // The zoom reported is zoomX, unless zoomX stands at exactly 100, in which case it is zoomY.
      return zx != 100.0 ? TruncToInt(zx) : TruncToInt(picture_math::TimedDouble(zoomY, zoomYFrom, L, F));
    }
    case 8:
      return MouseOver(*this);
    case 9:
      // A picture still erasing counts as shown until its move has no frames left.
      return erased || (erasing && moveLeft <= 0) ? 0 : 1;
    case 10:
      return isString ? (text.FinishesThisFrame() ? 1 : 0) : -1;
    case 11:
      return TruncToInt(picture_math::TimedDouble(zoomX, zoomXFrom, L, F));
    case 12:
      return TruncToInt(picture_math::TimedDouble(zoomY, zoomYFrom, L, F));
    case 13:
    case 15:
    case 17:
    case 19:
      // Indices 13, 15, 17 and 19 give corners 0 to 3 horizontally; 14, 16, 18 and 20 give them
      // vertically.
      return corner((index - 13) / 2, true);
    case 14:
    case 16:
    case 18:
    case 20:
      return corner((index - 14) / 2, false);
    case 21: {
      int t = picture_detail::gPictureMovie.timeMs(graph);
      int length = MovieLengthMs(graph);
      // A stopped movie within 24 of its end reports its full length: length 10000 at time 9980
      // gives 10000.
      if (moviePlaying == 0 && length > 0 && static_cast<int64_t>(length) - t <= 24) return length;
      return t;
    }
    case 22:
      return MovieLengthMs(graph);
    default:
      return -1;
  }
}

int GetPictureInfo(int number, int index) {
  size_t at = FindPictureIndex(number);
  std::vector<PictureRecord>& records = gPictureList.records;
  if (at < records.size() && records[at].number == number) return records[at].GetInfo(index);
  // A missing picture is reported as not shown (0) for index 9, and as -1 for every other index.
  return index == 9 ? 0 : -1;
}
