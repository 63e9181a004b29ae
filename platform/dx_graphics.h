// Images, drawing, masks, fonts and text.
// Handles are ints (-1 on failure); operations return 0 on success and -1 on failure.
// Colours are 0x00RRGGBB (DxColorValue). Coordinates are pixels of the current draw target.
#pragma once
#include <cstdint>

// --- Drawing state ----------------------------------------------------------------------------

// Blend modes understood by DxSetBlendMode. The formulas are written at the compositor
// (platform/graphics_composite.cpp); modes not listed here draw like alpha.
enum DxBlendMode {
  kDxBlendNone = 0,
  kDxBlendAlpha = 1,
  kDxBlendAdd = 2,
  kDxBlendSubtract = 3,
  kDxBlendMultiply = 4,
  kDxBlendInvertedSource = 10,
  kDxBlendMultiplyAlpha = 11,
};

// Blend mode and its parameter (0..255, clamped).
int DxSetBlendMode(int mode, int param);
int DxGetBlendMode(int* mode, int* param);
// Brightness per colour channel; 255 is neutral, values are clamped to 0..510.
int DxSetBrightness(int red, int green, int blue);
// 0 nearest neighbour, 1 and above bilinear.
int DxSetSamplingMode(int mode);
int DxGetSamplingMode();
unsigned DxColorValue(int red, int green, int blue);

struct DxRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
// Clears the whole draw target to black (transparent black for images with alpha).
int DxClearDrawTarget();
// Clears `rect` of the draw target (the whole target when null).
int DxClearDrawTargetRect(const DxRect* rect);

// --- Primitives (right and bottom edges excluded; drawn with the blend, brightness and mask) ----
int DxDrawRectangle(int x1, int y1, int x2, int y2, unsigned colour, int filled);
// A segment from (x1, y1) towards (x2, y2) with the given thickness (0 draws like 1).
int DxDrawSegment(int x1, int y1, int x2, int y2, unsigned colour, int thickness = 1);
int DxDrawEllipse(int cx, int cy, int rx, int ry, unsigned colour, int filled, int thickness = 1);
int DxDrawTri(int x1, int y1, int x2, int y2, int x3, int y3, unsigned colour, int filled);

// --- Images -----------------------------------------------------------------------------------

// Loads BMP, PNG, JPEG, TGA, TIFF or DDS through the file layer.
int DxLoadImage(const char* path, int notUsed = 0);
// Decodes an image file held in memory. The alpha image (a second file whose grey gives the
// alpha) is optional; `reverse` mirrors the image horizontally.
int DxImageFromMemory(const void* data, int64_t size, const void* alphaData = nullptr,
                      int64_t alphaSize = 0, int textureFlag = 1, int reverse = 0);
// Decodes into an existing image handle (its sub-images see the new pixels when the size is kept).
int DxRefillImageFromMemory(const void* data, int64_t size, int image, const void* alphaData = nullptr,
                            int64_t alphaSize = 0, int textureFlag = 1, int reverse = 0);
int DxReloadImage(const char* path, int image, int reverse = 0);
// A live view of a rectangle of `image` (which may itself be a sub-image).
int DxSubImage(int x, int y, int width, int height, int image);
int DxGetImageSize(int image, int* width, int* height);
// Deletes an image; a handle of another kind goes to that kind's owner. Harmless when dead.
int DxDeleteImage(int handle, int logOff = 0);
int DxDeleteAllImages(int logOff = 0);
int DxImageHandleCount();
int DxCreateBlankImage(int width, int height, int withAlpha = 0);
int DxCreateRenderImage(int width, int height, int withAlpha = 0);
// -2 (or any value that is not a live image) selects the back buffer.
int DxSelectDrawTarget(int image);
int DxCurrentDrawTarget();
// Copies the rectangle of the last presented screen (or, before any present, of the back
// buffer) into `image` at (0, 0).
int DxCaptureScreenRect(int x1, int y1, int x2, int y2, int image, int useClient = 1);
// A rule image for DxDrawImageThroughRule: the file's grey level per pixel.
int DxLoadRuleImage(const char* path);
// Image filters, applied in place. 1 gaussian blur (pixel width 8/16/32, strength),
// 5 hue-saturation-brightness (absolute flag, hue, saturation, brightness), 6 inversion,
// 7 levels (input min, input max, gamma x 100, output min, output max).
enum DxImageFilter { kDxFilterGauss = 1, kDxFilterHsb = 5, kDxFilterInvert = 6, kDxFilterLevel = 7 };
int DxApplyImageFilter(int image, int filter, int p1 = 0, int p2 = 0, int p3 = 0, int p4 = 0, int p5 = 0);
int DxSaveImagePng(int image, int x1, int y1, int x2, int y2, const char* path, int compression = 6);
int DxSaveImageJpeg(int image, int x1, int y1, int x2, int y2, const char* path, int quality = 90,
                    int sample2x1 = 0);
int DxSaveScreenPng(int x1, int y1, int x2, int y2, const char* path, int compression = 6);
int DxSaveScreenJpeg(int x1, int y1, int x2, int y2, const char* path, int quality = 90,
                     int sample2x1 = 0);

// Soft images: pixel buffers outside the image table.
int DxCreateSoftImage(int width, int height);
int DxCaptureToSoftImage(int x1, int y1, int x2, int y2, int soft, int destX = 0, int destY = 0);
int DxImageFromSoftImage(int soft);
int DxDeleteSoftImage(int soft);
int DxDeleteAllSoftImages();

// --- Image drawing ----------------------------------------------------------------------------
// `transparent` 0 draws the image as opaque (its alpha ignored).
int DxDrawImageAt(int x, int y, int image, int transparent);
int DxDrawImagePart(int destX, int destY, int srcX, int srcY, int width, int height, int image,
                    int transparent);
// Into the rectangle (x1, y1)-(x2, y2); a reversed rectangle mirrors.
int DxDrawImageStretched(int x1, int y1, int x2, int y2, int image, int transparent);
int DxDrawImageStretchedF(float x1, float y1, float x2, float y2, int image, int transparent);
// The image's corners top left, top right, bottom right, bottom left go to the four points.
int DxDrawImageQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                    int image, int transparent);
// The image's point (cx, cy) goes to (x, y); scaled, then turned by `angle` radians clockwise.
int DxDrawImageRotatedXY(int x, int y, int cx, int cy, double scaleX, double scaleY, double angle,
                         int image, int transparent, int mirrorX = 0, int mirrorY = 0);
// The image's centre goes to (x, y).
int DxDrawImageRotatedF(float x, float y, double scale, double angle, int image, int transparent,
                        int mirrorX = 0, int mirrorY = 0);
int DxDrawImageRotatedFast(float x, float y, float cx, float cy, float scaleX, float scaleY,
                           float angle, int image, int transparent, int mirrorX = 0, int mirrorY = 0);
// Fills (x1, y1)-(x2, y2) with copies of the image scaled by `scale`; the pattern is shifted
// left and up by (offsetX, offsetY) image pixels and turned by `angle` about the box centre.
int DxDrawImageTiled(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale, double angle,
                     int image, int transparent);
// Draws the image at (x, y) where the rule image's grey lies above the border (0..255);
// `range` (0..255) is the width of the soft edge in grey levels.
int DxDrawImageThroughRule(int x, int y, int image, int ruleImage, int border, int range, int transparent);

// --- Mask layer: a screen-sized layer; while enabled, drawing is kept where it holds 0 -----------
int DxCreateMaskLayer();
int DxDeleteMaskLayer();
// 0 lets drawing through everywhere, any other value blocks it everywhere.
int DxFillMaskLayer(int value);
// A mask image: white (grey 128 and above) pixels are set (block), darker ones clear.
int DxLoadMaskImage(const char* path);
int DxMaskFromMemory(const void* data, int64_t size);
int DxGetMaskSize(int* width, int* height, int mask);
// Mode 0 copies the mask image (set and clear) into the layer; mode 1 writes only its set pixels.
int DxStampMask(int x, int y, int mask, int mode);
int DxDeleteMask(int mask);
int DxDeleteAllMasks();
int DxEnableMaskLayer(int on);

// --- Fonts and text ---------------------------------------------------------------------------
// Font kinds: 0 plain, 1 edged, 34 anti-aliased, 35 anti-aliased with an edge.
enum DxFontKind { kDxFontPlain = 0, kDxFontEdge = 1, kDxFontAntialias = 34, kDxFontAntialiasEdge = 35 };
int DxSetDefaultFontSize(int size);
int DxGetDefaultFontSize();
// Thickness 0..9 (6 normal; 7 and above bold).
int DxSetDefaultFontWeight(int thickness);
int DxSetDefaultFontKind(int kind);
int DxSetDefaultFontFace(const char* face, int charset = -1);
// Non-zero when the face is installed (through the alias table or the game's private fonts).
int DxCountFontFaces(const char* face, int charset = -1);
// -1 for size, thickness, kind and edge size take the defaults. A handle > 0, or -1.
int DxNewFont(const char* face, int size, int thickness, int kind = -1, int charset = -1,
              int edgeSize = -1, int italic = 0);
int DxDeleteFont(int font);
int DxDeleteAllFonts();
int DxSetFontCacheGlyphs(int count);
// 1 when the font draws through its glyph cache (always), 0 for a dead handle.
int DxFontUsesTextureCache(int font);
int DxIsFontValid(int font);
int DxFontLineHeight(int font);
int DxDrawTextWithFont(int x, int y, const char* text, unsigned colour, int font,
                       unsigned edgeColour = 0, int vertical = 0);
int DxDrawTextScaledF(float x, float y, double scaleX, double scaleY, const char* text, unsigned colour,
                      int font, unsigned edgeColour = 0);
// Text scaled by (scaleX, scaleY) and turned by `angle` radians about (x + cx, y + cy).
int DxDrawTextRotated(int x, int y, double scaleX, double scaleY, int cx, int cy, double angle,
                      unsigned colour, int font, unsigned edgeColour, int vertical, const char* text);
// Width in pixels of the first `byteLength` bytes (all when negative).
int DxTextWidthWithFont(const char* text, int byteLength, int font);
int DxDrawTextDefault(int x, int y, const char* text, unsigned colour, unsigned edgeColour = 0);
int DxDrawTextFormatted(int x, int y, unsigned colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int DxTextWidthDefault(const char* text, int byteLength);
// Byte length of the character at `text` in the code page (65001 = UTF-8; 932 lead bytes).
int DxCharByteCount(const char* text, int codePage);

namespace platform {
// Fonts of the game folder, usable by their family names until RemovePrivateFonts.
bool AddPrivateFontFile(const char* path);
void RemovePrivateFonts();
}  // namespace platform
