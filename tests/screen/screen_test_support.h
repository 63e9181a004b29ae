// Shared steps of the screen tests: a headless 640 x 480 window, fresh screen records, and reads
// of the back buffer.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "services/startup_facts.h"
#include "platform/back_buffer.h"
#include "platform/dx_graphics.h"
#include "platform/dx_system.h"
#include "present/screen/screen_mask.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "interp/variable_store.h"
#include "present/sound/sound_manager.h"
#include "present/text/window_hand_over.h"
#include "state/system_state.h"
#include "tests/platform/graphics_test_support.h"
#include "tests/support/headless_window.h"
#include "map/game_map.h"
#include "tests/support/scene_records.h"

// A base fixture that opens a headless window and fixes the screen facts to 640 x 480 at scale 1
// with divisor 1. It also resets the scene, transfer, window hand-over and mask records. TearDown
// resets the same state and shuts the library down, so nothing one test sets reaches the next.
class ScreenRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessWindow();
    gScreenFacts.frameDivisor = 1;
    gScreenFacts.drawScale = 1;
    gScreenFacts.width = 640;
    gScreenFacts.height = 480;
    ResetSceneRecords();
    gTransferRequest = TransferRequest();
    gWindowHandOver = WindowHandOver();
    gScreenMask = ScreenMask();
    // Selects -2, the back buffer that BackPixel reads. Blending is switched off and brightness
    // set to full so that draws land with their exact colours.
    DxSelectDrawTarget(-2);
    DxSetBlendMode(kDxBlendNone, 255);
    DxSetBrightness(255, 255, 255);
  }
  void TearDown() override {
    ResetSceneRecords();
    gTransferRequest = TransferRequest();
    gWindowHandOver = WindowHandOver();
    gScreenMask = ScreenMask();
    DxShutdownLibrary();
    gScreenFacts.frameDivisor = 1;
    gScreenFacts.drawScale = 1;
    gScreenFacts.width = 640;
    gScreenFacts.height = 480;
  }

  // 0xRRGGBB of a back-buffer pixel.
  static uint32_t BackPixel(int x, int y) {
    platform::SurfaceView s = platform::BackBuffer();
    // Rows are offset by the stride, which can exceed the width. The mask drops the top byte so
    // that results compare with 0xRRGGBB literals.
    return s.pixels[static_cast<size_t>(y) * s.stride + x] & 0xFFFFFFu;
  }
  static int Red(uint32_t rgb) { return static_cast<int>(rgb >> 16 & 0xFF); }
  static std::vector<uint32_t> BackBufferCopy() {
    platform::SurfaceView s = platform::BackBuffer();
    std::vector<uint32_t> out;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) out.push_back(s.pixels[static_cast<size_t>(y) * s.stride + x] & 0xFFFFFFu);
    return out;
  }
  // The pixels of an image, drawn opaque onto the back buffer.
  static std::vector<uint32_t> ImagePixels(int image) {
    // The caller's draw target is restored. The back buffer itself is cleared and overwritten.
    int target = DxCurrentDrawTarget();
    DxSelectDrawTarget(-2);
    DxClearDrawTarget();
    DxSetBlendMode(kDxBlendNone, 255);
    DxDrawImageAt(0, 0, image, 0);
    DxSelectDrawTarget(target);
    return BackBufferCopy();
  }
  // Fills the current draw target with a fixed pattern of coloured bands.
  static void DrawPattern() {
    DxSetBlendMode(kDxBlendNone, 255);
    DxSetBrightness(255, 255, 255);
    for (int i = 0; i < 16; ++i)
      DxDrawRectangle(i * 40, 0, i * 40 + 40, 480, DxColorValue(i * 16, 255 - i * 12, (i * 53) % 256), 1);
    // A near-white block crosses bands 2 to 7.
    DxDrawRectangle(100, 100, 300, 200, DxColorValue(250, 250, 250), 1);
  }
};
