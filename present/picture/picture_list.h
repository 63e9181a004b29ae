// The pictures, sorted by number, and their drawing layers.
#pragma once

struct PictureList {
  void Clear(bool releaseImages);
};

extern PictureList gPictureList;

// -2: pictures -100000 and below; -1: -99999..-1; 0: 0..99999; 1: 100000 and above.
void DrawPictureLayer(int layer);
void UpdateAllPictures();
