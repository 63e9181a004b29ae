// Messages and choices handed to the windows, the forced closes, and the debug texts with the
// picture and value watches.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "app/debug_window.h"
#include "services/shell_requests.h"
#include "services/input_state.h"
#include "present/text/message_window.h"
#include "tests/interp/flow_test_support.h"
#include "present/text/window_hand_over.h"
#include "map/game_map.h"
#include "tests/support/scene_records.h"

namespace flow_test {
namespace {

using Messages = FlowTest;

// The windows' part of a frame, in the frame body's order.
void UpdateWindows(MessageWindow& message, ChoiceWindow& choice) {
  // The choice window takes its turn before the message window, so a confirm held down reaches the
  // choices in the same frame that the message window updates.
  choice.Update();
  message.Update();
}

TEST_F(Messages, ASecondMessageWaitsUntilTheFirstWasTakenAndClosed) {
  MessageWindow window;
  std::vector<EventCommand> first = Script({Cmd({101}, 0, {"one"}), AddVar(1, 1)});
  std::vector<EventCommand> second = Script({Cmd({101}, 0, {"two"}), AddVar(2, 1)});
  EventInterpreter other;
  interpreter.Start(&first, -1, -1);
  other.Start(&second, -1, -1);
  // Each frame clears the guard count, runs both interpreters in a fixed order, and only then lets
  // the window take what was handed over.
  auto frame = [&] {
    gCommandsThisFrame = 0;
    interpreter.RunFrame();
    other.RunFrame();
    window.Update();
  };
  frame();
  EXPECT_EQ(gWindowHandOver.lastMessageText, "one");
  EXPECT_TRUE(window.open);
  EXPECT_TRUE(interpreter.waitingForWindow);
  EXPECT_FALSE(other.waitingForWindow);  // still on its message command
  EXPECT_EQ(other.line, 0);
  frame();  // nothing moves while the message is shown
  EXPECT_EQ(other.line, 0);
  window.Close();  // the player closes it: the first interpreter goes on
  // Close releases the waiting interpreter at once, before any further frame runs.
  EXPECT_FALSE(interpreter.waitingForWindow);
  frame();
  EXPECT_EQ(V(1), 1);
  EXPECT_EQ(gWindowHandOver.lastMessageText, "two");
  // The hand-over names the interpreter that waits on the shown message. It is null again once the
  // second run has ended.
  EXPECT_EQ(gWindowHandOver.messageWaitRecord, &other);
  window.Close();
  frame();
  EXPECT_EQ(V(2), 1);
  EXPECT_FALSE(other.IsRunning());
  EXPECT_EQ(gWindowHandOver.messageWaitRecord, nullptr);
}

// An empty text reaches the window as one space, while the last-message record keeps the empty
// string. The wait kind for this message command is 1.
TEST_F(Messages, AnEmptyMessageShowsOneSpace) {
  std::vector<EventCommand> list = Script({Cmd({101}, 0, {""})});
  Run(list);
  EXPECT_EQ(gWindowHandOver.pendingMessageText, " ");
  EXPECT_EQ(gWindowHandOver.lastMessageText, "");
  EXPECT_EQ(gWindowHandOver.messageWaitRecord, &interpreter);
  EXPECT_EQ(gWindowHandOver.messageWaitKind, 1);
}

// The first argument packs the row count in the low bits, the cancel setting from bit 4 and the
// option bits from bit 8, so 2 | (1 << 4) | (4 << 8) = 1042. The branches are marked 2 and 3, so
// confirming the first row runs only the branch marked 2 and then the add after 499.
TEST_F(Messages, AMessageFollowedByChoicesOpensBothAndGoesOnAfterTheChoice) {
  MessageWindow window;
  ChoiceWindow choice;
  // Two rows, cancel setting 1 (cancel index -1), option bits 4.
  std::vector<EventCommand> list = Script({Cmd({101}, 0, {"Which?"}), Cmd({102, 2 | (1 << 4) | (4 << 8)}, 0, {"a", "b"}),
                                           Cmd({401, 2}), AddVar(1, 1, 1), Cmd({401, 3}), AddVar(2, 1, 1), Cmd({499}),
                                           AddVar(3, 1)});
  Run(list);
  EXPECT_EQ(gWindowHandOver.pendingMessageText, "Which?");
  EXPECT_EQ(gWindowHandOver.pendingChoiceText, "a\nb\n");
  EXPECT_TRUE(gWindowHandOver.messageWithChoices);
  EXPECT_EQ(gWindowHandOver.choiceCount, 2);
  EXPECT_EQ(gWindowHandOver.choiceCancelIndex, -1);
  EXPECT_EQ(gWindowHandOver.choiceOptions, 4);
  EXPECT_EQ(gWindowHandOver.choiceWaitRecord, &interpreter);
  EXPECT_EQ(gWindowHandOver.choiceTexts[1], "b");
  EXPECT_EQ(interpreter.line, 2);  // past the choice command, waiting
  // The player confirms the first row as soon as the choices take input.
  gInput.confirmPressed = 1;
  // At most 20 frames. Each one updates the windows and then runs the interpreter, so the choices
  // can open, take the held confirm and release the run. The bound stops the loop if the choice
  // never ends.
  for (int frame = 0; frame < 20 && interpreter.IsRunning(); ++frame) {
    UpdateWindows(window, choice);
    RunFrames(1);
  }
  gInput.confirmPressed = 0;
  EXPECT_FALSE(interpreter.IsRunning());
  EXPECT_EQ(V(1), 1);  // the first row gives 2
  EXPECT_EQ(V(2), 0);
  EXPECT_EQ(V(3), 1);
}

// When every choice text is empty, nothing is handed to the choice window. The run stores the
// cancel setting as its branch state, asks for a forced close, and moves past the choice command
// in the same frame.
TEST_F(Messages, ChoicesThatAreAllEmptyTakeTheCancelCaseAtOnce) {
  for (int cancelSetting : {0, 1, 3}) {
    SCOPED_TRACE(cancelSetting);
    // The scene, transfer and hand-over records are reset for each case, so the forced-close flag
    // checked belongs to this case alone.
    ResetSceneRecords();
    gTransferRequest = TransferRequest();
    gWindowHandOver = WindowHandOver();
    gScene.state = 1;
    std::vector<EventCommand> list =
        Script({Cmd({102, 2 | (cancelSetting << 4)}, 0, {"", ""}), Cmd({180, 5})});
    Run(list);
    EXPECT_EQ(interpreter.branchStates[0], cancelSetting);
    EXPECT_FALSE(interpreter.waitingForWindow);
    EXPECT_TRUE(gWindowHandOver.pendingChoiceText.empty());
    EXPECT_TRUE(gWindowHandOver.forceCloseChoice);
    EXPECT_EQ(interpreter.line, 2);  // went on to the wait in the same frame
  }
}

// Twelve rows go in, but the text array keeps only the first ten: index 9 goes from "old" to "r9".
// The pending text still joins all twelve with newlines, and the count stays 12.
TEST_F(Messages, TheChoiceListKeepsTenTextsAndThePendingTextTakesThemAll) {
  std::vector<std::string> rows;
  for (int i = 0; i < 12; ++i) {
    std::string row = "r";  // appended, not joined: g++ 12 takes the joined literal for an overlapping copy
    row += std::to_string(i);
    rows.push_back(row);
  }
  std::vector<EventCommand> list = Script({Cmd({102, 12}, 0, rows)});
  gWindowHandOver.choiceTexts[9] = "old";
  Run(list);
  EXPECT_EQ(gWindowHandOver.choiceTexts[0], "r0");
  EXPECT_EQ(gWindowHandOver.choiceTexts[9], "r9");
  EXPECT_NE(gWindowHandOver.pendingChoiceText.find("r11\n"), std::string::npos);
  EXPECT_EQ(gWindowHandOver.choiceCount, 12);
}

// Codes 104 and 105 only raise the two flags. With no window updating, they are still set after
// the run.
TEST_F(Messages, ForcedClosesAreOneShotFlags) {
  std::vector<EventCommand> list = Script({Cmd({104}), Cmd({105})});
  Run(list);
  EXPECT_TRUE(gWindowHandOver.forceCloseChoice);
  EXPECT_TRUE(gWindowHandOver.forceCloseMessage);
}

// The two watch lists persist from case to case, so each expected list is the state left by all
// earlier cases. A number past 32 bits is kept as INT_MAX. An unreadable number through a text
// with no map event adds an overlay and leaves the list unchanged.
TEST_F(Messages, WatchTextsSwitchTheWatchLists) {
  gPictureWatchNumbers.clear();
  gValueWatchIds.clear();
  struct Case {
    const char* text;
    int32_t commonEventId;
    std::vector<int> pictures;
    std::vector<int> values;
    int overlays;
  } cases[] = {
      {"PictureWatch:ON=5", -1, {5}, {}, 0},
      {"PictureWatch:ON=99999999999", -1, {5, INT_MAX}, {}, 0},
      {"PictureWatch:5", -1, {INT_MAX}, {}, 0},
      {"PictureWatch:OFF=99999999999", -1, {}, {}, 0},
      {"ValWatch:ON=1600003", 4, {}, {15000403}, 0},
      {"ValWatch:ON=2000010", -1, {}, {2000010, 15000403}, 0},
      {"ValWatch:OFF=1600003", 4, {}, {2000010}, 0},
      {"ValWatch:ON=1100001", -1, {}, {2000010}, 1},  // no map event runs
      {"ValWatch:2000010", -1, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<EventCommand> list = Script({Cmd({106}, 0, {c.text})});
    // Runs one frame as the case's common event, which the value ids are resolved against.
    Run(list, 1, c.commonEventId);
    std::vector<int> pictures, values;
    // Pictures are compared by number only; values are taken in the list's own order.
    for (const auto& [number, on] : gPictureWatchNumbers) pictures.push_back(number);
    values.assign(gValueWatchIds.begin(), gValueWatchIds.end());
    EXPECT_EQ(pictures, c.pictures);
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(TakeOverlayCount(), c.overlays);
  }
  // Cleared so that no later test sees these watches.
  gPictureWatchNumbers.clear();
  gValueWatchIds.clear();
}

// With the debug window closed, a plain text and code 107 leave the log text and its dirty flag
// untouched, and the run goes on to its add.
TEST_F(Messages, APlainDebugTextWithTheWindowClosedDoesNothing) {
  gDebugLog.text = "kept";
  gDebugLog.windowDirty = false;
  std::vector<EventCommand> list = Script({Cmd({106}, 0, {"hello"}), Cmd({107}), AddVar(1, 1)});
  Run(list);
  EXPECT_EQ(gDebugLog.text, "kept");
  EXPECT_FALSE(gDebugLog.windowDirty);
  EXPECT_EQ(V(1), 1);
  // Clears "kept" so the next test starts with an empty log text.
  gDebugLog.text.clear();
}

}  // namespace
}  // namespace flow_test
