// The picture save block: one block per picture after the list's count, each record described once
// for writing and reading (Sync), every item after the gate of the save-format version that
// introduced it.
#include <algorithm>
#include <string_view>

#include "data/save_stream.h"
#include "platform/dx_graphics.h"
#include "present/picture/picture_internal.h"
#include "present/picture/picture_list.h"
#include "present/picture/picture_math.h"
#include "present/text/text_codes.h"
#include "services/text_utils.h"
#include "state/system_state.h"

namespace {

// A saved text's length (with its 0) is read back as a signed 16-bit value.
constexpr size_t kMaxSavedTextBytes = 32766;
// The items every version holds, with an empty text: a count above what the rest of the stream
// can hold is damage before any record is made.
constexpr int64_t kSmallestRecordBytes = 4 + 1 + 1 + 2 + 1 + 1 + 2 + 1 + 8 + 8 + 20 + 8 + 4 + 24;

// The longest start of `text` that fits, ending between characters and between control codes.
std::string_view CutForSave(std::string_view text) {
  if (text.size() <= kMaxSavedTextBytes) return text;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t step = text[pos] == '\x01' ? ControlCodeLength(text, pos) : Utf8CharLength(text, pos);
    if (step == 0) step = 1;
    if (pos + step > kMaxSavedTextBytes) break;
    pos += step;
  }
  return text.substr(0, pos);
}

// Doubles stored as their value truncated to an int.
int Whole(double v) { return picture_math::TruncToInt(v); }

// Doubles saved as whole int32 values, read back as those whole values.
void SyncWholes(SaveFields& f, std::initializer_list<double*> fields) {
  for (double* v : fields) {
    int32_t saved = Whole(*v);
    f.Int32(saved);
    if (f.Reading() && f.Ok()) *v = saved;
  }
}

// The image's file name, or a string picture's text, in the short text form with its length
// counting the 0; cut so that the length still reads as a positive 16-bit value.
void WriteSavedName(SaveStream& s, const PictureRecord& p) {
  std::string_view saved = CutForSave(p.isString ? p.text.sourceText : p.fileName);
  s.WriteInt16(static_cast<int16_t>(saved.size() + 1));
  for (char c : saved) s.WriteByte(static_cast<uint8_t>(c));
  s.WriteByte(0);
}

bool ReadSavedName(SaveStream& s, PictureRecord& p) {
  // A length of 0 or one that reads negative is damage; the stream is not read past it.
  if (s.Remaining() < 2) {
    s.overrun = true;
    return false;
  }
  const std::vector<uint8_t>& bytes = s.Buffer();
  const size_t at = static_cast<size_t>(s.Position());
  const int16_t length = static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8);
  if (length <= 0) {
    s.overrun = true;
    return false;
  }
  std::string saved;
  if (!s.ReadShortText(saved, p.isString != 0)) return false;
  if (p.isString) p.text.sourceText = std::move(saved);
  else p.fileName = std::move(saved);
  return true;
}

// The image brought back after the split is read (with `reload`).
void Reload(PictureRecord& p) {
  if (p.isString) {
    p.notReady = 0;
    p.text.speed = gSystemState.defaultTextSpeed;
    p.MeasureStringSize();
    p.cellWidthFrom = p.cellWidth;
    p.cellHeightFrom = p.cellHeight;
    return;
  }
  if (p.fileName.empty()) return;
  if (p.isWindow) {
    const int w = p.divX, h = p.divY;
    if (p.fileName[0] != '<') {
      p.LoadImage(3, 3, p.fileName);
      if (p.graph != 0) p.notReady = 0;
    } else {
      p.notReady = 0;
    }
    p.divX = w;
    p.divY = h;
    return;
  }
  p.LoadImage(p.divX, p.divY, p.fileName);
  if (p.graph != 0) {
    p.notReady = 0;
    int w = 0, h = 0;
    DxGetImageSize(p.graph, &w, &h);
    p.cellWidthFrom = w / std::max(1, p.divX);
    p.cellHeightFrom = h / std::max(1, p.divY);
  }
}

}  // namespace

bool PictureRecord::Write(SaveStream& s) const {
  // The stream's version picks the layout, so older saves can be written as well as read.
  SaveFields fields = SaveFields::Writing(s, s.version);
  // Writing only reads the fields.
  const_cast<PictureRecord&>(*this).Sync(fields, false);
  return true;
}

bool PictureRecord::Read(SaveStream& s, bool reload) {
  SaveFields fields = SaveFields::Reading(s);
  Sync(fields, reload);
  return fields.Ok();
}

void PictureRecord::Sync(SaveFields& f, bool reload) {
  const bool reading = f.Reading();
  f.Int32(number);
  f.Byte(erasing);
  f.Byte(erased);
  f.Int16(anchor);
  f.Byte(isString);
  f.Byte(isWindow);
  f.Item([this](SaveStream& s) { WriteSavedName(s, *this); },
         [this](SaveStream& s) { return ReadSavedName(s, *this); });
  SyncWholes(f, {&x, &y});
  f.Int32s({&divX, &divY});
  if (reading && f.Ok()) {
    // A saved split of 0 or less cuts as one cell.
    if (!isWindow) {
      divX = std::max(1, divX);
      divY = std::max(1, divY);
    }
    if (reload) Reload(*this);
  }
  f.Int32s({&pattern, &opacity, &blendMode, &moveLeft, &moveFrames});
  SyncWholes(f, {&zoomX, &zoomY});
  f.Int32s({&angle, &colorR, &colorG, &colorB, &colorRFrom, &colorGFrom, &colorBFrom});
  if (f.Since(105))
    f.Int32s({&tone, &toneFrom, &toneLeft, &toneFrames, &shiftX, &shiftY, &shiftXFrom, &shiftYFrom, &shiftLeft,
              &shiftFrames, &wobbleA, &wobbleAFrom, &wobbleB, &wobbleBFrom, &wobbleLeft, &wobbleFrames, &wobbleZoom,
              &wobbleZoomFrom});
  if (f.Since(107)) f.Byte(followsMap);
  if (f.Since(114)) {
    f.Byte(windowTiled);
    f.Byte(freeCorners);
    SyncWholes(f, {&cornerX[0], &cornerX[1], &cornerX[2], &cornerX[3]});
    SyncWholes(f, {&cornerY[0], &cornerY[1], &cornerY[2], &cornerY[3]});
  }
  if (f.Since(115)) f.Int32s({&cycleColor, &cyclePeriod, &cyclePhase, &cycleMode});
  if (f.Since(116)) f.Int32s({&waveX, &waveY, &waveCounter, &waveHalf, &wavePause});
  if (f.Since(117)) f.Int32s({&animFirst, &animLast, &animLeft, &animInterval, &animMode, &animCurrent});
  if (f.Since(115))
    f.Int32s({&lastShowMapEvent, &lastShowCommonEvent, &lastShowLine, &lastMoveMapEvent, &lastMoveCommonEvent,
              &lastMoveLine});
  if (f.Since(118)) f.Int32s({&shapeKind, &shapeParam, &shapeFilled});
  if (f.Since(129))
    f.Int32s({&pivotX, &pivotXFrom, &pivotY, &pivotYFrom, &pivotFrames, &pivotLeft, &effectZoomX, &effectZoomXFrom,
              &effectZoomY, &effectZoomYFrom, &effectZoomFrames, &effectZoomLeft, &effectAngle, &effectAngleFrom,
              &effectAngleFrames, &effectAngleLeft, &sharpScaling, &effectOpacity, &effectOpacityFrom,
              &effectOpacityFrames, &effectOpacityLeft});
  if (f.Since(135)) {
    f.Int32s({&movieSeekMs, &moviePlaying, &movieLoop, &movieVolume, &movieSpeed});
    if (reading && f.Ok()) movieCommandPending = 1;
  }
  if (f.Since(137)) {
    f.FreshList(filters, 4, [&f](std::vector<int>& filter) {
      f.FreshList(filter, 4, [&f](int& v) { f.Int32(v); });
      // Short records are padded so that every filter has its five values.
      if (f.Reading() && f.Ok() && filter.size() < 5) filter.resize(5, 0);
    });
    f.Int32s({&maskMode, &screenshotKind, &cutOn, &cutX, &cutWidth, &cutY, &cutHeight});
    if (reading && f.Ok()) {
      if (cutOn) {
        cellWidth = cellWidthFrom = std::min(cutWidth, cellWidth);
        cellHeight = cellHeightFrom = std::min(cutHeight, cellHeight);
      }
      anchorFrom = anchor;
    }
  } else if (reading) {
    filters.clear();
  }
  if (!reading || !f.Ok()) return;
  // The filters work on the image just loaded, so they apply only with it and after the cut.
  if (reload && !filters.empty()) {
    std::vector<std::vector<int>> apply = filters;
    for (const std::vector<int>& filter : apply) ApplyGraphFilter(filter);
  }
  if ((!isString && fileName.empty()) || screenshotKind >= 1) ReleaseNow();
}

bool PictureList::Write(SaveStream& s) const {
  s.WriteInt16(static_cast<int16_t>(records.size()));
  for (const PictureRecord& record : records) record.Write(s);
  return true;
}

bool PictureList::Read(SaveStream& s, bool reload) {
  int16_t n = 0;
  if (!s.ReadInt16(n)) return false;
  // A negative count, like records out of number order, leaves the stream where the next
  // blocks cannot be found: it is damage.
  if (n < 0 || !s.CheckCount(n, kSmallestRecordBytes)) {
    s.overrun = true;
    return false;
  }
  records.clear();
  records.resize(static_cast<size_t>(n));
  for (PictureRecord& record : records) {
    if (!record.Read(s, reload)) break;
  }
  for (size_t i = 1; i < records.size() && !s.overrun; ++i)
    if (records[i].number < records[i - 1].number) s.overrun = true;
  if (s.overrun) {
    for (PictureRecord& record : records) record.ReleaseImages();
    records.clear();
    RebuildIndex();
    return false;
  }
  records.erase(std::remove_if(records.begin(), records.end(), [](const PictureRecord& r) { return r.erased != 0; }),
                records.end());
  RebuildIndex();
  return true;
}
