// Timed moves of a shown picture, by one position or by four corners.
#include <algorithm>

#include "services/startup_facts.h"
#include "present/picture/picture_internal.h"
#include "present/picture/picture_math.h"

using namespace picture_detail;
using picture_math::TimedDouble;
using picture_math::TimedInt;
using picture_math::TruncToInt;
using picture_math::TruncWhole;

namespace {

void FreezeCommon(PictureRecord& p, int left, int frames, bool angleInDoubles) {
  p.zoomXFrom = TimedDouble(p.zoomX, p.zoomXFrom, left, frames);
  p.zoomYFrom = TimedDouble(p.zoomY, p.zoomYFrom, left, frames);
  // Corner moves interpolate the angle as a double and truncate it, while single-position moves
  // stay in integers, and the two can differ: target 10, from 0, left 1, frames 3 gives 10 +
  // (-10)/3 = 7 in integers but trunc(6.67) = 6 in doubles.
  p.angleFrom = angleInDoubles ? TruncToInt(TimedDouble(p.angle, p.angleFrom, left, frames))
                               : TimedInt(p.angle, p.angleFrom, left, frames);
  p.colorRFrom = TimedInt(p.colorR, p.colorRFrom, left, frames);
  p.colorGFrom = TimedInt(p.colorG, p.colorGFrom, left, frames);
  p.colorBFrom = TimedInt(p.colorB, p.colorBFrom, left, frames);
}

// kPictureKeep leaves a field as it is, as do the value 15 for the blend mode and a colour word
// with kPictureKeepColour set. Any other colour word is split into three offsets, so channel 200
// becomes trunc(100 × 2.55) = 255.
void SetOtherTargets(PictureRecord& p, int pattern, int opacity, int blendMode, int zoomX, int zoomY, int angle,
                     int colour) {
  if (pattern != kPictureKeep) p.pattern = pattern;
  if (opacity != kPictureKeep) p.opacity = opacity;
  if (blendMode != 15) p.blendMode = blendMode;
  // One zoom alone changes neither.
  if (zoomX != kPictureKeep && zoomY != kPictureKeep) {
    p.zoomX = zoomX;
    p.zoomY = zoomY;
  }
  if (angle != kPictureKeep) p.angle = angle;
  if (!(colour & kPictureKeepColour)) picture_math::ColourOffsets(colour, &p.colorR, &p.colorG, &p.colorB);
}

// False (after the report) when the pattern lies beyond the cells: the earlier timer keeps running.
bool PatternFits(const PictureRecord& p) {
  // String and window pictures are never checked against the image cells.
  if (p.isString || p.isWindow) return true;
  return !ReportIfPatternBeyondCells(p);
}

}  // namespace

// A delay of 1 or more only queues the command. Otherwise the timer is advanced first, so the
// start values below are frozen at this frame's remaining count.
void PictureRecord::Move(const PictureMoveArgs& args) {
  if (args.delay >= 1) {
    QueueDelayed(*this, args, 1);
    return;
  }
  AdvanceTimer();
  // A moveFrames of 0 or less counts as 1.
  int left = moveLeft, frames = std::max(1, moveFrames);
  if (!freeCorners) {
    // With frames still left, an earlier move is running, and its current in-between values become
    // the new start. Without frames left, the targets already reached become the start.
    if (left > 0) {
      xFrom = TruncWhole(TimedDouble(x, xFrom, left, frames));
      yFrom = TruncWhole(TimedDouble(y, yFrom, left, frames));
      opacityFrom = TimedInt(opacity, opacityFrom, left, frames);
      FreezeCommon(*this, left, frames, false);
    } else {
      xFrom = x;
      yFrom = y;
      TakeTargetsAsStart(*this);
    }
    anchorFrom = anchor;
    // Relative moves add to the frozen start, not to the earlier target.
    x = args.relative ? xFrom + args.x : args.x;
    y = args.relative ? yFrom + args.y : args.y;
  } else {
    FreezeCorners(*this, left, frames);
    if (left > 0) FreezeCommon(*this, left, frames, true);
    else TakeTargetsAsStart(*this);
    anchorFrom = anchor;
    PlaceCornersAt(*this, args.x, args.y, args.relative);
  }
  SetOtherTargets(*this, args.pattern, args.opacity, args.blendMode, args.zoomX, args.zoomY, args.angle, args.color);
  if (isString) MeasureStringSize();
  // A pattern beyond the cells returns after the targets above are already set.
  if (!PatternFits(*this)) return;
  moveLeft = args.frames;
  moveFrames = args.frames;
}

void PictureRecord::MoveExtended(const PictureCornerMoveArgs& args) {
  if (args.delay >= 1) {
    QueueDelayed(*this, args, 1);
    return;
  }
  // String and window pictures have no free corners, so they take an ordinary move to corner 0.
  if (isString || isWindow) {
    PictureMoveArgs single;
    single.x = args.x0;
    single.y = args.y0;
    single.pattern = args.pattern;
    single.opacity = args.opacity;
    single.blendMode = args.blendMode;
    single.frames = args.frames;
    single.zoomX = args.zoomX;
    single.zoomY = args.zoomY;
    single.angle = args.angle;
    single.color = args.color;
    single.relative = args.relative;
    Move(single);
    return;
  }
  if (!freeCorners) {
    // The picture's current rectangle becomes the corners it moves from.
    int lc = std::max(0, moveLeft), f = std::max(1, moveFrames);
    // The zoom is taken at the current point of any running move, in the same way as the near edge
    // below.
    double zx = TimedDouble(zoomX, zoomXFrom, lc, f), zy = TimedDouble(zoomY, zoomYFrom, lc, f);
    double ox, oy, oxFrom, oyFrom;
    AnchorOffsetExact(anchor, cellWidth, cellHeight, &ox, &oy);
    AnchorOffsetExact(anchorFrom, cellWidthFrom, cellHeightFrom, &oxFrom, &oyFrom);
    double nearX = TimedDouble(x - ox * zoomX / 100, xFrom - oxFrom * zoomXFrom / 100, lc, f);
    double nearY = TimedDouble(y - oy * zoomY / 100, yFrom - oyFrom * zoomYFrom / 100, lc, f);
    // At drawScale 1, half a pixel is added before the far edges are truncated. For example, nearX
    // 10.2, width 32 and zoom 100 give farX 42.7, so the box spans 10 to 42.
    double half = gScreenFacts.drawScale == 1 ? 0.5 : 0.0;
    double farX = nearX + cellWidth * zx / 100 + half, farY = nearY + cellHeight * zy / 100 + half;
    double left = TruncWhole(nearX), right = TruncWhole(farX), top = TruncWhole(nearY), bottom = TruncWhole(farY);
    // The corners are numbered 0 top left, 1 top right, 2 bottom left and 3 bottom right.
    const double xs[4] = {left, right, left, right};
    const double ys[4] = {top, top, bottom, bottom};
    for (int k = 0; k < 4; ++k) {
      cornerX[k] = cornerXFrom[k] = xs[k];
      cornerY[k] = cornerYFrom[k] = ys[k];
    }
    drawnLeft = left;
    drawnRight = right;
    drawnTop = top;
    drawnBottom = bottom;
  }
  // The rectangle just built is both the target and the start, so the freeze below begins from it.
  AdvanceTimer();
  int left = moveLeft, frames = std::max(1, moveFrames);
  FreezeCorners(*this, left, frames);
  if (left > 0) FreezeCommon(*this, left, frames, true);
  else TakeTargetsAsStart(*this);
  anchorFrom = anchor;
  const int xs[4] = {args.x0, args.x1, args.x2, args.x3};
  const int ys[4] = {args.y0, args.y1, args.y2, args.y3};
  for (int k = 0; k < 4; ++k) {
    cornerX[k] = args.relative ? cornerXFrom[k] + xs[k] : xs[k];
    cornerY[k] = args.relative ? cornerYFrom[k] + ys[k] : ys[k];
  }
  SetOtherTargets(*this, args.pattern, args.opacity, args.blendMode, args.zoomX, args.zoomY, args.angle, args.color);
  if (!PatternFits(*this)) return;
  moveLeft = args.frames;
  moveFrames = args.frames;
  // The picture switches to free corners only once the new timer starts.
  freeCorners = 1;
}
