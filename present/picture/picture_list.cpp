#include "present/picture/picture_list.h"

#include <algorithm>

#include "services/startup_facts.h"
#include "platform/dx_graphics.h"
#include "present/picture/graphics_cache.h"
#include "present/picture/picture_image_cache.h"
#include "present/picture/picture_internal.h"
#include "present/screen/screen_mask.h"
#include "state/system_state.h"

PictureList gPictureList;

void PictureList::Clear(bool releaseImages) {
  if (releaseImages) {
    // The live list's pictures own their filtered copies and relinked cells.
    for (PictureRecord& picture : records) {
      picture.ReleaseImages();
      for (int cell : picture.relinkedCells) DxDeleteImage(cell, 0);
    }
    gPictureImageCache.ReleaseAll();
  }
  records.clear();
  count = 0;
  std::fill(std::begin(samples), std::end(samples), 0);
}

void PictureList::RebuildIndex() {
  count = static_cast<int>(records.size());
  if (count <= 0) return;
  for (int i = 1; i <= 31; ++i)
    samples[i - 1] = records[static_cast<size_t>(static_cast<int64_t>(count) * i / 32)].number;
}

size_t FindPictureIndex(int number) {
  const PictureList& list = gPictureList;
  size_t position = 0;
  for (int i = 0; i < 31 && list.samples[i] < number; ++i)
    position = static_cast<size_t>(static_cast<int64_t>(list.count) * (i + 1) / 32);
  // The samples may be older than the list, but the list has only grown since: a sampled position
  // never lies past the answer. A shrunk list (which the update rebuilds at once) is guarded too.
  position = std::min(position, list.records.size());
  while (position < list.records.size() && list.records[position].number < number) ++position;
  return position;
}

void UpdateAllPictures() {
  std::vector<PictureRecord>& records = gPictureList.records;
  // Erased pictures without queued commands are dropped in the same pass: the survivors close up,
  // so each run of removable records goes in one step and every record is updated once.
  size_t kept = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].Update();
    if (records[i].erased && records[i].delayed.empty()) continue;
    if (kept != i) records[kept] = std::move(records[i]);
    ++kept;
  }
  records.erase(records.begin() + static_cast<std::ptrdiff_t>(kept), records.end());
  gPictureList.RebuildIndex();
  ReleaseUnusedImages();
}

void DrawPictureLayer(int layer) {
  int low, high;
  switch (layer) {
    case 1: low = 100000; high = INT32_MAX; break;
    case 0: low = 0; high = 99999; break;
    case -1: low = -99999; high = -1; break;
    case -2: low = INT32_MIN; high = -100000; break;
    default: low = 1; high = 0; break;
  }
  std::vector<PictureRecord>& records = gPictureList.records;
  if (low <= high) {
    for (size_t i = FindPictureIndex(low); i < records.size() && records[i].number <= high; ++i) records[i].Draw(1);
  }
  picture_detail::SetPictureMask(-1);
}

void ReloadPictureGraphics(int mode) {
  for (PictureImageEntry& entry : gPictureImageCache.entries) {
    // Screenshots are no files: their images come back from the system state's copies.
    if (IsScreenshotName(entry.name) || (!entry.name.empty() && entry.name[0] == '<')) continue;
    std::string path = gStartup.dataRoot + entry.name;
    if (mode == 0) {
      DxReloadImage(path.c_str(), entry.whole, 0);
    } else if (mode == 1) {
      for (int cell : entry.cells) DxDeleteImage(cell, 0);
      entry.cells.clear();
      DxDeleteImage(entry.whole, 0);
      entry.whole = DxLoadImage(path.c_str());
      // Cut by the split the entry was made with, which fits the image it was made from.
      CutImageCells(entry.whole, entry.splitX, entry.splitY, &entry.cells);
    }
  }
  for (PictureRecord& picture : gPictureList.records)
    if (picture.movieSeekMs >= 0) picture.movieCommandPending = 1;
  gSystemState.CaptureScreenshot(99);
  if (mode == 1) {
    for (PictureRecord& picture : gPictureList.records) {
      if (!picture.fileName.empty() && picture.fileName[0] != '<') {
        // The filtered copy is made again below: the old one goes first.
        if (picture.filteredGraph != -1) {
          for (int cell : picture.pieces) DxDeleteImage(cell, 0);
          DxDeleteImage(picture.filteredGraph, 0);
        }
        if (picture.isWindow) {
          int w = picture.divX, h = picture.divY;
          picture.LoadImage(3, 3, picture.fileName);
          picture.divX = w;
          picture.divY = h;
        } else {
          picture.LoadImage(picture.divX, picture.divY, picture.fileName);
        }
      }
      if (picture.screenshotKind >= 1) picture.RelinkScreenshot();
      if (!picture.filters.empty()) {
        picture.filteredGraph = -1;
        std::vector<std::vector<int>> filters = picture.filters;
        for (const std::vector<int>& filter : filters) picture.ApplyGraphFilter(filter);
      }
    }
  }
  gScreenMask.Replay();
}
