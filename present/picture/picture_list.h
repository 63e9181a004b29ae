// The pictures, sorted by number, with the sample index that shortens a search by number, the
// per-frame update and the four drawing layers.
#pragma once
#include <cstddef>
#include <vector>

#include "present/picture/picture_record.h"

struct PictureList {
  std::vector<PictureRecord> records;  // ascending by number
  int count = 0;                       // records when the index was last rebuilt
  int samples[31] = {};                // sample i: number at position count x (i + 1) / 32

  // Destroys every record; with releaseImages also empties the picture image cache.
  void Clear(bool releaseImages);
  void RebuildIndex();
  // The list's save block: a 16-bit count, then each record's block. Read is false with the
  // stream's overrun flag set when the block is damaged.
  bool Write(SaveStream& stream) const;
  bool Read(SaveStream& stream, bool reload);
};

extern PictureList gPictureList;

// What pictures that follow the map read of it: the scroll in pixels (a quarter of the display
// origin, truncated), the looping flags, the size in tiles and the map id. The map hands in its
// source at start-up; without one the facts are these defaults.
struct PictureMapFacts {
  int scrollX = 0;
  int scrollY = 0;
  bool loopX = false;
  bool loopY = false;
  int widthTiles = 0;
  int heightTiles = 0;
  int mapId = -1;  // -1: no map
};
void SetPictureMapSource(void (*source)(PictureMapFacts* facts));

// Position of the first record of gPictureList numbered `number` or more (the size when none).
size_t FindPictureIndex(int number);
// The per-frame update of every picture; erased ones without queued commands leave the list.
void UpdateAllPictures();
// -2: pictures -100000 and below; -1: -99999..-1; 0: 0..99999; 1: 100000 and above.
void DrawPictureLayer(int layer);
// Mode 0 refills the cached images in place (device reset), mode 1 loads them anew.
void ReloadPictureGraphics(int mode);
