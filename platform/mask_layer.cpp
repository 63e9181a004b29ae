// The mask layer: one byte per back-buffer pixel, 0 lets drawing through and 255 blocks it
// while the layer is enabled. Mask images are thresholded grey images stamped onto it.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/back_buffer.h"
#include "platform/dx_graphics.h"
#include "platform/graphics_internal.h"
#include "platform/handle_kinds.h"

using namespace platform;
using namespace platform::gfx;

namespace {

// One mask image: `bits` holds width × height bytes, row by row, each 0 or 255.
struct MaskImage {
  int width = 0, height = 0;
  std::vector<uint8_t> bits;  // 0 or 255
};

// `layer` is sized to the back buffer when the layer is created and is not resized afterwards.
// `images` is keyed by the full handle. `nextSerial` feeds the handle serials.
struct MaskState {
  bool created = false;
  bool enabled = false;
  int width = 0, height = 0;
  std::vector<uint8_t> layer;
  std::unordered_map<int, MaskImage> images;
  int nextSerial = 1;
  bool deleterRegistered = false;
};
MaskState* gMask = nullptr;

// Makes the state on first use. `ShutdownMasks` and `DxDeleteMaskLayer` empty it but keep the
// object.
MaskState& M() {
  if (gMask == nullptr) gMask = new MaskState();
  return *gMask;
}

int DeleteMaskByHandle(int handle) { return DxDeleteMask(handle); }

int AddMaskFromStore(const PixelStore& store) {
  MaskState& m = M();
  // The handle deleter is registered on the first image only, so deleting a Mask-kind handle
  // through the generic path reaches `DxDeleteMask`.
  if (!m.deleterRegistered) {
    RegisterHandleDeleter(HandleKind::Mask, DeleteMaskByHandle);
    m.deleterRegistered = true;
  }
  MaskImage image;
  image.width = store.width;
  image.height = store.height;
  image.bits.resize(static_cast<size_t>(store.width) * store.height);
  for (int y = 0; y < store.height; ++y) {
    for (int x = 0; x < store.width; ++x) {
      uint32_t c = store.pixels[y * store.stride + x];
      // Grey is the mean of the three low colour bytes; the top byte is ignored. For example,
      // 0x00C08040 gives (192 + 128 + 64) / 3 = 128, which reaches the threshold and becomes 255.
      uint32_t grey = (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3;
      image.bits[static_cast<size_t>(y) * store.width + x] = grey >= 128 ? 255 : 0;
    }
  }
  int serial = m.nextSerial;
  // The serial wraps back to 1 after `kHandleSerialMask`, so serial 0 is never handed out.
  m.nextSerial = serial >= kHandleSerialMask ? 1 : serial + 1;
  int handle = MakeHandle(HandleKind::Mask, serial);
  m.images[handle] = std::move(image);
  return handle;
}

}  // namespace

namespace platform::gfx {

bool MaskActive() { return gMask != nullptr && gMask->created && gMask->enabled; }

// Returns false while the mask is off, so the caller draws unmasked. Otherwise it writes `n`
// bytes, and pixels off the layer read as 0. For example, with x0 = -3, n = 10 and width 5, five
// bytes land at out[3..7] and the rest stay 0.
bool MaskRow(int y, int x0, int n, uint8_t* out) {
  if (!MaskActive()) return false;
  MaskState& m = *gMask;
  std::fill(out, out + n, 0);
  if (y < 0 || y >= m.height) return true;
  int from = std::max(x0, 0), to = std::min(x0 + n, m.width);
  if (from < to) std::memcpy(out + (from - x0), m.layer.data() + static_cast<size_t>(y) * m.width + from, to - from);
  return true;
}

void ShutdownMasks() {
  if (gMask == nullptr) return;
  gMask->images.clear();
  gMask->layer.clear();
  gMask->created = false;
  gMask->enabled = false;
}

}  // namespace platform::gfx

int DxCreateMaskLayer() {
  MaskState& m = M();
  SurfaceView screen = BackBuffer();
  // Without a back buffer there is nothing to size the layer by. Each create clears the layer to
  // 0.
  if (screen.pixels == nullptr) return -1;
  m.width = screen.width;
  m.height = screen.height;
  m.layer.assign(static_cast<size_t>(m.width) * m.height, 0);
  m.created = true;
  return 0;
}

int DxDeleteMaskLayer() {
  MaskState& m = M();
  m.layer.clear();
  m.layer.shrink_to_fit();
  m.created = false;
  m.enabled = false;
  return 0;
}

int DxFillMaskLayer(int value) {
  MaskState& m = M();
  if (!m.created) return -1;
  // Any nonzero value blocks the whole layer.
  std::fill(m.layer.begin(), m.layer.end(), value != 0 ? 255 : 0);
  return 0;
}

int DxLoadMaskImage(const char* path) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFileThroughLayer(path, &bytes)) return -1;
  return DxMaskFromMemory(bytes.data(), static_cast<int64_t>(bytes.size()));
}

int DxMaskFromMemory(const void* data, int64_t size) {
  // The alpha flag from decoding is unused; only the colour channels are thresholded.
  if (data == nullptr || size <= 0) return -1;
  bool alpha = false;
  auto store = DecodeImage(static_cast<const uint8_t*>(data), static_cast<size_t>(size), &alpha);
  if (!store) return -1;
  return AddMaskFromStore(*store);
}

int DxGetMaskSize(int* width, int* height, int mask) {
  auto it = M().images.find(mask);
  if (it == M().images.end()) {
    // On an unknown handle, the outputs are zeroed as well as -1 being returned.
    if (width) *width = 0;
    if (height) *height = 0;
    return -1;
  }
  if (width) *width = it->second.width;
  if (height) *height = it->second.height;
  return 0;
}

// Mode 0 copies every byte of the image. Mode 1 copies only its 255 bytes, so blocked areas are
// added and never removed.
int DxStampMask(int x, int y, int mask, int mode) {
  MaskState& m = M();
  auto it = m.images.find(mask);
  if (!m.created || it == m.images.end() || (mode != 0 && mode != 1)) return -1;
  const MaskImage& image = it->second;
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  // The sums are done in 64 bits so that large positions cannot overflow. For example, x = -2 with
  // width 4 on a 10-wide layer gives columns 0..1, and the reads start at image column 2.
  int x1 = static_cast<int>(std::min<int64_t>(int64_t{x} + image.width, m.width));
  int y1 = static_cast<int>(std::min<int64_t>(int64_t{y} + image.height, m.height));
  if (x0 >= x1 || y0 >= y1) return 0;  // wholly outside (x0 - x would not fit an int)
  for (int py = y0; py < y1; ++py) {
    const uint8_t* s = image.bits.data() + static_cast<size_t>(py - y) * image.width + (x0 - x);
    uint8_t* d = m.layer.data() + static_cast<size_t>(py) * m.width;
    for (int px = x0; px < x1; ++px, ++s) {
      if (mode == 0 || *s != 0) d[px] = *s;
    }
  }
  return 0;
}

int DxDeleteMask(int mask) { return M().images.erase(mask) ? 0 : -1; }

int DxDeleteAllMasks() {
  M().images.clear();
  return 0;
}

// Enabling does not require a created layer; `MaskActive` checks both.
int DxEnableMaskLayer(int on) {
  M().enabled = on != 0;
  return 0;
}
