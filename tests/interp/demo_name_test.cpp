// The demo's name question in the running game: the sign's text input opens in the frame loop,
// takes SDL text and a composition, draws its field into the back buffer, and stores the name
// that the greeting then shows.
#include <algorithm>

#include "interp/event_interpreter.h"
#include "present/text/message_window.h"
#include "tests/support/demo_session.h"
#include "tools/writers/demo_game_writer.h"
#include "present/text/window_hand_over.h"

namespace {

using testsupport::DemoSession;

// Each test starts the demo session in its own temporary folder, so the frame loop, the
// interpreter and the back buffer are live when the test body runs.
class DemoNameTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(session.Start(folder.path())); }

  // Pixels of the field's text colour (system database type 12, data 10) in the field's area.
  int FieldTextPixels() {
    // Clamps a negative stored channel to 0 and keeps the low byte, so -5 gives 0 and 300 gives
    // 44.
    auto channel = [](int f) { return static_cast<uint32_t>(std::max(0, gSystemDatabase.GetInt(12, 10, f))) & 0xFF; };
    // Packs the three channels as 0xRRGGBB, field 0 in the high byte, to match the value that
    // Pixel returns.
    uint32_t colour = (channel(0) << 16) | (channel(1) << 8) | channel(2);
    // The stored field position is read as a signed 16-bit number, so 65535 counts as -1, then
    // scaled to back-buffer pixels.
    int x0 = static_cast<int16_t>(gVariables.GetSystemVariable(40)) * gScreenFacts.drawScale;
    int y0 = static_cast<int16_t>(gVariables.GetSystemVariable(41)) * gScreenFacts.drawScale;
    int n = 0;
    // Counts only a 200 by 40 pixel box, clipped to the screen: with y0 = -10, rows 0 to 29 are
    // scanned.
    for (int y = std::max(0, y0); y < std::min(gScreenFacts.height, y0 + 40); ++y)
      for (int x = std::max(0, x0); x < std::min(gScreenFacts.width, x0 + 200); ++x) n += DemoSession::Pixel(x, y) == colour;
    return n;
  }

  testsupport::TempFolder folder{"grux_demo_name"};
  DemoSession session;
};

TEST_F(DemoNameTest, TheSignsQuestionTakesTypedTextAndGreetsWithIt) {
  // The end command closes the list, so the interpreter stops after the question and the greeting.
  std::vector<EventCommand> asks = DemoNameCommands();
  asks.push_back(MakeEndCommand());
  int empty = -1, typed = -1, composing = -1;
  std::string greeting;
  size_t done = session.RunSteps({
      DemoSession::Do([&] { gMainInterpreter.Start(&asks, -1, -1); }),
      DemoSession::Until([] { return gTextInputOpen == 1 && gMainInterpreter.textInputHandle != 0; }),
      DemoSession::Wait(2),
      DemoSession::Do([&] {
        // The count before any text is the baseline that the typed name must exceed.
        empty = FieldTextPixels();
        PushText("Alice");
      }),
      DemoSession::Wait(2),
      DemoSession::Do([&] {
        typed = FieldTextPixels();
        // The composition is drawn but not stored; it is cleared again before confirm, so only
        // "Alice" is taken.
        PushComposition("かな");
      }),
      DemoSession::Wait(2),
      DemoSession::Do([&] {
        composing = FieldTextPixels();
        // System variable 39 reads 1 while typing, 0 once confirmed and -1 after escape.
        EXPECT_EQ(gVariables.GetSystemVariable(39), 1) << "still typing";
        PushComposition("");
      }),
      DemoSession::Tap(SDL_SCANCODE_RETURN),
      DemoSession::Until([] { return gTextInputOpen == 0; }),
      DemoSession::Until([&] {
        // Waits until the greeting window is open, and reads the name only then.
        if (!gWindowHandOver.windowOpen || !gCurrentMessageWindow) return false;
        greeting = gVariables.GetString(demo::kNameVariable);
        return true;
      }),
  });
  // RunSteps returns how many steps finished; the eleven steps above must all finish, and a
  // smaller count is the step that stalled.
  ASSERT_EQ(done, 11u) << "the step that did not finish";
  EXPECT_GT(typed, empty + 20) << "the typed name is drawn in the field";
  EXPECT_NE(composing, typed) << "the composition is drawn at the cursor";
  EXPECT_EQ(gVariables.GetString(demo::kNameVariable), "Alice");
  EXPECT_EQ(greeting, "Alice");
  EXPECT_EQ(gVariables.GetSystemVariable(39), 0) << "finished";
}

}  // namespace

namespace {

// Escape at the name question keeps the name given before; with none given yet, the sign answers
// without greeting an empty name. Returns the answer shown.
std::string EscapeWith(DemoSession& session, const std::string& before) {
  gVariables.SetString(demo::kNameVariable, before);
  std::vector<EventCommand> asks = DemoNameCommands();
  asks.push_back(MakeEndCommand());
  std::string answer;
  // Five steps within 600 frames: start, wait for the field, settle, escape, then catch the
  // answer.
  size_t done = session.RunSteps({
      DemoSession::Do([&] { gMainInterpreter.Start(&asks, -1, -1); }),
      DemoSession::Until([] { return gTextInputOpen == 1 && gMainInterpreter.textInputHandle != 0; }),
      DemoSession::Wait(2),
      DemoSession::Tap(SDL_SCANCODE_ESCAPE),
      DemoSession::Until([&] {
        if (!gWindowHandOver.windowOpen || !gCurrentMessageWindow) return false;
        answer = gCurrentMessageWindow->text.sourceText;
        return true;
      }),
  }, 600);
  EXPECT_EQ(done, 5u) << "the step that did not finish";
  EXPECT_EQ(gVariables.GetSystemVariable(39), -1) << "cancelled";
  return answer;
}

TEST_F(DemoNameTest, EscapeKeepsTheNameGivenBefore) {
  std::string answer = EscapeWith(session, "Alice");
  EXPECT_EQ(gVariables.GetString(demo::kNameVariable), "Alice");
  // rfind from position 0 only matches a prefix, so text after the greeting is allowed.
  EXPECT_EQ(answer.rfind("Nice to meet you, Alice!", 0), 0u) << answer;
}

TEST_F(DemoNameTest, EscapeBeforeAnyNameGreetsNoEmptyName) {
  std::string answer = EscapeWith(session, "");
  EXPECT_EQ(gVariables.GetString(demo::kNameVariable), "");
  EXPECT_EQ(answer.rfind(demo::kNoNameAnswer, 0), 0u) << answer;
}

}  // namespace
