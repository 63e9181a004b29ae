// Temporary back buffer until the software renderer provides it (delete this file then).
#include "platform/back_buffer.h"

#include <cstddef>
#include <vector>

namespace platform {
namespace {
std::vector<uint32_t>& Pixels() {
  static std::vector<uint32_t>* pixels = new std::vector<uint32_t>();
  return *pixels;
}
int gWidth = 0, gHeight = 0;
}  // namespace

bool GraphicsStart(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  Pixels().assign((std::size_t)width * height, 0xFF000000u);
  gWidth = width;
  gHeight = height;
  return true;
}

void GraphicsShutdown() {
  Pixels().clear();
  Pixels().shrink_to_fit();
  gWidth = gHeight = 0;
}

SurfaceView BackBuffer() {
  if (Pixels().empty()) return SurfaceView();
  return SurfaceView{Pixels().data(), gWidth, gHeight, gWidth};
}

void GraphicsFramePresented() {}

}  // namespace platform
