// Least body until panorama and fog land: nothing scrolls or is drawn.
#include "map/panorama_fog.h"

PanoramaState* gPanoramaState = nullptr;
FogState* gFogState = nullptr;

void PanoramaState::Reset() {}
void PanoramaState::Update() {}
void PanoramaState::Draw() {}
void FogState::Reset() {}
void FogState::Update() {}
void FogState::Draw() {}
