// Placing a picture in this frame (box, corners, centre, angle, zooms) and drawing it from that
// placement: image cells, cut rectangles, free corners, turned forms, windows and shapes.
#include <algorithm>
#include <cmath>

#include "services/startup_facts.h"
#include "data/basic_data.h"
#include "services/safe_arithmetic.h"
#include "platform/dx_graphics.h"
#include "present/picture/picture_internal.h"
#include "present/picture/picture_math.h"
#include "state/system_state.h"

using namespace picture_detail;
using picture_math::TruncToInt;

namespace {

// Added before truncation and taken off after, so results above -10000 round toward the lower
// whole number instead of toward zero.
constexpr double kBias = 10000.0;

// Anchor offsets of placement: above 6 acts as 5 for x and as 0 for y; below 0 as 0.
double PlaceOffsetX(int anchor, double w) {
  // Anchors 1, 5, 6 and anything above 6 centre across, 3 and 4 align right, and 0, 2 and
  // negatives align left. Example: width 64 with anchor 3 gives 64.
  if (anchor == 1 || anchor == 5 || anchor == 6 || anchor > 6) return w / 2;
  if (anchor == 3 || anchor == 4) return w;
  return 0;
}
double PlaceOffsetY(int anchor, double h) {
  if (anchor == 1) return h / 2;
  // Anchor 1 centres down, 2, 4 and 6 align to the bottom, and every other anchor aligns to the
  // top.
  if (anchor == 2 || anchor == 4 || anchor == 6) return h;
  return 0;
}

// Interpolation on biased values, so a fraction goes to the next lower whole number.
double BiasedTimed(double target, double from, int left, int frames) {
  // Example: an interpolated -2.5 arrives as 9997.5 and truncates to 9997, giving -3 where plain
  // truncation would give -2.
  return std::trunc((from - target) * left / frames + target) - kBias;
}

// Point zoom about (ca, cb) by c percent, then the shift.
struct PointZoom {
  int ca = 0, cb = 0, c = 100, sx = 0, sy = 0;
  // Example: c 150 about ca 100 with v 140 gives d 40, so 140 + 20 + sx.
  double X(double v) const { return v + Zoomed(v, ca) + sx; }
  double Y(double v) const { return v + Zoomed(v, cb) + sy; }
  double Zoomed(double v, int centre) const {
    if (c == 100) return 0;
    // In doubles: a script's centre and percentage would overflow a 64-bit product; whole
    // products below 2^53 stay exact.
    double d = static_cast<double>(static_cast<int64_t>(TruncToInt(v)) - centre);
    return std::trunc(d * (static_cast<double>(c) - 100) / 100);
  }
};

// Brings a map-following picture back over a looping map; returns the distance moved.
double WrapAxis(double reference, int screenSize, int tiles, bool lowInclusive) {
  // span is the map width in pixels. When the screen is wider, the threshold is minus half the
  // margin. Each pass moves at most one span, so two passes reach a reference up to two spans out.
  // Example: screen 640, 20 tiles of 16 gives span 320 and threshold -160; r = -200 moves 320 to
  // 120.
  double span = static_cast<double>(tiles) * gScreenFacts.tileSize;
  double half = (static_cast<double>(screenSize) - span) / 2;
  double threshold = half >= 0 ? -std::trunc(half) : 0;
  double moved = 0;
  for (int pass = 0; pass < 2; ++pass) {
    double r = reference + moved;
    if (r < threshold || (lowInclusive && r == threshold)) moved += span;
    else if (r > screenSize) moved -= span;
  }
  return moved;
}

// Picture blend modes 4 and 5 map to graphics-layer values 11 and 10.
int BlendValue(int blendMode) {
  switch (blendMode) {
    case 0: return 0;
    case 2: return 2;
    case 3: return 3;
    case 4: return 11;
    case 5: return 10;
    default: return 1;  // 1, and modes the table does not hold, blend by alpha
  }
}

// Converts a logical coordinate to device pixels by drawScale and truncates.
int Scaled(double v) { return TruncToInt(v * gScreenFacts.drawScale); }

}  // namespace

PicturePlacement PictureRecord::Place() {
  PicturePlacement out;
  // An erased or not-ready picture returns placed false, so Draw draws nothing.
  if (erased || notReady) return out;
  // Written back to the record, since it is the divisor of every interpolation below.
  if (moveFrames < 1) moveFrames = 1;
  // While erasing, each start value equals its target, so position, zoom, angle and corners stay
  // still while the opacity fades.
  if (erasing && !erased) {
    xFrom = x;
    yFrom = y;
    zoomXFrom = zoomX;
    zoomYFrom = zoomY;
    angleFrom = angle;
    for (int k = 0; k < 4; ++k) {
      cornerXFrom[k] = cornerX[k];
      cornerYFrom[k] = cornerY[k];
    }
  }
  // Every value is (start - target) * L / F + target: L = F gives the start, L = 0 the target.
  // Example: x from 0 to 100 over F 10 with L 4 gives 40.
  const int L = std::max(0, moveLeft), F = moveFrames;
  out.placed = true;
  out.left = L;
  out.frames = F;

  // The effect terms apply equally to the target and the start, so they do not move along with the
  // interpolation.
  PictureEffectTerms fx = ComputeEffectTerms(*this);
  double zx = zoomX * fx.zoomXFactor + fx.zoomXAdd, zxf = zoomXFrom * fx.zoomXFactor + fx.zoomXAdd;
  double zy = zoomY * fx.zoomYFactor + fx.zoomYAdd, zyf = zoomYFrom * fx.zoomYFactor + fx.zoomYAdd;
  int64_t ang = static_cast<int64_t>(angle) + fx.angleAdd, angF = static_cast<int64_t>(angleFrom) + fx.angleAdd;
  out.opacity = SaturateInt(static_cast<int64_t>(opacity) + fx.opacityAdd);
  out.opacityFrom = SaturateInt(static_cast<int64_t>(opacityFrom) + fx.opacityAdd);
  // Angles are in tenths of a degree. Example: 900 becomes pi/2 radians.
  int64_t angleNow = (angF - ang) * L / F + ang;
  out.angle = static_cast<double>(angleNow) * kPi / 1800;
  out.zoomX = (zxf - zx) * L / F + zx;
  out.zoomY = (zyf - zy) * L / F + zy;
  out.pointZoom = fx.pointZoom;
  out.opacityNow = picture_math::TimedInt(out.opacity, out.opacityFrom, L, F);

  double px = x, pxFrom = xFrom, py = y, pyFrom = yFrom;
  double cx[4], cxf[4], cy[4], cyf[4];
  for (int k = 0; k < 4; ++k) {
    cx[k] = cornerX[k];
    cxf[k] = cornerXFrom[k];
    cy[k] = cornerY[k];
    cyf[k] = cornerYFrom[k];
  }
  // The pivot offset is turned by the current angle and scaled by the zooms, then added to both
  // ends, so it shifts the picture without being interpolated.
  if (fx.pivot) {
    double a = fx.pivotX, b = fx.pivotY;
    double dx = std::trunc((std::cos(out.angle) * a * out.zoomX + std::sin(-out.angle) * b * out.zoomY) / 100);
    double dy = std::trunc((std::sin(out.angle) * a * out.zoomX + std::cos(out.angle) * b * out.zoomY) / 100);
    px += dx;
    pxFrom += dx;
    py += dy;
    pyFrom += dy;
    for (int k = 0; k < 4; ++k) {
      cx[k] += dx;
      cxf[k] += dx;
      cy[k] += dy;
      cyf[k] += dy;
    }
  }
  PointZoom pz;
  pz.ca = fx.pointX;
  pz.cb = fx.pointY;
  pz.c = fx.pointZoom;
  pz.sx = fx.shiftX;
  pz.sy = fx.shiftY;

  // Scroll is zero unless the picture follows the map; the wrap fields are reset here and set
  // again below.
  int scrollX = 0, scrollY = 0;
  if (followsMap) {
    MapScroll(&scrollX, &scrollY);
    mapWrapX = 0;
    mapWrapY = 0;
  }

  // Each corner is interpolated, turned about the corners' truncated mean and zoomed, moved by the
  // scroll, and then put through the point zoom.
  if (freeCorners) {
    out.kind = 2;
    double qx[4], qy[4], sumX = 0, sumY = 0;
    for (int k = 0; k < 4; ++k) {
      qx[k] = std::trunc((cxf[k] - cx[k]) * L / F + cx[k]);
      qy[k] = std::trunc((cyf[k] - cy[k]) * L / F + cy[k]);
      sumX += qx[k];
      sumY += qy[k];
    }
    double mx = std::trunc(sumX / 4), my = std::trunc(sumY / 4);
    double cs = std::cos(out.angle), sn = std::sin(out.angle);
    double avgX = 0, avgY = 0;
    for (int k = 0; k < 4; ++k) {
      double dx = qx[k] - mx, dy = qy[k] - my;
      double tx = cs * dx - sn * dy, ty = sn * dx + cs * dy;
      out.cornerX[k] = pz.X(mx + tx * out.zoomX / 100 - scrollX);
      out.cornerY[k] = pz.Y(my + ty * out.zoomY / 100 - scrollY);
      avgX += out.cornerX[k] / 4;
      avgY += out.cornerY[k] / 4;
    }
    if (followsMap) {
      // The average corner decides the wrap, and all four corners move by it together; y wraps
      // with the low bound inclusive here but not on the box path.
      double wx = MapLoopsX() ? WrapAxis(avgX, gScreenFacts.width, MapWidthTiles(), false) : 0;
      double wy = MapLoopsY() ? WrapAxis(avgY, gScreenFacts.height, MapHeightTiles(), true) : 0;
      for (int k = 0; k < 4; ++k) {
        out.cornerX[k] += wx;
        out.cornerY[k] += wy;
      }
      mapWrapX = TruncToInt(wx);
      mapWrapY = TruncToInt(wy);
    }
    for (int k = 0; k < 4; ++k) {
      drawnCornerX[k] = out.cornerX[k];
      drawnCornerY[k] = out.cornerY[k];
    }
    return out;
  }

  const bool box = isWindow != 0;
  // Windows and shapes use divX and divY as their size in pixels instead of the cell size; the T
  // sizes use target zoom and cells, the S sizes start zoom and cells.
  double wT = (box ? divX : cellWidth) * zx / 100, hT = (box ? divY : cellHeight) * zy / 100;
  double wS = (box ? divX : cellWidthFrom) * zxf / 100, hS = (box ? divY : cellHeightFrom) * zyf / 100;
  double xt = std::trunc(px) + kBias, xs = std::trunc(pxFrom) + kBias;
  double yt = std::trunc(py) + kBias, ys = std::trunc(pyFrom) + kBias;
  // The anchor offset is subtracted at each end with that end's anchor, so an anchor change is
  // interpolated too.
  double x1 = BiasedTimed(xt - PlaceOffsetX(anchor, wT), xs - PlaceOffsetX(anchorFrom, wS), L, F);
  double y1 = BiasedTimed(yt - PlaceOffsetY(anchor, hT), ys - PlaceOffsetY(anchorFrom, hS), L, F);
  // The current width is worked out and added in float, so x2 follows float rounding.
  float fw = static_cast<float>(out.zoomX) * static_cast<float>(box ? divX : cellWidth) / 100.0f;
  float fh = static_cast<float>(out.zoomY) * static_cast<float>(box ? divY : cellHeight) / 100.0f;
  double x2 = std::trunc(static_cast<double>(static_cast<float>(x1) + fw));
  double y2 = std::trunc(static_cast<double>(static_cast<float>(y1) + fh));
  x1 -= scrollX;
  x2 -= scrollX;
  y1 -= scrollY;
  y2 -= scrollY;
  // Turned unless the current angle equals the start angle and is a whole number of full turns.
  // Example: a steady 3600 is not turned; 1800, or 0 while moving from 900, is.
  const bool turned = !(angleNow == angF && angleNow % 3600 == 0);
  double centreX = 0, centreY = 0;
  // Only image pictures use a centre.
  if (!box && !isString && turned) {
    if (anchor > 6) {
      // For anchors above 6 the centre is -kBias, and it skips the point zoom below.
      centreX = centreY = -kBias;
    } else {
      double ct = xt - PlaceOffsetX(anchor, wT) + wT / 2, cs = xs - PlaceOffsetX(anchorFrom, wS) + wS / 2;
      double mt = yt - PlaceOffsetY(anchor, hT) + hT / 2, ms = ys - PlaceOffsetY(anchorFrom, hS) + hS / 2;
      centreX = BiasedTimed(ct, cs, L, F) - scrollX;
      centreY = BiasedTimed(mt, ms, L, F) - scrollY;
      // Data before version 230 moves the centre of anchors 5 and 6 half a zoomed cell right and
      // up.
      if (gBasicData.DataVersion() < 230 && (anchor == 5 || anchor == 6)) {
        centreX += cellWidth * out.zoomX / 100 / 2;
        centreY -= cellHeight * out.zoomY / 100 / 2;
      }
    }
  }
  if (followsMap) {
    // The wrap comes from x1 and y1 and moves both edges and the centre, so the box keeps its
    // size.
    double wx = MapLoopsX() ? WrapAxis(x1, gScreenFacts.width, MapWidthTiles(), false) : 0;
    double wy = MapLoopsY() ? WrapAxis(y1, gScreenFacts.height, MapHeightTiles(), false) : 0;
    x1 += wx;
    x2 += wx;
    centreX += wx;
    y1 += wy;
    y2 += wy;
    centreY += wy;
    mapWrapX = TruncToInt(wx);
    mapWrapY = TruncToInt(wy);
  }
  out.x1 = pz.X(x1);
  out.x2 = pz.X(x2);
  out.y1 = pz.Y(y1);
  out.y2 = pz.Y(y2);
  // Only windows (shapeKind below 0) are put in order; shapes keep their corner order, so a
  // segment or triangle can run backward.
  if (box) {
    out.kind = 3;
    if (shapeKind < 0) {
      if (out.x1 > out.x2) std::swap(out.x1, out.x2);
      if (out.y1 > out.y2) std::swap(out.y1, out.y2);
    }
  } else if (isString) {
    out.kind = 4;
    // The renderer turns text about its top-left corner: the origin is the box centre less the
    // half box turned by the angle.
    double mx = (out.x1 + out.x2) / 2, my = (out.y1 + out.y2) / 2;
    double hw = (out.x2 - out.x1) / 2, hh = (out.y2 - out.y1) / 2;
    double cs = std::cos(out.angle), sn = std::sin(out.angle);
    out.textX = static_cast<float>((mx - (cs * hw - sn * hh)) * gScreenFacts.drawScale);
    out.textY = static_cast<float>((my - (sn * hw + cs * hh)) * gScreenFacts.drawScale);
  } else if (turned) {
    out.kind = 1;
    // The anchor-above-6 centre is used as it stands.
    out.centreX = anchor > 6 ? centreX : pz.X(centreX);
    out.centreY = anchor > 6 ? centreY : pz.Y(centreY);
  } else {
    out.kind = 0;
  }
  // The box is stored on the record even when Draw goes on to draw nothing.
  drawnLeft = out.x1;
  drawnRight = out.x2;
  drawnTop = out.y1;
  drawnBottom = out.y2;
  return out;
}

void PictureRecord::Draw(int drawFlag) {
  // Placement and the checks below run for any drawFlag; only 1 draws, so other values just update
  // the stored placement.
  PicturePlacement place = Place();
  if (!place.placed) return;
  const int L = place.left, F = place.frames;
  PictureEffectTerms fx = ComputeEffectTerms(*this);

  int cell = 0;
  const bool imagePicture = !isString && !isWindow;
  if (imagePicture) {
    cell = pattern;
    // While animating, the current frame is capped at the cell count.
    if (animInterval > 0) cell = std::min(animCurrent, CellCount());
    // A pattern stored out of range (a save, a delayed show) draws nothing.
    if (cell <= 0 || cell > CellCount()) return;
  }
  if (place.opacityNow <= 0) return;
  if (place.kind == 0) {
    // Only plain boxes (kind 0) are culled, in logical units; the top edge allows 10 pixels above
    // the screen.
    double limitX = static_cast<double>(gScreenFacts.width) / gScreenFacts.drawScale, limitY = static_cast<double>(gScreenFacts.height) / gScreenFacts.drawScale;
    if (std::min(place.x1, place.x2) > limitX || std::min(place.y1, place.y2) > limitY ||
        std::max(place.x1, place.x2) < 0 || std::max(place.y1, place.y2) < -10)
      return;
  }
  if (drawFlag != 1) return;

  SetPictureMask(maskMode);
  if (sharpScaling == 1) DxSetSamplingMode(0);
  int used = place.opacityNow;
  // While erasing, opacity falls linearly to 0 with L. Example: opacity 200, L 5, F 20 gives 50.
  if (erasing && !erased) used = SaturateInt(static_cast<int64_t>(opacity) * L / F);
  drawnOpacity = used;
  const int blend = BlendValue(blendMode);

  const int colour[3] = {colorR, colorG, colorB}, colourFrom[3] = {colorRFrom, colorGFrom, colorBFrom};
  int now[3], first[3], base[3] = {255, 255, 255};
  bool second = false;
  // A picture with a negative number, on data version 306 or later, takes the darkening of the
  // screen tone. Example: tone -55 gives base 200.
  if (number < 0 && gBasicData.DataVersion() >= 306)
    for (int c = 0; c < 3; ++c)
      if (gSystemState.toneCurrent[c] <= 0) base[c] = 255 + gSystemState.toneCurrent[c];
  // The first pass uses colour + 255 + effect, capped at 255 and scaled by base. Example: colour
  // -100 gives 155; a positive colour caps at 255 and needs the second pass.
  for (int c = 0; c < 3; ++c) {
    now[c] = picture_math::TimedInt(colour[c], colourFrom[c], L, F);
    int64_t v = static_cast<int64_t>(now[c]) + 255 + fx.colourAdd[c];
    first[c] = SaturateInt(std::min<int64_t>(v, 255) * base[c] / 255);
    // A second pass is needed when any channel is positive at either end, with the effect
    // included.
    if (static_cast<int64_t>(colour[c]) + fx.colourAdd[c] >= 1 || static_cast<int64_t>(colourFrom[c]) + fx.colourAdd[c] >= 1)
      second = true;
  }
  DxSetBlendMode(blend, used);
  DxSetBrightness(first[0], first[1], first[2]);
  DrawPass(place, cell);
  if (second) {
    int add[3];
    for (int c = 0; c < 3; ++c) add[c] = SaturateInt(std::max<int64_t>(0, static_cast<int64_t>(now[c]) + fx.colourAdd[c]));
    // The second pass draws again with blend value 2, at a brightness equal to the positive part
    // of the colour.
    DxSetBlendMode(2, used);
    DxSetBrightness(add[0], add[1], add[2]);
    DrawPass(place, cell);
  }
  // Restores the default blend and brightness for whatever draws next.
  DxSetBlendMode(0, 255);
  DxSetBrightness(255, 255, 255);
  if (sharpScaling == 1) DxSetSamplingMode(gScreenFacts.drawSampling);
}

void PictureRecord::DrawPass(const PicturePlacement& place, int cell) {
  const int s = gScreenFacts.drawScale;
  if (place.kind == 4) {
    RenderString(place);
    return;
  }
  if (place.kind == 3) {
    if (shapeKind < 0) DrawWindowPass(place);
    else DrawShapePass(place);
    return;
  }
  // Image pictures only reach this line with a cell checked in range by Draw.
  int handle = pieces[static_cast<size_t>(cell - 1)];
  int cut = -1;
  if (cutOn) {
    // The cut rectangle becomes a temporary sub-image, deleted at the end of the pass.
    cut = DxSubImage(cutX, cutY, cutWidth, cutHeight, handle);
    handle = cut;
  }
  const double c = place.pointZoom;
  if (place.kind == 2) {
    const double* qx = place.cornerX;
    const double* qy = place.cornerY;
    // The corners are passed in the order 0, 1, 3, 2.
    DxDrawImageQuad(static_cast<float>(qx[0] * s), static_cast<float>(qy[0] * s), static_cast<float>(qx[1] * s),
                    static_cast<float>(qy[1] * s), static_cast<float>(qx[3] * s), static_cast<float>(qy[3] * s),
                    static_cast<float>(qx[2] * s), static_cast<float>(qy[2] * s), handle, 1);
  } else if (place.kind == 0) {
    DxDrawImageStretched(Scaled(place.x1), Scaled(place.y1), Scaled(place.x2), Scaled(place.y2), handle, 1);
  } else if (gBasicData.DataVersion() >= 230) {
    float fxs = static_cast<float>(c * s * place.zoomX * 0.01 / 100), fys = static_cast<float>(c * s * place.zoomY * 0.01 / 100);
    DxDrawImageRotatedFast(static_cast<float>(place.centreX * s), static_cast<float>(place.centreY * s),
                           static_cast<float>(cellWidth / 2), static_cast<float>(cellHeight / 2), fxs, fys,
                           static_cast<float>(place.angle), handle, 1);
  } else {
    // Older data uses one factor: zoomX unless it is exactly 100, in which case zoomY,
    // interpolated from the start zoom.
    double z = (zoomX == 100.0 ? zoomY : zoomX) * c / 100;
    double zf = zoomXFrom == 100.0 ? zoomYFrom : zoomXFrom;
    double factor = (z + (zf * c / 100 - z) * place.left / place.frames) * 0.01 * s;
    DxDrawImageRotatedF(static_cast<float>(place.centreX * s), static_cast<float>(place.centreY * s), factor, place.angle,
                        handle, 1);
  }
  if (cut != -1) DxDeleteImage(cut);
}

void PictureRecord::DrawWindowPass(const PicturePlacement& place) {
  // Needs a 3 x 3 set of pieces: 0, 2, 6 and 8 for the corners, 1, 3, 5 and 7 for the edges, 4 for
  // the middle.
  if (pieces.size() < 9) return;
  const double s = gScreenFacts.drawScale;
  const double x1 = place.x1, y1 = place.y1, x2 = place.x2, y2 = place.y2;
  const double cw = cellWidth, ch = cellHeight;
  auto stretch = [&](int k, double a, double b, double c, double d) {
    DxDrawImageStretchedF(static_cast<float>(a * s), static_cast<float>(b * s), static_cast<float>(c * s),
                          static_cast<float>(d * s), pieces[static_cast<size_t>(k)], 1);
  };
  // Corner pieces are drawn at their cell size whatever the zoom.
  stretch(0, x1, y1, x1 + cw, y1 + ch);
  stretch(2, x2 - cw, y1, x2, y1 + ch);
  stretch(6, x1, y2 - ch, x1 + cw, y2);
  stretch(8, x2 - cw, y2 - ch, x2, y2);
  struct Edge {
    int cell;
    double a, b, c, d;
    bool tileX, tileY;
  };
  const Edge edges[5] = {{3, x1, y1 + ch, x1 + cw, y2 - ch, false, true},
                         {5, x2 - cw, y1 + ch, x2, y2 - ch, false, true},
                         {1, x1 + cw, y1, x2 - cw, y1 + ch, true, false},
                         {4, x1 + cw, y1 + ch, x2 - cw, y2 - ch, true, true},
                         {7, x1 + cw, y2 - ch, x2 - cw, y2, true, false}};
  for (const Edge& e : edges) {
    if (!windowTiled) {
      stretch(e.cell, e.a, e.b, e.c, e.d);
      continue;
    }
    // The tile offset is half the remainder of the span modulo two cell widths. Example: span 100,
    // cell 16 gives 100 % 32 = 4, so 2; the divisor is at least 1, so a zero-width cell cannot
    // divide by zero.
    int64_t spanX = static_cast<int64_t>(x2 - cw - x1), spanY = static_cast<int64_t>(y2 - ch - y1);
    int64_t twoW = std::max<int64_t>(1, 2 * static_cast<int64_t>(cw)), twoH = std::max<int64_t>(1, 2 * static_cast<int64_t>(ch));
    int tx = e.tileX ? static_cast<int>((spanX % twoW) / 2) : 0;
    int ty = e.tileY ? static_cast<int>((spanY % twoH) / 2) : 0;
    // The platform fills only the visible part of the box, however large it is.
    DxDrawImageTiled(Scaled(e.a), Scaled(e.b), Scaled(e.c), Scaled(e.d), tx, ty, s, e.cell == 4 ? place.angle : 0.0,
                     pieces[static_cast<size_t>(e.cell)], 1);
  }
}

void PictureRecord::DrawShapePass(const PicturePlacement& place) {
  const unsigned white = DxColorValue(255, 255, 255);
  const int s = gScreenFacts.drawScale;
  const int x1 = Scaled(place.x1), y1 = Scaled(place.y1), x2 = Scaled(place.x2), y2 = Scaled(place.y2);
  auto mid = [](int a, int b) { return static_cast<int>((static_cast<int64_t>(a) + b) / 2); };
  // Every shape draws in white; its tint comes from the brightness set in Draw.
  switch (shapeKind) {
    case 0:
      DxDrawRectangle(x1, y1, x2, y2, white, shapeFilled);
      break;
    case 1:
      DxDrawSegment(x1, y1, x2, y2, white, shapeFilled);
      break;
    case 2:
      // The centre is the midpoint and the radii are half the spans, taken in 64 bits.
      DxDrawEllipse(mid(x1, x2), mid(y1, y2), SaturateInt(std::llabs(static_cast<int64_t>(x2) - x1) / 2),
                    SaturateInt(std::llabs(static_cast<int64_t>(y2) - y1) / 2), white, shapeFilled, 1);
      break;
    case 3:
      // Parameter 1 takes the top edge with its apex at the bottom middle, 2 the right edge
      // pointing left, 3 the left edge pointing right, 4 the bottom edge pointing up; any other
      // value draws nothing.
      if (shapeParam == 1) DxDrawTri(x1, y1, x2, y1, mid(x1, x2), y2, white, shapeFilled);
      else if (shapeParam == 2) DxDrawTri(x2, y1, x2, y2, x1, mid(y1, y2), white, shapeFilled);
      else if (shapeParam == 3) DxDrawTri(x1, y1, x1, y2, x2, mid(y1, y2), white, shapeFilled);
      else if (shapeParam == 4) DxDrawTri(x1, y2, x2, y2, mid(x1, x2), y1, white, shapeFilled);
      break;
    case 4:
    case 5: {
      // Six digits: start colour then end colour, one digit per channel; 9 is full strength.
      int param = std::clamp(shapeParam, 0, 999999);
      int startC[3], endC[3];
      int digits[6];
      // Example: 900009 gives digits 9, 0, 0, 0, 0, 9, so start (255, 0, 0) and end (0, 0, 255); a
      // digit 5 gives 145.
      for (int i = 5, v = param; i >= 0; --i, v /= 10) digits[i] = v % 10;
      for (int c = 0; c < 3; ++c) {
        startC[c] = digits[c] == 9 ? 255 : digits[c] * 29;
        endC[c] = digits[c + 3] == 9 ? 255 : digits[c + 3] * 29;
      }
      const bool horizontal = shapeKind == 4;
      const int64_t a1 = TruncToInt(horizontal ? place.x1 : place.y1), a2 = TruncToInt(horizontal ? place.x2 : place.y2);
      const int64_t n = std::llabs(a2 - a1);
      // Only the strips that can reach the screen are drawn: a huge shape costs no more than the screen.
      const int64_t screen = (horizontal ? gScreenFacts.width : gScreenFacts.height) / std::max(1, s);
      // Example: a1 -500, n 2000, screen 640 gives strips 499 to 1140.
      int64_t from = std::clamp<int64_t>(-a1 - 1, 0, n), to = std::clamp<int64_t>(screen - a1 + 1, 0, n);
      for (int64_t i = from; i < to; ++i) {
        int rgb[3];
        // n is positive inside the loop, since from < to needs n > 0.
        for (int c = 0; c < 3; ++c) rgb[c] = static_cast<int>(startC[c] - i * (startC[c] - endC[c]) / n);
        unsigned colourValue = DxColorValue(rgb[0], rgb[1], rgb[2]);
        // Each strip is one logical pixel, s device pixels wide.
        int p = SaturateInt((a1 + i) * s);
        if (horizontal) DxDrawRectangle(p, y1, SaturateInt(int64_t{p} + s), y2, colourValue, 1);
        else DxDrawRectangle(x1, p, x2, SaturateInt(int64_t{p} + s), colourValue, 1);
      }
      // The rectangle from a1 + n to the far edge takes the end colour; it is the only fill when n
      // is 0.
      unsigned endValue = DxColorValue(endC[0], endC[1], endC[2]);
      int p = SaturateInt((a1 + std::max<int64_t>(n, 0)) * s);
      if (horizontal) DxDrawRectangle(p, y1, x2, y2, endValue, 1);
      else DxDrawRectangle(x1, p, x2, y2, endValue, 1);
      break;
    }
    default:
      break;
  }
}
