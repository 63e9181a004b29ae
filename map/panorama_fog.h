// The panorama behind the map and the fog over it.
#pragma once

struct PanoramaState {
  void Reset();
  void Update();  // one frame of scrolling
  void Draw();
};

struct FogState {
  void Reset();
  void Update();
  void Draw();
};

// The map view's two records, published by MapView::Rebuild for the commands that change them.
extern PanoramaState* gPanoramaState;
extern FogState* gFogState;
