#include "platform/dx_sound.h"

int DxSelectVolumeCurve(int) { return 0; }
int DxDeleteAllSounds(int) { return 0; }
