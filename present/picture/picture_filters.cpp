// Picture filters: the picture's own filtered copy of its image and the filters applied to it.
#include <algorithm>

#include "platform/dx_graphics.h"
#include "present/picture/graphics_cache.h"
#include "present/picture/picture_internal.h"
#include "present/picture/picture_math.h"
#include "services/game_settings.h"

namespace {

// A copy of `graph` drawn into a new image; -1 when the image cannot be made.
int CopyImage(int graph, int width, int height, int withAlpha) {
  int copy = DxCreateRenderImage(width, height, withAlpha);
  if (copy == -1) return -1;
  int target = DxCurrentDrawTarget();
  DxSelectDrawTarget(copy);
  DxSetBlendMode(0, 255);
  DxSetBrightness(255, 255, 255);
  DxDrawImageAt(0, 0, graph, 1);
  DxSelectDrawTarget(target);
  return copy;
}

}  // namespace

namespace picture_detail {

int HueShiftFor(int a) { return ((a % 360) + 180) % 360 - 180; }

void BlurArguments(int a, int* width, int* strength) {
  *width = a <= 7 ? 8 : (a <= 11 ? 16 : 32);
  *strength = SaturateInt(static_cast<int64_t>(std::clamp(a, 0, 16)) * (static_cast<int64_t>(a) + 1) * 10);
}

}  // namespace picture_detail

bool PictureRecord::PrepareFilterSource() {
  if (filteredGraph != -1) return true;
  const int nx = isWindow ? 3 : divX, ny = isWindow ? 3 : divY;
  if (gGameSettings.softModeFlag == 0 || screenshotKind >= 1) {
    int copy = CopyImage(graph, imageWidth, imageHeight, gGameSettings.softModeFlag == 0 ? 1 : 0);
    // Without a copy the picture keeps its image and cells and draws unfiltered.
    if (copy == -1) return false;
    filteredGraph = copy;
    sourceGraph = graph;
    // A screenshot's cells may be another picture's too: they stay as the source cells and only
    // the cells cut from the copy are the picture's.
    sourcePieces = pieces;
    graph = filteredGraph;
    pieces.clear();
    if (cutOn) pieces.push_back(DxSubImage(0, 0, imageWidth, imageHeight, graph));
    else CutImageCells(graph, nx, ny, &pieces, cellWidth, cellHeight);
    return true;
  }
  const int oldGraph = graph, keepX = divX, keepY = divY;
  std::vector<int> oldPieces = pieces;
  if (!LoadFilterSource(nx, ny, fileName) || graph == oldGraph) return false;
  sourceGraph = oldGraph;
  sourcePieces = std::move(oldPieces);
  filteredGraph = graph;
  // A window picture's divX and divY are its size, not the split of its image.
  if (isWindow) {
    divX = keepX;
    divY = keepY;
  }
  return true;
}

void PictureRecord::ApplyGraphFilter(const std::vector<int>& filter) {
  if (shapeKind >= 0 || isString) return;
  if (!PrepareFilterSource()) return;
  // Short records (a damaged save) read their missing values as 0.
  int v[5] = {0, 0, 0, 0, 0};
  for (size_t i = 0; i < 5 && i < filter.size(); ++i) v[i] = filter[i];
  const int a = v[1], b = v[2], c = v[3], t = v[4];
  switch (v[0]) {
    case 0:
      DxApplyImageFilter(graph, kDxFilterHsb, 0, picture_detail::HueShiftFor(a), b, c);
      break;
    case 1:
      DxApplyImageFilter(graph, kDxFilterHsb, 1, a, b, c);
      break;
    case 2: {
      int width = 0, strength = 0;
      picture_detail::BlurArguments(a, &width, &strength);
      DxApplyImageFilter(graph, kDxFilterGauss, width, strength);
      break;
    }
    case 3:
      DxApplyImageFilter(graph, kDxFilterInvert);
      break;
    case 5:
      DxApplyImageFilter(graph, kDxFilterLevel, std::clamp(a, 0, 255), std::clamp(b, 0, 255), 100, std::clamp(c, 0, 255),
                         std::clamp(t, 0, 255));
      break;
    default:
      break;
  }
}
