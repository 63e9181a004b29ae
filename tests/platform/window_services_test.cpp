// Message boxes and the clipboard, headless.
#include "platform/dx_system.h"
#include "platform/system_services.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(WindowMessageBox, WithoutADisplayTheTextGoesToStderrAndTheDefaultIsTaken) {
  // Overwrite flag 0 keeps any video driver already chosen and falls back to the dummy one only
  // when none is set.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  struct Case {
    platform::MessageBoxButtons buttons;
    platform::MessageBoxResult answer;
  };
  const Case cases[] = {
      {platform::MessageBoxButtons::Ok, platform::MessageBoxResult::Ok},
      {platform::MessageBoxButtons::OkCancel, platform::MessageBoxResult::Ok},
      {platform::MessageBoxButtons::YesNo, platform::MessageBoxResult::Yes},
  };
  // Each case runs once before the library starts and once after, so both paths must print the
  // text and return the default answer.
  for (bool started : {false, true}) {
    if (started) {
      ASSERT_EQ(DxStartLibrary(), 0);
    }
    for (const Case& c : cases) {
      testing::internal::CaptureStderr();
      // The expected answer is the first button of each set: Ok for Ok and OkCancel, Yes for
      // YesNo.
      EXPECT_EQ(platform::ShowMessageBox("起動に失敗しました。\r\n本文", "エラー", c.buttons), c.answer);
      std::string err = testing::internal::GetCapturedStderr();
      EXPECT_NE(err.find("起動に失敗しました。"), std::string::npos);
      EXPECT_NE(err.find("エラー"), std::string::npos);
    }
  }
  // Only the second pass started the library, so one shutdown here ends it.
  DxShutdownLibrary();
}

TEST(WindowClipboard, RoundTripsUtf8WhileStartedAndIsEmptyOtherwise) {
  EXPECT_EQ(platform::GetClipboardText(), "");
  // Before a start, setting fails and reading gives an empty string.
  EXPECT_FALSE(platform::SetClipboardText("before start"));
  ASSERT_EQ(DxStartLibrary(), 0);
  // The text holds non-ASCII characters and a newline, which must come back byte for byte.
  EXPECT_TRUE(platform::SetClipboardText("選択肢 Choice\n2"));
  EXPECT_EQ(platform::GetClipboardText(), "選択肢 Choice\n2");
  DxShutdownLibrary();
  EXPECT_EQ(platform::GetClipboardText(), "");
}

}  // namespace
