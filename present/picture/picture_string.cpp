// String pictures: a picture that shows a text through its own text object.
#include <algorithm>

#include "present/picture/picture_image_cache.h"
#include "present/picture/picture_internal.h"
#include "present/picture/picture_math.h"
#include "services/startup_facts.h"
#include "state/system_state.h"

using picture_math::TimedInt;

void PictureRecord::ShowString(const PictureStringShowArgs& args) {
  if (args.delay >= 1) {
    // The queued show keeps the shared text: a range of pictures holds one copy.
    picture_detail::QueueDelayed(*this, args, 0);
    return;
  }
  erasing = erased = notReady = 0;
  isString = 1;
  isWindow = 0;
  shapeKind = -1;
  shapeFilled = 1;
  ReleaseImages();
  screenshotKind = -1;
  cutOn = 0;
  sharpScaling = gSystemState.pictureOption;

  double px = args.x, py = args.y;
  picture_detail::FollowMap(*this, args.blendFlags, args.relative, &px, &py, 1);

  text.instant = false;
  text.sourceText = args.text ? *args.text : std::string();
  text.previousText.clear();
  text.nearestSampling = sharpScaling;
  const int blend = args.blendFlags & 15;

  if (!registeredFile.empty()) {
    RegisterPictureFile(registeredFile, 1, -1);
    registeredFile.clear();
    fileName.clear();
  }
  previousGraph = graph = 0;

  AdvanceTimer();
  const int left = moveLeft, frames = std::max(1, moveFrames);
  // Only the colour keeps a running change: every other start value is set below, as for any
  // new picture.
  if (left > 0) {
    colorRFrom = TimedInt(colorR, colorRFrom, left, frames);
    colorGFrom = TimedInt(colorG, colorGFrom, left, frames);
    colorBFrom = TimedInt(colorB, colorBFrom, left, frames);
  } else {
    colorRFrom = colorR;
    colorGFrom = colorG;
    colorBFrom = colorB;
  }
  const double startX = left > 0 ? picture_math::TruncWhole(picture_math::TimedDouble(x, xFrom, left, frames)) : x;
  const double startY = left > 0 ? picture_math::TruncWhole(picture_math::TimedDouble(y, yFrom, left, frames)) : y;

  x = args.relative ? px + startX : px;
  y = args.relative ? py + startY : py;
  picture_detail::TakeShowTargets(*this, args, blend);
  const bool colourGiven = !(args.color & kPictureKeepColour);
  if (colourGiven) picture_math::ColourOffsets(args.color, &colorR, &colorG, &colorB);

  // A string picture is always new: it fades in from opacity 0 at the given position.
  patternFrom = pattern;
  blendModeFrom = blendMode;
  angleFrom = angle;
  opacityFrom = 0;
  xFrom = px;
  yFrom = py;
  zoomXFrom = zoomX;
  zoomYFrom = zoomY;
  anchorFrom = anchor;
  if (colourGiven) {
    colorRFrom = colorR;
    colorGFrom = colorG;
    colorBFrom = colorB;
  }
  moveLeft = moveFrames = args.frames;
  text.originX = static_cast<float>(xFrom);
  text.originY = static_cast<float>(yFrom);
  text.speed = gSystemState.defaultTextSpeed;
  MeasureStringSize();
  cellWidthFrom = cellWidth;
  cellHeightFrom = cellHeight;
  mapWrapX = mapWrapY = 0;
}

std::string PictureRecord::StringText() const { return text.sourceText; }

void PictureRecord::MeasureStringSize() {
  int w = 0, h = 0;
  text.Measure(w, h);
  // The text object measures in its own units (two per glyph pixel at the walk's divisor);
  // pictures keep every cell size in game pixels, which the placement zooms.
  const int64_t divisor = 2 * static_cast<int64_t>(std::max(1, gScreenFacts.drawScale));
  const int64_t scale = std::max(1, text.scaleDivisor);
  cellWidth = SaturateInt(static_cast<int64_t>(w) * scale / divisor);
  cellHeight = SaturateInt(static_cast<int64_t>(h) * scale / divisor);
}

void PictureRecord::RevealString() { text.Reveal(); }

void PictureRecord::RenderString(const PicturePlacement& place) {
  text.originX = place.textX;
  text.originY = place.textY;
  const double c = place.pointZoom;
  text.Render(true, place.angle, place.zoomX * 0.01 * c / 100, place.zoomY * 0.01 * c / 100);
}
