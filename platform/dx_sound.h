// Sound operations. The audio device and mixer are not built yet: these accept their calls and
// play nothing, so the game runs silent.
#pragma once

// Sound volume curve of older games (1) or the current one (0).
int DxSelectVolumeCurve(int curve);
int DxDeleteAllSounds(int keepSystem);
