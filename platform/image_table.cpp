// The image handle table, the back buffer and the draw target, sub-images, blank and render
// images, loading into handles, soft images, captures and saving.
#include <pixman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "platform/back_buffer.h"
#include "platform/dx_file.h"
#include "platform/dx_graphics.h"
#include "platform/dx_movie.h"
#include "platform/graphics_internal.h"
#include "platform/handle_kinds.h"
#include "platform/movie_playback.h"

namespace platform {

namespace {
// One deleter per handle kind, indexed by the kind's integer value; slot 0 and kinds outside
// 1..127 are never filled, so lookups there fail.
HandleDeleter gHandleDeleters[128] = {};
}

// Registering a kind a second time replaces the earlier deleter; kinds outside 1..127 are ignored
// without any error.
void RegisterHandleDeleter(HandleKind kind, HandleDeleter deleter) {
  int k = static_cast<int>(kind);
  if (k > 0 && k < 128) gHandleDeleters[k] = deleter;
}

// Returns whatever the kind's deleter returns, or -1 when the kind is out of range or has no
// deleter.
int DeleteHandleByKind(int handle) {
  int k = static_cast<int>(KindOfHandle(handle));
  if (k <= 0 || k >= 128 || gHandleDeleters[k] == nullptr) return -1;
  return gHandleDeleters[k](handle);
}

}  // namespace platform

namespace platform::gfx {

// The pixels come from aligned_alloc in AllocatePixels, so free is the matching release.
PixelStore::~PixelStore() { std::free(pixels); }

// Returns null for a side that is zero, negative or over kMaxImageSide. The byte count is computed
// in size_t, and the store starts as all-zero pixels (transparent black) with stride equal to
// width.
std::shared_ptr<PixelStore> AllocatePixels(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return nullptr;
  size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  // Cache-line aligned, so that whole-line vector stores do not straddle two lines.
  size_t rounded = (bytes + 63) / 64 * 64;
  // aligned_alloc needs a size that is a multiple of the alignment, hence the rounding: a 3x3
  // image needs 36 bytes and gets 64.
  void* p = std::aligned_alloc(64, rounded);
  if (p == nullptr) return nullptr;
  // Only the used bytes are cleared; nothing reads the padding up to the rounded size.
  std::memset(p, 0, bytes);
  auto store = std::make_shared<PixelStore>();
  store->pixels = static_cast<uint32_t*>(p);
  store->width = width;
  store->height = height;
  store->stride = width;
  return store;
}

namespace {

// Holds all image state: records keyed by full handle, serial counters for image and soft handles,
// the draw target and the back buffer. The back buffer sits outside the map and has no handle.
struct Table {
  std::unordered_map<int, Image> images;
  int nextSerial = 1;
  // -2 selects the back buffer; any other value is an image handle that may since have been
  // deleted, which TargetImage and DxCurrentDrawTarget fall back from.
  int target = -2;
  Image backBuffer;
  // True only after a successful GraphicsStart and until GraphicsShutdown; while it is false the
  // back buffer's store is not read.
  bool backBufferLive = false;
  // Soft images hold only a pixel store, with no views, offset or parent.
  std::unordered_map<int, std::shared_ptr<PixelStore>> softImages;
  int nextSoftSerial = 1;
};
Table* gTable = nullptr;

// Creates the table on first use and never frees it. Pure lookups such as FindImage test gTable
// directly, so they never create it.
Table& T() {
  if (gTable == nullptr) gTable = new Table();
  return *gTable;
}

// Views point at the store's pixels, so they are dropped before a record is erased or its store
// replaced.
void ReleaseViews(Image& image) {
  if (image.view != nullptr) pixman_image_unref(image.view);
  if (image.opaqueView != nullptr) pixman_image_unref(image.opaqueView);
  image.view = nullptr;
  image.opaqueView = nullptr;
}

// Wraps the image's pixels without copying or clearing them, converting the stride from pixels to
// bytes. An opaque request, or an image without alpha, gets the x8 format, so pixman ignores the
// top byte.
pixman_image_t* MakeView(const Image& image, bool opaque) {
  Surface s = image.AsSurface();
  return pixman_image_create_bits_no_clear(opaque || !image.hasAlpha ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8,
                                           s.width, s.height, s.pixels, s.stride * 4);
}

// Serial numbers run up to 2^24 - 1; after that they wrap and skip live ones, so a number is
// reused only after sixteen million others.
int NextSerial(int* next, bool (*live)(int)) {
  // At most kHandleSerialMask tries, so a full table yields -1 instead of looping forever. When
  // *next equals the mask, that serial is tried and *next returns to 1, so 0 is never handed out.
  for (int tries = 0; tries < kHandleSerialMask; ++tries) {
    int serial = *next;
    *next = serial >= kHandleSerialMask ? 1 : serial + 1;
    if (!live(serial)) return serial;
  }
  return -1;
}

// The maps are keyed by full handle, so the serial is turned back into a handle before the lookup.
bool ImageSerialLive(int serial) {
  return T().images.count(MakeHandle(HandleKind::Image, serial)) != 0;
}
bool SoftSerialLive(int serial) {
  return T().softImages.count(MakeHandle(HandleKind::SoftImage, serial)) != 0;
}

// Takes a serial, builds the default view and only then stores the record; on failure nothing is
// added and the serial is simply skipped.
int AddImageRecord(Image&& image) {
  int serial = NextSerial(&T().nextSerial, ImageSerialLive);
  if (serial < 0) return -1;
  image.view = MakeView(image, false);
  if (image.view == nullptr) return -1;
  int handle = MakeHandle(HandleKind::Image, serial);
  T().images.emplace(handle, std::move(image));
  return handle;
}

// Copies a w by h block, clipped so both rectangles stay inside their surfaces. Example: fx=-3,
// tx=10, w=8 becomes fx=0, tx=13, w=5. A source without alpha has each copied pixel's top byte
// forced to 255.
void CopyRect(const Surface& from, int fx, int fy, const Surface& to, int tx, int ty, int w, int h) {
  // Clip against both surfaces.
  if (fx < 0) { tx -= fx; w += fx; fx = 0; }
  if (fy < 0) { ty -= fy; h += fy; fy = 0; }
  if (tx < 0) { fx -= tx; w += tx; tx = 0; }
  if (ty < 0) { fy -= ty; h += ty; ty = 0; }
  // The left and top edges are already clipped; the right and bottom edges are clipped to
  // whichever surface ends first.
  w = std::min({w, from.width - fx, to.width - tx});
  h = std::min({h, from.height - fy, to.height - ty});
  if (w <= 0 || h <= 0) return;
  // A source with alpha is copied row by row as plain bytes.
  uint32_t orAlpha = from.hasAlpha ? 0 : 0xFF000000u;
  for (int y = 0; y < h; ++y) {
    const uint32_t* s = from.Row(fy + y) + fx;
    uint32_t* d = to.Row(ty + y) + tx;
    if (orAlpha == 0) {
      std::memcpy(d, s, static_cast<size_t>(w) * 4);
    } else {
      for (int x = 0; x < w; ++x) d[x] = s[x] | orAlpha;
    }
  }
}

// Reverses each row in place, mirroring left to right; padding beyond width is left untouched.
void Mirror(PixelStore& store) {
  for (int y = 0; y < store.height; ++y) std::reverse(store.pixels + y * store.stride,
                                                      store.pixels + y * store.stride + store.width);
}

// Applies an alpha image (its grey level, i.e. the blue channel) to decoded colour pixels.
bool ApplyAlphaImage(PixelStore& store, const void* alphaData, int64_t alphaSize) {
  // No alpha image counts as success, and the colours are left unchanged.
  if (alphaData == nullptr || alphaSize <= 0) return true;
  bool dummy = false;
  auto alpha = DecodeImage(static_cast<const uint8_t*>(alphaData), static_cast<size_t>(alphaSize), &dummy);
  // The alpha image must match the colour image exactly in size; any mismatch fails the whole
  // decode.
  if (!alpha || alpha->width != store.width || alpha->height != store.height) return false;
  for (int y = 0; y < store.height; ++y) {
    uint32_t* p = store.pixels + y * store.stride;
    const uint32_t* a = alpha->pixels + y * alpha->stride;
    for (int x = 0; x < store.width; ++x) {
      uint32_t c = p[x];
      uint32_t ca = c >> 24;
      uint32_t na = a[x] & 0xFF;
      uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      // Pixels are premultiplied, so colours are divided back by the old alpha first. Example:
      // alpha 128, red 64 gives straight red 64*255/128 = 127, and a new alpha of 255 keeps it at
      // 127.
      if (ca != 0 && ca != 255) {  // back to straight colour first
        r = r * 255 / ca; g = g * 255 / ca; b = b * 255 / ca;
      } else if (ca == 0) {
        // A fully transparent pixel carries no colour, so it becomes black.
        r = g = b = 0;
      }
      // Premultiplies again, this time by the new alpha taken from the alpha image's low byte.
      p[x] = (na << 24) | ((r * na / 255) << 16) | ((g * na / 255) << 8) | (b * na / 255);
    }
  }
  return true;
}

// Decodes, applies the optional alpha image, then mirrors when reverse is nonzero; any failure
// gives null. The alpha image is applied before mirroring, so it lines up with the unmirrored
// colour pixels.
std::shared_ptr<PixelStore> DecodeWithOptions(const void* data, int64_t size, const void* alphaData,
                                              int64_t alphaSize, int reverse, bool* hasAlpha) {
  if (data == nullptr || size <= 0) return nullptr;
  auto store = DecodeImage(static_cast<const uint8_t*>(data), static_cast<size_t>(size), hasAlpha);
  if (!store) return nullptr;
  if (!ApplyAlphaImage(*store, alphaData, alphaSize)) return nullptr;
  // Applying an alpha image always makes the result an image with alpha, whatever the decoder
  // reported.
  if (alphaData != nullptr && alphaSize > 0) *hasAlpha = true;
  if (reverse) Mirror(*store);
  return store;
}

}  // namespace

// Returns null for handles of other kinds and for unknown handles. The pointer stays valid until
// that record is erased.
Image* FindImage(int handle) {
  if (KindOfHandle(handle) != HandleKind::Image || gTable == nullptr) return nullptr;
  auto it = gTable->images.find(handle);
  return it == gTable->images.end() ? nullptr : &it->second;
}

// The new image covers its whole store from offset 0,0.
int AddImage(std::shared_ptr<PixelStore> store, bool hasAlpha) {
  if (!store) return -1;
  Image image;
  image.width = store->width;
  image.height = store->height;
  image.store = std::move(store);
  image.hasAlpha = hasAlpha;
  return AddImageRecord(std::move(image));
}

bool ReplaceImagePixels(int handle, std::shared_ptr<PixelStore> store, bool hasAlpha) {
  Image* image = FindImage(handle);
  if (image == nullptr || !store) return false;
  if (image->width == store->width && image->height == store->height) {
    // Same size: write into the existing pixels, so that sub-images see the change.
    Surface to = image->AsSurface();
    // The source is marked as having alpha, so CopyRect copies its bytes unchanged.
    Surface from{store->pixels, store->width, store->height, store->stride, true};
    CopyRect(from, 0, 0, to, 0, 0, store->width, store->height);
    // Here the alpha flag can be turned on but never off.
    image->hasAlpha = hasAlpha || image->hasAlpha;
    // The view format depends on hasAlpha, so the view is rebuilt; any cached opaque view is also
    // dropped, and ViewOf remakes it on demand.
    ReleaseViews(*image);
    image->view = MakeView(*image, false);
    return true;
  }
  // A new size needs new pixels; existing sub-images keep the old ones alive.
  ReleaseViews(*image);
  image->store = std::move(store);
  // The new store belongs to this image alone, so the offset is reset.
  image->x = image->y = 0;
  image->width = image->store->width;
  image->height = image->store->height;
  image->hasAlpha = hasAlpha;
  image->view = MakeView(*image, false);
  return true;
}

// Only an image covering its whole store with stride equal to width qualifies; otherwise false is
// returned and nothing changes. On success the caller owns the old buffer.
bool SwapStorePixels(int handle, uint32_t** pixels) {
  Image* image = FindImage(handle);
  if (image == nullptr || pixels == nullptr || *pixels == nullptr || !image->store) return false;
  PixelStore* store = image->store.get();
  if (image->x != 0 || image->y != 0 || image->width != store->width || image->height != store->height ||
      store->stride != store->width)
    return false;
  // From here every view over the old buffer is stale and must be rebuilt before drawing.
  std::swap(store->pixels, *pixels);
  // The views point at the pixels: the image's and its sub-images' (the picture cells) are
  // remade; other holders of the store are counted down so that the search ends early.
  long others = image->store.use_count() - 1;
  ReleaseViews(*image);
  image->view = MakeView(*image, false);
  // The scan stops once as many other records as the use count predicted have been rebuilt. If
  // some holders are outside the map, the count never reaches zero and the whole map is scanned.
  for (auto it = T().images.begin(); others > 0 && it != T().images.end(); ++it) {
    if (it->first == handle || it->second.store.get() != store) continue;
    --others;
    ReleaseViews(it->second);
    it->second.view = MakeView(it->second, false);
  }
  return true;
}

// The default view is returned unless an opaque view is asked for on an image with alpha. That x8
// view is built on first request and cached until ReleaseViews.
pixman_image_t* ViewOf(Image& image, bool opaque) {
  if (!opaque || !image.hasAlpha) return image.view;
  if (image.opaqueView == nullptr) image.opaqueView = MakeView(image, true);
  return image.opaqueView;
}

// A selected image that still exists wins; a stale target falls back to the back buffer, and null
// means there is nowhere to draw.
Image* TargetImage() {
  Table& t = T();
  if (t.target != -2) {
    auto it = t.images.find(t.target);
    if (it != t.images.end()) return &it->second;
  }
  return t.backBufferLive ? &t.backBuffer : nullptr;
}

// The back buffer has no handle, so it is recognised by its address.
bool TargetIsBackBuffer() {
  Image* target = TargetImage();
  return target != nullptr && target == &T().backBuffer;
}

// Returns an empty surface with null pixels when no back buffer is live; callers check pixels
// before use.
Surface ScreenForCapture() {
  Table& t = T();
  if (!t.backBufferLive) return {};
  return t.backBuffer.AsSurface();
}

// Reads the file through the DxFile handle functions. Empty files and files over 1 GiB are
// refused, and the handle is deleted even when the read comes up short.
bool ReadWholeFileThroughLayer(const char* path, std::vector<uint8_t>* out) {
  if (path == nullptr) return false;
  int handle = DxFileOpen(path);
  if (handle <= 0) return false;
  int64_t size = DxFileHandleSize(handle);
  bool ok = size > 0 && size <= (int64_t{1} << 30);
  if (ok) {
    out->resize(static_cast<size_t>(size));
    ok = DxFileRead(out->data(), size, handle) == size;
  }
  DxDeleteHandle(handle);
  return ok;
}

// Builds an image that never enters the table and has no handle; it is released with
// ReleaseLooseImage.
bool MakeLooseImage(std::shared_ptr<PixelStore> store, bool hasAlpha, Image* out) {
  if (!store) return false;
  out->width = store->width;
  out->height = store->height;
  out->store = std::move(store);
  out->hasAlpha = hasAlpha;
  out->view = MakeView(*out, false);
  return out->view != nullptr;
}

void ReleaseLooseImage(Image& image) {
  ReleaseViews(image);
  image.store.reset();
}

// Movies are closed first because they are tied to image handles. Soft images and the back buffer
// survive; the target returns to the back buffer.
void DeleteAllImagesInternal() {
  CloseAllMovies();
  if (gTable == nullptr) return;
  for (auto& [handle, image] : gTable->images) ReleaseViews(image);
  gTable->images.clear();
  gTable->target = -2;
}

}  // namespace platform::gfx

using namespace platform;
using namespace platform::gfx;

// --- The seam with the window ---------------------------------------------------------------

namespace platform {

// Replaces any earlier back buffer with a new one and selects it as the target. If allocation
// fails, false is returned and the old buffer stays in place.
bool GraphicsStart(int width, int height) {
  Table& t = T();
  auto store = AllocatePixels(width, height);
  if (!store) return false;
  ReleaseViews(t.backBuffer);
  t.backBuffer = Image();
  t.backBuffer.width = width;
  t.backBuffer.height = height;
  t.backBuffer.store = std::move(store);
  t.backBuffer.hasAlpha = false;
  t.backBuffer.view = MakeView(t.backBuffer, false);
  t.backBufferLive = t.backBuffer.view != nullptr;
  // Opaque black, so that a window shows black before the first frame.
  for (int i = 0; i < width * height; ++i) t.backBuffer.store->pixels[i] = 0xFF000000u;
  // Any selected image target is dropped in favour of the new back buffer.
  t.target = -2;
  return t.backBufferLive;
}

// Tears down fonts, masks, movies and images, soft images, then the back buffer. The table itself
// stays allocated, so later calls reuse it.
void GraphicsShutdown() {
  if (gTable == nullptr) return;
  ShutdownFonts();
  ShutdownMasks();
  DeleteAllImagesInternal();
  gTable->softImages.clear();
  ReleaseViews(gTable->backBuffer);
  gTable->backBuffer = Image();
  gTable->backBufferLive = false;
}

// Hands out the back buffer's raw pixels; the view is empty while no back buffer is live.
SurfaceView BackBuffer() {
  Table& t = T();
  if (!t.backBufferLive) return {};
  return {t.backBuffer.store->pixels, t.backBuffer.width, t.backBuffer.height, t.backBuffer.store->stride};
}

void GraphicsFramePresented() {
  // Presenting keeps the back buffer's pixels, so captures read the last drawn screen from it.
}

}  // namespace platform

// --- Image operations -------------------------------------------------------------------------

int DxImageFromMemory(const void* data, int64_t size, const void* alphaData, int64_t alphaSize, int,
                      int reverse) {
  // A failed decode yields a null store, which AddImage turns into -1.
  bool hasAlpha = false;
  auto store = DecodeWithOptions(data, size, alphaData, alphaSize, reverse, &hasAlpha);
  return AddImage(std::move(store), hasAlpha);
}

// The handle is checked before decoding, so an unknown handle costs no decode; the result is 0 or
// -1.
int DxRefillImageFromMemory(const void* data, int64_t size, int image, const void* alphaData,
                            int64_t alphaSize, int, int reverse) {
  if (FindImage(image) == nullptr) return -1;
  bool hasAlpha = false;
  auto store = DecodeWithOptions(data, size, alphaData, alphaSize, reverse, &hasAlpha);
  return ReplaceImagePixels(image, std::move(store), hasAlpha) ? 0 : -1;
}

// Still images are read whole and decoded into a new handle; the second argument is unused.
int DxLoadImage(const char* path, int) {
  // Movies are streamed from their file, never read whole.
  if (path != nullptr && IsMovieFileExtension(path)) return OpenMovieImage(path);
  std::vector<uint8_t> bytes;
  if (!ReadWholeFileThroughLayer(path, &bytes)) return -1;
  return DxImageFromMemory(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// The reverse flag is passed through, and no alpha image is applied.
int DxReloadImage(const char* path, int image, int reverse) {
  if (FindImage(image) == nullptr) return -1;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFileThroughLayer(path, &bytes)) return -1;
  return DxRefillImageFromMemory(bytes.data(), static_cast<int64_t>(bytes.size()), image, nullptr, 0, 1,
                                 reverse);
}

// The sub-image shares the parent's store, and its offset is added to the parent's own offset, so
// nested sub-images address the same pixels. Bounds are tested as x > width - w, avoiding the sum
// x + w. Example: parent at x 10, width 100; x=20, width 80 passes and is stored at x 30.
int DxSubImage(int x, int y, int width, int height, int image) {
  Image* parent = FindImage(image);
  if (parent == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0) return -1;
  if (x > parent->width - width || y > parent->height - height) return -1;
  Image sub;
  sub.store = parent->store;
  sub.x = parent->x + x;
  sub.y = parent->y + y;
  sub.width = width;
  sub.height = height;
  sub.hasAlpha = parent->hasAlpha;
  // Only the parent's handle is kept. The sub-image holds the store itself, so it stays usable
  // after the parent is deleted.
  sub.parent = image;
  return AddImageRecord(std::move(sub));
}

// Either out-pointer may be null; an unknown handle zeroes them and returns -1.
int DxGetImageSize(int image, int* width, int* height) {
  Image* img = FindImage(image);
  if (img == nullptr) {
    if (width) *width = 0;
    if (height) *height = 0;
    return -1;
  }
  if (width) *width = img->width;
  if (height) *height = img->height;
  return 0;
}

// Handles of other kinds go to their registered deleter. An image is erased, the target is reset
// if it was selected, and any movie tied to the handle is closed; its sub-images stay.
int DxDeleteImage(int handle, int) {
  if (KindOfHandle(handle) != HandleKind::Image) {
    return KindOfHandle(handle) == HandleKind::None ? -1 : DeleteHandleByKind(handle);
  }
  if (gTable == nullptr) return -1;
  auto it = gTable->images.find(handle);
  if (it == gTable->images.end()) return -1;
  ReleaseViews(it->second);
  gTable->images.erase(it);
  // Resetting here keeps the target from naming a handle whose serial may later be reused.
  if (gTable->target == handle) gTable->target = -2;
  CloseMovieOfImage(handle);
  return 0;
}

int DxDeleteAllImages(int) {
  DeleteAllImagesInternal();
  return 0;
}

// Counts image handles only, not soft images or the back buffer.
int DxImageHandleCount() { return gTable == nullptr ? 0 : static_cast<int>(gTable->images.size()); }

int DxCreateBlankImage(int width, int height, int withAlpha) {
  auto store = AllocatePixels(width, height);
  if (!store) return -1;
  // Without alpha the pixels are filled with opaque black; with alpha they stay the transparent
  // zeros from AllocatePixels.
  if (!withAlpha) std::fill(store->pixels, store->pixels + width * height, 0xFF000000u);
  return AddImage(std::move(store), withAlpha != 0);
}

// Render images are created exactly like blank images.
int DxCreateRenderImage(int width, int height, int withAlpha) {
  return DxCreateBlankImage(width, height, withAlpha);
}

// An unknown handle selects the back buffer instead of failing, so this always returns 0.
int DxSelectDrawTarget(int image) {
  Table& t = T();
  t.target = FindImage(image) != nullptr ? image : -2;
  return 0;
}

int DxCurrentDrawTarget() {
  Table& t = T();
  // Clears a stale target, so callers never see a deleted handle.
  if (t.target != -2 && FindImage(t.target) == nullptr) t.target = -2;
  return t.target;
}

namespace {
// Coordinates far beyond any surface are pulled in, so that x2 - x1 cannot overflow.
constexpr int kFar = 1 << 20;
// Clamps all four coordinates to plus or minus 2^20.
void ClampRect(int* x1, int* y1, int* x2, int* y2) {
  for (int* v : {x1, y1, x2, y2}) *v = std::clamp(*v, -kFar, kFar);
}
}  // namespace

// Copies the back-buffer rectangle with exclusive ends x2, y2 to the image's top-left, clipped by
// CopyRect; the last argument is unused. Example: x1=-5, x2=20 puts screen columns 0..19 at image
// columns 5..24.
int DxCaptureScreenRect(int x1, int y1, int x2, int y2, int image, int) {
  ClampRect(&x1, &y1, &x2, &y2);
  Image* img = FindImage(image);
  Surface screen = ScreenForCapture();
  if (img == nullptr || screen.pixels == nullptr || x2 <= x1 || y2 <= y1) return -1;
  Surface to = img->AsSurface();
  CopyRect(screen, x1, y1, to, 0, 0, x2 - x1, y2 - y1);
  if (!img->hasAlpha) return 0;
  // Captured screen pixels are opaque.
  for (int y = 0; y < std::min(y2 - y1, to.height); ++y) {
    uint32_t* row = to.Row(y);
    for (int x = 0; x < std::min(x2 - x1, to.width); ++x) row[x] |= 0xFF000000u;
  }
  return 0;
}

// Rule images load as ordinary images.
int DxLoadRuleImage(const char* path) { return DxLoadImage(path); }


// --- Saving -----------------------------------------------------------------------------------

namespace {
// Clips the half-open rectangle to the surface and returns a view into the same pixels that keeps
// the original stride. Returns false when nothing remains or the surface has no pixels.
bool SubSurface(const Surface& s, int x1, int y1, int x2, int y2, Surface* out) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, s.width);
  y2 = std::min(y2, s.height);
  if (s.pixels == nullptr || x2 <= x1 || y2 <= y1) return false;
  *out = s;
  out->pixels = s.Row(y1) + x1;
  out->width = x2 - x1;
  out->height = y2 - y1;
  return true;
}
}  // namespace

// Returns -1 for an unknown image, a null path, an empty region or an encoder failure.
int DxSaveImagePng(int image, int x1, int y1, int x2, int y2, const char* path, int compression) {
  Image* img = FindImage(image);
  Surface s;
  if (img == nullptr || path == nullptr || !SubSurface(img->AsSurface(), x1, y1, x2, y2, &s)) return -1;
  return EncodePngFile(s, path, compression) ? 0 : -1;
}

// Nonzero sample2x1 reaches the encoder as true.
int DxSaveImageJpeg(int image, int x1, int y1, int x2, int y2, const char* path, int quality, int sample2x1) {
  Image* img = FindImage(image);
  Surface s;
  if (img == nullptr || path == nullptr || !SubSurface(img->AsSurface(), x1, y1, x2, y2, &s)) return -1;
  return EncodeJpegFile(s, path, quality, sample2x1 != 0) ? 0 : -1;
}

// Reads the back buffer, so it fails while none is live.
int DxSaveScreenPng(int x1, int y1, int x2, int y2, const char* path, int compression) {
  Surface s;
  if (path == nullptr || !SubSurface(ScreenForCapture(), x1, y1, x2, y2, &s)) return -1;
  return EncodePngFile(s, path, compression) ? 0 : -1;
}

int DxSaveScreenJpeg(int x1, int y1, int x2, int y2, const char* path, int quality, int sample2x1) {
  Surface s;
  if (path == nullptr || !SubSurface(ScreenForCapture(), x1, y1, x2, y2, &s)) return -1;
  return EncodeJpegFile(s, path, quality, sample2x1 != 0) ? 0 : -1;
}

// --- Soft images ------------------------------------------------------------------------------

int DxCreateSoftImage(int width, int height) {
  // Soft images have their own serial counter and start as transparent black.
  auto store = AllocatePixels(width, height);
  if (!store) return -1;
  int serial = NextSerial(&T().nextSoftSerial, SoftSerialLive);
  if (serial < 0) return -1;
  int handle = MakeHandle(HandleKind::SoftImage, serial);
  T().softImages.emplace(handle, std::move(store));
  return handle;
}

// Copies from the current draw target, which is not always the screen, into the soft image at
// destX, destY. Every coordinate is clamped, and CopyRect clips against both surfaces.
int DxCaptureToSoftImage(int x1, int y1, int x2, int y2, int soft, int destX, int destY) {
  ClampRect(&x1, &y1, &x2, &y2);
  destX = std::clamp(destX, -kFar, kFar);
  destY = std::clamp(destY, -kFar, kFar);
  auto it = T().softImages.find(soft);
  Image* target = TargetImage();
  if (it == T().softImages.end() || target == nullptr || x2 <= x1 || y2 <= y1) return -1;
  PixelStore& store = *it->second;
  // Marked as having alpha, so target pixels are copied unchanged.
  Surface to{store.pixels, store.width, store.height, store.stride, true};
  CopyRect(target->AsSurface(), x1, y1, to, destX, destY, x2 - x1, y2 - y1);
  return 0;
}

int DxImageFromSoftImage(int soft) {
  auto it = T().softImages.find(soft);
  if (it == T().softImages.end()) return -1;
  const PixelStore& from = *it->second;
  auto store = AllocatePixels(from.width, from.height);
  if (!store) return -1;
  // A single memcpy works because both stores come from AllocatePixels with stride equal to width.
  // The copy makes later changes to either store independent.
  std::memcpy(store->pixels, from.pixels, static_cast<size_t>(from.width) * from.height * 4);
  return AddImage(std::move(store), true);
}

// erase returns the number of records removed, so an unknown handle gives -1.
int DxDeleteSoftImage(int soft) { return T().softImages.erase(soft) ? 0 : -1; }

int DxDeleteAllSoftImages() {
  T().softImages.clear();
  return 0;
}
