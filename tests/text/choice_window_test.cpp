// The choice window on a hand-set screen state: opening, row stepping past empty rows, the keys,
// the mouse, forced closes, the results and their sounds, the row and frame rectangles of the
// older layouts, damaged cursor images, and choices that follow a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/input_update.h"
#include "services/input_state.h"
#include "interp/event_interpreter.h"
#include "present/sound/sound_manager.h"
#include "present/text/message_window.h"
#include "tests/text/text_fixture.h"
#include "present/text/window_hand_over.h"

namespace {

// Drives a choice window one update at a time and checks its cursor, result and sounds. The
// fixture writes three short sound effects into database type 3 and a frame and a cursor image
// into type 10, then registers `waiter` as the interpreter waiting on the hand-over. Each case
// follows the same order: Offer hands the rows over, Frame runs one update with input set for it
// alone, and OpenAndWait opens the window and passes its delay. Result reads the waiter's branch
// state 0. The constants below are the effect entries' indexes, as the system state names them.
constexpr int kDecideSe = 0, kCursorSe = 1, kCancelSe = 2;

class ChoiceWindowTest : public TextFixture {
 protected:
  void SetUp() override {
    TextFixture::SetUp();
    ResetInputGlobals();
    // Read as the data version: OlderLayoutsByTileSize switches to 227..230 for the older
    // rectangles, so 240 gives the current layout.
    gBasicData.values[15] = 240;
    gBasicData.settings[12] = 6;
    Database& db = gSystemDatabase;
    // Eleven types, so that types[3] (sounds) and types[10] (window parts) both exist.
    db.types.resize(11);
    db.definitions.resize(11);
    // Sound effects 0..2: decide, cursor, cancel.
    db.types[3].fieldKinds = {2000, 1000, 1000, 1000};
    db.types[3].entries.resize(3);
    // Each entry's first text is the path of a 10 ms tone written to the game folder.
    for (int i = 0; i < 3; ++i) {
      std::string name = "SE/s" + std::to_string(i) + ".wav";
      WriteFile(name, EncodeWav(MakeTone(440, 0.01, 22050), 1, 22050));
      db.types[3].entries[static_cast<size_t>(i)].texts = {name};
      db.types[3].entries[static_cast<size_t>(i)].ints = {0, 0, 0};
    }
    gSystemState.decideSe = kDecideSe;
    gSystemState.cursorSe = kCursorSe;
    gSystemState.cancelSe = kCancelSe;
    // Runs after the three entries exist, so the manager sees the decide, cursor and cancel
    // effects.
    gSoundManager.Reinitialize();
    // A 24 x 24 frame of solid pieces and a cursor of two 24 x 24 frames stacked vertically.
    WriteFile("frame.png", EncodePng(RgbaImage(24, 24, 0xFF203040u)));
    RgbaImage cursor(24, 48, 0xFFFF00FFu);
    WriteFile("cursor.png", EncodePng(cursor));
    // With 2 frames the 48-pixel cursor image gives pieces of 48 / (3 * 2) = 8 pixels, the formula
    // CursorImagesTooSmallForTheirFrameCount checks.
    SetParts("frame.png", "cursor.png", 2);
    // Every slot starts at kBranchStateNone, so Result reads "no answer" until the window delivers
    // one.
    waiter.branchStates.fill(kBranchStateNone);
  }
  void TearDown() override {
    ResetInputGlobals();
    gSoundManager.StopSe(-1);
    TextFixture::TearDown();
  }
  // Entry 1 holds the frame image with the int 1, and entry 2 holds the cursor image with its
  // frame count. Entry 0 stays empty.
  static void SetParts(const std::string& frame, const std::string& cursor, int frames) {
    DatabaseType& t = gSystemDatabase.types[10];
    t.fieldKinds = {2000, 1000};
    t.entries.resize(3);
    t.entries[1].texts = {frame};
    t.entries[1].ints = {1};
    t.entries[2].texts = {cursor};
    t.entries[2].ints = {frames};
  }
  // Hands the rows over as the choice command does; `count` rows declared.
  void Offer(const std::vector<std::string>& rows, int count, int cancelIndex = -2, int options = 0) {
    // Cleared first, so that the rows of an earlier Offer in the same test are not appended to.
    gWindowHandOver.pendingChoiceText.clear();
    // Each row is parsed and ended with a newline, so "" makes an empty row. `count` may differ
    // from the number of texts, and the tests use 5 declared rows for 3 texts and 2 for 3.
    for (const std::string& r : rows) gWindowHandOver.pendingChoiceText += Parse(r) + "\n";
    gWindowHandOver.choiceCount = count;
    gWindowHandOver.choiceCancelIndex = cancelIndex;
    gWindowHandOver.choiceOptions = options;
    // waitingForWindow is set by hand so that ResultsAndTheirSounds can see it cleared once a
    // result arrives.
    gWindowHandOver.RegisterChoiceWait(0, &waiter);
    waiter.waitingForWindow = 1;
  }
  // One update with `input` set for it.
  static void Frame(ChoiceWindow& w, const std::function<void()>& input = {}) {
    // The reset before and after makes the input last exactly one update and keeps held flags out
    // of the next Frame.
    ResetInputGlobals();
    if (input) input();
    w.Update();
    ResetInputGlobals();
  }
  // Opens the offered rows and runs the open delay, so that the next update takes input.
  static void OpenAndWait(ChoiceWindow& w) {
    Frame(w);
    ASSERT_TRUE(w.open);
    // One update opens the window and four more use up the delay.
    // InputIsTakenAfterTheFourUpdateDelay counts the same six updates up to the first input taken.
    for (int i = 0; i < 4; ++i) Frame(w);
  }
  // Results seen here: a confirmed row r gives r + 2, a separate cancel gives 0, the left key 100,
  // the right key 101 and a forced close with option bit 4 gives 102.
  int Result() const { return waiter.branchStates[0]; }
  static uint64_t Played(int se) { return gSoundManager.EffectLastPlayed(se); }

  EventInterpreter waiter;
};

// A dir4Repeat of 8 steps the cursor up and 2 steps it down. The first case shows the wrap: Up
// from row 0 of four rows lands on row 3.
auto Up = [] { gInput.dir4Repeat = 8; };
auto Down = [] { gInput.dir4Repeat = 2; };
auto Confirm = [] { gInput.confirmPressed = 1; };
auto Cancel = [] { gInput.cancelPressed = 1; };

TEST_F(ChoiceWindowTest, RowsWrapAndEmptyRowsAreStepped) {
  struct Case {
    std::vector<std::string> rows;
    int start;
    std::function<void()> key;
    int expected;
  } cases[] = {
      {{"a", "b", "c", "d"}, 0, Up, 3},
      {{"a", "b", "c", "d"}, 3, Down, 0},
      {{"a", "", "", "d"}, 0, Down, 3},
      {{"a", "", "", "d"}, 3, Up, 0},
      {{"a", "b", "c"}, 1, Down, 2},
  };
  for (const Case& c : cases) {
    ChoiceWindow w;
    gSystemState.initialChoiceCursor = c.start;
    Offer(c.rows, static_cast<int>(c.rows.size()));
    OpenAndWait(w);
    ASSERT_EQ(w.cursor, c.start);
    Frame(w, c.key);
    EXPECT_EQ(w.cursor, c.expected) << c.rows.size() << " from " << c.start;
    EXPECT_EQ(gWindowHandOver.choiceCursorPublished, c.expected);
    EXPECT_NE(Played(kCursorSe), 0u);
    Frame(w, Confirm);
    EXPECT_EQ(Result(), c.expected + 2);
  }
}

TEST_F(ChoiceWindowTest, RowsWithoutHeightStopAfterOneRoundAndDeclaredRowsBeyondTheTextsReadZero) {
  {
    // Lines that hold no glyph keep height 0: the stepping ends on the first row tried.
    ChoiceWindow w;
    Offer({"\\mx[1]", "\\mx[1]", "\\mx[1]"}, 3);
    OpenAndWait(w);
    ASSERT_TRUE(w.open);
    Frame(w, Down);
    EXPECT_EQ(w.cursor, 1);
    w.DrawFrame();
  }
  {
    // Five rows declared, three texts: rows 3 and 4 have no metrics and cannot hold the cursor.
    ChoiceWindow w;
    gSystemState.mouseOperation = 1;
    Offer({"a", "b", "c"}, 5);
    OpenAndWait(w);
    for (int i = 0; i < 4; ++i) {
      Frame(w, Down);
      EXPECT_LT(w.cursor, 3);
      w.DrawFrame();
    }
    EXPECT_EQ(w.RowHeight(4), 0);
    EXPECT_EQ(w.RowTop(4), 0);
    // A mouse far right of every row box: the update must not pick one of the rows that have no
    // metrics.
    Frame(w, [] { gInput.mouseX = 5000; });
  }
  {
    // Two rows declared, three texts: the layout's last line reads no height past the list.
    ChoiceWindow w;
    Offer({"a", "b", "c"}, 2);
    OpenAndWait(w);
    EXPECT_GT(w.height, 0);
  }
}

TEST_F(ChoiceWindowTest, ResultsAndTheirSounds) {
  // cancelIndex -2 is a separate cancel (result 0) and -1 disables cancel. An index such as 2
  // makes cancel choose row 2 (2 + 2 = 4). Options bit 1 enables the left key, bit 2 the right
  // key, and bit 4 changes a forced close's result. Without bit 4, a forced close confirms the
  // cursor row 1 (result 3) with no sound.
  struct Case {
    const char* what;
    int cancelIndex, options;
    std::function<void()> key;
    int result;  // kBranchStateNone: still open
    std::vector<int> sounds;
  } cases[] = {
      {"confirm", -2, 0, Confirm, 3, {kDecideSe}},
      {"confirm and cancel", -2, 0, [] { gInput.confirmPressed = gInput.cancelPressed = 1; }, 3, {kDecideSe, kCancelSe}},
      {"separate cancel", -2, 0, Cancel, 0, {kCancelSe}},
      {"cancel selects row 2", 2, 0, Cancel, 4, {kCancelSe}},
      {"cancel disabled", -1, 0, Cancel, kBranchStateNone, {}},
      {"right button, cancel disabled", -1, 0, [] { gInput.mouseRightPressed = 1; }, kBranchStateNone, {}},
      {"left key", -2, 1, [] { gInput.dirPressed = 4; }, 100, {kCancelSe}},
      {"right key", -2, 2, [] { gInput.dirPressed = 6; }, 101, {kCancelSe}},
      {"left key without its option", -2, 2, [] { gInput.dirPressed = 4; }, kBranchStateNone, {}},
      {"forced close", -2, 0, [] { gWindowHandOver.forceCloseChoice = true; }, 3, {}},
      {"forced close, bit 2", -2, 4, [] { gWindowHandOver.forceCloseChoice = true; }, 102, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The play counter before the case, so that only effects played during this case are counted
    // below.
    const uint64_t playsBefore = gSoundManager.EffectPlays();
    waiter.branchStates.fill(kBranchStateNone);
    gSystemState.mouseOperation = 1;
    ChoiceWindow w;
    gSystemState.initialChoiceCursor = 1;
    Offer({"a", "b", "c"}, 3, c.cancelIndex, c.options);
    OpenAndWait(w);
    Frame(w, c.key);
    EXPECT_EQ(Result(), c.result);
    EXPECT_EQ(w.open, c.result == kBranchStateNone);
    std::vector<int> sounds;
    for (int se : {0, 1, 2})
      if (gSoundManager.EffectLastPlayed(se) > playsBefore) sounds.push_back(se);
    EXPECT_EQ(sounds, c.sounds);
    if (c.result != kBranchStateNone) {
      EXPECT_FALSE(waiter.waitingForWindow);
      EXPECT_TRUE(gWindowHandOver.pendingChoiceText.empty());
      EXPECT_FALSE(gWindowHandOver.forceCloseChoice);
      // One more update after the result clears the hand-over's open flag and publishes cursor -1.
      Frame(w);
      EXPECT_FALSE(gWindowHandOver.windowOpen);
      EXPECT_EQ(gWindowHandOver.choiceCursorPublished, -1);
    }
    // Closed before the next case builds a fresh window on the same hand-over.
    w.Close();
  }
}

TEST_F(ChoiceWindowTest, InitialRowFromSystemVariable7) {
  // The start row is clamped into the rows: 5 becomes 2, the last of three, and -5 becomes 0. The
  // system value is reset to 0 once it has been read.
  for (auto [start, row] : {std::pair{5, 2}, {-5, 0}, {1, 1}}) {
    ChoiceWindow w;
    gSystemState.initialChoiceCursor = start;
    Offer({"a", "b", "c"}, 3);
    Frame(w);
    EXPECT_EQ(w.cursor, row) << start;
    EXPECT_EQ(gSystemState.initialChoiceCursor, 0);
    w.Close();
  }
}

TEST_F(ChoiceWindowTest, NoRowsDeliverTheCancelValue) {
  struct Case {
    std::vector<std::string> rows;
    int count;
  } cases[] = {{{"\\c[1]"}, 1}, {{"a", "b"}, 0}};
  for (const Case& c : cases) {
    waiter.branchStates.fill(kBranchStateNone);
    ChoiceWindow w;
    Offer(c.rows, c.count, 1);
    Frame(w);
    EXPECT_FALSE(w.open) << c.count;
    EXPECT_EQ(Result(), 3) << c.count;
    EXPECT_EQ(gWindowHandOver.choiceCursorPublished, 1);
  }
}

TEST_F(ChoiceWindowTest, InputIsTakenAfterTheFourUpdateDelay) {
  ChoiceWindow w;
  Offer({"a", "b"}, 2);
  int updates = 0;
  while (Result() == kBranchStateNone && updates < 20) {
    Frame(w, Confirm);
    ++updates;
  }
  EXPECT_EQ(updates, 6);  // opening, four updates of delay, then input
  EXPECT_EQ(Result(), 2);
}

TEST_F(ChoiceWindowTest, TheMouseSelectsTheRowUnderIt) {
  ChoiceWindow w;
  gSystemState.mouseOperation = 1;
  Offer({"a", "b", "c"}, 3);
  OpenAndWait(w);
  ChoiceWindow::Box row1 = w.RowBox(1);
  Frame(w, [&] {
    gInput.mouseX = static_cast<int>((row1.left + row1.right) / 2);
    gInput.mouseY = static_cast<int>((row1.top + row1.bottom) / 2);
  });
  EXPECT_EQ(w.cursor, 1);
  EXPECT_EQ(gSoundManager.EffectPlays(), 0u);  // no sound for a row under the mouse
  Frame(w, [&] {
    gInput.mouseX = static_cast<int>((row1.left + row1.right) / 2);
    gInput.mouseY = static_cast<int>((row1.top + row1.bottom) / 2);
    gInput.mouseLeftPressed = 1;
  });
  EXPECT_EQ(Result(), 3);
}

TEST_F(ChoiceWindowTest, OlderLayoutsByTileSize) {
  struct Case {
    int tile;
    int x1, x2, y1, y2;  // row rectangle offsets from the table
  } cases[] = {{16, 6, -15, 7, 9}, {32, 10, -9, 12, 15}, {40, 16, -3, 16, 19}, {48, 15, 2, 19, 22}};
  gBasicData.values[15] = 227;
  for (const Case& c : cases) {
    gScreenFacts.tileSize = c.tile;
    ChoiceWindow w;
    Offer({"a", "b"}, 2);
    Frame(w);
    for (int r = 0; r < 2; ++r) {
      ChoiceWindow::Box b = w.RowBox(r);
      EXPECT_EQ(b.left, w.left + c.x1) << c.tile;
      EXPECT_EQ(b.right, w.left + w.width + c.x2) << c.tile;
      EXPECT_EQ(b.top, w.top + w.RowTop(r) + c.y1) << c.tile;
      EXPECT_EQ(b.bottom, w.top + w.RowTop(r) + w.RowHeight(r) + c.y2) << c.tile;
    }
    EXPECT_GT(w.RowTop(1), w.RowTop(0));
    w.Close();
  }
  // The frame's bottom of data versions 228 and 229 at tile size 40.
  gScreenFacts.tileSize = 40;
  auto bottom = [&](int version) {
    gBasicData.values[15] = static_cast<int16_t>(version);
    ChoiceWindow w;
    Offer({"a"}, 1);
    Frame(w);
    int64_t b = w.FrameBox().bottom - w.top - w.height;
    w.Close();
    return b;
  };
  // At tile size 40, versions 228 and 229 put the frame's bottom 6 pixels lower than 227 does.
  // From 230 on, it lies two vertical margins below the window.
  EXPECT_EQ(bottom(229) - bottom(227), 6);
  EXPECT_EQ(bottom(228) - bottom(227), 6);
  EXPECT_EQ(bottom(230), 2 * gSystemState.choiceMarginY);
}

TEST_F(ChoiceWindowTest, FrameAndCursorAreDrawnOverTheirRectangles) {
  ChoiceWindow w;
  gSystemState.choiceMarginX = gSystemState.choiceMarginY = 14;
  Offer({"a", "b"}, 2);
  OpenAndWait(w);
  for (int i = 0; i < 4; ++i) Frame(w);  // the frame fades in
  ASSERT_EQ(w.frameAlpha, 255);
  Clear();
  w.DrawFrame();
  ChoiceWindow::Box f = w.FrameBox(), r0 = w.RowBox(0), r1 = w.RowBox(1);
  // Just inside the frame's lower left corner is the frame colour, and just outside it the cleared
  // black. The magenta cursor covers row 0, where the cursor is, but not row 1.
  EXPECT_EQ(Pixel(static_cast<int>(f.left + 1), static_cast<int>(f.bottom - 2)), (Rgb3{0x20, 0x30, 0x40}));
  EXPECT_EQ(Pixel(static_cast<int>(f.left - 2), static_cast<int>(f.top + 2)), (Rgb3{0, 0, 0}));
  auto magenta = [](Rgb3 p) { return p.r > 150 && p.g < 60 && p.b > 150; };
  int mid = static_cast<int>((r0.left + r0.right) / 2);
  EXPECT_TRUE(magenta(Pixel(mid, static_cast<int>(r0.top + 1)))) << Pixel(mid, static_cast<int>(r0.top + 1));
  EXPECT_FALSE(magenta(Pixel(mid, static_cast<int>(r1.bottom - 1))));
}

TEST_F(ChoiceWindowTest, CursorImagesTooSmallForTheirFrameCount) {
  // Frame counts whose pieces are too small for the 48-pixel image: 48 / (3 * 3) = 5 and 48 / (3 *
  // 9) = 1, while counts above 16 give a piece height of 0. The window must load fewer than 100
  // handles and release every one when it is destroyed.
  for (int frames : {3, 9, 100000000, INT_MAX}) {
    SetParts("frame.png", "cursor.png", frames);
    int handlesBefore = DxImageHandleCount();
    {
      ChoiceWindow w;
      EXPECT_TRUE(w.cursorLoaded) << frames;
      EXPECT_EQ(w.cursorPieceHeight, frames <= 16 && 48 / (3 * frames) > 0 ? 48 / (3 * frames) : 0);
      EXPECT_LT(DxImageHandleCount() - handlesBefore, 100) << frames;
      Offer({"a"}, 1);
      OpenAndWait(w);
      for (int i = 0; i < 12; ++i) Frame(w);
      w.DrawFrame();
    }
    EXPECT_EQ(DxImageHandleCount(), handlesBefore) << frames;
  }
  // Missing images: the window works without frame and cursor.
  SetParts("none.png", "", 1);
  ChoiceWindow w;
  EXPECT_FALSE(w.frameLoaded);
  EXPECT_FALSE(w.cursorLoaded);
  Offer({"a"}, 1);
  OpenAndWait(w);
  w.DrawFrame();
  Frame(w, Confirm);
  EXPECT_EQ(Result(), 2);
}

TEST_F(ChoiceWindowTest, ChoicesAfterAMessageWaitUntilItIsFullyShown) {
  MessageWindow message;
  ChoiceWindow w;
  gSystemState.messageOpenDelay = 0;
  gSystemState.textSpeed = 16;  // two units a frame
  gWindowHandOver.pendingMessageText = "A longer question?";
  gWindowHandOver.messageWithChoices = true;
  Offer({"yes", "no"}, 2);
  // The choice window updates before the message window in each frame. That order lets the
  // choice's close shut the message in the same frame.
  auto frame = [&](const std::function<void()>& input = {}) {
    ResetInputGlobals();
    if (input) input();
    w.Update();
    message.Update();
    ResetInputGlobals();
  };
  int frames = 0;
  // Confirm is pressed on every frame while the text appears. It must neither close the message
  // nor open the choices early.
  while (!gWindowHandOver.messageFullyShown && frames < 100) {
    frame(Confirm);
    EXPECT_FALSE(w.open);
    EXPECT_TRUE(message.open);  // no close by key while choices follow
    ++frames;
  }
  EXPECT_GT(frames, 5);
  EXPECT_FALSE(message.cursorVisible);  // no page cursor with choices
  frame();
  EXPECT_TRUE(w.open);
  // A forced message close waits for the choice.
  gWindowHandOver.forceCloseMessage = true;
  for (int i = 0; i < 3 && Result() == kBranchStateNone; ++i) frame();
  EXPECT_TRUE(message.open);
  while (Result() == kBranchStateNone && frames < 200) {
    frame(Confirm);
    ++frames;
  }
  EXPECT_EQ(Result(), 2);
  // The choice's close closes the message in the same frame's message update.
  EXPECT_FALSE(message.open);
  EXPECT_FALSE(gWindowHandOver.messageWithChoices);
  EXPECT_FALSE(gWindowHandOver.windowOpen);
}

}  // namespace

namespace {

TEST_F(ChoiceWindowTest, AnySettingsAndInputsStayInBounds) {
  // Every row count with cancel indexes and option bits the command can give, and a mix of keys
  // and mouse clicks: a result or an open window, never a read outside the row lists.
  const std::vector<std::function<void()>> keys = {Up, Down, Confirm, Cancel, [] { gInput.dirPressed = 4; },
                                                   [] { gInput.mouseRightPressed = 1; }};
  gSystemState.mouseOperation = 1;
  for (int count = 0; count <= 15; ++count) {
    // cancelSetting - 2 gives cancel indexes -2, -1, 0 and 13. The options take the row count, so
    // the option bits vary across counts. The initial cursor runs from -20 to 85 to exercise
    // clamping.
    for (int cancelSetting : {0, 1, 2, 15}) {
      waiter.branchStates.fill(kBranchStateNone);
      ChoiceWindow w;
      gSystemState.initialChoiceCursor = count * 7 - 20;
      Offer({"a", "", "c", "\\mx[3]"}, count, cancelSetting - 2, count);
      for (size_t i = 0; i < 12 && Result() == kBranchStateNone; ++i) {
        // The first six updates take no input, covering the opening and the delay. After that the
        // keys rotate with the count and the update number.
        Frame(w, i < 6 ? std::function<void()>{} : keys[(static_cast<size_t>(count) + i) % keys.size()]);
        w.DrawFrame();
      }
      // A window still unanswered after twelve updates is closed, and the check below expects that
      // close to deliver a result.
      if (Result() == kBranchStateNone) w.Close();
      EXPECT_NE(Result(), kBranchStateNone) << count << " " << cancelSetting;
    }
  }
}

// No expectations: the test passes when opening, mouse input, updates and drawing all finish. It
// uses positions and margins of INT_MAX, INT_MIN + 1 and -1 at draw scale 2, for both the current
// and the older layout.
TEST_F(ChoiceWindowTest, ExtremePositionsAndMarginsSaturate) {
  gScreenFacts.drawScale = 2;
  for (int v : {INT_MAX, INT_MIN + 1, -1}) {
    gSystemState.choiceX = gSystemState.choiceY = v;
    gSystemState.choiceMarginX = gSystemState.choiceMarginY = v;
    for (int version : {240, 227}) {
      gBasicData.values[15] = static_cast<int16_t>(version);
      ChoiceWindow w;
      gSystemState.mouseOperation = 1;
      Offer({"a", "b"}, 2);
      OpenAndWait(w);
      Frame(w, [] { gInput.mouseX = gInput.mouseY = 100; });
      for (int i = 0; i < 4; ++i) Frame(w);
      w.DrawFrame();
      w.Close();
    }
  }
}

}  // namespace
