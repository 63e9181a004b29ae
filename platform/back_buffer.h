// The seam between the window (which presents) and the software renderer (which draws).
// Surfaces are premultiplied a8r8g8b8, the same layout as SDL_PIXELFORMAT_ARGB8888.
#pragma once
#include <cstdint>

namespace platform {

struct SurfaceView {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // in pixels
};

// Called by the window side when the library starts or the screen mode changes.
bool GraphicsStart(int width, int height);
void GraphicsShutdown();
// The back buffer (draw target -2); valid until the next GraphicsStart or GraphicsShutdown.
SurfaceView BackBuffer();
// Called after the back buffer has been shown, so that captures see the last drawn screen.
void GraphicsFramePresented();

}  // namespace platform
