/*
 * Loads game images from the data root into the global cache keyed by file name, and cuts each
 * into cell sub-images through the graphics layer. Each load reads the whole file into memory with
 * ReadGameFile and decodes from those bytes. LoadGraphicCached appends one element to each of the
 * cache's parallel vectors per entry, and index maps the name to that position. ReloadAllGraphics
 * refills or rebuilds the handles in place from the stored counts and cell sizes, while
 * ReleaseAllGraphics deletes every handle and empties all the vectors together. LoadDividedImage
 * shares the reading and cutting but hands the handles to its caller.
 */
#include "present/picture/graphics_cache.h"

#include <algorithm>
#include <cstdint>

#include "services/startup_facts.h"
#include "services/error_report.h"
#include "services/path_utils.h"
#include "services/text_utils.h"
#include "dict/message_dictionary.h"
#include "platform/dx_file.h"
#include "platform/dx_graphics.h"

GraphicsCache gGraphicsCache;

int GraphicsCache::Find(const std::string& name) const {
  auto it = index.find(name);
  if (it == index.end()) return -1;
  int position = it->second;
  // A position the handles vector does not hold reads as not cached instead of indexing past the
  // end.
  if (position < 0 || position >= static_cast<int>(handles.size())) return -1;
  return position;
}

const std::vector<int>* GraphicsCache::HandlesOf(const std::string& name) const {
  int position = Find(name);
  return position < 0 ? nullptr : &handles[static_cast<size_t>(position)];
}

namespace {

void ReportMissingGraphic(const std::string& path) {
  ShowErrorOverlay(true, LookupMessage("■LoadGraphic error:以下のファイルが見つかりません"),
                   FormatText(LookupMessage("■エラー:「%s」が見つかりません\n"), {path}),
                   LookupMessage("ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
}

// Deletes every handle, the whole image at element 0 included, and leaves the list empty for
// refilling.
void DeleteHandles(std::vector<int>* list) {
  for (int handle : *list) DxDeleteImage(handle);
  list->clear();
}

}  // namespace

// Both outputs are reset first, so every early return leaves opened false and out empty.
bool ReadGameFile(const std::string& path, std::vector<unsigned char>* out, bool* opened) {
  if (opened) *opened = false;
  out->clear();
  int file = DxFileOpen(path.c_str(), 0);
  if (file == 0) return false;
  if (opened) *opened = true;
  // A negative size fails the read even though the file opened; a size of 0 succeeds with an empty
  // vector.
  int64_t size = DxFileHandleSize(file);
  bool ok = size >= 0;
  if (ok && size > 0) {
    out->resize(static_cast<size_t>(size));
    // A short read fails the whole call, and out is cleared below.
    ok = DxFileRead(out->data(), size, file) == size;
  }
  DxDeleteHandle(file);
  if (!ok) out->clear();
  return ok;
}

void CutImageCells(int image, int countX, int countY, std::vector<int>* out, int cellW, int cellH) {
  if (countX < 1 || countY < 1) return;
  // The product is taken in long long so large counts cannot overflow int. Example: 100 x 100 =
  // 10000 reaches the limit and gives no cells.
  if (static_cast<long long>(countX) * countY >= kMaxImageCells) return;
  int width = 0, height = 0;
  if (DxGetImageSize(image, &width, &height) != 0) return;
  // Example: a 256 x 128 image cut 4 x 2 with no cell size gives 64 x 64 cells.
  if (cellW <= 0) cellW = width / countX;
  if (cellH <= 0) cellH = height / countY;
  if (cellW < 1 || cellH < 1) return;
  // Example: 48-pixel cells, 6 across, need 288 > 256 pixels, so nothing is appended.
  if (static_cast<long long>(cellW) * countX > width || static_cast<long long>(cellH) * countY > height) return;
  // Grows from the current size, since out already holds the whole image at element 0.
  out->reserve(out->size() + static_cast<size_t>(countX) * static_cast<size_t>(countY));
  // Cell (x, y) lands at position 1 + y * countX + x of a cache entry's list.
  for (int y = 0; y < countY; ++y)
    for (int x = 0; x < countX; ++x) out->push_back(DxSubImage(x * cellW, y * cellH, cellW, cellH, image));
}

bool LoadGraphicCached(int a, int b, int mode, const std::string& name) {
  // An empty or already cached name returns true without reading any file.
  if (name.empty() || gGraphicsCache.Find(name) >= 0) return true;
  // Mode 1 needs positive cell sizes because they divide the image size below.
  if (mode == 1 && (a < 1 || b < 1)) return false;
  std::string path = gStartup.dataRoot + name;
  // A name from a script or a data file must not reach outside the game folder.
  std::vector<unsigned char> bytes;
  bool opened = false;
  // A name that fails IsSafeRelativePath is reported as missing without any read; a read that
  // fails after opening gets the same report.
  if (!IsSafeRelativePath(name, false) || !ReadGameFile(path, &bytes, &opened)) {
    ReportMissingGraphic(path);
    return false;
  }
  // An empty file never reaches the decoder and counts as a decode failure.
  int image = bytes.empty() ? -1 : DxImageFromMemory(bytes.data(), static_cast<int64_t>(bytes.size()), nullptr, 0, 1, 0);
  bytes.clear();
  // Frees the file buffer before the cells are cut.
  bytes.shrink_to_fit();
  // The cache is only written after a successful decode, so a failure leaves no entry behind.
  if (image == -1) {
    if (IsMovieFileName(name)) {
      ShowErrorOverlay(true, LookupMessage("■LoadGraphic error:動画ファイルは読み込めません"), name, "");
    } else {
      ShowErrorOverlay(true, LookupMessage("【アクセスエラー】ファイルにアクセスできませんでした。 "),
                       LookupMessage("WindowsVistaの場合「管理者として実行」でゲームを起動することで問題が解消されます。"),
                       name);
    }
    return false;
  }
  int countX = a, countY = b;
  if (mode == 1) {
    int width = 0, height = 0;
    DxGetImageSize(image, &width, &height);
    // Example: a 200 x 90 image with 32 x 30 cells gives 6 x 3 cells; the last 8 columns belong to
    // no cell.
    countX = width / a;
    countY = height / b;
  }
  // handles.size() is taken before emplace_back, so the index names the entry about to be
  // appended, and all six vectors stay the same length.
  gGraphicsCache.index[name] = static_cast<int>(gGraphicsCache.handles.size());
  gGraphicsCache.countX.push_back(countX);
  gGraphicsCache.countY.push_back(countY);
  // With a cell size the cells are exactly that size; the remainder right and below is no cell's.
  gGraphicsCache.cellWidth.push_back(mode == 1 ? a : 0);
  gGraphicsCache.cellHeight.push_back(mode == 1 ? b : 0);
  // Element 0 holds the whole image even when CutImageCells refuses the cut and adds nothing.
  std::vector<int>& list = gGraphicsCache.handles.emplace_back();
  list.push_back(image);
  CutImageCells(image, countX, countY, &list, gGraphicsCache.cellWidth.back(), gGraphicsCache.cellHeight.back());
  return true;
}

bool ReloadAllGraphics(int mode) {
  std::vector<unsigned char> bytes;
  // Walks the index in name order; positions outside handles are skipped.
  for (const auto& [name, position] : gGraphicsCache.index) {
    if (name.empty() || position < 0 || position >= static_cast<int>(gGraphicsCache.handles.size())) continue;
    std::string path = gStartup.dataRoot + name;
    bool opened = false;
    // Only a file that cannot be opened stops the reload; one that opens but fails to read goes on
    // with empty bytes, which skips the refill in mode 0 and stores -1 in mode 1.
    if (!ReadGameFile(path, &bytes, &opened) && !opened) {
      ShowErrorOverlay(true, FormatText(LookupMessage("■ReLoadGraphic error:ファイル %s が見つかりません\n%s"), {path, name}),
                       LookupMessage("ファイル読み込みエラー"), "");
      return false;
    }
    std::vector<int>& list = gGraphicsCache.handles[static_cast<size_t>(position)];
    // Mode 0 refills only the whole image at element 0; the cell handles are left untouched.
    if (mode == 0) {
      if (!list.empty() && !bytes.empty())
        DxRefillImageFromMemory(bytes.data(), static_cast<int64_t>(bytes.size()), list[0], nullptr, 0, 1, 0);
    } else if (mode == 1) {
      // Mode 1 drops every old handle, then re-cuts with the counts and cell sizes stored at load,
      // so the entry keeps its position and cell layout.
      DeleteHandles(&list);
      int image = bytes.empty() ? -1 : DxImageFromMemory(bytes.data(), static_cast<int64_t>(bytes.size()), nullptr, 0, 1, 0);
      // A file that no longer decodes keeps its place with no image; drawing skips handle -1.
      list.push_back(image);
      size_t at = static_cast<size_t>(position);
      if (image != -1)
        CutImageCells(image, gGraphicsCache.countX[at], gGraphicsCache.countY[at], &list, gGraphicsCache.cellWidth[at],
                      gGraphicsCache.cellHeight[at]);
    }
  }
  return true;
}

bool ReleaseAllGraphics() {
  // Handles are deleted before their lists are cleared; afterwards Find returns -1 for every name.
  for (auto& list : gGraphicsCache.handles) DeleteHandles(&list);
  gGraphicsCache.handles.clear();
  gGraphicsCache.index.clear();
  gGraphicsCache.countX.clear();
  gGraphicsCache.countY.clear();
  gGraphicsCache.cellWidth.clear();
  gGraphicsCache.cellHeight.clear();
  return true;
}

int LoadDividedImage(int countX, int countY, std::vector<int>* cellsOut, bool quiet, const std::string& name) {
  if (name.empty()) return -1;
  std::string path = gStartup.dataRoot + name;
  std::vector<unsigned char> bytes;
  bool opened = false;
  // A name that fails the check or a file that cannot open is reported here; a file that opened
  // but failed to read goes on with empty bytes and is reported below as undecodable.
  if ((!IsSafeRelativePath(name, false) || !ReadGameFile(path, &bytes, &opened)) && !opened) {
    if (!quiet)
      ShowErrorOverlay(true,
                       FormatText(LookupMessage("■ファイル %s (分割 %d,%d)が見つかりません\n"),
                                  {path, FormatInt(countX), FormatInt(countY)}),
                       LookupMessage("ファイル読み込みエラー"), "");
    // quiet silences only the missing-file report; the decode failure below is always reported.
    return -1;
  }
  // The bytes are at hand already, so the test-play and the by-path loads decode the same data.
  int image = bytes.empty() ? -1 : DxImageFromMemory(bytes.data(), static_cast<int64_t>(bytes.size()), nullptr, 0, 1, 0);
  if (image == -1) {
    ShowErrorOverlay(true, FormatText(LookupMessage("【ERROR】 ファイル[ %s ]が正常に読み込めませんでした。"), {name}), "",
                     DescribeProcessingPoint());
    return -1;
  }
  // cellsOut is left untouched for a 1 x 1 image. Example: 3 x 1 fills it with the whole image and
  // then 3 cells.
  if (cellsOut && (countX > 1 || countY > 1)) {
    cellsOut->clear();
    cellsOut->push_back(image);
    CutImageCells(image, countX, countY, cellsOut);
  }
  return image;
}
