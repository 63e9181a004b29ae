// The picture commands over number ranges, walking gPictureList in ascending order.
#include "present/picture/picture_range.h"

#include <cstdlib>

#include "services/error_report.h"
#include "services/text_utils.h"
#include "dict/message_dictionary.h"
#include "services/error_report.h"
#include "present/picture/picture_image_cache.h"
#include "present/picture/picture_internal.h"
#include "present/picture/picture_list.h"

namespace {

void RecordShow(PictureRecord& p) {
  p.lastShowMapId = picture_detail::CurrentMapId();
  p.lastShowMapEvent = gRunningPoint.mapEventId;
  p.lastShowCommonEvent = gRunningPoint.commonEventId;
  p.lastShowLine = gRunningPoint.line;
}

void RecordMove(PictureRecord& p) {
  p.lastMoveMapId = picture_detail::CurrentMapId();
  p.lastMoveMapEvent = gRunningPoint.mapEventId;
  p.lastMoveCommonEvent = gRunningPoint.commonEventId;
  p.lastMoveLine = gRunningPoint.line;
}

// The list holds no more records than a save can: the first refused number is reported once.
bool ListFull(int first, int last, bool* reported) {
  if (gPictureList.records.size() < static_cast<size_t>(kMaxPictureRecords)) return false;
  if (!*reported) {
    *reported = true;
    ShowErrorOverlay(true,
                     LookupMessage("総スプライト数が32000を超えました！　これ以上は正常に表示されません。表示中のピクチャや、ピクチャの分割数を減らしてください"),
                     FormatInt(first) + " - " + FormatInt(last), DescribeProcessingPoint());
  }
  return true;
}

template <typename ShowOne>
void ShowRange(int first, int last, ShowOne show) {
  int64_t span = static_cast<int64_t>(last) - first;
  if (std::llabs(span) >= 10000)
    ShowErrorOverlay(true,
                     LookupMessage("[ピクチャ表示] 10000枚以上のピクチャを同時表示しようとしています！　クラッシュの危険性があります！"),
                     FormatInt(first) + " - " + FormatInt(last), DescribeProcessingPoint());
  std::vector<PictureRecord>& records = gPictureList.records;
  size_t p = FindPictureIndex(first);
  bool reported = false;
  for (int64_t k = 0; k < span + 1; ++k) {
    int n = static_cast<int>(first + k);
    // A replaced picture left erased behind its copy has a lower number: it is passed over, so
    // the list stays in order.
    while (p < records.size() && records[p].number < n) ++p;
    if (p >= records.size() || records[p].number != n) {
      if (ListFull(first, last, &reported)) break;
      PictureRecord fresh;
      fresh.number = n;
      records.insert(records.begin() + static_cast<std::ptrdiff_t>(p), std::move(fresh));
    }
    show(records[p]);
    RecordShow(records[p]);
    ++p;
  }
  gPictureList.RebuildIndex();
}

template <typename Action>
void WalkRange(int first, int last, Action action) {
  std::vector<PictureRecord>& records = gPictureList.records;
  for (size_t p = FindPictureIndex(first); p < records.size() && records[p].number <= last; ++p) action(records[p]);
}

}  // namespace

void ShowPictureRange(int first, int last, const PictureShowArgs& args, bool windowOrShape) {
  PictureShowArgs one = args;
  one.kindCode = windowOrShape ? 4 : 0;
  ShowRange(first, last, [&](PictureRecord& p) { p.Show(one); });
}

void ShowPictureRangeExtended(int first, int last, const PictureCornerShowArgs& args) {
  PictureCornerShowArgs one = args;
  one.kindCode = 5;
  ShowRange(first, last, [&](PictureRecord& p) { p.ShowExtended(one); });
}

void ShowStringPictureRange(int first, int last, const PictureStringShowArgs& args) {
  ShowRange(first, last, [&](PictureRecord& p) { p.ShowString(args); });
}

void MovePictureRange(int first, int last, const PictureMoveArgs& args) {
  WalkRange(first, last, [&](PictureRecord& p) {
    p.Move(args);
    RecordMove(p);
  });
}

void MovePictureRangeExtended(int first, int last, const PictureCornerMoveArgs& args) {
  WalkRange(first, last, [&](PictureRecord& p) {
    p.MoveExtended(args);
    RecordMove(p);
  });
}

void ErasePictureRange(int first, int last, int fade, int delay, int colour) {
  WalkRange(first, last, [&](PictureRecord& p) { p.Erase(fade, delay, colour); });
}

void ResetPictureDelayRange(int first, int last) {
  WalkRange(first, last, [](PictureRecord& p) { p.delayed.clear(); });
}

void ApplyPictureRangeEffect(int first, int last, const PictureEffectArgs& args) {
  switch (args.kind) {
    case 15:
      CopyPictureToRange(first, last, args.a, false);
      return;
    case 16:
      CopyPictureToRange(first, last, args.a, true);
      return;
    case 1001:
      WalkRange(first, last, [](PictureRecord& p) { p.maskMode = 1; });
      return;
    case 1002:
      WalkRange(first, last, [](PictureRecord& p) { p.maskMode = 0; });
      return;
    default:
      WalkRange(first, last, [&](PictureRecord& p) { p.ApplyEffect(args); });
      return;
  }
}

void CopyPictureToRange(int first, int last, int source, bool move) {
  std::vector<PictureRecord>& records = gPictureList.records;
  size_t at = FindPictureIndex(source);
  if (at >= records.size() || records[at].number != source) return;
  PictureRecord copy = records[at];
  // The copy owns no filtered copy of the source's and no relinked cells: it makes its own.
  copy.relinkedCells.clear();
  if (move) records[at].Erase(0, 0, 0);
  int64_t remaining = std::llabs(static_cast<int64_t>(last) - first) + 1;
  int64_t k = 0;
  size_t p = FindPictureIndex(first);
  p = p > 0 ? p - 1 : 0;
  bool reported = false;
  auto place = [&](size_t position) {
    PictureRecord& made = *records.insert(records.begin() + static_cast<std::ptrdiff_t>(position), copy);
    made.number = static_cast<int>(first + k);
    if (made.filteredGraph != -1) {
      // The copy filters the source's unfiltered image again into a copy of its own.
      made.graph = made.sourceGraph;
      made.pieces = made.sourcePieces;
      made.sourceGraph = -1;
      made.sourcePieces.clear();
      made.filteredGraph = -1;
      std::vector<std::vector<int>> filters = made.filters;
      for (const std::vector<int>& filter : filters) made.ApplyGraphFilter(filter);
    }
    RegisterPictureFile(made.fileName, -1, made.number);
    RecordShow(made);
    ++k;
    --remaining;
  };
  while (remaining > 0 && p <= records.size()) {
    if (p < records.size() && records[p].number == first + k) {
      // The replaced picture gives up its queue: left behind it would stay a twin of its number.
      records[p].delayed.clear();
      records[p].Erase(0, 0, 0);
      if (ListFull(first, last, &reported)) break;
      place(p);
      p += 2;
    } else if (p == records.size() || records[p].number > first + k) {
      // The next number goes in front of the first record above it; a lower one (a record below
      // the range, or a replaced picture still behind its copy) is passed over.
      if (ListFull(first, last, &reported)) break;
      place(p);
      p += 1;
    } else {
      p += 1;
    }
  }
}
