// The demo sign's message drawn with the fonts the set-up script installs, compared pixel for
// pixel with its recorded image (GRUX_WRITE_GOLDEN=1 records it anew).
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/dx_graphics.h"
#include "present/text/text_object.h"
#include "tests/text/text_fixture.h"
#include "tools/writers/demo_game_writer.h"

namespace {

using SignGolden = TextFixture;

// The compared area is the top-left 320 x 80 pixels of the back buffer, and the golden PNG is
// saved at that same size.
constexpr int kGoldenW = 320, kGoldenH = 80;

// Reads the area row by row through the stride and masks off the top byte, so only red, green and
// blue are compared; the result always holds 320 x 80 = 25600 entries.
std::vector<uint32_t> Area() {
  std::vector<uint32_t> out;
  platform::SurfaceView s = platform::BackBuffer();
  for (int y = 0; y < kGoldenH; ++y)
    for (int x = 0; x < kGoldenW; ++x) out.push_back(s.pixels[y * s.stride + x] & 0xFFFFFFu);
  return out;
}

TEST_F(SignGolden, SignMessage) {
  gBasicData.settings[14] = 0;  // the demo's smoothed glyphs
  gTextResources.SelectDefaultFont();
  gSystemState.textFontSize = 22;
  // Fourteen entries, so index 13 exists for the ruby; the entries not set stay white.
  std::vector<std::array<int, 3>> colours(14, {255, 255, 255});
  colours[1] = {255, 80, 80};
  colours[2] = {80, 255, 80};
  colours[13] = {255, 230, 160};  // ruby
  SetColours(colours);
  WriteSolidPng("BasicData/icon001.png", 24, 24, demo::kIcon1Colour);
  gTextResources.LoadMessageIcons();
  Clear();
  TextObject text;
  text.sourceText = Parse(demo::kSignText);
  text.originX = 8;
  text.originY = 8;
  // The first call lays the text out; revealed is then set far past its length, so the second call
  // draws all of it in one go.
  text.Render(false, 0, 1, 1);
  text.revealed = 1e6;
  text.Render(true, 0, 1, 1);
  std::vector<uint32_t> drawn = Area();
  std::string golden = std::string(GRUX_SOURCE_DIR) + "/tests/text/golden/sign_message.png";
  // With the variable set, the area just drawn overwrites the golden file before it is loaded, so
  // that run checks only the save and load round trip.
  if (std::getenv("GRUX_WRITE_GOLDEN") != nullptr) {
    ASSERT_EQ(DxSaveScreenPng(0, 0, kGoldenW, kGoldenH, golden.c_str()), 0);
  }
  int image = DxLoadImage(golden.c_str());
  ASSERT_GT(image, 0) << golden;
  // The golden image is drawn onto a cleared buffer and read through the same Area, so both
  // vectors get the same masking and order.
  Clear();
  DxDrawImageAt(0, 0, image, 0);
  std::vector<uint32_t> expected = Area();
  int differing = 0;
  // Counts every differing pixel instead of stopping at the first, so a failure reports how many
  // changed.
  for (size_t i = 0; i < drawn.size(); ++i) differing += drawn[i] != expected[i];
  EXPECT_EQ(differing, 0);
}

}  // namespace
