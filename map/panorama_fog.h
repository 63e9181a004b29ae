// The panorama behind the map and the fog over it.
#pragma once
#include <cstdint>

struct PanoramaState {
  int imageNumber = -1;  // -1 none, -2 the file named by the script's text
  int imageEntry = -1;   // graphics-cache entry
  int imageWidth = 2;
  int imageHeight = 2;
  int positionX = 0;     // eighths of a pixel, 0 <= value < 8 x size
  int positionY = 0;
  int64_t accumX = 0;    // scroll accumulators in eighths of a pixel
  int64_t accumY = 0;

  void Reset();
  void Update();  // one frame of scrolling
  void Draw();
};

struct FogState {
  int imageNumber = -1;
  int imageEntry = -1;
  int imageWidth = 2;
  int imageHeight = 2;
  int64_t accumX = 0;
  int64_t accumY = 0;
  int positionX = 0;
  int positionY = 0;

  void Reset();
  void Update();
  void Draw();
};

// Apply the image number of the system state at once (the system-variable writes and the draw).
void ChangePanorama(PanoramaState* state);
void ChangeFog(FogState* state);
// Apply the text a script set (called by the draw while the text-changed flag is set).
void LoadPanorama(PanoramaState* state);
void LoadFog(FogState* state);

// The map view's two records, published by MapView::Rebuild for the commands that change them.
extern PanoramaState* gPanoramaState;
extern FogState* gFogState;
