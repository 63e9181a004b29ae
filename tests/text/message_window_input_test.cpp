// The message window's closing keys, the mouse among them, and its page cursor stretched at draw
// scale 2, at the default place and below a message set by the system variables.
#include <gtest/gtest.h>

#include "services/input_state.h"
#include "present/text/message_window.h"
#include "tests/text/message_window_fixture.h"
#include "present/text/window_hand_over.h"

namespace {

using MessageWindowInput = MessageWindowTest;

// One frame as the game runs it: the update, then the drawing (where the codes act).
void Frame(MessageWindow& w) {
  w.Update();
  w.Draw();
}

// Opens a window on `text` and runs frames until the text is fully shown or waits for a key.
void OpenAndReveal(MessageWindow& w, const std::string& text) {
  gSystemState.messageOpenDelay = 0;
  gWindowHandOver.pendingMessageText = text;
  Frame(w);
  for (int i = 0; i < 10 && !(gWindowHandOver.messageFullyShown || w.text.paused); ++i) Frame(w);
  ASSERT_TRUE(w.open);
}

void Press(MessageWindow& w, uint8_t InputState::*flag) {
  gInput.*flag = 1;
  Frame(w);
  gInput.*flag = 0;
}

TEST_F(MessageWindowInput, TheLeftButtonClosesOnlyWithMouseOperationOn) {
  MessageWindow w;
  ASSERT_NO_FATAL_FAILURE(OpenAndReveal(w, "Hi"));
  gSystemState.mouseOperation = 0;
  Press(w, &InputState::mouseLeftPressed);
  EXPECT_TRUE(w.open);
  Press(w, &InputState::mouseRightPressed);
  EXPECT_TRUE(w.open);
  gSystemState.mouseOperation = 1;
  Press(w, &InputState::mouseLeftPressed);
  EXPECT_FALSE(w.open);
  EXPECT_TRUE(gWindowHandOver.pendingMessageText.empty());
  // The cancel key closes as the confirm key does.
  MessageWindow other;
  ASSERT_NO_FATAL_FAILURE(OpenAndReveal(other, "Ho"));
  Press(other, &InputState::cancelPressed);
  EXPECT_FALSE(other.open);
}

TEST_F(MessageWindowInput, AClickAtAKeyWaitResumesWithoutClosing) {
  MessageWindow w;
  gSystemState.mouseOperation = 1;
  ASSERT_NO_FATAL_FAILURE(OpenAndReveal(w, Parse("A\\!B")));
  ASSERT_TRUE(w.text.paused);
  Frame(w);  // the update after the pause shows the cursor
  EXPECT_TRUE(w.cursorVisible);
  EXPECT_TRUE(w.text.paused);
  Press(w, &InputState::mouseLeftPressed);
  EXPECT_TRUE(w.open);
  EXPECT_FALSE(w.text.paused);
  for (int i = 0; i < 5 && !gWindowHandOver.messageFullyShown; ++i) Frame(w);
  EXPECT_TRUE(gWindowHandOver.messageFullyShown);
  Press(w, &InputState::mouseLeftPressed);
  EXPECT_FALSE(w.open);
}

// At draw scale 2 (a 160 x 120 game of 8-pixel tiles on a 320 x 240 screen) the 16 x 8 cell is
// drawn 32 x 16 from ((x - 8) x 2, trunc(240 x 14.2 / 15)); below a set message at
// (message y + cursor y) x 2. The temporary cell image is deleted after drawing.
TEST_F(MessageWindowInput, PageCursorStretchedAtScaleTwo) {
  gScreenFacts.drawScale = 2;
  gScreenFacts.tileSize = 8;
  MessageWindow w;
  ASSERT_TRUE(w.cursorLoaded);
  gSystemState.pageCursorX = 50;
  w.cursorVisible = true;
  w.openDelay = 1;  // the cursor alone
  w.cursorBlink = 10;  // cell 2
  const Rgb3 cell{0, 0, 102};
  int images = DxImageHandleCount();
  Clear();
  w.Draw();
  EXPECT_EQ(DxImageHandleCount(), images);
  const int top = static_cast<int>(kHeight * 14.2 / 15);  // 227; the cell runs off the screen's bottom
  EXPECT_EQ(CountColour(0, 0, kWidth, kHeight, cell), 32 * (kHeight - top));
  EXPECT_EQ(Pixel(84, top), cell);
  EXPECT_EQ(Pixel(115, kHeight - 1), cell);
  EXPECT_EQ(Pixel(83, top + 2), (Rgb3{0, 0, 0}));
  EXPECT_EQ(Pixel(116, top + 2), (Rgb3{0, 0, 0}));
  EXPECT_EQ(Pixel(100, top - 1), (Rgb3{0, 0, 0}));
  gSystemState.messageY = 50;
  gSystemState.pageCursorY = 10;
  Clear();
  w.Draw();
  EXPECT_EQ(CountColour(0, 0, kWidth, kHeight, cell), 32 * 16);
  EXPECT_EQ(Pixel(84, 120), cell);
  EXPECT_EQ(Pixel(115, 135), cell);
  EXPECT_EQ(Pixel(84, 136), (Rgb3{0, 0, 0}));
  EXPECT_EQ(Pixel(84, 119), (Rgb3{0, 0, 0}));
}

}  // namespace
