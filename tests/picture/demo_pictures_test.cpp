// The demo's picture gallery run in process on the real frame loop: the player confirms the easel,
// and the back buffer shows picture 1 fading in, moving and turning, and after it is erased,
// beside the square and the window.
#include <array>

#include "present/picture/picture_list.h"
#include "tests/support/demo_session.h"

namespace {

using testsupport::DemoSession;

constexpr uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFFu; }

// The four colours seen around (x, y), `d` pixels into each quadrant: top left, top right,
// bottom left, bottom right.
std::array<uint32_t, 4> Around(int x, int y, int d) {
  return {DemoSession::Pixel(x - d, y - d), DemoSession::Pixel(x + d, y - d), DemoSession::Pixel(x - d, y + d),
          DemoSession::Pixel(x + d, y + d)};
}

std::array<uint32_t, 4> Quadrants(int a, int b, int c, int d) {
  return {Rgb(demo::kQuadrantColours[a]), Rgb(demo::kQuadrantColours[b]), Rgb(demo::kQuadrantColours[c]),
          Rgb(demo::kQuadrantColours[d])};
}

bool IsQuadrantColour(uint32_t rgb) {
  for (uint32_t c : demo::kQuadrantColours)
    if (Rgb(c) == rgb) return true;
  return false;
}

TEST(DemoPicturesTest, ThePageShowsMovesTurnsAndErasesItsPictures) {
  testsupport::TempFolder folder{"grux_demo_pictures"};
  DemoSession session;
  ASSERT_NO_FATAL_FAILURE(session.Start(folder.path()));

  std::array<uint32_t, 4> shown{}, turned{}, gone{};
  uint32_t fadingIn = 0, square = 0, window = 0, besideWindow = 0, mapAtCentre = 0;
  size_t done = session.RunSteps({
      // Down to the path, two steps west, face the easel below and confirm.
      DemoSession::Do([] { DemoSession::Press(SDL_SCANCODE_DOWN); }),
      DemoSession::Until([] { return gPlayer.y == 2 * (demo::kStartY + 1); }),
      DemoSession::Do([] { DemoSession::Release(SDL_SCANCODE_DOWN); }),
      DemoSession::Wait(12),
      DemoSession::Do([] { DemoSession::Press(SDL_SCANCODE_LEFT); }),
      DemoSession::Until([] { return gPlayer.x == 2 * demo::kGalleryX; }),
      DemoSession::Do([] { DemoSession::Release(SDL_SCANCODE_LEFT); }),
      DemoSession::Wait(12),
      DemoSession::Do([&] { mapAtCentre = DemoSession::Pixel(320 - 32, 240 - 32); }),
      DemoSession::Hold(SDL_SCANCODE_DOWN, 6),
      DemoSession::Wait(4),
      DemoSession::Do([] { DemoSession::Press(SDL_SCANCODE_RETURN); }),
      DemoSession::Until([] { return FindPictureIndex(1) < gPictureList.records.size(); }),
      DemoSession::Do([] { DemoSession::Release(SDL_SCANCODE_RETURN); }),
      // The fade-in (10 frames) is under way, then over.
      DemoSession::Wait(4),
      DemoSession::Do([&] { fadingIn = DemoSession::Pixel(320 - 32, 240 - 32); }),
      DemoSession::Wait(12),
      DemoSession::Do([&] { shown = Around(320, 240, 32); }),
      // The move waits 20 frames and takes 30.
      DemoSession::Wait(40),
      DemoSession::Do([&] {
        turned = Around(480, 240, 48);
        square = DemoSession::Pixel(demo::kSquareX + 32, demo::kSquareY + 16);
        window = DemoSession::Pixel(demo::kWindowX + 100, demo::kWindowY + 40);
        besideWindow = DemoSession::Pixel(demo::kWindowX - 20, demo::kWindowY + 40);
      }),
      // The erase waits 70 frames and fades over 10.
      DemoSession::Wait(40),
      DemoSession::Do([&] { gone = Around(480, 240, 48); }),
  });
  ASSERT_EQ(done, 22u);
  EXPECT_EQ(gPlayer.y / 2, demo::kStartY + 1) << "the player confirmed from the path";
  EXPECT_EQ(shown, Quadrants(0, 1, 2, 3)) << "centred at (320, 240), unturned";
  EXPECT_NE(fadingIn, Rgb(demo::kQuadrantColours[0])) << "still fading in";
  EXPECT_NE(fadingIn, mapAtCentre);
  // Turned a quarter clockwise: the top left quadrant is now at the top right, and so on.
  EXPECT_EQ(turned, Quadrants(2, 0, 3, 1)) << "at (480, 240), zoomed to 192 x 192";
  EXPECT_FALSE(IsQuadrantColour(DemoSession::Pixel(320 - 100, 240))) << "nothing left at the old place";
  const uint32_t r = square >> 16, g = (square >> 8) & 0xFF, b = square & 0xFF;
  EXPECT_GE(r, 200u) << std::hex << square;
  EXPECT_LE(g, 40u) << std::hex << square;
  EXPECT_LE(b, 40u) << std::hex << square;
  EXPECT_NE(window, besideWindow) << "the window covers the map";
  for (uint32_t c : gone) EXPECT_FALSE(IsQuadrantColour(c)) << std::hex << c;
  const size_t at = FindPictureIndex(1);
  EXPECT_TRUE(at == gPictureList.records.size() || gPictureList.records[at].number != 1) << "picture 1 left the list";
}

}  // namespace
