/*
 * Checks that the debug data overlay, laid out for a 640-pixel-wide screen, gives the expected
 * summary line and puts each list's heading and entries at the expected x and y. Entries wrap onto
 * new lines where the layout demands it. Find looks lines up by their exact text.
 */
#include "app/debug_data_overlay.h"

#include <gtest/gtest.h>

#include "dict/message_dictionary.h"

namespace {

// Returns the first line with exactly this text, or null, so a repeated text only ever finds its
// first copy.
const DebugTextLine* Find(const std::vector<DebugTextLine>& lines, const std::string& text) {
  for (const DebugTextLine& line : lines)
    if (line.text == text) return &line;
  return nullptr;
}

TEST(DebugDataOverlay, LayoutWrapsEachListWhereTheScreenAsks) {
  gLanguage = 0;
  DebugDataFacts f;
  f.pictureCount = 3;
  f.pictureFileCount = 2;
  f.spriteCount = 40;
  f.soundCount = 5;
  // Slots step 60 pixels from x 120, so slot 8 sits at 540; slot 9 would start at 600, beyond 640
  // less 50, and wraps.
  for (int i = 1; i <= 9; ++i) f.parallelSlots.push_back({i, i * 10});
  // Five entries, so the fifth starts a new line after four; each expected count is one less, as
  // 12 becomes "11行".
  f.mainChain = {{5, -1, 12, true}, {-1, 30, 3, true}, {-1, 31, 1, true}, {-1, 32, 8, true}, {-1, 33, 2, false}};
  f.pictureFiles = {"a.png"};
  f.spriteFiles = {"s1.png", "s2.png"};
  // Twelve numbers 0 to 1100: 1000, index 10, ends the first row at x 600, so 1100 wraps to y 334.
  for (int i = 0; i < 12; ++i) f.pictureNumbers.push_back(i * 100);
  std::vector<DebugTextLine> lines = LayoutDebugDataOverlay(f, 640);

  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].text, "[デバッグデータ]　　[ピクチャ 3(画像数2)] ｽﾌﾟﾗｲﾄ数 40 / [音声数 5]");
  struct { std::string text; int x, y; } cases[] = {
      {"[実行中並列コモン]", 0, 22},
      {"1(10),", 120, 22},
      {"8(80),", 540, 22},
      {"9(90),", 0, 34},  // past the screen width less 50: the next line
      {"[実行中イベント]", 0, 49},
      {"<Ev5 11行> -> < ｺﾓﾝ30 2行> -> < ｺﾓﾝ31 0行> -> < ｺﾓﾝ32 7行> -> ", 120, 49},
      {"< ｺﾓﾝ33 2行>", 10, 61},  // after every fourth entry a new line
      {"[読込ピクチャ]", 0, 83},
      {"a.png", 0, 95},
      {"[読込サウンド]", 0, 107},
      {"[読込スプライト]", 320, 62},
      {"s2.png", 320, 88},
      {"0,", 0, 322},
      {"1000,", 600, 322},  // the entry with index 10 ends the first row
      {"1100,", 0, 334},
  };
  for (auto& c : cases) {
    const DebugTextLine* line = Find(lines, c.text);
    // Asserting stops this case before a missing line is dereferenced below.
    ASSERT_NE(line, nullptr) << c.text;
    EXPECT_EQ(line->x, c.x) << c.text;
    EXPECT_EQ(line->y, c.y) << c.text;
  }
  EXPECT_TRUE(Find(lines, "[実行中イベント]")->heading);
  EXPECT_TRUE(Find(lines, "0,")->onBand);
  EXPECT_FALSE(Find(lines, "s2.png")->onBand);
}

}  // namespace
