// Images of the map and of the text renderer, loaded once per file name and cut into cells; and
// the uncached loader of window skins, icon sheets and cursors.
#pragma once
#include <map>
#include <string>
#include <vector>

// A cut that would give this many cells or more gives none: every cell is an image handle.
inline constexpr long long kMaxImageCells = 10000;

struct GraphicsCache {
  // File name as the caller gave it -> position of its entry. Entries are only appended.
  std::map<std::string, int> index;
  // Per entry: element 0 the whole image, then one handle per cell, row by row.
  std::vector<std::vector<int>> handles;
  std::vector<int> countX;
  std::vector<int> countY;
  // Per entry: the cell size asked for in pixels (mode 1), 0 when the cells divide the image.
  std::vector<int> cellWidth;
  std::vector<int> cellHeight;

  // Position of the name's entry, or -1; never adds the name.
  int Find(const std::string& name) const;
  // The entry's handles (whole image, then cells), or null when the name is not cached.
  const std::vector<int>* HandlesOf(const std::string& name) const;
  // The handles of entry `entry`, or null for a position the cache does not hold.
  const std::vector<int>* HandlesAt(int entry) const {
    if (entry < 0 || static_cast<size_t>(entry) >= handles.size()) return nullptr;
    return &handles[static_cast<size_t>(entry)];
  }
};

extern GraphicsCache gGraphicsCache;

// Loads `name` into the cache unless it is there. mode 1: a and b are the cell width and height
// (at least 1); else they are the cell counts across and down. True for an empty or cached name
// and after a load; false after a reported failure (no entry is left).
bool LoadGraphicCached(int a, int b, int mode, const std::string& name);
// Mode 0 refills every cached image in place (device reset), mode 1 loads and cuts them anew.
// False at the first file that cannot be opened (reported); the entries after it are left alone.
bool ReloadAllGraphics(int mode);
// Deletes every handle of the cache and empties it.
bool ReleaseAllGraphics();
// Loads `name` without caching: the whole image's handle, or -1. When `cellsOut` is given and the
// image is split, it is filled with the whole image and the cells. The caller owns the handles.
int LoadDividedImage(int countX, int countY, std::vector<int>* cellsOut, bool quiet, const std::string& name);

// Appends to `out` the cells of `image` cut countX x countY, row by row, each cellW x cellH
// (0: the image size divided by the count); nothing when a count is below 1, a cell would be
// smaller than a pixel or reach past the image, or the cut reaches kMaxImageCells.
void CutImageCells(int image, int countX, int countY, std::vector<int>* out, int cellW = 0, int cellH = 0);
// Reads the whole file of `path` through the archive-aware file layer; false when it cannot be
// opened (`opened` tells apart a missing file from a failed read).
bool ReadGameFile(const std::string& path, std::vector<unsigned char>* out, bool* opened = nullptr);

// Pictures showing the file (any letter case) load it again at their next use; their image cache
// gives the file up.
bool ReleaseImageFile(const std::string& name);
