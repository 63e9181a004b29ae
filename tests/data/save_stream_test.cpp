/*
 * Checks SaveStream's two-pass writing: a measuring pass only advances Position, then BeginWrite
 * sizes the buffer to that count plus 100 spare bytes before the same writes run again. Reads
 * begin with BeginRead on a byte vector, and a read that runs short returns false and sets
 * overrun. Numbers are little-endian. Long and short texts carry a 4- or 2-byte length that counts
 * a terminating 0, while exact texts have a 4-byte length and no terminator.
 */
#include "data/save_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void WriteSample(SaveStream& s, const std::string& longText) {
  s.WriteByte(0xAB);
  s.WriteInt16(-2);
  s.WriteInt32(0x12345678);
  s.WriteDouble(1.5);
  s.WriteText(longText);
  s.WriteShortText("ab");
}

// Copies only the first Position bytes, since the buffer keeps spare room past the written data.
std::vector<uint8_t> Written(const SaveStream& s) {
  return std::vector<uint8_t>(s.Buffer().begin(), s.Buffer().begin() + s.Position());
}

TEST(SaveStreamTest, MeasuringAndWritingPassesAgree) {
  SaveStream s;
  s.BeginMeasure();
  WriteSample(s, "hello");
  const int64_t measured = s.Position();
  EXPECT_TRUE(s.Buffer().empty());
  s.BeginWrite();
  // For "hello" the measured total is 7 + 8 + 10 + 5 = 30 bytes, so Size must be 130.
  EXPECT_EQ(s.Size(), measured + 100);
  WriteSample(s, "hello");
  EXPECT_EQ(s.Position(), measured);
  EXPECT_FALSE(s.overrun);
  const std::vector<uint8_t> expected = {
      0xAB, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12,        // byte, int16 -2, int32
      0, 0, 0, 0, 0, 0, 0xF8, 0x3F,                     // 1.5
      6, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0,           // long text
      3, 0, 'a', 'b', 0};                               // short text
  EXPECT_EQ(Written(s), expected);
  EXPECT_EQ(s.version, SaveStream::kWriteVersion);
}

TEST(SaveStreamTest, ItemsReadBackAndShortReadsSetTheOverrunFlag) {
  SaveStream w;
  w.BeginMeasure();
  WriteSample(w, "text\x01\x03xy");
  w.BeginWrite();
  WriteSample(w, "text\x01\x03xy");
  std::vector<uint8_t> bytes = Written(w);

  // Every prefix, from empty to whole, is read. Only the whole may succeed, each shorter cut must
  // set overrun, and Position must never pass Size.
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    SaveStream r;
    r.BeginRead(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
    uint8_t b = 0;
    int16_t h = 0;
    int32_t i = 0;
    double d = 0;
    std::string t1, t2;
    bool ok = r.ReadByte(b) && r.ReadInt16(h) && r.ReadInt32(i) && r.ReadDouble(d) &&
              r.ReadText(t1) && r.ReadShortText(t2);
    EXPECT_EQ(ok, cut == bytes.size()) << cut;
    EXPECT_EQ(r.overrun, !ok) << cut;
    EXPECT_LE(r.Position(), r.Size());
    if (ok) {
      EXPECT_EQ(b, 0xAB);
      EXPECT_EQ(h, -2);
      EXPECT_EQ(i, 0x12345678);
      EXPECT_EQ(d, 1.5);
      EXPECT_EQ(t1, "text\x01\x03xy");
      EXPECT_EQ(t2, "ab");
    }
  }
}

TEST(SaveStreamTest, TextLengthsFromDamagedData) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool ok;
    std::string text;
  };
  // 0xFFFFFFFF reads as length -1 and gives an empty text, while 0x7FFFFFFF asks for far more
  // bytes than follow. t starts as "old", so a success must replace it.
  const Case cases[] = {
      {{3, 0, 0, 0, 'a', 0, 'b'}, true, "a"},          // the text ends at the first 0
      {{0, 0, 0, 0}, true, ""},                        // no bytes at all
      {{0xFF, 0xFF, 0xFF, 0xFF}, true, ""},            // a negative length holds nothing
      {{0xFF, 0xFF, 0xFF, 0x7F, 'a'}, false, ""},      // longer than the data
      {{2, 0, 0, 0, 'a', 'b'}, true, "ab"},            // no terminating 0
  };
  for (const Case& c : cases) {
    SaveStream r;
    r.BeginRead(c.bytes);
    std::string t = "old";
    EXPECT_EQ(r.ReadText(t), c.ok);
    EXPECT_EQ(r.overrun, !c.ok);
    if (c.ok) {
      EXPECT_EQ(t, c.text);
    }
  }
}

TEST(SaveStreamTest, CountsAreCheckedAgainstTheBytesLeft) {
  SaveStream r;
  r.BeginRead(std::vector<uint8_t>(10, 0));
  // Ten bytes are left: 0×4, 2×4 = 8 and 5×2 = 10 fit, but 3×4 = 12 does not.
  EXPECT_TRUE(r.CheckCount(0, 4));
  EXPECT_TRUE(r.CheckCount(2, 4));
  EXPECT_TRUE(r.CheckCount(5, 2));
  EXPECT_FALSE(r.overrun);
  EXPECT_FALSE(r.CheckCount(3, 4));
  EXPECT_TRUE(r.overrun);
  r.overrun = false;
  EXPECT_FALSE(r.CheckCount(-1, 1));
  EXPECT_TRUE(r.overrun);
  r.overrun = false;
  // The product overflows int64, and the check must still refuse it.
  EXPECT_FALSE(r.CheckCount(INT64_MAX, 8));
}

TEST(SaveStreamTest, ShortTextsAreCutToWhatTheirLengthCounts) {
  // 21845 three-byte characters: the cut must not split one.
  std::string text;
  // That makes 65535 bytes. The 2-byte length also counts the terminating 0, so 65534 text bytes
  // fit, and 65534 − 65534 % 3 = 65532 keeps 21844 whole characters.
  for (int i = 0; i < 21845; ++i) text += "\xE3\x81\x82";
  SaveStream s;
  s.BeginMeasure();
  s.WriteShortText(text);
  s.BeginWrite();
  s.WriteShortText(text);
  SaveStream r;
  r.BeginRead(Written(s));
  std::string back;
  ASSERT_TRUE(r.ReadShortText(back));
  EXPECT_EQ(back.size(), 65534u - 65534u % 3);
  EXPECT_EQ(back, text.substr(0, back.size()));
}

TEST(SaveStreamTest, ShortTextLengthsAreUnsignedAndExactTextsHaveNoTerminator) {
  SaveStream s;
  s.BeginMeasure();
  s.WriteShortText(std::string(40000, 'x'));
  s.WriteExactText("ab");
  s.WriteExactText("");
  s.WriteInt32(7);
  s.BeginWrite();
  s.WriteShortText(std::string(40000, 'x'));
  s.WriteExactText("ab");
  s.WriteExactText("");
  s.WriteInt32(7);
  std::vector<uint8_t> bytes = Written(s);
  // 2 + 40001 for the short text (40001 is beyond a signed 16-bit length), 4 + 2 and 4 for the two
  // exact texts, and 4 for the int32.
  EXPECT_EQ(bytes.size(), 2u + 40001u + 4u + 2u + 4u + 4u);
  SaveStream r;
  r.BeginRead(bytes);
  std::string a, b, c = "old";
  int32_t seven = 0;
  ASSERT_TRUE(r.ReadShortText(a) && r.ReadExactText(b) && r.ReadExactText(c) && r.ReadInt32(seven));
  EXPECT_EQ(a.size(), 40000u);
  EXPECT_EQ(b, "ab");
  EXPECT_EQ(c, "");
  EXPECT_EQ(seven, 7);
  // An exact text keeps a 0 inside it.
  SaveStream z;
  z.BeginRead({3, 0, 0, 0, 'a', 0, 'b'});
  ASSERT_TRUE(z.ReadExactText(a));
  EXPECT_EQ(a, std::string("a\0b", 3));
}

TEST(SaveStreamTest, OldDisplayCodesAreRewrittenOnlyWhenAskedAndOnlyBeforeVersion125) {
  // The current form has 0x06 inserted after the leading 0x01. Reading rewrites old into it only
  // when upgrading is asked and the reader's version is below 125.
  const std::string old("\x01\x02\x0e\x0e\x10\x01Hi", 8);
  const std::string current("\x01\x06\x02\x0e\x0e\x10\x01Hi", 9);
  SaveStream s;
  s.BeginMeasure();
  s.WriteText(old);
  s.BeginWrite();
  s.WriteText(old);
  std::vector<uint8_t> bytes = Written(s);
  struct Case {
    int16_t version;
    bool upgrade;
    const std::string& expected;
  } cases[] = {{124, true, current}, {124, false, old}, {125, true, old}, {96, true, current}};
  for (const Case& c : cases) {
    SaveStream r;
    r.BeginRead(bytes);
    r.version = c.version;
    std::string text;
    ASSERT_TRUE(r.ReadText(text, c.upgrade));
    EXPECT_EQ(text, c.expected) << c.version << " " << c.upgrade;
  }
}

TEST(SaveStreamTest, AWriterThatBreaksTheTwoPassRuleCannotOverflow) {
  SaveStream s;
  s.BeginMeasure();
  s.WriteInt32(1);
  // 104 bytes hold 26 int32 values, so the later writes must set overrun without Position passing
  // Size.
  s.BeginWrite();  // 104 bytes
  for (int i = 0; i < 30; ++i) s.WriteInt32(i);
  EXPECT_TRUE(s.overrun);
  EXPECT_LE(s.Position(), s.Size());
}

}  // namespace
