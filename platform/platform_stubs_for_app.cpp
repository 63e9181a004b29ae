// TEMPORARY stand-ins for the drawing, font and sound operations the application shell calls,
// so that Game links and runs before those sides land: nothing is drawn or played.
#include "platform/platform_stubs_for_app.h"

int DxSelectVolumeCurve(int) { return 0; }
int DxDeleteAllSounds(int) { return 0; }

int DxClearDrawTargetRect(int) { return 0; }
int DxClearDrawTarget() { return 0; }
int DxSelectDrawTarget(int) { return 0; }
int DxSetBlendMode(int, int) { return 0; }
int DxSetBrightness(int, int, int) { return 0; }
int DxSetSamplingMode(int) { return 0; }
unsigned DxColorValue(int r, int g, int b) {
  return 0xFF000000u | (static_cast<unsigned>(r & 255) << 16) | (static_cast<unsigned>(g & 255) << 8) |
         static_cast<unsigned>(b & 255);
}
int DxDrawRectangle(int, int, int, int, unsigned, int) { return 0; }
int DxLoadImage(const char*) { return -1; }
int DxGetImageSize(int, int* w, int* h) {
  if (w) *w = 0;
  if (h) *h = 0;
  return -1;
}
int DxDeleteImage(int) { return 0; }
int DxDrawImageStretched(int, int, int, int, int, int) { return 0; }
int DxDrawImagePart(int, int, int, int, int, int, int, int, int, int) { return 0; }
int DxDeleteAllImages(int) { return 0; }
int DxDeleteAllSoftImages() { return 0; }
int DxDeleteAllFonts() { return 0; }
int DxCreateMaskLayer() { return 0; }
int DxEnableMaskLayer(int) { return 0; }
int DxDeleteMaskLayer() { return 0; }
int DxImageHandleCount() { return 0; }
int DxSetDefaultFontFace(const char*) { return 0; }
int DxSetDefaultFontSize(int) { return 0; }
int DxSetDefaultFontKind(int) { return 0; }
int DxSetDefaultFontWeight(int) { return 0; }
int DxDrawTextDefault(int, int, const char*, unsigned) { return 0; }
int DxTextWidthDefault(const char* text) {
  int n = 0;
  for (const char* p = text; p && *p; ++p) n += 8;
  return n;
}
int DxAddFontFile(const char*) { return 0; }
int DxRemoveFontFile(const char*) { return 0; }
