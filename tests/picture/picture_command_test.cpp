// The picture command's decoding into the range forms, and the watch line's layout.
#include "present/picture/picture_command.h"

#include "data/event_command.h"
#include "dict/message_dictionary.h"
#include "interp/event_interpreter.h"
#include "interp/variable_store.h"
#include "present/text/message_parser.h"
#include "tests/picture/picture_test_support.h"

namespace {

// Operands are literal values; string variable 5 holds "a.png".
class LiteralReader : public PictureCommandReader {
 public:
  int32_t Read(int32_t operand) override { return operand; }
  std::string NameFromVariable(int32_t id, bool) override { return id == 5 ? "a.png" : ""; }
  std::string ExpandText(const std::string& text) override { return text; }
};

EventCommand PictureCommand(std::vector<int32_t> args, std::string name = "a.png") {
  EventCommand c;
  c.args = std::move(args);
  c.args.insert(c.args.begin(), 150);
  c.strings.push_back(std::move(name));
  return c;
}

class PictureCommandTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    WriteSolidPng("a.png", 16, 16, 0xFFFFFFFFu);
  }
  LiteralReader reader;
};

// args from 1: operation word, number, time, divX, divY, pattern, opacity, x, y, zoom, angle,
// string variable, tone, delay, range end, red, green, blue, zoom y.
TEST_F(PictureCommandTest, ShowsARangeWhateverItsOrder) {
  const int32_t range = 1 << 24;
  RunPictureCommand(PictureCommand({range, 10, 0, 1, 1, 1, 255, 20, 30, 100, 0, 0, 0x646464, 0, 5}), reader);
  EXPECT_EQ(Numbers(), (std::vector<int>{5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(Find(7)->x, 20);
  EXPECT_EQ(Find(7)->fileName, "a.png");
  // Without the range bit only the first number is shown.
  RunPictureCommand(PictureCommand({0, 40, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, 0x646464, 0, 50}), reader);
  EXPECT_EQ(Numbers().back(), 40);
}

TEST_F(PictureCommandTest, ToneComponentsAreClamped) {
  const int32_t separate = 0x2000000;
  RunPictureCommand(PictureCommand({0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, separate, 0, 0, 250, -5, 100}), reader);
  PictureRecord& p = *Find(1);
  EXPECT_EQ(p.colorR, 254) << "250 is taken as 200: trunc(100 x 2.55), 2.55 being just below in binary";
  EXPECT_EQ(p.colorG, -254) << "-5 is taken as 0";
  EXPECT_EQ(p.colorB, 0);
}

TEST_F(PictureCommandTest, ZoomFormsAnchorFlagsAndOperations) {
  struct Case {
    int form;
    double zoomX, zoomY;
  };
  const Case forms[] = {{0, 150, 150}, {1, 100, 150}, {2, 150, 100}, {3, 150, 70}, {4, 100, 100}, {9, 100, 100}};
  for (const Case& f : forms) {
    ResetPictures();
    RunPictureCommand(PictureCommand({f.form << 20 | 1 << 12 | 2 << 8 | 1 << 25, 1, 0, 1, 1, 1, 255, 0, 0, 150, 0, 0,
                                      0x646464, 0, 0, 100, 100, 100, 70}),
                      reader);
    PictureRecord& p = *Find(1);
    EXPECT_EQ(p.zoomX, f.zoomX) << f.form;
    EXPECT_EQ(p.zoomY, f.zoomY) << f.form;
    EXPECT_EQ(p.anchor, 1);
    EXPECT_EQ(p.blendMode, 2);
    EXPECT_EQ(p.followsMap, 1);
  }
  // Show type 1 takes the name from a string variable.
  RunPictureCommand(PictureCommand({1 << 4, 2, 0, 1, 1, 1, 255, 0, 0, 100, 0, 5}, "ignored.png"), reader);
  EXPECT_EQ(Find(2)->fileName, "a.png");
  // Move, erase with a delay, and the delay reset.
  RunPictureCommand(PictureCommand({1, 2, 0, 0, 0, -1000000, -1000000, 33, 44, 100, 0, 0, 0x646464, 0}), reader);
  EXPECT_EQ(Find(2)->x, 33);
  RunPictureCommand(PictureCommand({2, 2, 10, 3}), reader);
  EXPECT_EQ(Find(2)->delayed.size(), 1u);
  RunPictureCommand(PictureCommand({3, 2}), reader);
  EXPECT_TRUE(Find(2)->delayed.empty());
  RunPictureCommand(PictureCommand({2, 2, 0}), reader);
  UpdateAllPictures();
  EXPECT_EQ(Find(2), nullptr);
}

TEST_F(PictureCommandTest, RunsThroughTheInterpreter) {
  std::vector<EventCommand> list = {PictureCommand({1 << 24, 10, 0, 1, 1, 1, 255, 7, 8, 100, 0, 0, 0x646464, 0, 5}),
                                    MakeEndCommand()};
  EventInterpreter interpreter;
  interpreter.Start(&list, -1, -1);
  interpreter.ExecuteCommands();
  EXPECT_EQ(Numbers(), (std::vector<int>{5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(Find(5)->y, 8);
  EXPECT_EQ(Find(5)->colorR, 0) << "the tone word is taken as written, not read as a variable id";
}

// A name held by a string variable may carry parsed codes: they go back to escapes (and, for
// image files, line breaks to "\\n") before the name reaches the pictures.
TEST_F(PictureCommandTest, NamesFromStringVariablesLoseTheirCodes) {
  VariableStore saved = gVariables;
  WriteSolidPng("a/nb.png", 8, 8, 0xFFFFFFFFu);  // where "a\\nb.png" leads: the backslash separates folders
  gVariables.stringVariables = {ParseMessageCodes(MessageParseArgs{}, "\\f[30]a.png"), "a\nb.png",
                                ParseMessageCodes(MessageParseArgs{}, "<SQUARE>\\i[2]")};
  std::vector<EventCommand> list = {
      PictureCommand({1 << 4, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 3000000, 0x646464, 0}),
      PictureCommand({1 << 4, 2, 0, 1, 1, 1, 255, 0, 0, 100, 0, 3000001, 0x646464, 0}),
      PictureCommand({4 << 4, 3, 0, 10, 10, 1, 255, 0, 0, 100, 0, 3000002, 0x646464, 0}),
      MakeEndCommand()};
  EventInterpreter interpreter;
  interpreter.Start(&list, -1, -1);
  interpreter.ExecuteCommands();
  ASSERT_NE(Find(1), nullptr);
  EXPECT_EQ(Find(1)->fileName, "a.png");
  EXPECT_NE(Find(1)->graph, 0) << "the size code is dropped, so the file is found";
  ASSERT_NE(Find(2), nullptr);
  EXPECT_EQ(Find(2)->fileName, "a\\nb.png") << "a line break is written as the two characters";
  ASSERT_NE(Find(3), nullptr);
  EXPECT_EQ(Find(3)->fileName, "<SQUARE>");
  gVariables = saved;
}

TEST_F(PictureCommandTest, WatchLineLayout) {
  int savedMap = gRunningPoint.mapEventId, savedCommon = gRunningPoint.commonEventId, savedLine = gRunningPoint.line;
  int savedLanguage = gLanguage;
  gRunningPoint.mapEventId = -1;
  gRunningPoint.commonEventId = 30;
  gRunningPoint.line = 12;
  gLanguage = 0;
  EXPECT_EQ(FormatPictureWatchLine(5, "New/D"), "# PictureWatch=> 5 <New/D>\r\n     -->[ｺﾓﾝ30/12行]");
  gLanguage = 1;
  EXPECT_EQ(FormatPictureWatchLine(5, "New/D"), "# PictureWatch=> 5 <New/D>\r\n     -->[Common30/12line]");
  gRunningPoint.mapEventId = 3;
  gRunningPoint.commonEventId = -1;
  gRunningPoint.line = 7;
  EXPECT_EQ(FormatPictureWatchLine(9, "Move/D"), "# PictureWatch=> 9 <Move/D>\r\n     -->[MapEv3/7line]");
  // With the debug window closed no picture is watched.
  PictureRecord p;
  p.number = 9;
  EXPECT_EQ(LogPictureWatch(p, 1), "");
  gLanguage = savedLanguage;
  gRunningPoint.mapEventId = savedMap;
  gRunningPoint.commonEventId = savedCommon;
  gRunningPoint.line = savedLine;
}

}  // namespace
