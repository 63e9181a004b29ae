/*
 * Checks the data-file envelope. The tests cover the runtime-compatible random generator, the byte
 * scrambler and its checksum modes, and where the writer places header fields for the three header
 * forms. They also cover OpenEnvelope and EnvelopeChecksumMatches round trips under single-byte
 * damage and every truncation, the bounded cursor reads and the legacy code page lookup. The last
 * tests cover renaming a broken file and the fatal verify path. Files are built in memory with
 * WrapDataFile and ByteWriter and read through DataFileCursor. OpenEnvelope runs first, then the
 * body is read, then the checksum is asked once the cursor has reached the end.
 */
#include <gtest/gtest.h>

#include "services/startup_facts.h"
#include "data/crt_random.h"
#include "data/data_file_envelope.h"
#include "tests/data/envelope_temp_folder.h"
#include "tools/writers/byte_writer.h"
#include "tools/writers/envelope_writer.h"

namespace {

// Seed 1 must yield the runtime's known sequence. Reseeding with 0 restarts from a different
// point.
TEST(CrtRandom, FollowsTheWindowsRuntimeSequence) {
  CrtRandom r(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int e : expected) EXPECT_EQ(r.Next(), e);
  r.Seed(0);
  EXPECT_EQ(r.Next(), 38);
  EXPECT_EQ(r.Next(), 7719);
}

// The fourth and fifth arguments are the seed count and the seeds. Mode 0 only scrambles, and
// running it twice restores the input.
TEST(ScrambleDataFile, KnownBytesAndSelfInverse) {
  // Seeds 1, 0, 7 with strides 1, 2, 5 over twelve zero bytes: a zero seed still runs its pass.
  std::vector<unsigned char> buffer(12, 0);
  const uint8_t seeds[3] = {1, 0, 7};
  ScrambleDataFile(buffer, 0, 12, 3, seeds, 0, nullptr);
  EXPECT_EQ(buffer, (std::vector<unsigned char>{0, 4, 0, 6, 1, 7, 2, 7, 4, 5, 0, 6}));
  ScrambleDataFile(buffer, 0, 12, 3, seeds, 0, nullptr);
  EXPECT_EQ(buffer, std::vector<unsigned char>(12, 0));

  // Mode -3 stores the sum of the plain bytes, then scrambles; mode 3 verifies the plain bytes.
  std::vector<unsigned char> data = {200, 100, 7, 1};
  uint8_t checksum = 0;
  ScrambleDataFile(data, 0, 4, 3, seeds, -3, &checksum);
  // The checksum is a byte-wide sum: 308 wraps to 52.
  EXPECT_EQ(checksum, static_cast<uint8_t>(200 + 100 + 7 + 1));
  // Scrambling again restores the plain bytes, which mode 3 then checks against the stored sum
  // without any seeds.
  ScrambleDataFile(data, 0, 4, 3, seeds, 0, nullptr);
  EXPECT_TRUE(ScrambleDataFile(data, 0, 4, 0, nullptr, 3, &checksum));
  data[1] ^= 1;
  EXPECT_FALSE(ScrambleDataFile(data, 0, 4, 0, nullptr, 3, &checksum));

  // Three zero seeds: nothing is summed, scrambled or checked.
  const uint8_t zero[3] = {0, 0, 0};
  std::vector<unsigned char> same = {1, 2, 3};
  uint8_t untouched = 99;
  EXPECT_TRUE(ScrambleDataFile(same, 0, 3, 3, zero, -3, &untouched));
  EXPECT_EQ(same, (std::vector<unsigned char>{1, 2, 3}));
  EXPECT_EQ(untouched, 99);
}

// For the data-file form, the seeds sit at 0, 3 and 9, the body sum at 2 (5 + 6 + 7 = 18) and
// marker letters at 4, 6 and 8. "Game.dat" moves the seeds to 0, 8 and 6.
TEST(DataFileHeader, WriterPutsEveryFieldAtItsOffset) {
  EnvelopeOptions o;
  o.kind = EnvelopeKind::Scrambled;
  o.seeds[0] = 11, o.seeds[1] = 22, o.seeds[2] = 33;
  std::vector<uint8_t> body = {5, 6, 7};
  auto db = WrapDataFile(body, HeaderForm::DataFile, o);
  EXPECT_EQ(db[0], 11);
  EXPECT_EQ(db[3], 22);
  EXPECT_EQ(db[9], 33);
  EXPECT_EQ(db[2], 18);  // 5 + 6 + 7
  EXPECT_EQ(db[6], 'U');
  EXPECT_EQ(db[8], 'M');
  EXPECT_EQ(db[4], 'R');
  EXPECT_NE(db[1], 'G');

  auto game = WrapDataFile(body, HeaderForm::GameDat, o);
  EXPECT_EQ(game[0], 11);
  EXPECT_EQ(game[8], 22);
  EXPECT_EQ(game[6], 33);
  EXPECT_EQ(game[9], 'U');

  o.kind = EnvelopeKind::Plain;
  auto map = WrapDataFile(body, HeaderForm::MapFile, o);
  // 20 header bytes plus the 3-byte body.
  ASSERT_EQ(map.size(), 23u);
  EXPECT_EQ(std::string(map.begin() + 10, map.begin() + 15), "GRUXM");
  EXPECT_EQ(map[16], 'U');
  EXPECT_EQ(map[0], 11);
  EXPECT_EQ(map[3], 22);
  EXPECT_EQ(map[9], 33);
  EXPECT_EQ(map[2], 18);
  EXPECT_EQ(std::vector<uint8_t>(map.begin() + 20, map.end()), body);  // plain: not scrambled

  // The reader takes the seeds of "Game.dat" from 0, 8, 6 and its text flag from 9.
  o.kind = EnvelopeKind::Scrambled;
  o.utf8 = false;
  DataFileCursor cursor(WrapDataFile(body, HeaderForm::GameDat, o));
  EnvelopeInfo info;
  ASSERT_TRUE(OpenEnvelope(cursor, HeaderForm::GameDat, 'M', &info));
  EXPECT_EQ(info.seeds[0], 11);
  EXPECT_EQ(info.seeds[1], 22);
  EXPECT_EQ(info.seeds[2], 33);
  EXPECT_EQ(cursor.textIsUtf8, 0);
}

// The header form, the envelope kind, the base seed the others derive from, and the kind letter
// written and expected.
struct EnvelopeCase {
  HeaderForm form;
  EnvelopeKind kind;
  uint8_t seed;
  char kindLetter;
};

class EnvelopeRoundTrip : public ::testing::TestWithParam<EnvelopeCase> {};

// Covers each cursor read: a byte, negative 32-bit and 16-bit integers, and nonempty and empty
// strings. The same marker byte sits at both ends, so a cut or shifted body shows.
std::vector<uint8_t> SampleBody() {
  ByteWriter w;
  w.Byte(0x95);
  w.Int32(-123456);
  w.String("hello");
  w.String("");
  w.Int16(-2);
  w.Byte(0x95);
  return w.bytes;
}

EnvelopeOptions OptionsFor(const EnvelopeCase& c) {
  EnvelopeOptions o;
  o.kind = c.kind;
  if (c.seed != 0) {  // zero means all three seeds zero
    // Seed 77, for example, gives 77, 231 and 82.
    o.seeds[0] = c.seed, o.seeds[1] = static_cast<uint8_t>(c.seed * 3), o.seeds[2] = static_cast<uint8_t>(c.seed + 5);
  }
  o.kindLetter = c.kindLetter;
  // A fixed protection seed lets the protected cases check it comes back through EnvelopeInfo.
  o.protectionSeed = 0x5A;
  return o;
}

// Reads the sample body back; true when every item matched and nothing was left.
bool ReadSample(DataFileCursor& c) {
  bool ok = c.ReadByte() == 0x95 && c.ReadInt32() == -123456 && c.ReadString() == "hello" &&
            c.ReadString().empty() && c.ReadInt16() == -2 && c.ReadByte() == 0x95;
  // A read past the end sets the failure flag, and leftover bytes leave AtEnd false, so either
  // makes the sample fail.
  return ok && !c.Failed() && c.AtEnd();
}

TEST_P(EnvelopeRoundTrip, ReadsBackTheBodyAndItsChecksum) {
  const EnvelopeCase& c = GetParam();
  auto file = WrapDataFile(SampleBody(), c.form, OptionsFor(c));
  DataFileCursor cursor(file);
  EnvelopeInfo info;
  ASSERT_TRUE(OpenEnvelope(cursor, c.form, c.kindLetter, &info));
  EXPECT_EQ(info.kind, c.kind);
  if (c.kind == EnvelopeKind::Protected) {
    EXPECT_EQ(info.protectionSeed, 0x5A);
  }
  EXPECT_EQ(cursor.textIsUtf8, 1);
  EXPECT_TRUE(ReadSample(cursor));
  EXPECT_TRUE(EnvelopeChecksumMatches(cursor, info));

  // Any single changed body byte, or a changed checksum byte, fails a checked file (never
  // "Game.dat", whose byte 2 is not a checksum).
  bool checked = c.form != HeaderForm::GameDat && c.seed != 0;
  // Map files have a 20-byte header; the other forms start the body at 10.
  size_t bodyStart = c.form == HeaderForm::MapFile ? 20 : 10;
  // Byte 2 holds the stored sum, so flipping it must fail too.
  std::vector<size_t> flips = {2};
  for (size_t p = bodyStart; p < file.size(); ++p) flips.push_back(p);
  for (size_t p : flips) {
    auto damaged = file;
    damaged[p] ^= 0x01;
    DataFileCursor d(damaged);
    EnvelopeInfo di;
    // Damage that stops the header from opening is skipped; only files that still open are
    // checked.
    if (!OpenEnvelope(d, c.form, c.kindLetter, &di)) continue;
    ReadSample(d);
    // Moves to the end so the check runs even when the damaged read stopped early.
    d.SetPosition(d.Size());
    EXPECT_EQ(EnvelopeChecksumMatches(d, di), !checked) << "byte " << p;
  }

  // Cut at every offset: the reader stops without reading past the end.
  for (size_t n = 0; n < file.size(); ++n) {
    // Each prefix that still opens must fail the body read, since bytes of the sample are missing.
    DataFileCursor cut(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(n)));
    EnvelopeInfo ci;
    if (OpenEnvelope(cut, c.form, c.kindLetter, &ci)) {
      EXPECT_FALSE(ReadSample(cut)) << "cut " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, EnvelopeRoundTrip,
    ::testing::Values(EnvelopeCase{HeaderForm::DataFile, EnvelopeKind::Plain, 0, 'M'},
                      EnvelopeCase{HeaderForm::DataFile, EnvelopeKind::Plain, 9, 'M'},
                      EnvelopeCase{HeaderForm::DataFile, EnvelopeKind::Scrambled, 77, 'C'},
                      EnvelopeCase{HeaderForm::DataFile, EnvelopeKind::Protected, 201, 'M'},
                      EnvelopeCase{HeaderForm::GameDat, EnvelopeKind::Plain, 0, 'M'},
                      EnvelopeCase{HeaderForm::GameDat, EnvelopeKind::Scrambled, 13, 'M'},
                      EnvelopeCase{HeaderForm::GameDat, EnvelopeKind::Protected, 250, 'M'},
                      EnvelopeCase{HeaderForm::MapFile, EnvelopeKind::Plain, 0, 'M'},
                      EnvelopeCase{HeaderForm::MapFile, EnvelopeKind::Scrambled, 1, 'M'}));

TEST(EnvelopeKind, WrongKindLetterOrLetterMeansScrambled) {
  EnvelopeOptions o;  // plain, zero seeds
  o.kindLetter = 'C';
  auto file = WrapDataFile(SampleBody(), HeaderForm::DataFile, o);
  DataFileCursor cursor(file);
  EnvelopeInfo info;
  OpenEnvelope(cursor, HeaderForm::DataFile, 'M', &info);
  EXPECT_EQ(info.kind, EnvelopeKind::Scrambled);  // zero seeds: the descramble changes nothing
  EXPECT_TRUE(ReadSample(cursor));
}

// Integers are little-endian, so byte 18 is the count's high byte. 0x40 there asks for far more
// bytes than the file holds, and 0x80 makes the count negative.
TEST(ProtectionBlock, OversizedCountIsRefused) {
  EnvelopeOptions o;
  o.kind = EnvelopeKind::Protected;
  auto file = WrapDataFile(SampleBody(), HeaderForm::DataFile, o);
  // The block's count lies at 15..18 (after 5 bytes); the body is not scrambled with zero seeds.
  file[18] = 0x40;
  DataFileCursor cursor(file);
  EXPECT_FALSE(OpenEnvelope(cursor, HeaderForm::DataFile, 'M', nullptr));
  file[18] = 0x80;  // negative
  DataFileCursor negative(file);
  EXPECT_FALSE(OpenEnvelope(negative, HeaderForm::DataFile, 'M', nullptr));
}

// Strings carry a 32-bit length that includes the closing NUL, so lengths 0 and 1 both read empty
// and 3 reads "ab". CheckCount refuses counts whose items, at the given size each, would not fit
// in the bytes left: 5 * 2 = 10 fits in 10, but 6 * 2 = 12 does not. It also refuses negative
// counts and products that overflow. ReadString(511) cuts a 603-byte text to 511 bytes.
TEST(DataFileCursor, StringsCountsAndLocale) {
  ByteWriter w;
  w.Int32(0);
  w.Int32(1);
  w.Byte(0);
  w.Int32(3);
  w.Raw("ab");
  w.Byte(0);
  w.Int32(4);
  w.Raw(std::string_view("x\0yz", 4));  // the text ends at the first NUL
  w.Int32(-1);
  DataFileCursor c(w.bytes);
  EXPECT_EQ(c.ReadString(), "");
  EXPECT_EQ(c.ReadString(), "");
  EXPECT_EQ(c.ReadString(), "ab");
  EXPECT_EQ(c.ReadString(), "x");
  EXPECT_FALSE(c.Failed());
  EXPECT_EQ(c.ReadString(), "");
  EXPECT_TRUE(c.Failed());  // a negative length is damage

  DataFileCursor counts(std::vector<uint8_t>(10, 0));
  EXPECT_TRUE(counts.CheckCount(5, 2));
  EXPECT_FALSE(counts.CheckCount(6, 2));
  EXPECT_FALSE(counts.CheckCount(-1, 1));
  EXPECT_FALSE(counts.CheckCount(INT32_MAX, 4));

  DataFileCursor bounded(ByteWriter{}.bytes);
  ByteWriter b;
  b.String(std::string(600, 'a') + "\xE3\x81\x82");
  bounded.Assign(b.bytes);
  EXPECT_EQ(bounded.ReadString(511).size(), 511u);

  int saved = gLegacyLocaleIndex;
  gLegacyLocaleIndex = 5;
  // Index 5 maps to 1252; a negative index maps to 932.
  EXPECT_EQ(LegacyCodePage(), 1252);
  gLegacyLocaleIndex = 42;  // beyond the table: clamped, names no code page
  EXPECT_EQ(LegacyCodePage(), 0);
  gLegacyLocaleIndex = -3;
  EXPECT_EQ(LegacyCodePage(), 932);
  gLegacyLocaleIndex = saved;
}

// Open loads the whole file. The first four bytes 1, 2, 3, 4 read little-endian as 0x04030201. A
// failed Open drops the earlier contents, leaving a size of 0.
TEST(DataFileCursor, OpenReadsTheWholeFileOrNothing) {
  TempFolder dir;
  std::string path = dir.Write("a.dat", {1, 2, 3, 4, 5});
  DataFileCursor c;
  ASSERT_TRUE(c.Open(path));
  EXPECT_EQ(c.Size(), 5u);
  EXPECT_EQ(c.ReadInt32(), 0x04030201);
  EXPECT_FALSE(c.Open(dir.Path() + "missing.dat"));
  EXPECT_EQ(c.Size(), 0u);
}

// With ".broken" already taken, the rename uses ".brokenx", returns the new path and leaves the
// older file's bytes alone.
TEST(RenameAsBroken, NeverReplacesAnExistingFile) {
  TempFolder dir;
  std::string path = dir.Write("Map.mps", {1});
  dir.Write("Map.mps.broken", {2});
  EXPECT_EQ(RenameAsBroken(path), path + ".brokenx");
  EXPECT_EQ(dir.Read("Map.mps.broken"), std::vector<uint8_t>{2});
  EXPECT_EQ(dir.Read("Map.mps.brokenx"), std::vector<uint8_t>{1});
  // A source that is gone (or was served from an archive) ends the retries at once.
  EXPECT_EQ(RenameAsBroken(path), "");
}

// A body byte flipped under seed 3 fails the checksum. VerifyEnvelope then renames the file,
// writes the error log into exeFolder and exits with code 1, printing the file name. The checks
// after EXPECT_EXIT see the child's changes on disk.
TEST(VerifyEnvelopeDeathTest, FailedChecksumRenamesReportsAndExitsWithOne) {
  TempFolder dir;
  gStartup.exeFolder = dir.Path();
  EnvelopeOptions o;
  o.kind = EnvelopeKind::Scrambled;
  o.seeds[0] = 3;
  auto file = WrapDataFile(SampleBody(), HeaderForm::DataFile, o);
  file[12] ^= 0x10;
  std::string path = dir.Write("DataBase.dat", file);
  dir.Write("DataBase.dat.broken", {});
  auto load = [&] {
    DataFileCursor c;
    EnvelopeInfo info;
    if (c.Open(path) && OpenEnvelope(c, HeaderForm::DataFile, 'M', &info)) {
      ReadSample(c);
      VerifyEnvelope(c, info, path);
    }
  };
  EXPECT_EXIT(load(), ::testing::ExitedWithCode(1), "DataBase.dat");
  EXPECT_TRUE(dir.Exists("DataBase.dat.brokenx"));
  EXPECT_FALSE(dir.Exists("DataBase.dat"));
  auto log = dir.Read("Game_ErrorLog.txt");
  EXPECT_NE(std::string(log.begin(), log.end()).find("DataBase.dat"), std::string::npos);
  // Cleared so later tests do not write their logs into this test's folder.
  gStartup.exeFolder.clear();
}

}  // namespace
