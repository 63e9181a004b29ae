// Draws the three tile layers of the current map in three passes: below the characters, one
// tile row at a time between them, and above them. Tile ids, image sizes and the view zoom come
// from data and scripts, so every cache element is checked against its entry before it is drawn.
#include "map/tile_map_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "services/startup_facts.h"
#include "services/error_report.h"
#include "services/text_utils.h"
#include "dict/message_dictionary.h"
#include "map/game_map.h"
#include "map/map_math.h"
#include "platform/dx_graphics.h"
#include "present/picture/graphics_cache.h"
#include "present/screen/screen_mask.h"
#include "state/system_state.h"
#include "services/fatal_request.h"

// DrawLayers points this at the renderer drawing the tileset path.
TileMapRenderer* gCurrentTileMapRenderer = nullptr;
// Makes BuildSkipTable rebuild even when its key is unchanged; the build clears it.
bool gTileSkipTableDirty = false;

namespace {

// cellLayer, listCellLayer and skipTable each hold one entry per cell of the kCells-square table.
constexpr int kCellCount = TileMapRenderer::kCells * TileMapRenderer::kCells;

// Remainder with the sign of the dividend; 0 for a zero divisor.
int64_t Rem(int64_t a, int64_t b) { return b == 0 ? 0 : a % b; }

// NaN gives 0, values past either int limit saturate, the rest truncate toward zero.
int SaturateDoubleToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// A corner for the float drawing: far zooms stay finite and well past any screen.
float ClampCoordinate(double v) {
  // NaN becomes 0; 2^30 keeps far zooms finite.
  constexpr double kLimit = 1 << 30;
  if (!(v == v)) return 0.0f;
  return static_cast<float>(std::clamp(v, -kLimit, kLimit));
}


// Handle of element `element` of a cache entry, or -1 when the entry has no such element.
int ElementOf(int entry, int64_t element) {
  // Element 0 is never returned: it is the handle whose size is read as the whole image's, and the
  // pieces start at 1.
  const std::vector<int>* handles = gGraphicsCache.HandlesAt(entry);
  if (!handles || element < 1 || element >= static_cast<int64_t>(handles->size())) return -1;
  return (*handles)[static_cast<size_t>(element)];
}

// Digit `quarter` of the id's last four decimal digits: id 301234 gives 1, 2, 3 and 4 for quarters
// 0 to 3.
int DigitOf(int id, int quarter) {
  static constexpr int kPlace[4] = {1000, 100, 10, 1};
  return (id % 10000) / kPlace[quarter] % 10;
}

// Value k of an offset or size vector of the image list (0 past its end), and of a count or
// duration vector (at least 1).
int ListValue(const std::vector<int>& values, size_t k) { return k < values.size() ? values[k] : 0; }
// At least 1, so it can divide and wrap.
int ListCount(const std::vector<int>& values, size_t k) { return std::max(ListValue(values, k), 1); }

void ReportSizeTexts(const std::string& first) {
  ShowErrorOverlay(true, first, LookupMessage("このままでは強制終了の可能性があります。"),
                   LookupMessage("「タイルセット設定」で適切なタイル用ファイルを選択してください"));
}

}  // namespace

// Bit 0x10 wins over 0x100; a layer is drawn only in a pass at or above its priority.
uint8_t TileMapRenderer::PriorityOf(uint32_t flags) {
  if (flags & 0x10) return 2;
  if (flags & 0x100) return 1;
  return 0;
}

// Each digit owns 4F elements, quarters 0 and 1 in its first 2F and 2 and 3 in its second, a pair
// per frame. Frame 1 of 3, digit 2: quarter 0 gives 2 + 24 + 1 = 27, quarter 3 gives 2 + 30 + 2 =
// 34.
int64_t TileMapRenderer::QuarterElement(int quarter, int frame, int frames, int digit) {
  int64_t f = frame, F = std::max(frames, 1), d = digit;
  switch (quarter) {
    case 0: return 2 * f + 4 * F * d + 1;
    case 1: return 2 * f + 4 * F * d + 2;
    case 2: return 2 * f + 2 * F * (2 * d + 1) + 1;
    default: return 2 * f + 2 * F * (2 * d + 1) + 2;
  }
}

// Per-cell tables start at -1 or 0, and layerPriority is sized before LoadTilesetImages fills it.
void TileMapRenderer::Construct() {
  baseImageName.clear();
  for (std::string& name : autotileImageNames) name.clear();
  baseImage = -1;
  autotileImages.fill(-1);
  autotileFrames.fill(1);
  autotileLoaded.fill(0);
  mapData = &gGameMap.mapData;
  layerPriority.assign(gGameMap.tileFlags.size(), 0);
  listImages.clear();
  listFrames.clear();
  cellLayer.assign(kCellCount, -1);
  listCellLayer.assign(kCellCount, -1);
  skipTable.assign(kCellCount, 0);
  std::fill(std::begin(skipTableKey_), std::end(skipTableKey_), -1);
  LoadTilesetImages();
  originX = originY = 0;
  animationCounter = 0;
}

// Priorities are read after LoadImages, which may lengthen tileFlags; the added zero flags give
// priority 0.
void TileMapRenderer::LoadTilesetImages() {
  LoadImages();
  const std::vector<int32_t>& flags = gGameMap.tileFlags;
  if (layerPriority.size() < flags.size()) layerPriority.resize(flags.size(), 0);
  for (size_t i = 0; i < flags.size(); ++i) layerPriority[i] = PriorityOf(static_cast<uint32_t>(flags[i]));
}

void TileMapRenderer::LoadImages() {
  // Image-list mode replaces the tileset images entirely.
  if (gSystemState.tileOption == 1) {
    LoadImageList();
    return;
  }
  // Name 0 is the base set, names from 1 the autotiles; names past the end count as empty.
  const std::vector<std::string>& names = gGameMap.tileImageNames;
  auto nameAt = [&](size_t i) { return i < names.size() ? names[i] : std::string(); };
  baseImageName = nameAt(0);
  for (size_t i = 0; i < autotileImageNames.size(); ++i) autotileImageNames[i] = nameAt(i + 1);
  const int ts = gScreenFacts.tileSize > 0 ? gScreenFacts.tileSize : 32;
  if (!baseImageName.empty()) {
    LoadGraphicCached(ts, ts, 1, baseImageName);
    baseImage = gGraphicsCache.Find(baseImageName);
    const std::vector<int>* handles = gGraphicsCache.HandlesAt(baseImage);
    int w = 0, h = 0;
    if (handles && !handles->empty()) DxGetImageSize((*handles)[0], &w, &h);
    // A wrong width only warns.
    if (handles && w != 8 * ts) {
      ReportSizeTexts(FormatText(LookupMessage("基本タイルセットの横サイズが%dピクセルになっていません！ => 横%dピクセル"),
                                 {std::to_string(8 * ts), std::to_string(w)}));
    }
    // Chips beyond the table (a base wider than 8 tiles) read priority 0 when drawn.
    int64_t need = 32 + int64_t{8} * (h / ts);
    // 32 plus 8 per tile row of the base: ts 32 and height 512 need 160 flags. The table only
    // grows, and not past 32 + kMaxImageCells.
    if (need > static_cast<int64_t>(gGameMap.tileFlags.size()) && need <= 32 + kMaxImageCells)
      gGameMap.tileFlags.resize(static_cast<size_t>(need), 0);
  }
  for (size_t i = 0; i < autotileImageNames.size(); ++i) {
    const std::string& name = autotileImageNames[i];
    if (name.empty()) {
      autotileLoaded[i] = 0;
      continue;
    }
    autotileLoaded[i] = 1;
    // Autotiles are cut at half a tile; frames are the width in tiles, so 96 pixels at ts 32 give
    // 3 and under one tile gives 0, which drawing raises to 1.
    LoadGraphicCached(std::max(ts / 2, 1), std::max(ts / 2, 1), 1, name);
    autotileImages[i] = gGraphicsCache.Find(name);
    const std::vector<int>* handles = gGraphicsCache.HandlesAt(autotileImages[i]);
    int w = 0, h = 0;
    if (handles && !handles->empty()) DxGetImageSize((*handles)[0], &w, &h);
    autotileFrames[i] = w / ts;
    if (handles && (w < ts || h < 5 * ts)) {
      ReportSizeTexts(FormatText(
          LookupMessage("オートタイル「%s」が既定値より小さいサイズです！ => 横%d x 縦%dピクセル(既定 %d x %d)"),
          {name, std::to_string(w), std::to_string(h), std::to_string(ts), std::to_string(5 * ts)}));
    }
  }
}

// listImages keeps each entry's first handle, 0 when none, which drawing skips; listFrames keeps
// the rest; frameSizes packs width * 10000 + height, so 32 x 48 is 320048.
void TileMapRenderer::LoadImageList() {
  TileImageList& list = gSystemState.tileImageList;
  const size_t count = list.names.size();
  listImages.assign(count, 0);
  listFrames.resize(count);
  for (std::vector<int>& frames : listFrames) frames.clear();
  list.frameSizes.resize(count, 0);
  for (size_t k = 0; k < count; ++k) {
    const std::string& name = list.names[k];
    if (name.empty()) continue;
    // Cut by counts: one column, one row per frame; a name cached before keeps its first cut.
    LoadGraphicCached(1, ListCount(list.frameCounts, k), 0, name);
    const std::vector<int>* handles = gGraphicsCache.HandlesOf(name);
    if (!handles || handles->empty()) continue;
    listImages[k] = (*handles)[0];
    listFrames[k].assign(handles->begin() + 1, handles->end());
    int w = 0, h = 0;
    if (!listFrames[k].empty()) DxGetImageSize(listFrames[k][0], &w, &h);
    list.frameSizes[k] = SaturateInt(int64_t{w} * 10000 + h);
  }
}

// The image list forces mode 1. Mode 0 fits the screen: width 640 at scale 1 and ts 32 ends at
// column 21, width 650 at 22. Modes other than 0 and 1 use a fixed 21 x 16 window from -1.
void TileMapRenderer::ComputeVisibleRange(bool imageList) {
  VisibleTileRange& v = gVisibleTileRange;
  const int64_t ts = gScreenFacts.tileSize > 0 ? gScreenFacts.tileSize : 32;
  const int64_t s = gScreenFacts.drawScale > 0 ? gScreenFacts.drawScale : 1;
  const int64_t W = gScreenFacts.width, H = gScreenFacts.height;
  const int mode = imageList ? 1 : gSystemState.drawOrderOption;
  if (mode == 0) {
    auto end = [&](int64_t screen) {
      int64_t h = screen / s;
      int64_t e = h / ts + (h % ts > 0 ? 1 : 0) + 1;
      if (h - e * ts + 32 > 0) ++e;
      return static_cast<int>(e);
    };
    v.firstColumn = -1;
    v.firstRow = -1;
    v.endColumn = end(W);
    v.endRow = end(H);
    v.columnBias = 1;
    v.rowBias = 2;
    return;
  }
  if (mode != 1) {
    v.firstColumn = -1;
    v.endColumn = 21;
    v.firstRow = -1;
    v.endRow = 16;
    v.columnBias = 1;
    v.rowBias = 2;
    return;
  }
  const int64_t z = std::max(zoom_, 1);
  const int64_t zm = std::min<int64_t>(z, 100);
  const int64_t k = 100 / zm, m = 300 / zm;
  // f is the first tile and e the end: zoom 200, centre 320, width 640, ts 32 give f = 1000 / 200
  // - 1 = 4 and e = 480 / 32 + 3 = 18. Below zoom 100 the margins grow, k 2 and m 6 at zoom 50.
  // Spans of 150 or more shrink to 150 around their middle, then to 149. bias is -f but at least
  // minBias, so f + bias is never negative.
  auto axis = [&](int64_t centre, int64_t screen, int64_t lower, int minBias, int* first, int* end, int* bias) {
    int64_t f = ((z - 100) * centre / ts) / z - k - lower;
    int64_t e = (((screen / s - centre) * 100 / z + centre) / ts) + m;
    if (screen - (ts * z * e) / 100 + 32 > 0) e += k + 1;
    if (e - f >= 150) {
      int64_t mid = (f + e) / 2;
      f = mid - 75;
      e = mid + 75;
    }
    *bias = SaturateInt(std::max<int64_t>(-f, minBias));
    e = std::min(e, f + 149);
    *first = SaturateInt(f);
    *end = SaturateInt(e);
  };
  axis(centreX_, W, 0, 1, &v.firstColumn, &v.endColumn, &v.columnBias);
  // Image-list rows begin 10 tiles higher.
  axis(centreY_, H, imageList ? 10 : 0, 2, &v.firstRow, &v.endRow, &v.rowBias);
}

// Unscaled, the piece is drawn as is. Otherwise corners are scaled by the draw scale, then pushed
// from the scaled view centre by (zoom - 100)%: zoom 150, centre 320, left 420 give 470. The float
// path adds half a zoomed pixel to the bottom, 1.0 at zoom 200 and scale 1.
void TileMapRenderer::DrawPiece(int handle, int x, int y, int w, int h, bool useFloat) {
  if (handle < 0) return;
  if (scale_ == 1 && zoom_ == 100) {
    DxDrawImageAt(x, y, handle, 1);
    return;
  }
  const double s = scale_;
  const double f = (zoom_ - 100) / 100.0;
  const double cx = static_cast<double>(centreX_) * s, cy = static_cast<double>(centreY_) * s;
  double l = x * s, t = y * s, r = (static_cast<double>(x) + w) * s, b = (static_cast<double>(y) + h) * s;
  l += (l - cx) * f;
  r += (r - cx) * f;
  t += (t - cy) * f;
  b += (b - cy) * f;
  if (useFloat) {
    b += s * zoom_ / 100.0 * 0.5;
    DxDrawImageStretchedF(ClampCoordinate(l), ClampCoordinate(t), ClampCoordinate(r), ClampCoordinate(b), handle, 1);
  } else {
    DxDrawImageStretched(SaturateDoubleToInt(l), SaturateDoubleToInt(t), SaturateDoubleToInt(r), SaturateDoubleToInt(b), handle, 1);
  }
}

// Draws the layers of one cell that the pass allows; false when the pass must end (a negative id
// asks for the end of the program).
bool TileMapRenderer::DrawCell(int pass, int c, int r, int mapX, int mapY, int cellIndex, int64_t chipCount) {
  const int ts = gScreenFacts.tileSize > 0 ? gScreenFacts.tileSize : 32;
  const int half = ts / 2;
  const bool useFloat = gSystemState.tileDrawOption == 1;
  // Rem keeps the origin's sign: originX -10 with ts 32 puts column c at c * 32 + 10.
  const int x = SaturateInt(int64_t{c} * ts - Rem(originX, ts));
  const int y = SaturateInt(int64_t{r} * ts - Rem(originY, ts));
  // done is the highest layer this cell drew this frame; starting above it, a later pass never
  // redraws a layer. A layer whose priority exceeds the pass stops the cell, so the layers above
  // wait as well.
  int& done = cellLayer[static_cast<size_t>(cellIndex)];
  for (int layer = done + 1; layer <= 2; ++layer) {
    int id = mapData->GetTile(layer, mapX, mapY);
    if (id < 0) {
      // The program ends, but only after the frame: the report is handed to the frame loop.
      if (!FatalExitRequested())
        RequestFatalExit(1, LookupMessage("【エラー】"),
                         LookupMessage("存在しないタイル番号でマップを表示しています、指定箇所を今使用中のチップで上書きしてください"),
                         FormatText(LookupMessage("　=>　タイルID %d 　座標(レイヤー%d X:%d Y:%d)"),
                                    {std::to_string(id), std::to_string(layer + 1),
                                     std::to_string(static_cast<int64_t>(originX) / ts + c),
                                     std::to_string(static_cast<int64_t>(originY) / ts + r)}));
      return false;
    }
    if (id < 100000) {
      // Chips past the base image's count are skipped without marking the layer done. Chip id uses
      // element id + 1 and flag id + 32.
      if (id >= chipCount) continue;
      size_t at = static_cast<size_t>(id) + 32;
      int priority = at < layerPriority.size() ? layerPriority[at] : 0;
      if (priority > pass) break;
      done = layer;
      DrawPiece(ElementOf(baseImage, int64_t{id} + 1), x, y, ts, ts, useFloat);
      continue;
    }
    // Id 301234 is set 3, slot 1, flag index 2; set 1, sets past 32 and unloaded sets are skipped.
    // Its quarters are drawn half a tile apart, each picking its element by one digit and the
    // frame.
    const int n = id / 100000;
    if (n > 32 || n == 1 || !autotileLoaded[static_cast<size_t>(n - 2)]) continue;
    size_t at = static_cast<size_t>(n - 1);
    int priority = at < layerPriority.size() ? layerPriority[at] : 0;
    if (priority > pass) break;
    done = layer;
    const size_t slot = static_cast<size_t>(n - 2);
    const int frames = std::max(autotileFrames[slot], 1);
    const int frame = static_cast<int>(Wrap(animationCounter, frames));
    static constexpr int kDx[4] = {0, 1, 0, 1};
    static constexpr int kDy[4] = {0, 0, 1, 1};
    for (int q = 0; q < 4; ++q) {
      int handle = ElementOf(autotileImages[slot], QuarterElement(q, frame, frames, DigitOf(id, q)));
      DrawPiece(handle, x + kDx[q] * half, y + kDy[q] * half, half, half, useFloat);
    }
  }
  return true;
}

// Pass 1 draws only the screen row that `row` names, then returns; other passes walk the whole
// window.
void TileMapRenderer::DrawLayers(int pass, int row) {
  gScreenMask.SetMaskEnabled(gSystemState.tileMaskMode);
  if (gSystemState.tileOption == 1) {
    DrawLayersImageList(pass, row);
    return;
  }
  // A changed base name reloads every tileset image before drawing.
  if (!gGameMap.tileImageNames.empty() && gGameMap.tileImageNames[0] != baseImageName) LoadTilesetImages();
  if (gGameMap.viewZoom <= 0) return;
  if (!mapData) mapData = &gGameMap.mapData;
  if (cellLayer.size() != static_cast<size_t>(kCellCount)) cellLayer.assign(kCellCount, -1);
  const std::vector<int>* base = gGraphicsCache.HandlesAt(baseImage);
  // Element 0 is not a chip; no base image gives 0, so every plain chip is skipped.
  const int64_t chipCount = base && !base->empty() ? static_cast<int64_t>(base->size()) - 1 : 0;
  gCurrentTileMapRenderer = this;

  const int ts = gScreenFacts.tileSize > 0 ? gScreenFacts.tileSize : 32;
  const int width = gGameMap.GetWidth(), height = gGameMap.GetHeight();
  const int64_t mapPixelsY = int64_t{height} * ts;
  // Scale, zoom and centre are cached for DrawPiece.
  scale_ = gScreenFacts.drawScale > 0 ? gScreenFacts.drawScale : 1;
  zoom_ = gGameMap.viewZoom;
  centreX_ = gGameMap.viewX;
  centreY_ = gGameMap.viewY;
  // Pass 0 wraps originY into the map height, then applies shake to both origins and forgets which
  // layers were drawn: map height 640 and originY -50 give 590 before shake. Other passes only
  // rewrap with Rem, which leaves a negative originY negative.
  if (pass == 0) {
    int64_t oy = originY;
    if (oy < 0) oy += mapPixelsY;
    oy = Rem(oy, mapPixelsY);
    originY = SaturateInt(oy - gGameMap.mapShakeY);
    originX = SaturateInt(int64_t{originX} - gGameMap.mapShakeX);
    std::fill(cellLayer.begin(), cellLayer.end(), -1);
  } else {
    originY = SaturateInt(Rem(originY, mapPixelsY));
  }
  // The animation advances one step per 20 game frames.
  animationCounter = gGameMap.frameCounter / 20;
  DxSetBlendMode(0, 255);
  // The range is recomputed only while firstColumn holds -99999.
  if (gVisibleTileRange.firstColumn == -99999) ComputeVisibleRange(false);
  const VisibleTileRange& v = gVisibleTileRange;
  if (width <= 0 || height <= 0) return;

  int firstRow = v.firstRow, endRow = v.endRow;
  if (pass == 1) {
    int64_t t = originY;
    if (int64_t{originY} + gGameMap.mapShakeY < 0 && originY < 0) t += mapPixelsY;
    // originY 64 and ts 32 put map row 10 at screen row 8. A negative originY is first raised by
    // the map height when adding the shake back leaves it negative.
    int64_t r = int64_t{row} - t / ts;
    if (r > v.endRow) return;
    firstRow = SaturateInt(r);
    endRow = SaturateInt(r + 1);
  }
  const int64_t tileX = originX / ts, tileY = originY / ts;
  for (int r = firstRow; r < endRow; ++r) {
    const int64_t mapRow = tileY + r;
    // Outside a non-looping map pass 1 ends at once and other passes skip the row; a cell row past
    // the table ends the pass, while columns past it are skipped singly.
    if (!gGameMap.loopY && (mapRow < 0 || mapRow >= height)) {
      if (pass == 1) return;
      continue;
    }
    const int64_t cellRow = int64_t{r} + v.rowBias;
    if (cellRow < 0 || cellRow >= kCells) return;
    const int my = static_cast<int>(Wrap(mapRow, height));
    for (int c = v.firstColumn; c < v.endColumn; ++c) {
      const int64_t mapColumn = tileX + c;
      if (!gGameMap.loopX && (mapColumn < 0 || mapColumn >= width)) continue;
      const int64_t cellColumn = int64_t{c} + v.columnBias;
      if (cellColumn < 0 || cellColumn >= kCells) continue;
      const int mx = static_cast<int>(Wrap(mapColumn, width));
      // False from DrawCell ends the whole pass.
      if (!DrawCell(pass, c, r, mx, my, static_cast<int>(cellRow * kCells + cellColumn), chipCount)) return;
    }
    if (pass == 1) return;
  }
}

// Offsets are screen pixels: unscaled they move the frame directly, scaled they join after the
// draw scale but before zoom. Size 320048 unpacks to 32 x 48.
void TileMapRenderer::DrawListFrame(int handle, int k, int x, int y) {
  const TileImageList& list = gSystemState.tileImageList;
  const size_t at = static_cast<size_t>(k);
  const int offsetX = ListValue(list.offsetX, at), offsetY = ListValue(list.offsetY, at);
  if (scale_ == 1 && zoom_ == 100) {
    DxDrawImageAt(SaturateInt(int64_t{x} + offsetX), SaturateInt(int64_t{y} + offsetY), handle, 1);
    return;
  }
  const int size = ListValue(list.frameSizes, at);
  const double s = scale_;
  const double f = (zoom_ - 100) / 100.0;
  const double cx = static_cast<double>(centreX_) * s, cy = static_cast<double>(centreY_) * s;
  double l = x * s + offsetX, t = y * s + offsetY;
  double r = (static_cast<double>(x) + size / 10000) * s + offsetX;
  double b = (static_cast<double>(y) + size % 10000) * s + offsetY;
  l += (l - cx) * f;
  r += (r - cx) * f;
  t += (t - cy) * f;
  b += (b - cy) * f;
  DxDrawImageStretchedF(ClampCoordinate(l), ClampCoordinate(t), ClampCoordinate(r), ClampCoordinate(b), handle, 1);
}

void TileMapRenderer::DrawListCell(int pass, int c, int r, int mapX, int mapY, int cellIndex) {
  const int ts = gScreenFacts.tileSize > 0 ? gScreenFacts.tileSize : 32;
  const TileImageList& list = gSystemState.tileImageList;
  const int x = SaturateInt(int64_t{c} * ts - Rem(originX, ts));
  const int y = SaturateInt(int64_t{r} * ts - Rem(originY, ts));
  int& done = listCellLayer[static_cast<size_t>(cellIndex)];
  for (int layer = done + 1; layer <= 2; ++layer) {
    const int id = mapData->GetTile(layer, mapX, mapY);
    // Empty autotiles have no entry; a negative id names none either.
    if (id == 100000 || id == 104444 || id < 0) continue;
    // Set n uses entry n and chip id entry id + 33: id 5 reads 38, 300000 reads 3. Priority comes
    // from flag index entry + 1; entries missing or with handle 0 are skipped.
    const int64_t k = id >= 100000 ? id / 100000 : int64_t{id} + 33;
    if (k >= static_cast<int64_t>(listImages.size()) || listImages[static_cast<size_t>(k)] == 0) continue;
    const size_t at = static_cast<size_t>(k);
    const int priority = at + 1 < layerPriority.size() ? layerPriority[at + 1] : 0;
    if (priority > pass) break;
    done = layer;
    const std::vector<int>& frames = listFrames[at];
    // Counter 130, duration 10 and count 4 give step 13, wrapped into 4 frames.
    const int64_t frame =
        Wrap(gGameMap.frameCounter / ListCount(list.frameDurations, at), ListCount(list.frameCounts, at));
    // A name first cached with fewer rows has fewer frames than the list asks for.
    if (frame < static_cast<int64_t>(frames.size())) DrawListFrame(frames[static_cast<size_t>(frame)], k, x, y);
  }
}

// Unlike the tileset path, pass 0 does not wrap originY, and pass 1 neither skips rows outside a
// non-looping map nor raises a negative origin. The skip table is rebuilt on pass 0 or after a
// recompute, though BuildSkipTable keeps it while its key holds.
void TileMapRenderer::DrawLayersImageList(int pass, int row) {
  if (gGameMap.viewZoom <= 0) return;
  if (!mapData) mapData = &gGameMap.mapData;
  if (listCellLayer.size() != static_cast<size_t>(kCellCount)) listCellLayer.assign(kCellCount, -1);
  if (listFrames.size() < listImages.size()) listFrames.resize(listImages.size());
  const int ts = gScreenFacts.tileSize > 0 ? gScreenFacts.tileSize : 32;
  const int width = gGameMap.GetWidth(), height = gGameMap.GetHeight();
  scale_ = gScreenFacts.drawScale > 0 ? gScreenFacts.drawScale : 1;
  zoom_ = gGameMap.viewZoom;
  centreX_ = gGameMap.viewX;
  centreY_ = gGameMap.viewY;
  animationCounter = gGameMap.frameCounter / 20;
  DxSetBlendMode(0, 255);
  if (pass == 0) {
    originX = SaturateInt(int64_t{originX} - gGameMap.mapShakeX);
    originY = SaturateInt(int64_t{originY} - gGameMap.mapShakeY);
    std::fill(listCellLayer.begin(), listCellLayer.end(), -1);
  }
  const bool stale = gVisibleTileRange.firstColumn == -99999;
  if (stale) ComputeVisibleRange(true);
  const VisibleTileRange& v = gVisibleTileRange;
  if (width <= 0 || height <= 0) return;
  if (pass == 0 || stale) {
    BuildSkipTable(v.firstColumn, SaturateInt(int64_t{v.endColumn} - v.firstColumn + 1), v.firstRow,
                   SaturateInt(int64_t{v.endRow} - v.firstRow + 1));
  }

  int firstRow = v.firstRow, endRow = v.endRow;
  if (pass == 1) {
    const int64_t r = int64_t{row} - originY / ts;
    if (r > v.endRow) return;
    firstRow = SaturateInt(r);
    endRow = SaturateInt(r + 1);
  }
  const int64_t tileX = originX / ts, tileY = originY / ts;
  for (int r = firstRow; r < endRow; ++r) {
    const int64_t mapRow = tileY + r;
    if (pass != 1 && !gGameMap.loopY && (mapRow < 0 || mapRow >= height)) continue;
    const int64_t cellRow = int64_t{r} + v.rowBias;
    if (cellRow < 0 || cellRow >= kCells) return;
    const int my = static_cast<int>(Wrap(mapRow, height));
    const int64_t skipRow = int64_t{r} - v.firstRow;
    // The cell at c is always drawn; the table then gives the next column worth drawing, and a
    // value not past the current offset, such as 0 in an unwritten row, steps by one.
    for (int64_t c = v.firstColumn; c < v.endColumn;) {
      const int64_t cellColumn = c + v.columnBias;
      if (cellColumn >= 0 && cellColumn < kCells) {
        const int mx = static_cast<int>(Wrap(tileX + c, width));
        DrawListCell(pass, static_cast<int>(c), r, mx, my, static_cast<int>(cellRow * kCells + cellColumn));
      }
      const int64_t offset = c - v.firstColumn;
      int64_t next = 0;
      if (skipRow >= 0 && skipRow < kCells && offset >= 0 && offset < kCells)
        next = skipTable[static_cast<size_t>(skipRow * kCells + offset)];
      c = next > offset ? v.firstColumn + next : c + 1;
    }
    if (pass == 1) return;
  }
}

// The key is the wrapped first tile plus the window size. Each row links the columns where some
// layer holds an id below 100000 or above 199999: with 10 columns and such ids at offsets 3 and 7,
// entry 0 holds 3, entry 3 holds 7 and entry 7 holds 10. Rows are not wrapped, so rows past the
// map's end stay 0.
void TileMapRenderer::BuildSkipTable(int firstColumn, int columns, int firstRow, int rows) {
  const int ts = gScreenFacts.tileSize > 0 ? gScreenFacts.tileSize : 32;
  const int width = gGameMap.GetWidth(), height = gGameMap.GetHeight();
  if (width <= 0 || height <= 0 || !mapData) return;
  if (skipTable.size() != static_cast<size_t>(kCellCount)) skipTable.assign(kCellCount, 0);
  const int tx0 = static_cast<int>(Wrap(int64_t{originX} / ts + firstColumn, width));
  const int ty0 = static_cast<int>(Wrap(int64_t{originY} / ts + firstRow, height));
  const int key[4] = {tx0, ty0, columns, rows};
  if (!gTileSkipTableDirty && std::equal(key, key + 4, skipTableKey_)) return;
  std::copy(key, key + 4, skipTableKey_);
  gTileSkipTableDirty = false;
  std::fill(skipTable.begin(), skipTable.end(), 0);
  // Only the table's 200 x 200 cells are written; a window wider than that keeps its own columns.
  const int64_t endY = std::min<int64_t>({int64_t{ty0} + rows, height, int64_t{ty0} + kCells});
  const int64_t endX = std::min<int64_t>({int64_t{tx0} + columns, width, int64_t{tx0} + kCells});
  for (int64_t y = ty0; y < endY; ++y) {
    int* line = &skipTable[static_cast<size_t>((y - ty0) * kCells)];
    int64_t last = 0;
    for (int64_t x = tx0; x < endX; ++x) {
      bool worth = false;
      for (int layer = 0; layer <= 2 && !worth; ++layer) {
        const int id = mapData->GetTile(layer, static_cast<int>(x), static_cast<int>(y));
        worth = id < 100000 || id > 199999;
      }
      if (!worth) continue;
      line[last] = static_cast<int>(x - tx0);
      last = x - tx0;
    }
    // A window that runs past the map's last column is covered only up to it: the row goes on
    // from the first uncovered column instead of ending there.
    line[last] = static_cast<int>(std::min<int64_t>(columns, endX - tx0));
  }
}

// x and y count half tiles: x 5, y 2 read tile (2, 1), quarter 1. A layer outside 0..2 reads id 0
// and negative ids count as 0. Kind 0 gives the quarter's digit plus 1 or, not precise, the last
// four digits plus 1111; kind 3 the element or -1; kind 4 frames times 20, the cycle in game
// frames.
int TileMapRenderer::GetTileInfo(int kind, int settingIndex, int x, int y, int layer, bool precise) const {
  int id = 0;
  if (layer >= 0 && layer <= 2 && mapData) id = mapData->GetTile(layer, x / 2, y / 2);
  const int quarter = (x & 1) + 2 * (y & 1);
  const int n = id / 100000;
  const int frames = n >= 2 && n <= 32 ? std::max(autotileFrames[static_cast<size_t>(n - 2)], 1) : 1;
  switch (kind) {
    case 0: return precise ? DigitOf(std::max(id, 0), quarter) + 1 : std::max(id, 0) % 10000 + 1111;
    case 1: return static_cast<int>(Wrap(animationCounter, frames)) + 1;
    case 2: return frames;
    case 3:
      if (!precise) return -1;
      return SaturateInt(QuarterElement(quarter, static_cast<int>(Wrap(animationCounter, frames)), frames,
                                       DigitOf(std::max(id, 0), quarter)));
    case 4: return frames * 20;
    case 5: return settingIndex;
    default: return kind;
  }
}
