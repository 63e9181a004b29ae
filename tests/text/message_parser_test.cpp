// The escape parser with a live variable store and databases: value escapes, nesting, the
// second pass, reports and the size limit.
#include <gtest/gtest.h>

#include "interp/variable_store.h"
#include "present/text/message_parser.h"
#include "tests/interp/interp_fixture.h"
#include "tests/text/text_test_support.h"

namespace {

class ParserTest : public interptest::InterpTest {
 protected:
  // Type 3 of the user database gets field kinds text, text and number and six entries, all empty
  // except entry 5, whose escape-bearing first cell and data name let the tests check the second
  // parse.
  void SetUp() override {
    InterpTest::SetUp();
    Database& db = gUserDatabase;
    db.types.resize(4);
    db.definitions.resize(4);
    DatabaseType& type = db.types[3];
    type.fieldKinds = {2000, 2001, 1000};  // text, text, number
    type.entries.resize(6);
    for (DataEntry& e : type.entries) {
      e.texts = {"", ""};
      e.ints = {0};
    }
    type.entries[5].texts = {"\\c[1]cell", "plain"};
    type.entries[5].ints = {77};
    db.definitions[3].name = "Items";
    db.definitions[3].dataNames.assign(6, "");
    db.definitions[3].dataNames[5] = "Sword\\v[1]";
  }
  // Number variables sit at 2000000 + n, so SetVariable(5, 42) writes 2000005.
  void SetVariable(int n, int value) { gVariables.SetNumber(2000000 + n, value); }
};

TEST_F(ParserTest, ValueEscapes) {
  SetVariable(1, 5);
  SetVariable(5, 42);
  SetVariable(7, 9);
  gVariables.SetString(3000000 + 1, "text");
  gVariables.SetNumber(2100000 + 2, 11);  // reserve set 1
  struct Case {
    const char* text;
    std::string parsed;
  };
  const Case cases[] = {
      {"\\v[\\v[1]]", "42"},
      {"a\\v[7]b", "a9b"},
      {"\\v1[2]", "11"},
      {"\\s[1]!", "text!"},
      {"\\udb[3]", "Items"},
      {"\\udb[3]: x", "Items: x"},
      {"\\udb[3:5:2]", "77"},
      {"\\udb[3:5:1]", "plain"},
      {"\\pic[4]", "<<NotFound>>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.parsed) << c.text;
  // A name or string cell is parsed once more: its escapes become values and codes too.
  EXPECT_EQ(Parse("\\udb[3:5]"), "Sword5");
  // Cell 0 holds \c[1]cell, which comes out as the code for \c[1] followed by the word.
  EXPECT_EQ(Parse("\\udb[3:5:0]"), Parse("\\c[1]") + "cell");
  // With the second argument true, the value escape becomes 5, while the colour escape and the
  // carriage return stay as written.
  EXPECT_EQ(Parse("Data\\v[1].txt\\c[2]\r", true), "Data5.txt\\c[2]\r");
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(ParserTest, SelfVariablesReadThroughTheirEvents) {
  MessageParseArgs args;
  args.mapEventId = 2;
  args.commonEventId = 1;
  args.mapId = gGameMap.mapId;
  // A map event's self variable sits at 1000000 + 10 × event + index, here 1000023. A common
  // event's self string sits at 15000000 + 100 × event + index, here 15000105.
  gVariables.SetNumber(1000000 + 10 * 2 + 3, 8);
  gVariables.SetString(15000000 + 100 * 1 + 5, "common text");
  EXPECT_EQ(ParseMessageCodes(args, "\\self[3]"), "8");
  EXPECT_EQ(gVariables.mapOverride, -1);  // used by the read
  EXPECT_EQ(ParseMessageCodes(args, "\\cself[5]"), "common text");
}

TEST_F(ParserTest, AtLineSetsSystemVariableZero) {
  MessageParseArgs at;
  at.atPrefix = true;
  // The leading @ line is removed and its number goes to system variable 0 (9000000). A lone "@34"
  // with no newline gives empty text and leaves the variable at 12.
  EXPECT_EQ(ParseMessageCodes(at, "@12\nHello"), "Hello");
  EXPECT_EQ(gVariables.GetNumber(9000000), 12);
  EXPECT_EQ(ParseMessageCodes(at, "@34"), "");
  EXPECT_EQ(gVariables.GetNumber(9000000), 12);
  EXPECT_EQ(TakeLog(), "");
  EXPECT_EQ(ParseMessageCodes(at, "@1234567890\nHi"), "Hi");
  EXPECT_EQ(gVariables.GetNumber(9000000), 0);
  EXPECT_NE(TakeLog(), "");
}

TEST_F(ParserTest, Reports) {
  SetVariable(7, 9);
  // With the bracket left open, the value is still read, the "[7" stays as text and the report
  // names the missing "]".
  EXPECT_EQ(Parse("\\v[7"), "9[7");
  EXPECT_TRUE(Logged(TakeLog(), "]"));
  // 12000 is cut to 9999 and written as three base-64 digits offset by 0x0e. Since 9999 = 2 × 4096
  // + 28 × 64 + 15, the digits are 2, 28 and 15.
  EXPECT_EQ(Parse("\\c[12000]"), Bytes({1, 6, 2, 0x0e + 2, 0x0e + 9999 / 64 % 64, 0x0e + 9999 % 64, 1}));
  EXPECT_TRUE(Logged(TakeLog(), "9999"));
  // The font size is stored plus 14, so 7 becomes 21 and -14 becomes 0; both values are reported.
  EXPECT_EQ(Parse("\\font[7]"), Bytes({1, 4, 0x11, 7 + 14, 1}));
  EXPECT_NE(TakeLog(), "");
  EXPECT_EQ(Parse("\\font[-14]"), Bytes({1, 4, 0x11, 0, 1}));
  EXPECT_NE(TakeLog(), "");
  bool testPlay = gStartup.testPlay;
  gStartup.testPlay = false;
  // The argument is stored plus 20 (200 gives 220) and is reported only under test play. The flag
  // is restored afterwards.
  EXPECT_EQ(Parse("\\-[200]"), Bytes({1, 3, 7, 220}));
  EXPECT_EQ(TakeLog(), "");
  gStartup.testPlay = true;
  Parse("\\-[200]");
  EXPECT_TRUE(Logged(TakeLog(), "200"));
  gStartup.testPlay = testPlay;
}

// Eighty 1 MiB expansions stop within one expansion of kParsedTextLimit, and the find/rfind check
// allows at most one "64" in the log.
TEST_F(ParserTest, ExpansionStopsAtTheLimitWithOneReport) {
  gVariables.SetString(3000000 + 1, std::string(1 << 20, 'x'));
  std::string text;
  for (int i = 0; i < 80; ++i) text += "\\s[1]";
  std::string parsed = Parse(text);
  EXPECT_LE(parsed.size(), kParsedTextLimit);
  EXPECT_GE(parsed.size(), kParsedTextLimit - (1 << 20));
  std::string log = TakeLog();
  EXPECT_EQ(log.find("64"), log.rfind("64"));  // reported once
  EXPECT_NE(log, "");
}

TEST_F(ParserTest, ManyEscapesInALongTextParseQuickly) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "ab\\s[1]\\c[2]";
  text += std::string(1 << 20, 'y');
  gVariables.SetString(3000000 + 1, "\\v[0]");
  std::string parsed = Parse(text);
  // The string variable's "\v[0]" is kept as five literal bytes, not parsed again. Each repetition
  // is 2 + 5 + 7 bytes, the 7 being the colour code.
  EXPECT_EQ(parsed.size(), 10000u * (2 + 5 + 7) + (1u << 20));
}

}  // namespace
