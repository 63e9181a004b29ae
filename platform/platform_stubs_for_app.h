// TEMPORARY: the sound operations the application shell calls, until the sound side lands.
#pragma once

// Sound volume curve of older games (1) or the current one (0).
int DxSelectVolumeCurve(int curve);
int DxDeleteAllSounds(int keepSystem);
