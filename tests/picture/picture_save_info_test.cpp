// Picture information for scripts and the picture save block.
#include <climits>
#include <memory>

#include "data/save_stream.h"
#include "map/game_map.h"
#include "services/input_state.h"
#include "tests/picture/picture_test_support.h"

namespace {

// Fixture for script info and the save block: each test gets a 100 by 50 white.png and a fresh
// stream.
class PictureSaveInfoTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    WriteSolidPng("white.png", 100, 50, 0xFFFFFFFFu);
    stream_ = SaveStream();
  }
  void TearDown() override {
    // PositionSizeAndState installs its own map source, so teardown connects the game map's source
    // again before the next test.
    ConnectMapToPictures();  // the game map's source, as the test main connected it
    stream_ = SaveStream();
    PictureTest::TearDown();
  }
  // Shows one picture at (x, y) and returns its record from the global list.
  PictureRecord& Show(int number, const std::string& name, int x = 0, int y = 0) {
    ShowPictureRange(number, number, ShowArgs(name, x, y), false);
    return *Find(number);
  }
  // Runs the writer twice, first to measure and then to write, so the writer must produce the same
  // bytes on both passes; the result is the buffer up to the write position, copied out before the
  // stream is released.
  template <typename Writer>
  std::vector<uint8_t> Save(Writer write) {
    SaveStream& s = stream_;
    s.BeginMeasure();
    write();
    s.BeginWrite();
    write();
    std::vector<uint8_t> out(s.Buffer().begin(), s.Buffer().begin() + s.Position());
    s.Release();
    return out;
  }
  // Clears the overrun flag and sets the version before reading, so the same bytes can be read as
  // an older version and a failure from an earlier read does not carry over.
  void BeginRead(std::vector<uint8_t> bytes, int version = SaveStream::kWriteVersion) {
    stream_.overrun = false;
    stream_.version = static_cast<int16_t>(version);
    stream_.BeginRead(std::move(bytes));
  }

  SaveStream stream_;  // the stream the blocks are written to and read from
};

TEST_F(PictureSaveInfoTest, PositionSizeAndState) {
  // A map scroll of (16, 8); followsMap decides whether the script info subtracts it.
  SetPictureMapSource([](PictureMapFacts* f) {
    f->scrollX = 16;
    f->scrollY = 8;
  });
  PictureRecord& p = Show(1, "white.png", 100, 50);
  p.followsMap = 1;
  p.moveLeft = -1;
  // With followsMap set the expected 84 and 42 are 100 − 16 and 50 − 8.
  EXPECT_EQ(p.GetInfo(0), 84);
  EXPECT_EQ(p.GetInfo(1), 42);
  p.followsMap = 0;
  p.xFrom = 0;
  p.moveLeft = 4;
  p.moveFrames = 10;
  // Mid-move from xFrom 0 to x 100 with 4 of 10 frames left: 100 − 100 × 4 / 10 = 60.
  EXPECT_EQ(p.GetInfo(0), 60);
  p.moveLeft = -1;
  p.zoomX = p.zoomXFrom = 100;
  p.zoomY = p.zoomYFrom = 150;
  // With zoomX 100 the expected value is zoomY's 150; with zoomX 120 it is 120.
  EXPECT_EQ(p.GetInfo(7), 150);
  p.zoomX = p.zoomXFrom = 120;
  EXPECT_EQ(p.GetInfo(7), 120);
  EXPECT_EQ(p.GetInfo(2), 100);
  EXPECT_EQ(p.GetInfo(13), -1);
  EXPECT_EQ(p.GetInfo(23), -1);
  EXPECT_EQ(p.GetInfo(10), -1);
  // Info 9 by number gives 1 for the existing picture 1 and 0 for the missing 7, while info 0 of
  // the missing picture gives -1.
  EXPECT_EQ(GetPictureInfo(1, 9), 1);
  EXPECT_EQ(GetPictureInfo(7, 9), 0);
  EXPECT_EQ(GetPictureInfo(7, 0), -1);
  // Four corners summed with a huge value saturate instead of overflowing.
  p.freeCorners = 1;
  // Four corners of 2e9 add up to 8e9, far above INT_MAX.
  for (int k = 0; k < 4; ++k) p.cornerX[k] = p.cornerXFrom[k] = 2e9;
  EXPECT_EQ(p.GetInfo(0), 2000000000);
}

// Hit test of the mouse against a picture at (10, 20) with a 100 by 50 image: x 110 counts as
// inside and 111 does not; turned and four-corner pictures are tested too.
TEST_F(PictureSaveInfoTest, MouseOverPicture) {
  struct Case {
    const char* what;
    int angle;
    bool corners;
    int mx, my, over;
  };
  const Case cases[] = {
      {"on the right edge", 0, false, 110, 40, 1},
      {"one pixel past the right edge", 0, false, 111, 40, 0},
      {"inside a turned picture", 450, false, 60, 45, 1},
      {"outside a turned picture's corner", 450, false, 12, 22, 0},
      {"inside four corners", 0, true, 60, 45, 1},
      {"outside four corners", 0, true, 150, 45, 0},
  };
  for (const Case& c : cases) {
    ResetPictures();
    if (c.corners) {
      PictureCornerShowArgs a;
      a.fileName = "white.png";
      a.x0 = 10, a.y0 = 20, a.x1 = 110, a.y1 = 20, a.x2 = 10, a.y2 = 70, a.x3 = 120, a.y3 = 80;
      // The corners form an uneven quadrilateral, with the fourth corner at (120, 80) instead of
      // (110, 70).
      ShowPictureRangeExtended(1, 1, a);
    } else {
      PictureShowArgs a = ShowArgs("white.png", 10, 20);
      a.angle = c.angle;
      ShowPictureRange(1, 1, a, false);
    }
    gInput.mouseX = c.mx;
    gInput.mouseY = c.my;
    EXPECT_EQ(GetPictureInfo(1, 8), c.over) << c.what;
  }
}

// Writes one record and compares it byte for byte with a block built by hand in the writer's field
// order.
TEST_F(PictureSaveInfoTest, HandBuiltBlockOfTheCurrentVersion) {
  PictureRecord& p = Show(3, "white.png", 12, 34);
  p.anchor = 1;
  p.moveLeft = 5;
  p.moveFrames = 9;
  p.filters = {{0, 30, 0, 0, 0}};
  std::vector<uint8_t> want;
  // Appends v as four bytes with the lowest byte first.
  auto i32 = [&](int32_t v) {
    for (int k = 0; k < 4; ++k) want.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
  };
  i32(3);
  want.insert(want.end(), {0, 0, 1, 0, 0, 0, 10, 0});
  for (char c : std::string("white.png")) want.push_back(static_cast<uint8_t>(c));
  want.push_back(0);
  for (int v : {12, 34, 1, 1, 1, 255, 0, 5, 9, 100, 100, 0, 0, 0, 0, 0, 0, 0}) i32(v);
  for (int v : {0x646464, 0x646464, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 100}) i32(v);
  want.insert(want.end(), {0, 0, 0});
  for (int k = 0; k < 8; ++k) i32(0);
  for (int k = 0; k < 15; ++k) i32(0);                          // cycle, wave, animation
  // The show point values are read from the record itself, so the expected bytes do not depend on
  // which test line ran the show.
  for (int v : {p.lastShowMapEvent, p.lastShowCommonEvent, p.lastShowLine, -1, -1, -1}) i32(v);
  for (int v : {-1, -1, 1}) i32(v);                             // shape
  for (int v : {0, 0, 0, 0, 0, 0, 100, 100, 100, 100, 0, 0, 0, 0, 0, 0}) i32(v);
  i32(0);                                                       // sharp scaling
  for (int k = 0; k < 4; ++k) i32(0);                           // extra opacity
  for (int v : {-1, -1, 0, 100, 100}) i32(v);                   // movie
  for (int v : {1, 5, 0, 30, 0, 0, 0}) i32(v);                  // filters
  for (int v : {0, -1, 0, 0, 0, 0, 0}) i32(v);                  // mask, screenshot, cut
  EXPECT_EQ(Save([&] { p.Write(stream_); }), want);
}

// Saves one record and reads it back as several versions; fields added in later versions are left
// at their defaults when an older version is read.
TEST_F(PictureSaveInfoTest, RoundTripsAndVersionGates) {
  PictureRecord& p = Show(3, "white.png", 12, 34);
  p.x = 200;
  p.moveLeft = 5;
  p.moveFrames = 9;
  p.toneLeft = 4;
  p.movieVolume = 50;
  // The effect gives the record the one filter that only the read as 139 brings back.
  p.ApplyEffect(PictureEffectArgs{21, 30, 0, 0, 0});
  std::vector<uint8_t> bytes = Save([&] { gPictureList.Write(stream_); });
  struct Case {
    int version;
    int toneLeft, movieVolume, pending;
    size_t filters;
  };
  // Going by the cases, toneLeft survives from 134 on, the movie volume and pending flag from 136
  // on, and the filter from 139 on.
  for (Case c : {Case{104, 0, 100, 0, 0}, Case{134, 4, 100, 0, 0}, Case{136, 4, 50, 1, 0}, Case{139, 4, 50, 1, 1}}) {
    PictureList list;
    BeginRead(bytes, c.version);
    ASSERT_TRUE(list.Read(stream_, true)) << c.version;
    ASSERT_EQ(list.records.size(), 1u);
    const PictureRecord& r = list.records[0];
    EXPECT_EQ(r.x, 200);
    EXPECT_EQ(r.y, 34);
    EXPECT_EQ(r.xFrom, 0) << "from-values are not saved";
    EXPECT_EQ(r.moveLeft, 5);
    EXPECT_EQ(r.toneLeft, c.toneLeft) << c.version;
    EXPECT_EQ(r.movieVolume, c.movieVolume) << c.version;
    EXPECT_EQ(r.movieCommandPending, c.pending) << c.version;
    EXPECT_EQ(r.filters.size(), c.filters) << c.version;
    EXPECT_EQ(r.filteredGraph != -1, c.filters == 1) << c.version;
    // Each temporary list releases its own images, and the filtered image is among them when a
    // filter was read.
    for (PictureRecord& rec : list.records) rec.ReleaseImages();
  }
  // Write, read, write: the same bytes.
  PictureList again;
  // Writing, reading and writing again must give the same bytes; the global list is swapped for
  // the read one and put back afterwards.
  BeginRead(bytes);
  ASSERT_TRUE(again.Read(stream_, false));
  PictureList saved = gPictureList;
  gPictureList = again;
  EXPECT_EQ(Save([&] { gPictureList.Write(stream_); }), bytes);
  gPictureList = saved;
}

// A screenshot record and a record without a file name are read back erased and dropped, so only
// picture 3 remains.
TEST_F(PictureSaveInfoTest, ScreenshotAndNamelessComeBackErased) {
  PictureRecord shot;
  shot.number = 1;
  shot.fileName = "<SCREENSHOT>";
  shot.screenshotKind = 2;
  PictureRecord nameless;
  nameless.number = 2;
  PictureRecord kept;
  kept.number = 3;
  kept.fileName = "white.png";
  std::vector<uint8_t> bytes = Save([&] {
    // The block starts with a 16-bit record count, followed by the records.
    stream_.WriteInt16(3);
    shot.Write(stream_);
    nameless.Write(stream_);
    kept.Write(stream_);
  });
  PictureList list;
  BeginRead(bytes);
  ASSERT_TRUE(list.Read(stream_, false));
  ASSERT_EQ(list.records.size(), 1u);
  EXPECT_EQ(list.records[0].number, 3);
}

TEST_F(PictureSaveInfoTest, LongTextIsCutBetweenCharacters) {
  // 32765 ASCII bytes, then a three-byte character that would end past what the length can count.
  std::string text(32765, 'a');
  text += "\xE3\x81\x82";
  // The text is padded to 40000 bytes, so the cut has to drop well past the limit.
  text += std::string(40000 - text.size(), 'b');
  PictureStringShowArgs s;
  s.text = std::make_shared<const std::string>(text);
  ShowStringPictureRange(1, 1, s);
  std::vector<uint8_t> bytes = Save([&] { gPictureList.Write(stream_); });
  PictureList list;
  BeginRead(bytes);
  ASSERT_TRUE(list.Read(stream_, true));
  EXPECT_FALSE(stream_.overrun);
  ASSERT_EQ(list.records.size(), 1u);
  // The cut falls before the whole character rather than inside it, so only the 'a' bytes come
  // back.
  EXPECT_EQ(list.records[0].text.sourceText, std::string(32765, 'a'));
}

// Any cut block, bad length or count, or records out of number order make Read return false and
// set the overrun flag.
TEST_F(PictureSaveInfoTest, DamagedBlocksSetTheOverrunFlag) {
  Show(3, "white.png");
  std::vector<uint8_t> bytes = Save([&] { gPictureList.Write(stream_); });
  // Cut at every byte: false with the flag, never a crash.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    PictureList list;
    BeginRead(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
    EXPECT_FALSE(list.Read(stream_, false)) << cut;
    EXPECT_TRUE(stream_.overrun) << cut;
  }
  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> put;
  };
  // The offsets follow the layout the writer produces for this record; filtersAt counts back seven
  // four-byte values and one more from the end.
  const size_t lengthAt = 2 + 4 + 1 + 1 + 2 + 1 + 1;
  const size_t filtersAt = bytes.size() - 7 * 4 - 4;
  const Case cases[] = {
      {"negative count", 0, {0xFF, 0xFF}},
      {"text length 0", lengthAt, {0, 0}},
      {"text length 0x8000", lengthAt, {0x00, 0x80}},
      {"negative filter count", filtersAt, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"huge filter count", filtersAt, {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> damaged = bytes;
    // Each case overwrites a few bytes of a copy of the good block in place, so everything else
    // stays valid.
    std::copy(c.put.begin(), c.put.end(), damaged.begin() + static_cast<std::ptrdiff_t>(c.at));
    PictureList list;
    BeginRead(damaged);
    EXPECT_FALSE(list.Read(stream_, false)) << c.what;
    EXPECT_TRUE(stream_.overrun) << c.what;
  }
  // Records out of number order cannot be placed in the list.
  PictureRecord a, b;
  a.number = 5;
  b.number = 4;
  a.fileName = b.fileName = "white.png";
  std::vector<uint8_t> pair = Save([&] {
    // Records numbered 5 and then 4 are written under a count of 2, the reverse of the list order.
    stream_.WriteInt16(2);
    a.Write(stream_);
    b.Write(stream_);
  });
  PictureList list;
  BeginRead(pair);
  EXPECT_FALSE(list.Read(stream_, false));
  EXPECT_TRUE(stream_.overrun);
}

}  // namespace
