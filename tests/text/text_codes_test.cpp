// Escapes to control codes, the escape scanner and the conversions back to escapes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/text_utils.h"
#include "present/text/text_codes.h"
#include "present/text/text_conversions.h"
#include "data/save_stream.h"
#include "tests/text/text_test_support.h"

namespace {

// For parsing, text is the escape source and bytes the exact result; the conversion test reuses it
// with bytes as the expected escape text.
struct EscapeCase {
  const char* text;
  std::string bytes;
};

TEST(EscapeParser, DisplayEscapesBecomeTheirCodes) {
  // The \f[5000] case expects the digits of 999 and \sp[70000] those of 60000, so oversized
  // arguments are capped there. A doubled backslash and the unknown \q give the same three-byte
  // code followed by the rest. \r and \imgS keep their bracketed argument as plain text after the
  // code.
  const EscapeCase cases[] = {
      {"\\c[2]Hello", Bytes({1, 6, 2, 0x0e, 0x0e, 0x10, 1}) + "Hello"},
      {"\\sp[0]", Bytes({1, 6, 0x0c, 0x1d, 0x4d, 0x4d, 1})},
      {"\\mx[6000]", Bytes({1, 5, 0x18, 0xaa, 0x1e, 1})},
      {"\\mx[-6000]", Bytes({1, 5, 0x18, 0x0e, 0x0e, 1})},
      {"\\-[5]", Bytes({1, 3, 7, 0x7d})},
      {"\\i[5]", Bytes({1, 5, 0x16, 0x0e, 0x0e, 0x13})},
      {"\\font[2]", Bytes({1, 4, 0x11, 0x10, 1})},
      {"\\space[-3000]", Bytes({1, 4, 0x12, 0x0e, 0x0e})},
      {"\\c[-5]", Bytes({1, 6, 2, 0x0e, 0x0e, 0x0e, 1})},
      {"\\f[1]", Bytes({1, 5, 3, 0x0e, 0x10, 1})},
      {"\\f[5000]", Bytes({1, 5, 3, 0x0e + 999 / 64, 0x0e + 999 % 64, 1})},
      {"\\sp[70000]", Bytes({1, 6, 0x0c, 0x0e + 14, 0x0e + 60000 / 64 % 64, 0x0e + 60000 % 64, 1})},
      {"\\cE[-7]", Bytes({1, 5, 0x21, 0x0e, 0x0e, 0x0e})},
      {"\\wE[12]", Bytes({1, 5, 0x23, 0x0e, 0x13, 1})},
      {"\\\\c[2]", Bytes({1, 2, 1}) + "c[2]"},
      {"\\q", Bytes({1, 2, 1}) + "q"},
      {"<R>right", Bytes({1, 2, 0x15}) + "right"},
      {"\\r[湖,みずうみ]", Bytes({1, 2, 9}) + "湖,みずうみ]"},
      {"\\imgS[a.png]", Bytes({1, 2, 0x22}) + "a.png]"},
      {"\\sh+\\sh-\\A+\\A-", Bytes({1, 2, 0x28, 1, 2, 0x29, 1, 2, 0x1a, 1, 2, 0x1b})},
      {"A\r\nB", "A\nB"},
      {"plain text", "plain text"},
  };
  // The input is streamed on failure so the failing case is named.
  for (const EscapeCase& c : cases) EXPECT_EQ(Parse(c.text), c.bytes) << c.text;
}

TEST(EscapeParser, ValuesOnlyLeavesDisplayEscapesAsWritten) {
  // With the second argument true, display escapes, the carriage return and the doubled backslash
  // are all kept as written.
  EXPECT_EQ(Parse("\\c[2]A\r\\\\", true), "\\c[2]A\r\\\\");
  EXPECT_EQ(Parse("\\\\v[1]", true), "\\\\v[1]");
}

TEST(EscapeParser, PrefixSuffixAndAtLine) {
  std::string prefix = "<C>", suffix = "!";
  MessageParseArgs args;
  args.affixes = true;
  args.prefix = &prefix;
  args.suffix = &suffix;
  // The prefix is parsed into a code in front, while the suffix is appended as plain text; a null
  // suffix adds nothing.
  EXPECT_EQ(ParseMessageCodes(args, "Hi"), Bytes({1, 2, 0x14}) + "Hi!");
  args.suffix = nullptr;
  EXPECT_EQ(ParseMessageCodes(args, "Hi"), Bytes({1, 2, 0x14}) + "Hi");
  MessageParseArgs at;
  at.atPrefix = true;
  // With atPrefix, a leading @ line of digits is dropped along with its newline, however many
  // digits it has. Without a newline the whole text goes. A default MessageParseArgs leaves the
  // line in place.
  EXPECT_EQ(ParseMessageCodes(at, "@12\nHello"), "Hello");
  EXPECT_EQ(ParseMessageCodes(at, "@12"), "");
  EXPECT_EQ(ParseMessageCodes(at, "@1234567890\nHi"), "Hi");
  EXPECT_EQ(ParseMessageCodes(MessageParseArgs{}, "@12\nHello"), "@12\nHello");
}

TEST(EscapeParser, MissingCloseReplacesTheFirstTwoCharacters) {
  // The code takes the place of "\c"; the rest stays, the number still comes after "[".
  EXPECT_EQ(Parse("\\c[2"), Bytes({1, 6, 2, 0x0e, 0x0e, 0x10, 1}) + "[2");
  EXPECT_EQ(Parse("\\udb[3"), "\\udb[3");  // database escapes replace nothing
}

TEST(EscapeParser, HugeNumbersAndManyEscapesStayBounded) {
  // Clean under the undefined-behaviour checks: ids wrap like unsigned numbers.
  EXPECT_EQ(Parse("\\v[2147483647]\\v[99999999999]\\self[-2147483648]\\udb[2147483647:2147483647:2147483647]").find('\x01'),
            std::string::npos);
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "\\c[3]x";
  std::string parsed = Parse(many);
  // Each "\c[3]x" becomes the seven-byte colour code plus the x, so 20000 repeats must give
  // exactly 160000 bytes.
  EXPECT_EQ(parsed.size(), static_cast<size_t>(20000 * 8));
}

TEST(TokenScanner, ListsTheEscapesOfAText) {
  struct Case {
    std::string text;
    bool valuesOnly;
    std::vector<int> kinds;
    std::vector<int> positions;
  };
  // Positions are byte offsets. In "漢\E" the escape starts at 3 because the character takes three
  // UTF-8 bytes. In "\v[\v[1]]" the outer and inner escapes are both listed, at 0 and 3. With
  // valuesOnly only value escapes such as \v3 remain.
  const Case cases[] = {
      {"", false, {}, {}},
      {"\\\\v[1]", false, {1}, {0}},
      {"\\\\v[1]", true, {}, {}},
      {"\\q", false, {2}, {0}},
      {"\\p", false, {}, {}},
      {"\\pi", false, {}, {}},
      {"a\\", false, {2}, {1}},
      {"<R>", false, {125}, {0}},
      {"<r><R", false, {}, {}},
      {"x\\v[", false, {}, {}},
      {"x\\c[", false, {101}, {1}},
      {"\\v[\\v[1]]", false, {10, 10}, {0, 3}},
      {"\\v0[1]\\v[[1]", false, {}, {}},
      {"\\v3[1]\\sysS[2]\\cself[1]\\pic[1]", false, {13, 41, 31, 150}, {0, 6, 14, 23}},
      {"\\v3[1]\\pic[1]", true, {13}, {0}},
      {"A\rB", false, {100}, {1}},
      {"漢\\E", false, {105}, {3}},
      // Codes already in the text are stepped over whatever their argument bytes hold.
      {Bytes({1, 6, 2, '\\', 'E', '<', 1}) + "\\N", false, {106}, {7}},
      // A stray 0x01 and a cut code are plain bytes.
      {Bytes({1, 9}) + "\\N" + Bytes({1, 6, 2}), false, {106}, {2}},
      {"\\sh+\\sh-\\A+\\isize[1]\\f+[1]\\bx[1]", false, {148, 149, 132, 145, 147, 146}, {0, 4, 8, 11, 20, 26}},
  };
  for (const Case& c : cases) {
    std::vector<int> kinds, positions;
    // Fills kinds and positions in step, one entry per escape found.
    TokenizeMessageCodes(c.text, c.valuesOnly, kinds, positions);
    EXPECT_EQ(kinds, c.kinds) << c.text;
    EXPECT_EQ(positions, c.positions) << c.text;
  }
}

TEST(CodeReader, LengthOfCodesCutAndStray) {
  struct Case {
    std::string text;
    size_t pos;
    size_t length;
  };
  // A length of 0 marks a code cut by the end of the text or lacking its class byte. The class
  // bytes 2 and 6 give lengths 3 and 7. Class bytes 0, 1 and 7 count just the 0x01 as one byte.
  const Case cases[] = {
      {Bytes({1, 2, 5}), 0, 3},     {Bytes({1, 6, 2, 14, 14, 14, 1}), 0, 7},
      {Bytes({1, 6, 2, 14}), 0, 0},  // runs past the end
      {Bytes({1}), 0, 0},            // no class byte
      {Bytes({1, 1, 'a'}), 0, 1},    {Bytes({1, 7, 'a', 'b', 'c', 'd', 'e', 'f', 'g'}), 0, 1},
      {Bytes({1, 0}), 0, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ControlCodeLength(c.text, c.pos), c.length);
  // Counts the bytes of the character at the position: 3 for 漢, only the 2 present when the
  // sequence is cut, and 0 at the end of the text.
  EXPECT_EQ(Utf8CharLength("漢", 0), 3u);
  EXPECT_EQ(Utf8CharLength(Bytes({0xE6, 0xBC}), 0), 2u);  // cut: only the bytes left
  EXPECT_EQ(Utf8CharLength("a", 1), 0u);
}

TEST(CodeArguments, DecodedArgumentsStayInTheirRanges) {
  struct Case {
    std::string code;
    int value;
  };
  // Each argument is checked at its bounds. Low bytes give -1 for icon and edge colour, 0 for edge
  // width, colour and font slot, -100 for letter spacing and -1000 for line spacing. High bytes
  // cap a pen move at 5000.
  const Case cases[] = {
      {Bytes({1, 5, 0x16, 0x0d, 0x0d, 0x0d}), -1},         // icon below 0: no icon
      {Bytes({1, 5, 0x16, 0x0e, 0x0e, 0x13}), 5},
      {Bytes({1, 5, 0x23, 0x0d, 0x0d, 1}), 0},             // edge width never below 0
      {Bytes({1, 5, 0x23, 0x0e, 0x1a, 1}), 9},             // 12 gives 9
      {Bytes({1, 6, 2, 0x0d, 0x0d, 0x0d, 1}), 0},          // colour
      {Bytes({1, 3, 7, 0x00}), -100},                      // letter spacing
      {Bytes({1, 4, 0x11, 0x02, 1}), 0},                   // font slot
      {Bytes({1, 4, 0x12, 0x0d, 0x0d}), -1000},            // line spacing
      {Bytes({1, 5, 0x18, 0xff, 0xff, 1}), 5000},          // pen move
      {Bytes({1, 5, 0x21, 0x0e, 0x0e, 0x0e}), -1},         // edge colour
      {Bytes({1, 2, 0x16}), -1},                           // icon code without its bytes
  };
  // The size is streamed rather than the code, whose bytes may not print.
  for (const Case& c : cases) EXPECT_EQ(ControlCodeArgument(c.code, 0), c.value) << c.code.size();
}

TEST(CodeConversions, UpgradeLegacyCodes) {
  // A legacy colour code with the 1, 2 prefix gains a length byte and becomes 1, 6, 2 with its
  // argument bytes kept; 1, 1 and 1, 0x1f both become 1, 2, 1, while 1, 0x30 passes through.
  EXPECT_EQ(UpgradeLegacyTextCodes(Bytes({'A', 1, 2, 0x0e, 0x0e, 0x10, 1, 'B'})),
            Bytes({'A', 1, 6, 2, 0x0e, 0x0e, 0x10, 1, 'B'}));
  EXPECT_EQ(UpgradeLegacyTextCodes(Bytes({1, 1})), Bytes({1, 2, 1}));
  EXPECT_EQ(UpgradeLegacyTextCodes(Bytes({1, 0x1f})), Bytes({1, 2, 1}));
  EXPECT_EQ(UpgradeLegacyTextCodes(Bytes({1, 0x30})), Bytes({1, 0x30}));
  EXPECT_EQ(UpgradeLegacyTextCodes("no codes"), "no codes");
  EXPECT_EQ(UpgradeLegacyTextCodes(""), "");
  // Cut at the end: the argument bytes that are there are kept.
  EXPECT_EQ(UpgradeLegacyTextCodes(Bytes({1, 2, 0x0e})), Bytes({1, 6, 2, 0x0e}));
  // A lone 0x01 at the end stays as it is.
  EXPECT_EQ(UpgradeLegacyTextCodes(Bytes({1})), Bytes({1}));
}

TEST(CodeConversions, CodesBackToEscapes) {
  // Codes with an escape form come back as that escape, and colour codes stay as bytes. The font
  // size, icon and move codes in these cases vanish, and an escaped backslash becomes a single
  // one.
  const EscapeCase cases[] = {
      {"", ""},
      {"<R>right", "<R>right"},
      {"\\c[2]Hi\\.", Bytes({1, 6, 2, 0x0e, 0x0e, 0x10, 1}) + "Hi\\."},
      {"\\f[30]Big\\i[3]", "Big"},
      {"\\m[20]\\f+[2]Hi", "Hi"},
      {"Bye\\^", "Bye\\^"},
      {"\\\\", "\\"},
      {"\\E\\N\\r[a,b]\\<\\>\\!<L><C>\\img[x]\\imgS[y]\\A+\\A-\\sh+\\sh-",
       "\\E\\N\\r[a,b]\\<\\>\\!<L><C>\\img[x]\\imgS[y]\\A+\\A-\\sh+\\sh-"},
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(ConvertCodesToEscapes(Parse(c.text)), c.bytes) << c.text;
  // Damaged data ends too: an unknown class-2 code is dropped, a cut class-5 code removed.
  EXPECT_EQ(ConvertCodesToEscapes(Bytes({'a', 1, 2, 0x77, 'b'})), "ab");
  EXPECT_EQ(ConvertCodesToEscapes(Bytes({'a', 1, 5, 0x16})), "a");
  EXPECT_EQ(ConvertCodesToEscapes(Bytes({'a', 1, 2})), "a");
  // Removing a code can join a 0x01 with a following 02: that pair is a code in its turn.
  EXPECT_EQ(ConvertCodesToEscapes(Bytes({1, 1, 5, 'a', 'b', 'c', 'd', 2, 5})), "\\E");
  // Also writes each newline as \n once the codes are converted.
  EXPECT_EQ(ConvertCodesAndNewlinesToEscapes("a\nb"), "a\\nb");
  EXPECT_EQ(ConvertCodesAndNewlinesToEscapes(Parse("\\E\n")), "\\E\\n");
  // Only the escaped-backslash code turns back into a backslash; other codes, such as colour, stay
  // as bytes.
  EXPECT_EQ(RestoreBackslashCodes(Bytes({1, 2, 1}) + "x\\y"), "\\x\\y");
  EXPECT_EQ(RestoreBackslashCodes(Parse("\\c[1]")), Parse("\\c[1]"));
  EXPECT_EQ(RestoreBackslashCodes(""), "");
}

}  // namespace
