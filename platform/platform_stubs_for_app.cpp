// TEMPORARY stand-ins for the sound operations the application shell calls, so that Game links
// and runs before the sound side lands: nothing is played.
#include "platform/platform_stubs_for_app.h"

int DxSelectVolumeCurve(int) { return 0; }
int DxDeleteAllSounds(int) { return 0; }
