// Text-entry fields: typed and composed text from SDL events, the editing keys, the length limit,
// Enter and Escape, handles, and the drawn field.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/back_buffer.h"
#include "platform/dx.h"
#include "platform/handle_kinds.h"
#include "tests/support/headless_window.h"

namespace {

// Drives text-entry fields in a headless window by pushing SDL events: Type queues committed text,
// Compose an input-method editing event with a cursor position, and Press a key down then up.
// Nothing reaches a field until DxPumpMessages runs, which is why Text pumps before reading and
// tests pump before checking a state. The fixture opens one field per test and activates it so
// events go to it; TearDown deletes it only while field is positive, so tests that delete it
// themselves reset field to 0.
void Type(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, text, sizeof e.text.text);
  SDL_PushEvent(&e);
}

void Compose(const char* text, int cursor) {
  SDL_Event e{};
  e.type = SDL_TEXTEDITING;
  SDL_strlcpy(e.edit.text, text, sizeof e.edit.text);
  e.edit.start = cursor;
  SDL_PushEvent(&e);
}

void Press(SDL_Scancode key) {
  PushKey(key, true);
  PushKey(key, false);
}

class TextInputFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessWindow();
    DxSetDefaultFontSize(16);
  }
  // field > 0 skips the delete when Open failed or a test has already deleted the field and reset
  // the number.
  void TearDown() override {
    if (field > 0) DxDeleteTextInput(field);
    DxShutdownLibrary();
  }
  void Open(int maxBytes, int cancelAllowed) {
    // Only the byte limit and whether Escape may cancel vary between tests; the four trailing
    // zeros are passed as they are.
    field = DxNewTextInput(maxBytes, cancelAllowed, 0, 0, 0, 0);
    ASSERT_GT(field, 0);
    EXPECT_EQ(platform::KindOfHandle(field), platform::HandleKind::TextInput);
    ASSERT_EQ(DxActivateTextInput(field), 0);
  }
  std::string Text() {
    DxPumpMessages();
    std::string text;
    EXPECT_EQ(DxGetTextInputString(field, &text), 0);
    return text;
  }
  int field = 0;
};

TEST_F(TextInputFieldTest, TypedTextAndEditingKeys) {
  Open(100, 0);
  Type("Alice");
  EXPECT_EQ(Text(), "Alice");
  EXPECT_EQ(DxTextInputState(field), kDxTextInputTyping);
  Press(SDL_SCANCODE_BACKSPACE);
  EXPECT_EQ(Text(), "Alic");
  Press(SDL_SCANCODE_HOME);
  Type("M");
  EXPECT_EQ(Text(), "MAlic");
  Press(SDL_SCANCODE_RIGHT);
  Press(SDL_SCANCODE_RIGHT);
  // From just after "M", Right twice then Left leaves the cursor after "MA", which is where あ
  // lands.
  Press(SDL_SCANCODE_LEFT);
  Type("あ");
  EXPECT_EQ(Text(), "MAあlic");
  Press(SDL_SCANCODE_BACKSPACE);
  EXPECT_EQ(Text(), "MAlic") << "Backspace takes a whole character";
  Press(SDL_SCANCODE_END);
  Type("e\tx\n");
  EXPECT_EQ(Text(), "MAlicex") << "control characters are not typed";
  Press(SDL_SCANCODE_RETURN);
  DxPumpMessages();
  EXPECT_EQ(DxTextInputState(field), kDxTextInputFinished);
  Type("late");
  EXPECT_EQ(Text(), "MAlicex") << "a finished field takes nothing more";
}

TEST_F(TextInputFieldTest, CompositionShowsUntilCommitted) {
  Open(100, 1);
  Type("a");
  // The composition にほ has its cursor after the first character and adds nothing to the field's
  // text.
  Compose("にほ", 1);
  EXPECT_EQ(Text(), "a") << "the composition is not the text yet";
  Press(SDL_SCANCODE_RETURN);  // the input method's commit key
  // While a composition is open, Return, Escape and Backspace belong to the input method: the
  // field neither finishes, cancels (cancel is allowed here) nor deletes the a.
  Press(SDL_SCANCODE_ESCAPE);
  Press(SDL_SCANCODE_BACKSPACE);
  DxPumpMessages();
  EXPECT_EQ(DxTextInputState(field), kDxTextInputTyping) << "keys while composing belong to the input method";
  // The committed text arrives as ordinary text and ends the composition, so the next Return
  // finishes the field.
  Type("日本");
  EXPECT_EQ(Text(), "a日本");
  Press(SDL_SCANCODE_RETURN);
  DxPumpMessages();
  EXPECT_EQ(DxTextInputState(field), kDxTextInputFinished);
}

TEST_F(TextInputFieldTest, TheLengthLimitKeepsWholeCharacters) {
  Open(7, 0);
  Type("abあい");  // 2 + 3 + 3 bytes: the last character does not fit
  EXPECT_EQ(Text(), "abあ");
  // "abあ" is 5 bytes, so cd fills the limit of 7 exactly and the following e is refused.
  Type("cd");
  EXPECT_EQ(Text(), "abあcd");
  Type("e");
  EXPECT_EQ(Text(), "abあcd");
  // A string that is set is cut to the limit as well: nine digits become the first seven, and
  // typing onto a full field adds nothing.
  ASSERT_EQ(DxSetTextInputString(field, "123456789"), 0);
  EXPECT_EQ(Text(), "1234567");
  Type("x");
  EXPECT_EQ(Text(), "1234567");
  // A field never holds more than the largest maximum.
  int wide = DxNewTextInput(1 << 30, 0, 0, 0, 0, 0);
  ASSERT_EQ(DxSetTextInputString(wide, std::string(kDxTextInputMaxBytes + 10, 'z').c_str()), 0);
  std::string text;
  DxGetTextInputString(wide, &text);
  EXPECT_EQ(text.size(), static_cast<size_t>(kDxTextInputMaxBytes));
  EXPECT_EQ(DxDeleteHandle(wide), 0) << "the general delete routes text-input handles";
  EXPECT_EQ(DxTextInputState(wide), -1);
}

TEST_F(TextInputFieldTest, EscapeCancelsOnlyWhenAllowed) {
  for (int allowed : {0, 1}) {
    Open(20, allowed);
    Type("x");
    Press(SDL_SCANCODE_ESCAPE);
    DxPumpMessages();
    EXPECT_EQ(DxTextInputState(field), allowed ? kDxTextInputCancelled : kDxTextInputTyping) << allowed;
    EXPECT_EQ(DxDeleteTextInput(field), 0);
    EXPECT_EQ(DxDeleteTextInput(field), -1) << "a dead handle";
    field = 0;
  }
  std::string text = "kept";
  // An unknown handle fails and clears the output string rather than leaving its old content.
  EXPECT_EQ(DxGetTextInputString(12345, &text), -1);
  EXPECT_EQ(text, "");
  EXPECT_EQ(DxActivateTextInput(12345), -1);
  EXPECT_EQ(DxSetTextInputString(12345, "x"), -1);
}

TEST_F(TextInputFieldTest, TheFieldIsDrawnWithItsColours) {
  Open(100, 0);
  // The checks below pair the colours as text red, cursor green, composition background blue,
  // composing cursor yellow and underline magenta; the zeros and -1s are passed through.
  DxSetTextInputColours(DxColorValue(255, 0, 0), DxColorValue(0, 255, 0), DxColorValue(0, 0, 255),
                        DxColorValue(255, 255, 0), DxColorValue(255, 0, 255), 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1,
                        -1);
  auto count = [](int r, int g, int b) {
    // Counts exact colour matches in the top-left 300 x 60 pixels, reading each pixel as 0xRRGGBB
    // through the stride.
    platform::SurfaceView s = platform::BackBuffer();
    int n = 0;
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 300; ++x) {
        uint32_t c = s.pixels[y * s.stride + x];
        if (static_cast<int>((c >> 16) & 0xFF) == r && static_cast<int>((c >> 8) & 0xFF) == g &&
            static_cast<int>(c & 0xFF) == b)
          ++n;
      }
    }
    return n;
  };
  auto draw = [&] {
    // Clearing the whole screen to black first keeps pixels from an earlier draw out of the
    // counts.
    DxDrawRectangle(0, 0, 640, 480, DxColorValue(0, 0, 0), 1);
    ASSERT_EQ(DxDrawTextInput(10, 10, field, 1), 0);
  };
  draw();
  EXPECT_EQ(count(255, 0, 0), 0) << "no text yet";
  EXPECT_GT(count(0, 255, 0), 0) << "the cursor";
  Type("Alice");
  DxPumpMessages();
  draw();
  int textPixels = count(255, 0, 0);
  EXPECT_GT(textPixels, 20) << "the text";
  Compose("かな", 2);
  DxPumpMessages();
  draw();
  EXPECT_GT(count(0, 0, 255), 20) << "the composition's background";
  EXPECT_GT(count(255, 0, 255), 0) << "its underline";
  EXPECT_GT(count(255, 255, 0), 0) << "the cursor while composing";
  DxDrawRectangle(0, 0, 640, 480, DxColorValue(0, 0, 0), 1);
  // A last argument of 0 draws the field invisibly: the call still succeeds but puts no text
  // pixels.
  ASSERT_EQ(DxDrawTextInput(10, 10, field, 0), 0);
  EXPECT_EQ(count(255, 0, 0), 0) << "an invisible field draws nothing";
  EXPECT_EQ(DxDrawTextInput(10, 10, 12345, 1), -1);
}

}  // namespace
