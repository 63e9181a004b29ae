// The message window on a hand-set screen state: opening, reveal, key waits, closing, the open
// delay, and the page cursor's cells and place.
#include <gtest/gtest.h>

#include "services/input_state.h"
#include "present/text/message_window.h"
#include "tests/text/message_window_fixture.h"
#include "present/text/window_hand_over.h"

namespace {

// Nothing pending keeps the window closed. "Hi" opens it at (kWidth / 40, trunc(kHeight × 9.5 /
// 15)), the next update shows it fully with the page cursor, and the confirm key closes it and
// clears both the pending text and windowOpen.
TEST_F(MessageWindowTest, OpensRevealsAndClosesOnAKey) {
  MessageWindow w;
  gSystemState.messageOpenDelay = 0;
  Frame(w);
  EXPECT_FALSE(w.open);  // nothing pending never opens
  gWindowHandOver.pendingMessageText = "Hi";
  Frame(w);
  EXPECT_TRUE(w.open);
  EXPECT_TRUE(gWindowHandOver.windowOpen);
  EXPECT_FLOAT_EQ(w.text.originX, kWidth / 40);
  EXPECT_FLOAT_EQ(w.text.originY, static_cast<int>(kHeight * 9.5 / 15));
  Frame(w);
  EXPECT_TRUE(gWindowHandOver.messageFullyShown);
  EXPECT_TRUE(w.cursorVisible);
  Frame(w, true);
  EXPECT_FALSE(w.open);
  EXPECT_TRUE(gWindowHandOver.pendingMessageText.empty());
  EXPECT_FALSE(gWindowHandOver.windowOpen);
  Frame(w);
  // wasOpen drops to 0 on the update after closing.
  EXPECT_EQ(w.wasOpen, 0);
}

TEST_F(MessageWindowTest, OpenDelayCountsUpdates) {
  for (int delay : {0, 1, 3}) {
    MessageWindow w;
    gSystemState.messageOpenDelay = delay;
    gWindowHandOver.pendingMessageText.assign(1, 'x');
    Frame(w);
    int frames = 0;
    // The cap of 10 stops a window that never reveals from looping forever.
    while (w.text.revealed == 0 && frames < 10) {
      Frame(w);
      ++frames;
    }
    // For delay 3, the window opens, three updates count down, and the fourth reveals, giving 4.
    EXPECT_EQ(frames, delay + 1) << delay;  // revealed from the frame after the delay ran out
    w.Close();
  }
}

TEST_F(MessageWindowTest, KeyWaitAtTheEnd) {
  MessageWindow w;
  gSystemState.messageOpenDelay = 0;
  gWindowHandOver.pendingMessageText = Parse("Hi\\!");
  Frame(w);
  for (int i = 0; i < 3; ++i) {
    Frame(w);
    // Draw is needed here because the key-wait code acts when drawn, not on update.
    w.Draw();
  }
  ASSERT_TRUE(w.text.paused);
  EXPECT_TRUE(w.cursorVisible);
  // At a key wait the confirm key only resumes; a second key after the end closes.
  Frame(w, true);  // resumes the reveal, does not close
  EXPECT_TRUE(w.open);
  EXPECT_FALSE(w.text.paused);
  w.Draw();
  Frame(w);
  EXPECT_TRUE(w.open);
  Frame(w, true);
  EXPECT_FALSE(w.open);
}

TEST_F(MessageWindowTest, ForceCloseWaitsForChoicesAndAutoClose) {
  MessageWindow w;
  gSystemState.messageOpenDelay = 0;
  gWindowHandOver.pendingMessageText = "Q";
  Frame(w);
  gWindowHandOver.messageWithChoices = true;
  gWindowHandOver.forceCloseMessage = true;
  // While choices follow the message, neither the confirm key nor the force-close flag closes it,
  // and the page cursor stays hidden. closeMessageWithChoices then closes it and clears the
  // choices flag.
  for (int i = 0; i < 3; ++i) Frame(w, true);
  EXPECT_TRUE(w.open);
  EXPECT_FALSE(w.cursorVisible);
  gWindowHandOver.closeMessageWithChoices = true;
  Frame(w);
  EXPECT_FALSE(w.open);
  EXPECT_FALSE(gWindowHandOver.messageWithChoices);
  gWindowHandOver.pendingMessageText = Parse("Bye\\^");
  Frame(w);
  // The auto-close code, acted on at draw, closes the window with no key.
  Frame(w);
  w.Draw();
  Frame(w);
  EXPECT_FALSE(w.open);
  gWindowHandOver.pendingMessageText = "x";
  gWindowHandOver.forceCloseMessage = true;
  Frame(w);
  Frame(w);
  EXPECT_FALSE(w.open);
  // Force close of a plain message closes it within two updates and clears its flag.
  EXPECT_FALSE(gWindowHandOver.forceCloseMessage);
}

TEST_F(MessageWindowTest, PageCursorCellsAndPlace) {
  MessageWindow w;
  ASSERT_TRUE(w.cursorLoaded);
  EXPECT_EQ(w.cursorFrames, 4);
  w.cursorBlink = 19;
  w.Update();
  // The blink count wraps at 20, and the cell shown is blink / 5: 0 gives cell 0 (blue 100), 7
  // gives cell 1 (101) and 19 gives cell 3 (103).
  EXPECT_EQ(w.cursorBlink, 0);  // period 20
  gSystemState.pageCursorX = 100;
  w.cursorVisible = true;
  w.openDelay = 1;  // the cursor alone
  for (int blink : {0, 7, 19}) {
    w.cursorBlink = blink;
    Clear();
    w.Draw();
    // The 16 × 8 cell is drawn from (pageCursorX − 8, trunc(kHeight × 14.2 / 15)), so the four
    // probes check its corners and the pixels just outside them.
    int y = static_cast<int>(kHeight * 14.2 / 15);
    EXPECT_EQ(Pixel(100 - 8, y), (Rgb3{0, 0, 100 + blink / 5}));
    EXPECT_EQ(Pixel(100 + 7, y + 7), (Rgb3{0, 0, 100 + blink / 5}));
    EXPECT_EQ(Pixel(100 - 9, y), (Rgb3{0, 0, 0}));
    EXPECT_EQ(Pixel(100, y + 8), (Rgb3{0, 0, 0}));
  }
  gSystemState.messageY = 100;
  gSystemState.pageCursorY = 20;
  w.cursorBlink = 0;
  Clear();
  w.Draw();
  // Below a set message the cell's top is message y + cursor y, here 100 + 20 = 120.
  EXPECT_EQ(Pixel(100 - 8, 120), (Rgb3{0, 0, 100}));
}

TEST_F(MessageWindowTest, CursorRowsFromDamagedData) {
  SetCursorRow("cursor.png", 0);
  MessageWindow zero;
  // A cell count of 0 is read as one frame.
  EXPECT_EQ(zero.cursorFrames, 1);
  SetCursorRow("cursor.png", 2000000000);
  MessageWindow many;
  // A huge cell count must not overflow the blink period across updates.
  for (int i = 0; i < 3; ++i) many.Update();  // no overflow of the blink period
  many.cursorVisible = true;
  many.Draw();  // cells of height 0 draw nothing
  // An empty file name leaves the cursor unloaded.
  SetCursorRow("", 4);
  MessageWindow none;
  EXPECT_FALSE(none.cursorLoaded);
}

TEST_F(MessageWindowTest, PositionsFromSystemVariables) {
  MessageWindow w;
  gScreenFacts.drawScale = 2;
  // At draw scale 2 these positions pass the int range, and the origin is expected to clamp to
  // INT32_MAX and INT32_MIN.
  gSystemState.messageX = 2000000000;
  gSystemState.messageY = -2000000000;
  w.UpdatePosition();
  EXPECT_FLOAT_EQ(w.text.originX, static_cast<float>(INT32_MAX));
  EXPECT_FLOAT_EQ(w.text.originY, static_cast<float>(INT32_MIN));
  gScreenFacts.drawScale = 1;
}

}  // namespace
