/*
 * Runs the message window frame by frame. Update reads and writes the hand-over state shared with
 * the script side: it opens the window when pending text appears, reveals the text, and closes the
 * window on a key, a forced close or closeWhenShown. Draw puts the blinking page cursor and the
 * text on screen. TakePendingText and UpdatePosition run when the window opens, and UpdatePosition
 * runs again when the opening delay ends. Close clears the hand-over flags the window answers, and
 * the window owns the cursor image that LoadPageCursor replaces and Destroy frees.
 */
#include "present/text/message_window.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "services/startup_facts.h"
#include "services/input_state.h"
#include "services/game_settings.h"
#include "data/database.h"
#include "platform/dx_graphics.h"
#include "present/picture/graphics_cache.h"
#include "present/screen/screen_object.h"
#include "present/text/window_hand_over.h"
#include "state/system_state.h"
#include "present/text/text_walk.h"

MessageWindow* gCurrentMessageWindow = nullptr;

namespace {
constexpr int kCursorType = 10;  // system database type of the window images
}  // namespace

MessageWindow::MessageWindow() { LoadPageCursor(); }

MessageWindow::~MessageWindow() { Destroy(); }

// Also serves as a reload: any previous image is freed before the handle is overwritten, and the
// open, wait and delay state resets with it.
void MessageWindow::LoadPageCursor() {
  if (cursorImage != -1) DxDeleteImage(cursorImage);
  cursorImage = -1;
  open = false;
  cursorVisible = false;
  wasOpen = 0;
  openDelay = 0;
  // The window is made before the data is read: an absent row gives no cursor and no report (a
  // guarded read would flag the missing part for the next command to report).
  std::string file;
  cursorFrames = 1;
  // Without a row in type 10 the file stays empty and the cell count stays 1. A stored count below
  // 1 is raised to 1, so the blink period and the cell height never divide by zero.
  if (gSystemDatabase.GetDataCount(kCursorType) >= 1 && gSystemDatabase.GetFieldCount(kCursorType) >= 2) {
    file = gSystemDatabase.GetString(kCursorType, 0, 0);
    cursorFrames = std::max(1, gSystemDatabase.GetInt(kCursorType, 0, 1));
  }
  cursorImage = LoadDividedImage(1, 1, nullptr, false, file);
  // Draw checks this flag as well as the handle, so a failed load only leaves the cursor out.
  cursorLoaded = cursorImage != -1;
  text.RequestFontRefresh();
  cursorWidth = cursorHeight = 0;
  // The size is read only from a loaded image; otherwise it stays 0 by 0.
  if (cursorLoaded) DxGetImageSize(cursorImage, &cursorWidth, &cursorHeight);
  cursorBlink = 0;
}

void MessageWindow::TakePendingText() {
  // The speed is copied each time text is taken, so a changed text speed applies from the next
  // message on.
  text.speed = static_cast<double>(gSystemState.textSpeed);
  if (!gWindowHandOver.pendingMessageText.empty()) {
    text.previousText.clear();
    text.sourceText = gWindowHandOver.pendingMessageText;
  }
  // Update counts this down one per frame; while it is above 0, the text is neither revealed nor
  // drawn.
  openDelay = gSystemState.messageOpenDelay;
  text.Render(false, 0, 1, 1);
}

void MessageWindow::UpdatePosition() {
  int64_t scale = gScreenFacts.drawScale;
  // A messageX of -1 picks (width / 2) / 20, which is 16 on a 640-wide screen. Any other value is
  // in unscaled units and is multiplied by drawScale in 64 bits before SaturateInt narrows it.
  int64_t x = gSystemState.messageX == -1 ? (gScreenFacts.width / 2) / 20 : gSystemState.messageX * scale;
  // The default y is 9.5/15 of the height: 304 on a 480-high screen.
  int64_t y = gSystemState.messageY == -1 ? static_cast<int64_t>(gScreenFacts.height * 9.5 / 15) : gSystemState.messageY * scale;
  text.originX = static_cast<float>(SaturateInt(x));
  text.originY = static_cast<float>(SaturateInt(y));
  // Marks that the window was shown, so Update clears windowOpen once after the window closes.
  wasOpen = 1;
}

void MessageWindow::Update() {
  // Reset every frame and set again below only while a fully shown message waits.
  gWindowHandOver.messageFullyShown = false;
  gWindowHandOver.messageWindowOpen = open ? 1 : 0;
  // Each cursor cell lasts 5 frames: with 4 cells the counter runs 0..19, and Draw shows cell
  // blink / 5.
  int64_t period = static_cast<int64_t>(std::max(1, cursorFrames)) * 5;
  cursorBlink = static_cast<int>((static_cast<int64_t>(cursorBlink) + 1) % period);
  // During the opening delay nothing else runs; the position is recomputed on the frame the delay
  // reaches 0.
  if (openDelay > 0) {
    if (--openDelay == 0) UpdatePosition();
    return;
  }
  text.Reveal();
  // A left click counts only when mouseOperation is 1.
  bool closingKey = gInput.confirmPressed || gInput.cancelPressed ||
                    (gSystemState.mouseOperation == 1 && gInput.mouseLeftPressed);
  if (open) {
    // A forced close is ignored while choices go with the message.
    if (!gWindowHandOver.messageWithChoices && gWindowHandOver.forceCloseMessage) {
      Close();
      return;
    }
    // While the text is paused, the cursor shows and a closing key only unpauses; on that frame it
    // does not also close the window.
    if (text.paused) {
      cursorVisible = true;
      if (closingKey) text.paused = false;
      return;
    }
    if (!text.IsFullyShown()) return;
    gWindowHandOver.messageFullyShown = true;
    cursorVisible = true;
    if (gWindowHandOver.messageWithChoices) {
      cursorVisible = false;
      if (gWindowHandOver.closeMessageWithChoices) Close();
      return;
    }
    if (closingKey) {
      Close();
      return;
    }
    // With closeWhenShown the window closes as soon as all text is shown, without a key.
    if (text.closeWhenShown) Close();
    return;
  }
  // Pending text is taken only while the window is closed, and Close clears it.
  if (!gWindowHandOver.pendingMessageText.empty()) {
    open = true;
    gWindowHandOver.windowOpen = true;
    TakePendingText();
    UpdatePosition();
    return;
  }
  // Runs once after a close, not on every closed frame.
  if (wasOpen != 0) {
    wasOpen = 0;
    gWindowHandOver.windowOpen = false;
  }
}

void MessageWindow::Draw() {
  if (cursorLoaded && cursorVisible && cursorImage != -1) {
    // Soft mode draws with alpha blending at 254; otherwise there is no blending, at 255.
    DxSetBlendMode(gGameSettings.softModeFlag != 0 ? kDxBlendAlpha : kDxBlendNone, gGameSettings.softModeFlag != 0 ? 254 : 255);
    int frames = std::max(1, cursorFrames);
    // Cells are stacked vertically: a 64-high image with 4 cells gives h 16, and blink 13 picks
    // cell 2 at srcY 32.
    int h = cursorHeight / frames;
    int c = cursorBlink / 5;
    int w = cursorWidth;
    int64_t cx = gSystemState.pageCursorX;
    int64_t left = cx - w / 2;
    int64_t s = gScreenFacts.drawScale;
    // A cell height of 0 (an image shorter than its cell count) draws nothing.
    if (h > 0) {
      int srcY = SaturateInt(static_cast<int64_t>(c) * h);
      if (gSystemState.messageY == -1) {
        // The default cursor y is 14.2/15 of the height: 454 on a 480-high screen.
        int y = static_cast<int>(gScreenFacts.height * 14.2 / 15);
        if (s <= 1) {
          DxDrawImagePart(SaturateInt(left), y, 0, srcY, w, h, cursorImage, 1);
        } else {
          // Scaled drawing cuts the cell into a temporary image, stretches it and frees it in the
          // same call.
          int cell = DxSubImage(0, srcY, w, h, cursorImage);
          DxDrawImageStretched(SaturateInt(left * s), y, SaturateInt((left + w) * s),
                               SaturateInt((h + static_cast<int64_t>(gScreenFacts.tileSize * 14.2)) * s), cell, 1);
          DxDeleteImage(cell);
        }
      } else {
        // pageCursorY is an offset from messageY, clamped to 0..14.5/15 of the height (464 on a
        // 480-high screen).
        int64_t y0 = std::clamp<int64_t>(static_cast<int64_t>(gSystemState.pageCursorY) + gSystemState.messageY, 0,
                                         static_cast<int64_t>(gScreenFacts.height * 14.5 / 15));
        if (s <= 1) {
          DxDrawImagePart(SaturateInt(left), static_cast<int>(y0), 0, srcY, w, h, cursorImage, 1);
        } else {
          int cell = DxSubImage(0, srcY, w, h, cursorImage);
          DxDrawImageStretched(SaturateInt(left * s), SaturateInt(y0 * s), SaturateInt((left + w) * s),
                               SaturateInt(y0 * s + static_cast<int64_t>(cursorHeight) * s / frames), cell, 1);
          DxDeleteImage(cell);
        }
      }
    }
  }
  // The text is drawn only once the opening delay is over.
  if (openDelay <= 0) {
    DxSetBlendMode(kDxBlendNone, 255);
    text.Render(true, 0, 1, 1);
  }
}

void MessageWindow::Close() {
  cursorVisible = false;
  text.sourceText.clear();
  open = false;
  // A registered wait is released before RegisterMessageWait(-1, nullptr) clears the registration.
  if (gWindowHandOver.messageWaitKind != -1) gWindowHandOver.ReleaseMessageWait();
  gWindowHandOver.forceCloseMessage = false;
  gWindowHandOver.pendingMessageText.clear();
  gWindowHandOver.RegisterMessageWait(-1, nullptr);
  gWindowHandOver.windowOpen = false;
  gWindowHandOver.messageWithChoices = false;
  gWindowHandOver.closeMessageWithChoices = false;
}

// Can run more than once: the handle is set to -1 after freeing, and the destructor calls this
// too.
void MessageWindow::Destroy() {
  if (cursorImage != -1) DxDeleteImage(cursorImage);
  cursorImage = -1;
  cursorLoaded = false;
}
