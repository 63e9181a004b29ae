/*
 * Loads picture images, keeps them shared in gPictureImageCache and releases them when pictures
 * stop using them. PictureRecord::LoadImage looks up an entry by name and asked split. On a miss
 * it loads the file, or takes a screenshot capture, through LoadPictureFile, checks the split with
 * SplitTooLarge and FitSplit, cuts the cells and appends the entry. The record then takes the
 * entry's whole image and cells. RegisterPictureFile marks names as given up, and
 * ReleaseUnusedImages (run each frame after the update) drops their entries once no other picture
 * in gPictureList shows them. ReleaseImageFile and the filter functions deal with the copies each
 * picture holds apart from the cache.
 */
#include "present/picture/picture_image_cache.h"

#include <algorithm>

#include "services/startup_facts.h"
#include "services/error_report.h"
#include "services/path_utils.h"
#include "services/text_utils.h"
#include "dict/message_dictionary.h"
#include "platform/dx_file.h"
#include "platform/dx_graphics.h"
#include "platform/dx_movie.h"
#include "present/picture/graphics_cache.h"
#include "present/picture/picture_internal.h"
#include "present/picture/picture_list.h"
#include "state/system_state.h"

PictureImageCache gPictureImageCache;

namespace {

// Only ASCII letters change, so the names ReleaseImageFile compares match case-insensitively just
// for a..z.
std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

// A picture name may reach one folder above the data folder (the file command names files outside
// it that way), never further.
bool PictureNameIsSafe(const std::string& name) {
  std::string rest = name;
  // Only one leading "../" or "..\" is removed before the check, so "../a.png" is checked as
  // "a.png" and "../../a.png" as "../a.png".
  if (rest.size() >= 3 && rest[0] == '.' && rest[1] == '.' && (rest[2] == '/' || rest[2] == '\\')) rest.erase(0, 3);
  return IsSafeRelativePath(rest, false);
}

void ReportLoadError(const std::string& detail) {
  ShowErrorOverlay(true, LookupMessage("【ピクチャ表示】ファイル読み込みエラー"), detail, DescribeProcessingPoint());
}

// Makes the whole image of `name` as a picture load does; -1 after a report (or silently for the
// names a failed lookup leaves behind).
int LoadPictureFile(const std::string& name, const std::string& path) {
  std::vector<unsigned char> bytes;
  bool opened = false;
  // In test play a movie is still loaded by path, not from memory.
  bool movie = IsMovieFileName(path);
  if (PictureNameIsSafe(name)) {
    if (gStartup.testPlay && !movie) {
      // ReadGameFile decides opened here; elsewhere the file only has to report a size of zero or
      // more.
      ReadGameFile(path, &bytes, &opened);
    } else {
      opened = DxFileSize(path.c_str()) >= 0;
    }
  }
  // An unsafe name also ends here, since opened stays false.
  if (!opened) {
    if (!name.empty() && name != "<<ERROR>>")
      ReportLoadError(FormatText(LookupMessage("%s が見つかりません"), {path}));
    return -1;
  }
  int image = -1;
  if (gStartup.testPlay && !movie) {
    if (!bytes.empty()) image = DxImageFromMemory(bytes.data(), static_cast<int64_t>(bytes.size()), nullptr, 0, 1, 0);
  } else {
    image = DxLoadImage(path.c_str(), 0);
  }
  if (image == -1)
    ReportLoadError(FormatText(
        LookupMessage("%s を読み込みましたが画像データにできませんでした。メモリ不足の疑いがあります。"), {path}));
  return image;
}

// The split is checked against the image: too large reports and falls back to 1 x 1.
void FitSplit(int width, int height, int* divX, int* divY) {
  // A split is too large when either direction asks for more cells than the image has pixels, for
  // example 100 x 1 on a 64 x 32 image, which falls back to 1 x 1.
  if (*divX > width || *divY > height) {
    ShowErrorOverlay(true,
                     FormatText(LookupMessage("分割数が画像サイズより大きすぎます！ 横%d分割 縦%d分割  サイズX=%d Y=%d"),
                                {FormatInt(*divX), FormatInt(*divY), FormatInt(width), FormatInt(height)}),
                     DescribeProcessingPoint(), "");
    *divX = 1;
    *divY = 1;
  }
}

bool SplitTooLarge(int number, int divX, int divY) {
  // The product is taken in 64 bits so a huge split cannot overflow. A product at or above
  // kMaxImageCells refuses the picture instead of cutting it.
  if (static_cast<long long>(divX) * divY < kMaxImageCells) return false;
  ShowErrorOverlay(true,
                   FormatText(LookupMessage("【エラー】ﾋﾟｸﾁｬ %d の分割数が10000個以上です！ > 横%d 縦%d"),
                              {FormatInt(number), FormatInt(divX), FormatInt(divY)}),
                   LookupMessage("このピクチャは表示されません。分割数は1万個以内にしてください！"), DescribeProcessingPoint());
  return true;
}

}  // namespace

bool IsScreenshotName(const std::string& name) { return name == "<SCREENSHOT>" || name == "<MAP_SCREENSHOT>"; }

int PictureImageCache::Find(const std::string& name, int divX, int divY) const {
  // A linear scan with an exact, case-sensitive name match: the same file under another split, or
  // another letter case, is a separate entry.
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].name == name && entries[i].divX == divX && entries[i].divY == divY) return static_cast<int>(i);
  return -1;
}

void PictureImageCache::DeleteEntryImages(PictureImageEntry& entry) {
  for (int cell : entry.cells) DxDeleteImage(cell, 0);
  entry.cells.clear();
  // A screenshot entry's whole image is the capture the system state owns and replaces.
  if (!IsScreenshotName(entry.name)) DxDeleteImage(entry.whole, 0);
  entry.whole = -1;
}

void PictureImageCache::ReleaseAll() {
  for (PictureImageEntry& entry : entries) DeleteEntryImages(entry);
  entries.clear();
}

void RegisterPictureFile(const std::string& name, int mode, int number) {
  if (name.empty()) return;
  // A mode -1 call removes only the candidate; a givenUpBy number left behind stays until
  // ReleaseUnusedImages clears it. A later mode 0 call overwrites the number.
  if (mode == -1) {
    gPictureImageCache.releaseCandidates.erase(name);
  } else if (mode == 0) {
    gPictureImageCache.releaseCandidates[name] = 1;
    gPictureImageCache.givenUpBy[name] = number;
  } else {
    gPictureImageCache.releaseCandidates[name] = 1;
  }
}

void ReleaseUnusedImages() {
  PictureImageCache& cache = gPictureImageCache;
  // With no candidates the numbers are dropped too, so a number never carries over to a later
  // frame.
  if (cache.releaseCandidates.empty()) {
    cache.givenUpBy.clear();
    return;
  }
  for (const auto& [name, flag] : cache.releaseCandidates) {
    auto given = cache.givenUpBy.find(name);
    bool inUse = false;
    for (const PictureRecord& picture : gPictureList.records) {
      if (picture.fileName != name) continue;
      // The picture that gave the file up does not count as using it, even while its fileName
      // still names it. For example, if picture 5 gave up "a.png" and still shows it, the entries
      // are released anyway.
      if (given != cache.givenUpBy.end() && picture.number == given->second) continue;
      inUse = true;
      break;
    }
    if (inUse) continue;
    // The index advances only when nothing was erased, so consecutive matching entries (one per
    // split) are all removed.
    for (size_t i = 0; i < cache.entries.size();) {
      if (cache.entries[i].name == name) {
        cache.DeleteEntryImages(cache.entries[i]);
        cache.entries.erase(cache.entries.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }
  cache.releaseCandidates.clear();
  cache.givenUpBy.clear();
}

bool ReleaseImageFile(const std::string& name) {
  std::string key = UpperAscii(name);
  PictureImageCache& cache = gPictureImageCache;
  for (size_t i = 0; i < cache.entries.size();) {
    // Every split of the file goes, whatever its case.
    if (UpperAscii(cache.entries[i].name) == key) {
      cache.DeleteEntryImages(cache.entries[i]);
      cache.entries.erase(cache.entries.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  for (PictureRecord& picture : gPictureList.records) {
    if (UpperAscii(picture.fileName) != key) continue;
    // A filtered copy is not a cache entry: its cells and image are deleted here by the picture
    // itself.
    bool hadCopy = picture.filteredGraph != -1;
    if (hadCopy) {
      for (int cell : picture.pieces) DxDeleteImage(cell, 0);
      DxDeleteImage(picture.filteredGraph, 0);
    }
    bool loaded;
    // Window pictures are cut 3 x 3, while divX and divY keep their own values, which GetInfo
    // reads as the window size.
    if (picture.isWindow) {
      int w = picture.divX, h = picture.divY;
      loaded = picture.LoadImage(3, 3, picture.fileName);
      picture.divX = w;
      picture.divY = h;
    } else {
      loaded = picture.LoadImage(picture.divX, picture.divY, picture.fileName);
    }
    if (!loaded) {
      // The file is gone: the picture must not go on drawing the images just deleted.
      picture.graph = 0;
      picture.pieces.clear();
      picture.notReady = 1;
      picture.filteredGraph = -1;
      picture.sourceGraph = -1;
      picture.sourcePieces.clear();
      continue;
    }
    if (hadCopy) {
      picture.filteredGraph = -1;
      // The loop runs over a copy, so it does not depend on picture.filters while the filters are
      // applied again to the fresh image.
      std::vector<std::vector<int>> filters = picture.filters;
      for (const std::vector<int>& filter : filters) picture.ApplyGraphFilter(filter);
    }
  }
  // The result is true whether or not any entry or picture matched.
  return true;
}

bool PictureRecord::LoadImage(int splitX, int splitY, const std::string& name) {
  std::string path = gStartup.dataRoot + name;
  PictureImageCache& cache = gPictureImageCache;
  // On a hit the file is not read again; the record shares the entry's images.
  int at = cache.Find(name, splitX, splitY);
  if (at < 0) {
    // Reloads and saves reach here without the show's split check.
    if (SplitTooLarge(number, splitX, splitY)) return false;
    int whole = -1;
    // Names starting with '<' are only the two screenshots. Any other such name fails, and so does
    // a capture whose size cannot be read.
    if (!name.empty() && name[0] == '<') {
      if (name == "<SCREENSHOT>") whole = gSystemState.fullShotImage;
      else if (name == "<MAP_SCREENSHOT>") whole = gSystemState.mapShotImage;
      else return false;
      int w = 0, h = 0;
      if (DxGetImageSize(whole, &w, &h) != 0) return false;
    } else {
      whole = LoadPictureFile(name, path);
      if (whole == -1) return false;
    }
    PictureImageEntry entry;
    entry.name = name;
    entry.divX = splitX;
    entry.divY = splitY;
    entry.whole = whole;
    isMovie = IsMovieFileName(path) ? 1 : 0;
    movieLoop = -1;
    // A play call that succeeds marks a movie image. It is rewound to the start, played, and given
    // the volume derived from the BGM volume.
    if (DxPlayMovie(whole, 1, 0) != -1) {
      DxSeekMovie(whole, 0);
      DxPlayMovie(whole, 1, 0);
      DxSetMovieVolume(whole, picture_detail::MovieVolumeFor(gSystemState.bgmVolume));
      // Looping is read from the path: "op_loop.mp4" or "OP_LOOP.avi" loop, while "op_Loop.mp4"
      // does not.
      movieLoop = (path.find("_loop.") != std::string::npos || path.find("_LOOP.") != std::string::npos) ? 1 : 0;
      movieSeekMs = 0;
      moviePlaying = 1;
      movieVolume = 100;
      movieSpeed = 100;
    }
    // The movie facts go into flags so that a later cache hit can restore isMovie and movieLoop
    // without the path.
    entry.flags = (isMovie == 1 ? 1 : 0) | (movieLoop == 1 ? 2 : 0);
    DxGetImageSize(whole, &entry.imageWidth, &entry.imageHeight);
    int useX = splitX, useY = splitY;
    FitSplit(entry.imageWidth, entry.imageHeight, &useX, &useY);
    entry.splitX = useX;
    entry.splitY = useY;
    // Integer division drops the remainder: a 640-pixel image in 3 columns gives 213-pixel cells.
    entry.cellWidth = entry.imageWidth / std::max(useX, 1);
    entry.cellHeight = entry.imageHeight / std::max(useY, 1);
    CutImageCells(whole, useX, useY, &entry.cells);
    cache.entries.push_back(std::move(entry));
    at = static_cast<int>(cache.entries.size()) - 1;
  }
  const PictureImageEntry& entry = cache.entries[static_cast<size_t>(at)];
  graph = entry.whole;
  pieces = entry.cells;
  // The previous cell size is kept as the start of the size change.
  cellWidthFrom = cellWidth;
  cellHeightFrom = cellHeight;
  imageWidth = entry.imageWidth;
  imageHeight = entry.imageHeight;
  cellWidth = entry.cellWidth;
  cellHeight = entry.cellHeight;
  isMovie = entry.flags & 1;
  movieLoop = (entry.flags >> 1) & 1;
  shapeKind = -1;
  shapeFilled = 1;
  divX = entry.splitX;
  divY = entry.splitY;
  return true;
}

bool PictureRecord::LoadFilterSource(int splitX, int splitY, const std::string& name) {
  // Unlike LoadImage, this skips the cache: each call loads the file again and cuts new cells.
  if (SplitTooLarge(number, splitX, splitY)) return false;
  std::string path = gStartup.dataRoot + name;
  int whole = LoadPictureFile(name, path);
  if (whole == -1) return false;
  int width = 0, height = 0;
  DxGetImageSize(whole, &width, &height);
  FitSplit(width, height, &splitX, &splitY);
  std::vector<int> cells;
  CutImageCells(whole, splitX, splitY, &cells);
  graph = whole;
  pieces = std::move(cells);
  cellWidthFrom = cellWidth;
  cellHeightFrom = cellHeight;
  imageWidth = width;
  imageHeight = height;
  cellWidth = width / std::max(splitX, 1);
  cellHeight = height / std::max(splitY, 1);
  isMovie = IsMovieFileName(path) ? 1 : 0;
  shapeKind = -1;
  shapeFilled = 1;
  divX = splitX;
  divY = splitY;
  return true;
}

void PictureRecord::ReleaseImages() {
  // Without a filtered copy the record holds only cached images, and nothing is deleted.
  if (filteredGraph == -1) return;
  for (int cell : pieces) DxDeleteImage(cell, 0);
  DxDeleteImage(filteredGraph, 0);
  // The unfiltered images saved in sourceGraph and sourcePieces become current again, and the
  // filter list is emptied.
  graph = sourceGraph;
  pieces = sourcePieces;
  filteredGraph = -1;
  sourceGraph = -1;
  filters.clear();
}

void PictureRecord::RelinkScreenshot() {
  // Kind 1 follows the map capture and kind 2 the full-screen capture; any other positive kind
  // keeps the current graph.
  if (screenshotKind < 1) return;
  if (screenshotKind == 1) graph = gSystemState.mapShotImage;
  else if (screenshotKind == 2) graph = gSystemState.fullShotImage;
  // The cells cut here belong to no cache entry: the previous cut is the picture's to delete.
  for (int cell : relinkedCells) DxDeleteImage(cell, 0);
  relinkedCells.clear();
  pieces.clear();
  int width = 0, height = 0;
  if (DxGetImageSize(graph, &width, &height) != 0 || cellWidth < 1 || cellHeight < 1) return;
  // A smaller capture gives only the cells that still fit in it.
  int columns = std::min(divX, width / cellWidth), rows = std::min(divY, height / cellHeight);
  if (columns < 1 || rows < 1 || static_cast<long long>(columns) * rows >= kMaxImageCells) return;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x)
      relinkedCells.push_back(DxSubImage(x * cellWidth, y * cellHeight, cellWidth, cellHeight, graph));
  pieces = relinkedCells;
}

std::string GetPictureFileName(int n) {
  size_t at = FindPictureIndex(n);
  // FindPictureIndex gives the first record numbered n or more, so the number is compared to
  // confirm an exact match.
  if (at < gPictureList.records.size() && gPictureList.records[at].number == n) {
    const PictureRecord& picture = gPictureList.records[at];
    // A string picture answers with its text instead of a file name.
    return picture.isString ? picture.StringText() : picture.fileName;
  }
  return "<<NotFound>>";
}
