// Showing an image, a screenshot, a shape or a window on a picture, by one position or by four
// corners.
#include <algorithm>
#include <cmath>

#include "services/startup_facts.h"
#include "data/basic_data.h"
#include "services/error_report.h"
#include "services/text_utils.h"
#include "dict/message_dictionary.h"
#include "platform/dx_graphics.h"
#include "platform/dx_movie.h"
#include "present/picture/graphics_cache.h"
#include "present/picture/picture_image_cache.h"
#include "present/picture/picture_internal.h"
#include "present/picture/picture_math.h"
#include "state/system_state.h"

using namespace picture_detail;
using picture_math::ColourOffsets;
using picture_math::TruncWhole;

namespace {


// Shared reset of both shows (step 2).
void ResetForShow(PictureRecord& p, bool window) {
  // Clears the erase and not-ready flags and any string, screenshot or cut state left by the
  // previous show. It also releases the old images before a new load, and reads the scaling option
  // from the system state on every show.
  p.erasing = 0;
  p.erased = 0;
  p.notReady = 0;
  p.isString = 0;
  p.isWindow = window ? 1 : 0;
  p.screenshotKind = -1;
  p.cutOn = 0;
  p.ReleaseImages();
  p.sharpScaling = gSystemState.pictureOption;
}

// Split checks of image pictures (step 3); false when the show ends.
bool CheckSplit(PictureRecord& p, int* divX, int* divY) {
  // A zero or negative split is reported only in test play. That side is then raised to 1, so a
  // split of 0 by 3 becomes 1 by 3 and the show goes on.
  if (*divX <= 0 || *divY <= 0) {
    if (gStartup.testPlay)
      ShowErrorOverlay(true,
                       FormatText(LookupMessage("[ﾃｽﾄ時専用ｴﾗｰ] ﾋﾟｸﾁｬ %d が分割数(ｻｲｽﾞ)0以下です！ > 横%d 縦%d"),
                                  {FormatInt(p.number), FormatInt(*divX), FormatInt(*divY)}),
                       LookupMessage("ディレイを使用していた場合は↓と位置が変わることがあります"), DescribeProcessingPoint());
    *divX = std::max(*divX, 1);
    *divY = std::max(*divY, 1);
  }
  // The product is taken in 64 bits so two large splits cannot overflow before the limit checks.
  // Each failed check marks the picture erased and ends the show.
  long long cells = static_cast<long long>(*divX) * *divY;
  if (cells >= kMaxImageCells) {
    ShowErrorOverlay(true,
                     FormatText(LookupMessage("【エラー】ﾋﾟｸﾁｬ %d の分割数が10000個以上です！ > 横%d 縦%d"),
                                {FormatInt(p.number), FormatInt(*divX), FormatInt(*divY)}),
                     LookupMessage("このピクチャは表示されません。分割数は1万個以内にしてください！"), DescribeProcessingPoint());
    p.erased = 1;
    return false;
  }
  // The image handles already held plus this picture's cells must stay under 32000.
  if (DxImageHandleCount() + cells >= 32000) {
    ShowErrorOverlay(true,
                     LookupMessage("総スプライト数が32000を超えました！　これ以上は正常に表示されません。表示中のピクチャや、ピクチャの分割数を減らしてください"),
                     DescribeProcessingPoint(), "");
    p.erased = 1;
    return false;
  }
  return true;
}

// Reads "<CUT/Xa-b/Yc-d>name" into the cut fields; the name left is returned in `name`.
void ReadCutRectangle(PictureRecord& p, std::string* name) {
  const std::string& n = *name;
  // Each marker is searched only after the previous one is found. A missing marker leaves its
  // number 0 and every later number 0 too. Tracing <CUT/X10-50/Y0-20>pic.png gives a=10 read from
  // index 6, b=50, c=0 and d=20. The cut origin is then (10,0), its size 40 by 20, and the name
  // becomes pic.png.
  size_t dash1 = n.find('-', 6);
  size_t slashY = dash1 == std::string::npos ? std::string::npos : n.find("/Y", dash1 + 1);
  size_t dash2 = slashY == std::string::npos ? std::string::npos : n.find('-', slashY + 2);
  size_t close = dash2 == std::string::npos ? std::string::npos : n.find('>', dash2 + 1);
  int a = ParseLeadingInt(n, 6);
  int b = dash1 == std::string::npos ? 0 : ParseLeadingInt(n, dash1 + 1);
  int c = slashY == std::string::npos ? 0 : ParseLeadingInt(n, slashY + 2);
  int d = dash2 == std::string::npos ? 0 : ParseLeadingInt(n, dash2 + 1);
  p.cutX = a;
  // Sizes are end minus start in 64 bits, saturated. A reversed range therefore gives a negative
  // size, which FitCutRectangle later raises to 1.
  p.cutWidth = SaturateInt(static_cast<int64_t>(b) - a);
  p.cutY = c;
  p.cutHeight = SaturateInt(static_cast<int64_t>(d) - c);
  p.cutOn = 1;
  // Without a '>' after the second dash, the whole tag stays in the name.
  if (close != std::string::npos) *name = n.substr(close + 1);
}

// The cut rectangle is fitted inside the cell: origins at least 0, sizes at least 1.
void FitCutRectangle(PictureRecord& p) {
  // A cell size of 0 counts as 1 here. With a 32-wide cell and a cut at X 40 with width 10, cutX
  // becomes 31, the cut width 1, and the cell width shrinks to 1.
  int cw = std::max(p.cellWidth, 1), ch = std::max(p.cellHeight, 1);
  p.cutX = std::clamp(p.cutX, 0, cw - 1);
  p.cutY = std::clamp(p.cutY, 0, ch - 1);
  p.cutWidth = std::clamp(p.cutWidth, 1, std::max(1, cw - p.cutX));
  p.cutHeight = std::clamp(p.cutHeight, 1, std::max(1, ch - p.cutY));
  p.cellWidth = std::min(p.cellWidth, p.cutWidth);
  p.cellHeight = std::min(p.cellHeight, p.cutHeight);
}

// Loads the image named for an image picture (step 7); false when the show ends.
bool LoadNamedImage(PictureRecord& p, int divX, int divY, std::string* name) {
  // The cut tag is read only when the name is at least 14 characters long. The name left
  // afterwards decides which branch loads it.
  if (StartsWith(*name, "<CUT/X") && name->size() >= 14) ReadCutRectangle(p, name);
  bool loaded = true;
  if (!StartsWith(*name, "<")) {
    // Names not beginning with '<' load as files. Any other name is a tagged source.
    loaded = p.LoadImage(divX, divY, *name);
  } else if (StartsWith(*name, "<SCREENSHOT>")) {
    // The screenshot is requested and captured before loading. When CaptureScreenshot returns 1,
    // ReleaseImageFile drops the entry under that name before LoadImage runs.
    p.screenshotKind = 2;
    gSystemState.fullShotRequest = 1;
    if (gSystemState.CaptureScreenshot(2) == 1) ReleaseImageFile(*name);
    p.LoadImage(divX, divY, *name);
  } else {
    // The map capture is relinked after a device reset like the screen capture.
    if (*name == "<MAP_SCREENSHOT>") p.screenshotKind = 1;
    loaded = p.LoadImage(divX, divY, *name);
  }
  // A failed load marks the picture erased. The cut is fitted only after a load, once the cell
  // size is known.
  if (!loaded) {
    p.erased = 1;
    return false;
  }
  if (p.cutOn) FitCutRectangle(p);
  return true;
}

// Shape names (kind 4 names beginning with "<"); false when the name is no shape.
bool ReadShape(PictureRecord& p, const std::string& name) {
  // FRAME anywhere in the name clears shapeFilled, but only for square, circle and triangle names.
  // Line and gradient names ignore it.
  bool frameClears = true;
  if (StartsWith(name, "<SQUARE>")) {
    p.shapeKind = 0;
  } else if (StartsWith(name, "<LINE>")) {
    p.shapeKind = 1;
    frameClears = false;
  } else if (StartsWith(name, "<CIRCLE>")) {
    p.shapeKind = 2;
  } else if (StartsWith(name, "<TRI-")) {
    p.shapeKind = 3;
    std::string rest = name.substr(5);
    // An unknown triangle direction is reported, but the picture still shows as a triangle with
    // the previous shapeParam.
    if (StartsWith(rest, "DOWN>")) p.shapeParam = 1;
    else if (StartsWith(rest, "LEFT>")) p.shapeParam = 2;
    else if (StartsWith(rest, "RIGHT>")) p.shapeParam = 3;
    else if (StartsWith(rest, "UP>")) p.shapeParam = 4;
    else
      ShowErrorOverlay(true, LookupMessage("[ピクチャ表示] <TRI-\?\?\?>で入力可能な\?\?\?は DOWN,LEFT,RIGHT,UP のみです"), name,
                       DescribeProcessingPoint());
  } else if ((StartsWith(name, "<GRADX-") || StartsWith(name, "<GRADY-")) && name.size() == 15) {
    // Gradients need exactly 15 characters, as in <GRADX-999-000>. Index 5 picks X or Y, and the
    // three-digit groups at 7 and 11 are joined into one number, 999000 here.
    p.shapeKind = name[5] == 'X' ? 4 : 5;
    p.shapeParam = ParseLeadingInt(name.substr(7, 3) + name.substr(11, 3), 0);
    frameClears = false;
  } else {
    ShowErrorOverlay(true, LookupMessage("[ピクチャ表示]対応する図形モードがありません　＞　") + "FileName",
                     LookupMessage("選択例一覧=>[<SQUARE><LINE><TRI-\?\?>(\?\?=UP/DOWN/LEFT/RIGHT) <CIRCLE><GRADX-999-000><GRADY-911-119>]"),
                     DescribeProcessingPoint());
    // Any other '<' name is reported, and Show then marks the picture erased.
    return false;
  }
  if (frameClears && name.find("FRAME") != std::string::npos) p.shapeFilled = 0;
  return true;
}

// Movies always start from their beginning (step 8).
void RestartMovie(const PictureRecord& p) {
  // Only when the first play call does not return -1 is the movie rewound to frame 0 and played
  // again.
  if (DxPlayMovie(p.graph, 1, 0) != -1) {
    DxSeekMovie(p.graph, 0);
    DxPlayMovie(p.graph, 1, 0);
  }
}

// The file registry and, for a new name, leaving four-corner mode (step 9).
void TakeName(PictureRecord& p, const std::string& name, bool leaveCorners) {
  // The old file is registered with 0 only when the name changes. The new name is registered with
  // -1 on every show.
  if (name != p.fileName) {
    RegisterPictureFile(p.registeredFile, 0, p.number);
    // Leaving four-corner mode freezes the corners at the point a running move has reached, and
    // sets x and y to their mean. For example, corners at x 0, 100, 0, 100 give x 50.
    if (leaveCorners && p.freeCorners) {
      p.freeCorners = 0;
      FreezeCorners(p, p.moveLeft, std::max(1, p.moveFrames));
      double sx = 0, sy = 0;
      for (int k = 0; k < 4; ++k) {
        sx += p.cornerXFrom[k];
        sy += p.cornerYFrom[k];
      }
      p.x = p.xFrom = sx / 4;
      p.y = p.yFrom = sy / 4;
    }
  }
  p.fileName = name;
  p.registeredFile = p.fileName;
  RegisterPictureFile(p.fileName, -1, p.number);
}

// Start values carried over (step 11). `corners` works on the corners in place of x and y;
// `extended` also takes pattern, opacity and blend when nothing runs.
void CarryOverStartValues(PictureRecord& p, bool corners) {
  // moveLeft has already been advanced by AdvanceTimer. frames is floored at 1 before it reaches
  // the timed helpers.
  int left = p.moveLeft, frames = std::max(1, p.moveFrames);
  // While a move still runs, each start becomes what TimedDouble or TimedInt returns for target,
  // old start, frames left and total; positions are truncated to whole pixels. Pattern, opacity
  // and blend keep their old starts in this branch.
  if (left > 0) {
    if (corners) {
      FreezeCorners(p, left, frames);
    } else {
      p.xFrom = TruncWhole(picture_math::TimedDouble(p.x, p.xFrom, left, frames));
      p.yFrom = TruncWhole(picture_math::TimedDouble(p.y, p.yFrom, left, frames));
    }
    p.zoomXFrom = picture_math::TimedDouble(p.zoomX, p.zoomXFrom, left, frames);
    p.zoomYFrom = picture_math::TimedDouble(p.zoomY, p.zoomYFrom, left, frames);
    p.angleFrom = picture_math::TimedInt(p.angle, p.angleFrom, left, frames);
    p.colorRFrom = picture_math::TimedInt(p.colorR, p.colorRFrom, left, frames);
    p.colorGFrom = picture_math::TimedInt(p.colorG, p.colorGFrom, left, frames);
    p.colorBFrom = picture_math::TimedInt(p.colorB, p.colorBFrom, left, frames);
  } else {
    // With no move running, the current targets simply become the new starts.
    if (corners) {
      FreezeCorners(p, 0, frames);
    } else {
      p.xFrom = p.x;
      p.yFrom = p.y;
    }
    TakeTargetsAsStart(p);
  }
  // The anchor start is set to the anchor now in use, so ConvertAnchor measures from it.
  p.anchorFrom = p.anchor;
}

// The start position moves from the old anchor to the new one so that the picture does not jump.
void ConvertAnchor(PictureRecord& p, int newAnchor) {
  // Shifts the start by the difference of the two anchor offsets, scaled by the start zoom. With a
  // 32 by 32 cell, old anchor 0 (offset 0,0), new anchor 1 (16,16) and zoom 200, dx is -32, so
  // xFrom grows by 32.
  int oldX, oldY, newX, newY;
  AnchorOffsetWhole(p.anchorFrom, p.cellWidth, p.cellHeight, &oldX, &oldY);
  AnchorOffsetWhole(newAnchor, p.cellWidth, p.cellHeight, &newX, &newY);
  float dx = static_cast<float>(static_cast<int64_t>(oldX) - newX) * static_cast<float>(p.zoomXFrom) / 100.0f;
  float dy = static_cast<float>(static_cast<int64_t>(oldY) - newY) * static_cast<float>(p.zoomYFrom) / 100.0f;
  p.xFrom -= TruncWhole(dx);
  p.yFrom -= TruncWhole(dy);
}

void SetColourTargets(PictureRecord& p, int colour) {
  // A colour carrying kPictureKeepColour leaves the colour targets untouched. Otherwise
  // ColourOffsets writes all three.
  if (colour & kPictureKeepColour) return;
  ColourOffsets(colour, &p.colorR, &p.colorG, &p.colorB);
}

}  // namespace

namespace picture_detail {

void FollowMap(PictureRecord& p, int blendFlags, bool relative, double* xs, double* ys, int n) {
  int sx = 0, sy = 0;
  MapScroll(&sx, &sy);
  // Bit 0x100 of the blend flags ties the points to the map by adding the scroll. This is skipped
  // for a relative show of a picture that already follows the map. Dropping the bit from a
  // following picture subtracts the scroll from relative points only. With scroll (64,0), an
  // absolute x of 100 becomes 164.
  if (blendFlags & 0x100) {
    if (!(relative && p.followsMap == 1))
      for (int i = 0; i < n; ++i) {
        xs[i] += sx;
        ys[i] += sy;
      }
    p.followsMap = 1;
  } else if (p.followsMap == 1) {
    p.followsMap = 0;
    if (relative)
      for (int i = 0; i < n; ++i) {
        xs[i] -= sx;
        ys[i] -= sy;
      }
  }
}

}  // namespace picture_detail

void PictureRecord::Show(const PictureShowArgs& args) {
  // A delay of 1 or more only queues the arguments. QueueDelayed zeroes the stored delay, so the
  // replay from Update runs straight through.
  if (args.delay >= 1) {
    QueueDelayed(*this, args, 0);
    return;
  }
  // Kind code 4 shows a window or shape and skips the split checks.
  bool window = args.kindCode == 4;
  ResetForShow(*this, window);
  shapeFilled = 1;
  int splitX = args.divX, splitY = args.divY;
  if (!window && !CheckSplit(*this, &splitX, &splitY)) return;
  double px = args.x, py = args.y;
  FollowMap(*this, args.blendFlags, args.relative, &px, &py, 1);
  // Bit 9 of the blend flags sets tiling, and the low four bits give the blend mode.
  windowTiled = (args.blendFlags >> 9) & 1;
  int blend = args.blendFlags & 15;
  // The handle from before loading tells later steps whether anything was shown already; 0 marks a
  // fresh picture.
  previousGraph = graph;

  std::string name = args.fileName;
  if (window) {
    freeCorners = 0;
    if (!name.empty() && name[0] == '<') {
      if (!ReadShape(*this, name)) {
        erased = 1;
        return;
      }
      // Window pictures keep the requested split in divX and divY, although the image loads as 3
      // by 3.
      divX = args.divX;
      divY = args.divY;
    } else {
      if (!LoadImage(3, 3, name)) {
        erased = 1;
        return;
      }
      divX = args.divX;
      divY = args.divY;
    }
  } else if (!LoadNamedImage(*this, splitX, splitY, &name)) {
    return;
  }
  // The order matters here. TakeName may leave corner mode and AdvanceTimer updates moveLeft.
  // CarryOverStartValues must then read the old targets before TakeShowTargets overwrites them.
  RestartMovie(*this);
  TakeName(*this, name, true);
  AdvanceTimer();
  CarryOverStartValues(*this, freeCorners != 0);

  if (!freeCorners) {
    // A relative show adds to the start position just carried over.
    x = args.relative ? px + xFrom : px;
    y = args.relative ? py + yFrom : py;
    // A fresh picture skips the anchor conversion, because its starts are set outright below.
    if (previousGraph != 0) ConvertAnchor(*this, args.anchor);
  } else {
    PlaceCornersAt(*this, px, py, args.relative);
  }
  TakeShowTargets(*this, args, blend);
  SetColourTargets(*this, args.color);

  // A fresh picture starts at the new position, pattern, zoom and colour, and fades in from
  // opacity 0.
  if (previousGraph == 0) {
    angleFrom = args.angle;
    cellWidthFrom = cellWidth;
    cellHeightFrom = cellHeight;
    xFrom = px;
    yFrom = py;
    patternFrom = args.pattern;
    opacityFrom = 0;
    blendModeFrom = blend;
    zoomXFrom = zoomX;
    zoomYFrom = zoomY;
    anchorFrom = anchor;
    if (!(args.color & kPictureKeepColour)) {
      colorRFrom = colorR;
      colorGFrom = colorG;
      colorBFrom = colorB;
    }
  } else {
    anchorFrom = anchor;
    cellWidthFrom = cellWidth;
    cellHeightFrom = cellHeight;
  }
  // A pattern beyond the cell count is reported, and the show stops before the timer is set.
  if (!window && ReportIfPatternBeyondCells(*this)) return;
  mapWrapX = 0;
  mapWrapY = 0;
  // Both timer fields get the same count, and Update counts moveLeft down.
  moveLeft = args.frames;
  moveFrames = args.frames;
}

void PictureRecord::ShowExtended(const PictureCornerShowArgs& args) {
  if (args.delay >= 1) {
    QueueDelayed(*this, args, 0);
    return;
  }
  ResetForShow(*this, false);
  shapeKind = -1;
  // Outside corner mode, the corners are seeded from the drawn rectangle in the order left-top,
  // right-top, left-bottom, right-bottom. A relative corner show then moves from where the picture
  // was drawn.
  if (!freeCorners) {
    const double xs[4] = {drawnLeft, drawnRight, drawnLeft, drawnRight};
    const double ys[4] = {drawnTop, drawnTop, drawnBottom, drawnBottom};
    for (int k = 0; k < 4; ++k) {
      cornerX[k] = cornerXFrom[k] = xs[k];
      cornerY[k] = cornerYFrom[k] = ys[k];
    }
  }
  int splitX = args.divX, splitY = args.divY;
  if (!CheckSplit(*this, &splitX, &splitY)) return;
  double px[4] = {double(args.x0), double(args.x1), double(args.x2), double(args.x3)};
  double py[4] = {double(args.y0), double(args.y1), double(args.y2), double(args.y3)};
  // All four points follow the map together.
  FollowMap(*this, args.blendFlags, args.relative, px, py, 4);
  int blend = args.blendFlags & 15;
  previousGraph = graph;
  std::string name = args.fileName;
  if (!LoadNamedImage(*this, splitX, splitY, &name)) return;
  RestartMovie(*this);
  // TakeName must not leave corner mode here, because this show sets it.
  TakeName(*this, name, false);
  AdvanceTimer();
  CarryOverStartValues(*this, true);
  for (int k = 0; k < 4; ++k) {
    cornerX[k] = args.relative ? px[k] + cornerXFrom[k] : px[k];
    cornerY[k] = args.relative ? py[k] + cornerYFrom[k] : py[k];
  }
  if (previousGraph != 0) ConvertAnchor(*this, args.anchor);
  // kPictureKeep leaves the matching target unchanged, and a blend of 15 does the same for the
  // blend mode.
  if (args.pattern != kPictureKeep) pattern = args.pattern;
  if (args.opacity != kPictureKeep) opacity = args.opacity;
  // From data version 312 on, angle is set to 0 and zoom to 100, whatever the arguments hold.
  if (gBasicData.DataVersion() >= 312) {
    angle = 0;
    zoomX = zoomY = 100;
  } else {
    if (args.zoomX != kPictureKeep) zoomX = args.zoomX;
    if (args.zoomY != kPictureKeep) zoomY = args.zoomY;
    if (args.angle != kPictureKeep) angle = args.angle;
  }
  if (blend != 15) blendMode = blend;
  anchor = static_cast<int16_t>(args.anchor);
  SetColourTargets(*this, args.color);
  // A fresh picture starts with its corners and values at the targets and opacity 0; a kept angle
  // starts at 0.
  if (previousGraph == 0) {
    for (int k = 0; k < 4; ++k) {
      cornerX[k] = cornerXFrom[k] = px[k];
      cornerY[k] = cornerYFrom[k] = py[k];
    }
    patternFrom = args.pattern;
    blendModeFrom = blend;
    zoomXFrom = zoomX;
    zoomYFrom = zoomY;
    opacityFrom = 0;
    angleFrom = args.angle == kPictureKeep ? 0 : args.angle;
    cellWidthFrom = cellWidth;
    cellHeightFrom = cellHeight;
    anchorFrom = anchor;
    if (!(args.color & kPictureKeepColour)) {
      colorRFrom = colorR;
      colorGFrom = colorG;
      colorBFrom = colorB;
    }
  }
  if (ReportIfPatternBeyondCells(*this)) return;
  mapWrapX = 0;
  mapWrapY = 0;
  moveLeft = args.frames;
  moveFrames = args.frames;
  // Corner mode is set only at the end. Every earlier return leaves it as it was.
  freeCorners = 1;
}
