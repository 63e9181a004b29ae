// Tile sets: the images a map is drawn from and the terrain tag and flag word of every tile
// index, read from "BasicData/TileSetData.dat".
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class DataFileCursor;

struct TileSet {
  TileSet();

  std::string name;
  std::array<std::string, 32> images;
  // One entry per tile index; after a read both lists have the same length, so one index
  // check serves both.
  std::vector<uint8_t> terrainTags;
  std::vector<uint32_t> flags;

  void Destroy();
  size_t IndexCount() const { return terrainTags.size(); }
  // 0 for an index outside the lists.
  uint8_t TerrainTag(int64_t index) const;
  uint32_t Flags(int64_t index) const;
};

class TileSetList {
 public:
  TileSetList() : sets_(1) {}
  int32_t GetCount() const { return static_cast<int32_t>(sets_.size()); }
  void Destroy() { sets_.clear(); }
  void Resize(size_t count) { sets_.resize(count); }
  TileSet& operator[](size_t i) { return sets_[i]; }
  const TileSet& operator[](size_t i) const { return sets_[i]; }
  // Null for a number outside the list.
  const TileSet* Find(int64_t number) const {
    return number >= 0 && static_cast<uint64_t>(number) < sets_.size() ? &sets_[static_cast<size_t>(number)] : nullptr;
  }

 private:
  std::vector<TileSet> sets_;
};

extern TileSetList gTileSets;
extern int gTileSetRevision;

// Reads gStartup.dataRoot + "BasicData/TileSetData.dat" into the list.
bool LoadTileSets(TileSetList& list);
// Reads one tile set at the cursor (revision gTileSetRevision); false when it is malformed.
bool ReadTileSet(TileSet& tileSet, DataFileCursor& cursor);

// A script's chip number and the setting index differ on data older than version 230 or in the
// legacy code page: direction +1 takes a script number to the index (16 and up gain 16), -1 the
// index back (16..31 have no script number: -1). A result outside int32 names no chip: -1.
int32_t ConvertChipIndex(int32_t n, int32_t direction);

// Autotile ids are n x 100000 + pattern, one decimal digit per quarter (upper-left, upper-right,
// lower-left, lower-right). A quarter's shape from whether its vertical, horizontal and diagonal
// neighbours join: 0 none, 1 vertical, 2 horizontal, 3 both without the diagonal, 4 all.
int ClassifyAutotileCorner(bool v, bool h, bool d);
// The pattern from the nine join flags of the 3 x 3 block, row by row from the upper left
// (j[4], the cell itself, is not read).
int ComputeAutotilePattern(const uint8_t j[9]);
