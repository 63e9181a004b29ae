// Shared helpers of the picture operations: anchors, the map's scroll, the delayed queue, the
// watch line and the one message that shows and moves share.
#include <algorithm>
#include <utility>

#include "services/startup_facts.h"
#include "services/debug_log.h"
#include "services/error_report.h"
#include "services/text_utils.h"
#include "data/basic_data.h"
#include "dict/message_dictionary.h"
#include "present/picture/picture_internal.h"
#include "present/picture/picture_list.h"
#include "present/picture/picture_math.h"
#include "present/screen/screen_mask.h"
#include "present/screen/screen_object.h"

namespace {

// Null until SetPictureMapSource stores a callback. Until then ReadMapFacts returns a
// default-constructed PictureMapFacts. Each map query below calls the source anew.
void (*gMapSource)(PictureMapFacts* facts) = nullptr;

PictureMapFacts ReadMapFacts() {
  PictureMapFacts facts;
  if (gMapSource) gMapSource(&facts);
  return facts;
}

}  // namespace

void SetPictureMapSource(void (*source)(PictureMapFacts* facts)) { gMapSource = source; }

namespace picture_detail {

// Anchor 1 gives the offset (w/2,h/2), 2 gives (0,h), 3 (w,0), 4 (w,h), 5 (w/2,0) and 6 (w/2,h);
// any other value gives (0,0). Halves truncate here, so a 33-wide cell gives 16, where
// AnchorOffsetExact gives 16.5.
void AnchorOffsetWhole(int anchor, int w, int h, int* dx, int* dy) {
  switch (anchor) {
    case 1: *dx = w / 2; *dy = h / 2; break;
    case 2: *dx = 0; *dy = h; break;
    case 3: *dx = w; *dy = 0; break;
    case 4: *dx = w; *dy = h; break;
    case 5: *dx = w / 2; *dy = 0; break;
    case 6: *dx = w / 2; *dy = h; break;
    default: *dx = 0; *dy = 0; break;
  }
}

void AnchorOffsetExact(int anchor, double w, double h, double* dx, double* dy) {
  switch (anchor) {
    case 1: *dx = w * 0.5; *dy = h * 0.5; break;
    case 2: *dx = 0; *dy = h; break;
    case 3: *dx = w; *dy = 0; break;
    case 4: *dx = w; *dy = h; break;
    case 5: *dx = w * 0.5; *dy = 0; break;
    case 6: *dx = w * 0.5; *dy = h; break;
    default: *dx = 0; *dy = 0; break;
  }
}

void MapScroll(int* sx, int* sy) {
  PictureMapFacts facts = ReadMapFacts();
  *sx = facts.scrollX;
  *sy = facts.scrollY;
}

bool MapLoopsX() { return ReadMapFacts().loopX; }
bool MapLoopsY() { return ReadMapFacts().loopY; }
int MapWidthTiles() { return ReadMapFacts().widthTiles; }
int MapHeightTiles() { return ReadMapFacts().heightTiles; }
int CurrentMapId() { return ReadMapFacts().mapId; }
void SetPictureMask(int value) { gScreenMask.SetMaskEnabled(value); }

void QueueDelayed(PictureRecord& picture, PictureQueuedArgs args, int watchKind) {
  PictureDelayedCommand command;
  // std::exchange moves the delay into framesLeft and zeroes it in the stored arguments. The
  // replayed show, move or erase therefore does not queue itself again.
  command.framesLeft = std::visit([](auto& a) { return std::exchange(a.delay, 0); }, args);
  command.args = std::move(args);
  // The watch line is built only in test play with the debug window open. Update writes it after
  // the command runs.
  if (gStartup.testPlay && DebugWindowIsOpen()) command.watchLine = LogPictureWatch(picture, watchKind);
  picture.delayed.push_back(std::move(command));
}

bool ReportIfPatternBeyondCells(const PictureRecord& picture) {
  // A picture with no cells skips the check, and a pattern equal to the count is accepted. With 4
  // cells, pattern 5 is the first one reported.
  if (picture.CellCount() == 0 || picture.pattern <= picture.CellCount()) return false;
  ShowErrorOverlay(true,
                   FormatText(LookupMessage("ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID%d パターン%d(Max%d)"),
                              {FormatInt(picture.number), FormatInt(picture.pattern), FormatInt(picture.CellCount())}),
                   LookupMessage("※ディレイが設定されていた場合は、↓の位置とは異なります"), DescribeProcessingPoint());
  return true;
}

void TakeTargetsAsStart(PictureRecord& p) {
  p.patternFrom = p.pattern;
  p.opacityFrom = p.opacity;
  p.zoomXFrom = p.zoomX;
  p.zoomYFrom = p.zoomY;
  p.blendModeFrom = p.blendMode;
  p.angleFrom = p.angle;
  p.colorRFrom = p.colorR;
  p.colorGFrom = p.colorG;
  p.colorBFrom = p.colorB;
}

void FreezeCorners(PictureRecord& p, int left, int frames) {
  for (int k = 0; k < 4; ++k) {
    // During a running move each corner freezes at its timed value, truncated to whole pixels.
    // Otherwise the corner targets become the starts.
    p.cornerXFrom[k] = left > 0 ? picture_math::TruncWhole(picture_math::TimedDouble(p.cornerX[k], p.cornerXFrom[k], left, frames))
                                : p.cornerX[k];
    p.cornerYFrom[k] = left > 0 ? picture_math::TruncWhole(picture_math::TimedDouble(p.cornerY[k], p.cornerYFrom[k], left, frames))
                                : p.cornerY[k];
  }
}

void PlaceCornersAt(PictureRecord& p, double x, double y, bool relative) {
  double dx = x, dy = y;
  // An absolute position moves the corners so that the truncated mean of their starts lands on it.
  // Start x values of 0, 100, 0, 101 give a mean of 50, so x 200 shifts every corner by 150. A
  // relative position is the shift itself.
  if (!relative) {
    double sumX = 0, sumY = 0;
    for (int k = 0; k < 4; ++k) {
      sumX += p.cornerXFrom[k];
      sumY += p.cornerYFrom[k];
    }
    dx = x - picture_math::TruncWhole(sumX * 0.25);
    dy = y - picture_math::TruncWhole(sumY * 0.25);
  }
  for (int k = 0; k < 4; ++k) {
    p.cornerX[k] = p.cornerXFrom[k] + dx;
    p.cornerY[k] = p.cornerYFrom[k] + dy;
  }
}

int ParseLeadingInt(const std::string& text, size_t from) {
  size_t i = from;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Digits accumulate in 64 bits, capped at 2^32, so long digit runs cannot overflow. The result
    // is clamped to the 32-bit range, which turns -99999999999 into INT32_MIN. No digits after the
    // blanks and sign gives 0.
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{1} << 32);
    ++i;
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace picture_detail

std::string FormatPictureWatchLine(int number, const std::string& operation) {
  std::string line = FormatText(LookupMessage("# PictureWatch=> %d <%s>"), {FormatInt(number), operation});
  line += "\r\n    ";
  line += " -->[";
  if (gRunningPoint.mapEventId != -1) line += FormatText("MapEv%d/", {FormatInt(gRunningPoint.mapEventId)});
  if (gRunningPoint.commonEventId != -1) line += FormatText(LookupMessage("ｺﾓﾝ%d/"), {FormatInt(gRunningPoint.commonEventId)});
  line += FormatText(LookupMessage("%d行]"), {FormatInt(gRunningPoint.line)});
  return line;
}

std::string LogPictureWatch(const PictureRecord& picture, int kind) {
  // Returns an empty line unless the debug window is open and this picture number is watched.
  // Kinds outside 0 to 2 leave the operation name empty.
  if (!DebugWindowIsOpen() || gPictureWatchNumbers.empty()) return std::string();
  if (gPictureWatchNumbers.find(picture.number) == gPictureWatchNumbers.end()) return std::string();
  static const char* const kKinds[3] = {"New", "Move", "Delete"};
  std::string operation = kind >= 0 && kind <= 2 ? LookupMessage(kKinds[kind]) : std::string();
  return FormatPictureWatchLine(picture.number, operation + "/" + LookupMessage("D"));
}
