// Internal records of the software renderer: pixel stores, images, draw state, compositor.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef union pixman_image pixman_image_t;

namespace platform::gfx {

constexpr int kMaxImageSide = 16384;

// Premultiplied a8r8g8b8 pixels. Allocated once and never moved, so views can point into it.
struct PixelStore {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // in pixels
  PixelStore() = default;
  PixelStore(const PixelStore&) = delete;
  PixelStore& operator=(const PixelStore&) = delete;
  ~PixelStore();
};
// nullptr for sizes outside 1..16384 or when memory runs out. Pixels are zeroed.
std::shared_ptr<PixelStore> AllocatePixels(int width, int height);

// A rectangle of pixels as the compositor sees it.
struct Surface {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  bool hasAlpha = true;  // false: the alpha byte is meaningless and reads as 255
  uint32_t* Row(int y) const { return pixels + static_cast<intptr_t>(y) * stride; }
};

struct Image {
  std::shared_ptr<PixelStore> store;
  int x = 0, y = 0, width = 0, height = 0;  // rectangle within the store
  bool hasAlpha = true;
  int parent = -1;
  pixman_image_t* view = nullptr;        // a8r8g8b8 (x8r8g8b8 without alpha)
  pixman_image_t* opaqueView = nullptr;  // x8r8g8b8, made on first use
  Surface AsSurface() const {
    return {store->pixels + static_cast<intptr_t>(y) * store->stride + x, width, height, store->stride,
            hasAlpha};
  }
};

// --- Image table (image_table.cpp) ---
Image* FindImage(int handle);
// A new handle for an image over `store` (whole store), or -1.
int AddImage(std::shared_ptr<PixelStore> store, bool hasAlpha);
// Replaces the pixels of an image (and rebuilds its views). False for a dead handle.
bool ReplaceImagePixels(int handle, std::shared_ptr<PixelStore> store, bool hasAlpha);
// Movies: the image's store takes `*pixels` (as many pixels, stride its width, from
// std::aligned_alloc) and gives its own back in `*pixels`; every image over the store gets new
// views. False (nothing changed) for a dead handle or an image that is not its whole store.
bool SwapStorePixels(int handle, uint32_t** pixels);
pixman_image_t* ViewOf(Image& image, bool opaque);
// The current draw target (the back buffer when none is selected or the selected image died).
Image* TargetImage();
bool TargetIsBackBuffer();
// Last presented screen (for captures); the back buffer before the first present.
Surface ScreenForCapture();

// --- Decoding (image_decode.cpp): any supported format into a new store; nullptr on failure ---
std::shared_ptr<PixelStore> DecodeImage(const uint8_t* data, size_t size, bool* hasAlpha);
bool ReadWholeFileThroughLayer(const char* path, std::vector<uint8_t>* out);
// --- Encoding (image_encode.cpp) ---
bool EncodePngFile(const Surface& s, const std::string& path, int compression);
bool EncodeJpegFile(const Surface& s, const std::string& path, int quality, bool sample2x1);

// --- Draw state and compositor (graphics_composite.cpp) ---
struct DrawState {
  int mode = 0;
  int param = 255;
  int bright[3] = {255, 255, 255};  // r, g, b
  int sampling = 0;
  bool maskOn = false;
};
DrawState& DrawingState();

// A per-channel multiplier applied to the source colour (brightness x text colour), 255 = 1.
struct ColourMul {
  int r = 255, g = 255, b = 255;
  bool Neutral() const { return r == 255 && g == 255 && b == 255; }
};

// Affine map from destination pixel coordinates to source coordinates:
// u = a*x + b*y + c, v = d*x + e*y + f.
struct Affine {
  double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;
};
struct PointF {
  double x, y;
};

struct DrawRequest {
  Surface src;
  pixman_image_t* srcView = nullptr;  // for pixman's fast paths; may be null
  bool transparent = true;
  bool repeat = false;
  Affine map;             // dest -> src
  PointF poly[4];         // convex destination polygon (clockwise or not) that limits the draw
  int polyCount = 0;      // 0: the whole destination bounding box of the source rectangle
  ColourMul colour;       // extra colour (text); multiplied with the brightness
  const Surface* rule = nullptr;  // coverage from a rule image (same size as src, no transform)
  int ruleBorder = 0, ruleRange = 0;
};
// Draws with the current blend, brightness, sampling and mask into the current target.
void Draw(const DrawRequest& request);
// Caps the vector width of the compositor (0 SSE2, 1 AVX2, 2 AVX-512, each only where the
// processor has it); every width gives the same bytes, which the tests check.
void CapVectorWidth(int level);
// The cap set by CapVectorWidth (2 unless capped), for the filters that choose their own width.
int VectorWidthCap();
// Fills horizontal spans [x0, x1) of row y with a solid colour (0xRRGGBB, opaque).
void FillSpan(int y, int x0, int x1, uint32_t rgb);
// Clears a rectangle of the target to 0 (transparent black) or opaque black.
void ClearTarget(int x0, int y0, int x1, int y1);

// An image outside the handle table (glyphs); released with ReleaseLooseImage.
bool MakeLooseImage(std::shared_ptr<PixelStore> store, bool hasAlpha, Image* out);
void ReleaseLooseImage(Image& image);

// --- Image drawing helpers (graphics_draw_image.cpp) ---
void DrawImageWithMap(Image& image, const Affine& map, const PointF* poly, int count, bool transparent,
                      const ColourMul& colour, bool repeat);
// dest = p + R(angle) x diag(sx, sy) x (src - c); mirrors flip the image within itself.
void DrawImageRotated(Image& image, double px, double py, double cx, double cy, double sx, double sy,
                      double angle, bool transparent, bool mirrorX, bool mirrorY, const ColourMul& colour);

// --- Mask (mask_layer.cpp) ---
// Mask bytes of row y for x in [x0, x0 + n) into out (0 pass, 255 block); false when no mask applies.
bool MaskRow(int y, int x0, int n, uint8_t* out);
bool MaskActive();

// --- Fonts shutdown hook ---
void ShutdownFonts();
void ShutdownMasks();
void DeleteAllImagesInternal();

}  // namespace platform::gfx
