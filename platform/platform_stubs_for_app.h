// TEMPORARY: the drawing, font and sound operations the application shell calls, until the
// drawing and sound sides land. Removed as they do.
#pragma once

// Sound volume curve of older games (1) or the current one (0).
int DxSelectVolumeCurve(int curve);
int DxDeleteAllSounds(int keepSystem);

// Drawing.
int DxClearDrawTargetRect(int reserved);
int DxClearDrawTarget();
int DxSelectDrawTarget(int target);
int DxSetBlendMode(int mode, int param);  // 0 none, 1 alpha, 2 add
int DxSetBrightness(int r, int g, int b);
int DxSetSamplingMode(int mode);
unsigned DxColorValue(int r, int g, int b);
int DxDrawRectangle(int x1, int y1, int x2, int y2, unsigned colour, int fill);
int DxLoadImage(const char* path);
int DxGetImageSize(int handle, int* width, int* height);
int DxDeleteImage(int handle);
int DxDrawImageStretched(int x1, int y1, int x2, int y2, int handle, int transparent);
int DxDrawImagePart(int x1, int y1, int x2, int y2, int srcX, int srcY, int srcW, int srcH,
                    int handle, int transparent);
int DxDeleteAllImages(int keepSystem);
int DxDeleteAllSoftImages();
int DxDeleteAllFonts();
int DxCreateMaskLayer();
int DxEnableMaskLayer(int flag);
int DxDeleteMaskLayer();
int DxImageHandleCount();
int DxSetDefaultFontFace(const char* face);
int DxSetDefaultFontSize(int size);
int DxSetDefaultFontKind(int kind);
int DxSetDefaultFontWeight(int weight);
int DxDrawTextDefault(int x, int y, const char* utf8, unsigned colour);
int DxTextWidthDefault(const char* utf8);

// Private fonts of the game (registered for this process only).
int DxAddFontFile(const char* path);
int DxRemoveFontFile(const char* path);
