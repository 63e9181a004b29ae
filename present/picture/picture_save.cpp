// The picture save block: one block per picture after the list's count, little-endian items,
// each read only from the save-format version that introduced it.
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

void WriteInts(SaveStream& s, std::initializer_list<int> values) {
  for (int v : values) s.WriteInt32(v);
}

// Doubles stored as their value truncated to an int.
int Whole(double v) { return picture_math::TruncToInt(v); }

// Reads `n` ints into the fields; false (the overrun flag set) when they do not all fit.
bool ReadInts(SaveStream& s, std::initializer_list<int*> fields) {
  if (s.Remaining() < static_cast<int64_t>(fields.size()) * 4) {
    s.overrun = true;
    return false;
  }
  for (int* f : fields) {
    int32_t v = 0;
    s.ReadInt32(v);
    *f = v;
  }
  return true;
}

bool ReadWholes(SaveStream& s, std::initializer_list<double*> fields) {
  if (s.Remaining() < static_cast<int64_t>(fields.size()) * 4) {
    s.overrun = true;
    return false;
  }
  for (double* f : fields) {
    int32_t v = 0;
    s.ReadInt32(v);
    *f = v;
  }
  return true;
}

bool ReadBytes(SaveStream& s, std::initializer_list<uint8_t*> fields) {
  if (s.Remaining() < static_cast<int64_t>(fields.size())) {
    s.overrun = true;
    return false;
  }
  for (uint8_t* f : fields) s.ReadByte(*f);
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
  s.WriteInt32(number);
  s.WriteByte(erasing);
  s.WriteByte(erased);
  s.WriteInt16(anchor);
  s.WriteByte(isString);
  s.WriteByte(isWindow);
  std::string_view saved = CutForSave(isString ? text.sourceText : fileName);
  s.WriteInt16(static_cast<int16_t>(saved.size() + 1));
  for (char c : saved) s.WriteByte(static_cast<uint8_t>(c));
  s.WriteByte(0);
  WriteInts(s, {Whole(x), Whole(y), divX, divY, pattern, opacity, blendMode, moveLeft, moveFrames, Whole(zoomX), Whole(zoomY),
                angle, colorR, colorG, colorB, colorRFrom, colorGFrom, colorBFrom});
  // The stream's version picks the layout, so older saves can be written as well as read.
  const int version = s.version;
  if (version >= 105)
    WriteInts(s, {tone, toneFrom, toneLeft, toneFrames, shiftX, shiftY, shiftXFrom, shiftYFrom, shiftLeft, shiftFrames,
                  wobbleA, wobbleAFrom, wobbleB, wobbleBFrom, wobbleLeft, wobbleFrames, wobbleZoom, wobbleZoomFrom});
  if (version >= 107) s.WriteByte(followsMap);
  if (version >= 114) {
    s.WriteByte(windowTiled);
    s.WriteByte(freeCorners);
    for (double v : cornerX) s.WriteInt32(Whole(v));
    for (double v : cornerY) s.WriteInt32(Whole(v));
  }
  if (version >= 115) WriteInts(s, {cycleColor, cyclePeriod, cyclePhase, cycleMode});
  if (version >= 116) WriteInts(s, {waveX, waveY, waveCounter, waveHalf, wavePause});
  if (version >= 117) WriteInts(s, {animFirst, animLast, animLeft, animInterval, animMode, animCurrent});
  if (version >= 115)
    WriteInts(s, {lastShowMapEvent, lastShowCommonEvent, lastShowLine, lastMoveMapEvent, lastMoveCommonEvent, lastMoveLine});
  if (version >= 118) WriteInts(s, {shapeKind, shapeParam, shapeFilled});
  if (version < 129) return true;
  WriteInts(s, {pivotX, pivotXFrom, pivotY, pivotYFrom, pivotFrames, pivotLeft, effectZoomX, effectZoomXFrom, effectZoomY,
                effectZoomYFrom, effectZoomFrames, effectZoomLeft, effectAngle, effectAngleFrom, effectAngleFrames,
                effectAngleLeft, sharpScaling, effectOpacity, effectOpacityFrom, effectOpacityFrames, effectOpacityLeft});
  if (version < 135) return true;
  WriteInts(s, {movieSeekMs, moviePlaying, movieLoop, movieVolume, movieSpeed});
  if (version < 137) return true;
  s.WriteInt32(static_cast<int32_t>(filters.size()));
  for (const std::vector<int>& filter : filters) {
    s.WriteInt32(static_cast<int32_t>(filter.size()));
    for (int v : filter) s.WriteInt32(v);
  }
  WriteInts(s, {maskMode, screenshotKind, cutOn, cutX, cutWidth, cutY, cutHeight});
  return true;
}

bool PictureRecord::Read(SaveStream& s, bool reload) {
  const int version = s.version;
  if (!ReadInts(s, {&number})) return false;
  if (!ReadBytes(s, {&erasing, &erased})) return false;
  int16_t anchorRead = 0;
  if (!s.ReadInt16(anchorRead)) return false;
  anchor = anchorRead;
  if (!ReadBytes(s, {&isString, &isWindow})) return false;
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
  if (!s.ReadShortText(saved, isString != 0)) return false;
  if (isString) text.sourceText = std::move(saved);
  else fileName = std::move(saved);
  if (!ReadWholes(s, {&x, &y})) return false;
  if (!ReadInts(s, {&divX, &divY})) return false;
  // A saved split of 0 or less cuts as one cell.
  if (!isWindow) {
    divX = std::max(1, divX);
    divY = std::max(1, divY);
  }
  if (reload) Reload(*this);
  if (!ReadInts(s, {&pattern, &opacity, &blendMode, &moveLeft, &moveFrames})) return false;
  if (!ReadWholes(s, {&zoomX, &zoomY})) return false;
  if (!ReadInts(s, {&angle, &colorR, &colorG, &colorB, &colorRFrom, &colorGFrom, &colorBFrom})) return false;
  if (version >= 105 &&
      !ReadInts(s, {&tone, &toneFrom, &toneLeft, &toneFrames, &shiftX, &shiftY, &shiftXFrom, &shiftYFrom, &shiftLeft,
                    &shiftFrames, &wobbleA, &wobbleAFrom, &wobbleB, &wobbleBFrom, &wobbleLeft, &wobbleFrames, &wobbleZoom,
                    &wobbleZoomFrom}))
    return false;
  if (version >= 107 && !ReadBytes(s, {&followsMap})) return false;
  if (version >= 114) {
    if (!ReadBytes(s, {&windowTiled, &freeCorners})) return false;
    if (!ReadWholes(s, {&cornerX[0], &cornerX[1], &cornerX[2], &cornerX[3], &cornerY[0], &cornerY[1], &cornerY[2], &cornerY[3]}))
      return false;
  }
  if (version >= 115 && !ReadInts(s, {&cycleColor, &cyclePeriod, &cyclePhase, &cycleMode})) return false;
  if (version >= 116 && !ReadInts(s, {&waveX, &waveY, &waveCounter, &waveHalf, &wavePause})) return false;
  if (version >= 117 && !ReadInts(s, {&animFirst, &animLast, &animLeft, &animInterval, &animMode, &animCurrent})) return false;
  if (version >= 115 && !ReadInts(s, {&lastShowMapEvent, &lastShowCommonEvent, &lastShowLine, &lastMoveMapEvent,
                                      &lastMoveCommonEvent, &lastMoveLine}))
    return false;
  if (version >= 118 && !ReadInts(s, {&shapeKind, &shapeParam, &shapeFilled})) return false;
  if (version >= 129 &&
      !ReadInts(s, {&pivotX, &pivotXFrom, &pivotY, &pivotYFrom, &pivotFrames, &pivotLeft, &effectZoomX, &effectZoomXFrom,
                    &effectZoomY, &effectZoomYFrom, &effectZoomFrames, &effectZoomLeft, &effectAngle, &effectAngleFrom,
                    &effectAngleFrames, &effectAngleLeft, &sharpScaling, &effectOpacity, &effectOpacityFrom,
                    &effectOpacityFrames, &effectOpacityLeft}))
    return false;
  if (version >= 135) {
    if (!ReadInts(s, {&movieSeekMs, &moviePlaying, &movieLoop, &movieVolume, &movieSpeed})) return false;
    movieCommandPending = 1;
  }
  std::vector<std::vector<int>> savedFilters;
  if (version >= 137) {
    int32_t count = 0;
    if (!s.ReadInt32(count) || !s.CheckCount(count, 4)) return false;
    for (int32_t i = 0; i < count; ++i) {
      int32_t m = 0;
      if (!s.ReadInt32(m) || !s.CheckCount(m, 4)) return false;
      std::vector<int> filter(static_cast<size_t>(m));
      for (int& v : filter) {
        int32_t read = 0;
        s.ReadInt32(read);
        v = read;
      }
      // Short records are padded so that every filter has its five values.
      if (filter.size() < 5) filter.resize(5, 0);
      savedFilters.push_back(std::move(filter));
    }
    if (!ReadInts(s, {&maskMode, &screenshotKind, &cutOn, &cutX, &cutWidth, &cutY, &cutHeight})) return false;
    if (cutOn) {
      cellWidth = cellWidthFrom = std::min(cutWidth, cellWidth);
      cellHeight = cellHeightFrom = std::min(cutHeight, cellHeight);
    }
    anchorFrom = anchor;
  }
  // The filters work on the image just loaded, so they apply only with it and after the cut.
  filters = std::move(savedFilters);
  if (reload && !filters.empty()) {
    std::vector<std::vector<int>> apply = filters;
    for (const std::vector<int>& filter : apply) ApplyGraphFilter(filter);
  }
  if ((!isString && fileName.empty()) || screenshotKind >= 1) ReleaseNow();
  return true;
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
