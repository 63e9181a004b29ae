// End to end on the generated demo: the player walks to the sign with SDL key events and reads it.
// The back buffer shows the icon, the coloured word and the Japanese line; once the message is
// fully shown the choice frame appears with the cursor on row 0, Down moves it to row 1, and the
// chosen case answers with its own icon. Escape takes the separate cancel case.
#include <SDL.h>

#include <algorithm>
#include <vector>

#include "map/game_map.h"
#include "map/game_player.h"
#include "present/text/message_window.h"
#include "tests/support/demo_session.h"
#include "present/text/window_hand_over.h"

namespace {

using testsupport::DemoSession;

constexpr int kW = 640, kH = 480;
constexpr int kX0 = kW / 40;
constexpr int kY0 = static_cast<int>(kH * 9.5 / 15);
constexpr uint32_t kColour2 = 0x50FF50;  // text colour 2 of the demo
constexpr uint32_t kIconColours[3] = {demo::kIcon1Colour & 0xFFFFFF, 0x40C040, 0x4060E0};

bool Near(uint32_t p, uint32_t colour) {
  for (int shift : {0, 8, 16}) {
    int d = static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF);
    if (d < -1 || d > 1) return false;
  }
  return true;
}

// Glyphs are coloured through the renderer's brightness multiply, exact at 0 and 255 and within
// one level elsewhere.
int CountNear(int x1, int y1, int x2, int y2, uint32_t colour) {
  int n = 0;
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x) n += Near(DemoSession::Pixel(x, y), colour);
  return n;
}

// The choice cursor is magenta, blended by its pulse over the frame: no map colour comes close.
bool CursorLike(uint32_t p) {
  int r = static_cast<int>(p >> 16 & 0xFF), g = static_cast<int>(p >> 8 & 0xFF), b = static_cast<int>(p & 0xFF);
  return r > 150 && b > 150 && g < 100;
}

int CountCursorLike(int x1, int y1, int x2, int y2) {
  int n = 0;
  for (int y = std::max(0, y1); y < std::min(kH, y2); ++y)
    for (int x = std::max(0, x1); x < std::min(kW, x2); ++x) n += CursorLike(DemoSession::Pixel(x, y));
  return n;
}

bool IconAtMessageOrigin(int icon) {
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x)
      if (DemoSession::Pixel(kX0 + x, kY0 + y) != kIconColours[icon - 1]) return false;
  return true;
}

// Top of row r's rectangle from the font size and the choice line spacing alone, in the current
// layout: the rows start after the margin below the box top, which is system variable 4 (title
// processing stores its default, 170) or, at -1, the box centred on y 170.
int RowRectTop(int r, int rows) {
  int font = gSystemState.textFontSize;
  int pitch = font + gBasicData.Setting(12) * std::min(gScreenFacts.tileSize, 32) / 32;
  int height = (rows - 1) * pitch + font;
  int top = gSystemState.choiceY != -1 ? gSystemState.choiceY : 170 - height / 2;
  return top - 3 + gSystemState.choiceMarginY + r * pitch;
}

class DemoSignTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(session.Start(folder.path())); }

  // Walks from the start one tile east, turns north to face the sign and presses Enter.
  static std::vector<DemoSession::Step> WalkToTheSignAndRead() {
    return {
        DemoSession::Wait(5),
        // Right is held until the player stands on the next tile (steps may be half tiles).
        [](int elapsed) {
          if (elapsed == 0) DemoSession::Press(SDL_SCANCODE_RIGHT);
          if (gPlayer.x < 2 * (demo::kStartX + 1)) return false;
          DemoSession::Release(SDL_SCANCODE_RIGHT);
          return true;
        },
        DemoSession::Until([] { return !gPlayer.IsBusy(); }),
        DemoSession::Tap(SDL_SCANCODE_UP),
        DemoSession::Wait(10),
        DemoSession::Tap(SDL_SCANCODE_RETURN),
        DemoSession::Until([] { return gWindowHandOver.windowOpen; }),
    };
  }

  testsupport::TempFolder folder{"grux_demo_sign"};
  DemoSession session;
};

TEST_F(DemoSignTest, TheSignSpeaksAndTheChoiceTakesTheSecondRow) {
  bool colourBefore = true, magentaBeforeShown = false, frameBeforeShown = false;
  bool iconExact = false, pageCursorShown = true, row0Before = false, row1Before = true;
  bool row0After = true, row1After = false, frameShown = false, answerIcon = false, frameGone = false;
  int colourPixels = 0, whitePixels = 0, steps = 0, frames = 0;
  ChoiceWindow::Box frameBox;
  const int cx = 10 * gScreenFacts.tileSize;  // the choice column's centre (choice x -1)
  auto rowTopPixels = [&](int r) { return CountCursorLike(cx - 1, RowRectTop(r, 3), cx + 2, RowRectTop(r, 3) + 3); };
  std::vector<DemoSession::Step> script = {
      DemoSession::Wait(5),
      DemoSession::Do([&] { colourBefore = CountNear(kX0, kY0, kW, kH, kColour2) != 0; }),
  };
  for (DemoSession::Step& s : WalkToTheSignAndRead()) script.push_back(s);
  std::vector<DemoSession::Step> rest = {
      // While the message reveals, the choice frame stays away.
      DemoSession::Until([&] {
        ++frames;
        if (!gWindowHandOver.messageFullyShown) {
          magentaBeforeShown = magentaBeforeShown || CountCursorLike(0, 0, kW, kY0) != 0;
          frameBeforeShown = frameBeforeShown || gCurrentChoiceWindow->frameAlpha != 0;
        }
        return gWindowHandOver.messageFullyShown && gCurrentChoiceWindow->frameAlpha == 255 &&
               gCurrentChoiceWindow->openDelay <= 0;
      }),
      DemoSession::Wait(2),
      DemoSession::Do([&] {
        iconExact = IconAtMessageOrigin(1);
        colourPixels = CountNear(kX0, kY0, kW, kY0 + 24, kColour2);
        whitePixels = CountNear(kX0, kY0 + 30, kW, kY0 + 60, 0xFFFFFF);
        pageCursorShown = gCurrentMessageWindow->cursorVisible;
        row0Before = rowTopPixels(0) == 9;
        row1Before = rowTopPixels(1) != 0;
        frameBox = gCurrentChoiceWindow->FrameBox();
        frameShown = DemoSession::Pixel(static_cast<int>(frameBox.left), static_cast<int>(frameBox.top)) == 0xE6E6F0;
      }),
      DemoSession::Tap(SDL_SCANCODE_DOWN),
      DemoSession::Wait(2),
      DemoSession::Do([&] {
        row0After = rowTopPixels(0) != 0;
        row1After = rowTopPixels(1) == 9;
      }),
      DemoSession::Tap(SDL_SCANCODE_RETURN),
      DemoSession::Until([] { return gWindowHandOver.messageFullyShown && gWindowHandOver.lastMessageText.find("villager") != std::string::npos; }),
      DemoSession::Wait(2),
      DemoSession::Do([&] {
        answerIcon = IconAtMessageOrigin(2);
        frameGone = CountCursorLike(0, 0, kW, kH) == 0 &&
                    DemoSession::Pixel(static_cast<int>(frameBox.left), static_cast<int>(frameBox.top)) != 0xE6E6F0;
      }),
      DemoSession::Tap(SDL_SCANCODE_RETURN),
      DemoSession::Until([] { return !gWindowHandOver.windowOpen; }),
      DemoSession::Wait(3),
  };
  for (DemoSession::Step& s : rest) script.push_back(s);
  steps = static_cast<int>(session.RunSteps(script, 1500));
  ASSERT_EQ(steps, static_cast<int>(script.size())) << "player at " << gPlayer.x << "," << gPlayer.y << " facing "
                                                    << gPlayer.direction;
  EXPECT_FALSE(colourBefore);
  EXPECT_GT(frames, 3);
  EXPECT_FALSE(magentaBeforeShown);
  EXPECT_FALSE(frameBeforeShown);
  EXPECT_TRUE(iconExact);
  EXPECT_GT(colourPixels, 20);
  EXPECT_GT(whitePixels, 20);
  EXPECT_FALSE(pageCursorShown);  // no page cursor while choices follow the message
  EXPECT_TRUE(frameShown);
  EXPECT_TRUE(row0Before);
  EXPECT_FALSE(row1Before);
  EXPECT_FALSE(row0After);
  EXPECT_TRUE(row1After);
  EXPECT_TRUE(answerIcon);
  EXPECT_TRUE(frameGone);
  EXPECT_FALSE(gWindowHandOver.windowOpen);
  // The map under the window animates, so the closed window is checked by its text and icons.
  EXPECT_EQ(CountNear(kX0, kY0, kW, kH, kColour2), 0);
  EXPECT_EQ(CountNear(kX0, kY0, kX0 + 24, kY0 + 24, kIconColours[1]), 0);
}

TEST_F(DemoSignTest, EscapeTakesTheCancelCase) {
  bool answerIcon = false;
  std::vector<DemoSession::Step> script = WalkToTheSignAndRead();
  std::vector<DemoSession::Step> rest = {
      DemoSession::Until([] { return gWindowHandOver.messageFullyShown && gCurrentChoiceWindow->open && gCurrentChoiceWindow->openDelay <= 0; }),
      DemoSession::Wait(2),
      DemoSession::Tap(SDL_SCANCODE_ESCAPE),
      DemoSession::Until([] { return gWindowHandOver.messageFullyShown && gWindowHandOver.lastMessageText.find("another") != std::string::npos; }),
      DemoSession::Wait(2),
      DemoSession::Do([&] { answerIcon = IconAtMessageOrigin(3); }),
      DemoSession::Tap(SDL_SCANCODE_RETURN),
      DemoSession::Until([] { return !gWindowHandOver.windowOpen; }),
  };
  for (DemoSession::Step& s : rest) script.push_back(s);
  size_t steps = session.RunSteps(script, 1500);
  ASSERT_EQ(steps, script.size()) << "player at " << gPlayer.x << "," << gPlayer.y;
  EXPECT_TRUE(answerIcon);
}

}  // namespace
