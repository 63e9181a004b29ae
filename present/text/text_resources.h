// Fonts (the font-handle cache, the faces of the font slots, the default face of the game's
// language) and the message icons.
#pragma once
#include <set>
#include <string>
#include <utility>
#include <vector>

struct TextResources {
  static constexpr int kFontLists = 100;  // smoothing + 2 x (edge + 10 x slot)
  static constexpr int kListLength = 500;
  static constexpr int kLargestPixelSize = 2048;
  static constexpr int kIconCount = 10000;

  std::vector<int> FontHandleCache[kFontLists];  // per list: handle by pixel size, 0 none
  int plainFontKind = 0;
  int edgedFontKind = 0;
  int createdFontCount = 0;
  int slotCharset[4] = {0, 0, 0, 0};
  int defaultSmoothing = 0;
  std::string defaultFace;
  std::vector<std::string> slotFaces;
  std::vector<int> iconHandles;  // by icon number, 0 none
  std::vector<int> iconWidths;
  std::vector<int> iconHeights;
  int renderScalePercent = 0;
  int textCodePage = 0;
  // Faces and pixel sizes that could not be made and were reported: each is reported once for
  // the whole run, however often a cache clear makes the renderer ask for it again.
  std::set<std::pair<std::string, int>> reportedUnmadeFonts;

  TextResources() = default;
  TextResources(const TextResources&) = delete;
  TextResources& operator=(const TextResources&) = delete;

  void SelectDefaultFont();
  // Makes sure the font of these values exists; the handle is then FontHandle(...).
  int GetFontHandle(int slot, int pixelSize, int thickness, int edgeSize, int smoothingMode);
  // The cached handle, 0 when none was made. Arguments are limited as GetFontHandle limits them.
  int FontHandle(int slot, int pixelSize, int edgeSize, int smoothing) const;
  void ClearFontCache();
  bool SetFontFace(int slot, std::string face);
  void LoadMessageIcons();

  static int ListIndex(int slot, int edgeSize, int smoothing) { return smoothing + 2 * (edgeSize + 10 * slot); }
};

extern TextResources gTextResources;
