// The sorted picture list, its sample index, the per-frame update with its removals, the drawing
// layers and the range commands, also with hostile ranges for many frames.
#include <algorithm>
#include <climits>
#include <random>

#include "tests/picture/picture_test_support.h"
#include "services/error_report.h"

namespace {

// Fixture for the list tests: before each test it writes a plain 8 by 8 a.png, so every show of
// that name finds a real file.
class PictureListTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    WriteSolidPng("a.png", 8, 8, 0xFFFFFFFFu);
  }
  // Show arguments for the square shape split 4 by 4; the tests that use it pass true as the last
  // argument to ShowPictureRange.
  static PictureShowArgs Square() {
    PictureShowArgs a = ShowArgs("<SQUARE>");
    a.divX = 4;
    a.divY = 4;
    return a;
  }
  // The plain lower bound the index must agree with.
  static size_t LowerBound(int number) {
    // The comparison uses number only, so when two records share a number the result is the first
    // of them, and a number above every record gives records.size(); the answer only means
    // something while records is sorted by number.
    const auto& r = gPictureList.records;
    return static_cast<size_t>(std::lower_bound(r.begin(), r.end(), number,
                                                [](const PictureRecord& p, int n) { return p.number < n; }) -
                               r.begin());
  }
};

// Mixes range shows with copies, which insert records without rebuilding the index, and after
// every round checks FindPictureIndex against the plain lower bound across the whole number range.
TEST_F(PictureListTest, IndexAgreesWithALowerBound) {
  // On the empty list every number's index is 0.
  EXPECT_EQ(FindPictureIndex(7), 0u);
  // A fixed seed makes every run the same, so a failing probe can be reproduced.
  std::mt19937 random(1234);
  std::uniform_int_distribution<int> number(-500, 500);
  for (int round = 0; round < 60; ++round) {
    int first = number(random);
    // The range is first to first plus 0 to 4, so each round shows one to five pictures.
    ShowPictureRange(first, first + static_cast<int>(random() % 5), ShowArgs("a.png"), false);
    // Copies insert without rebuilding the index.
    int source = gPictureList.records[random() % gPictureList.records.size()].number;
    // The copy target can land anywhere in -500..500, including on numbers already in the list, so
    // duplicates and inserts in the middle both occur.
    int to = number(random);
    CopyPictureToRange(to, to + static_cast<int>(random() % 3), source, false);
    // Probes run from -510 to 510 in steps of 7, so they also fall below the first and above the
    // last record, where the expected index is 0 or records.size().
    for (int probe = -510; probe <= 510; probe += 7) ASSERT_EQ(FindPictureIndex(probe), LowerBound(probe)) << probe;
    ASSERT_TRUE(std::is_sorted(gPictureList.records.begin(), gPictureList.records.end(),
                               [](const PictureRecord& a, const PictureRecord& b) { return a.number < b.number; }));
  }
}

// Checks the sample table for a full list, then which records one update removes when erased
// records still hold queued commands.
TEST_F(PictureListTest, SamplesAndRemovals) {
  ShowPictureRange(0, 63, Square(), true);
  // 64 pictures numbered 0 to 63 are shown.
  EXPECT_EQ(gPictureList.count, 64);
  // The probed entries follow 2 × (k + 1): entry 0 is 2, entry 15 is 32 and entry 30 is 62.
  EXPECT_EQ(gPictureList.samples[0], 2);
  EXPECT_EQ(gPictureList.samples[15], 32);
  EXPECT_EQ(gPictureList.samples[30], 62);

  ResetPictures();
  PictureShowArgs slow = Square();
  // With 100 frames every picture is still mid-move when the update runs, so moveLeft shows
  // whether a record was stepped once.
  slow.frames = 100;
  ShowPictureRange(1, 5, slow, true);
  // Frames 0 and delay 0: pictures 2 to 4 are erased at once and their records stay until the next
  // update removes them.
  ErasePictureRange(2, 4, 0, 0, kPictureKeepColour);
  Find(5)->Erase(0, 3, kPictureKeepColour);  // queued: not yet erased
  Find(1)->Erase(0, 0, kPictureKeepColour);
  // Picture 1 is now erased but its delayed erase keeps it in the queue, so the update must not
  // remove it.
  Find(1)->Erase(0, 9, kPictureKeepColour);  // erased but still holding a queued command
  UpdateAllPictures();
  EXPECT_EQ(Numbers(), (std::vector<int>{1, 5}));
  // Removing 2 to 4 shifts picture 5 down in the list; 100 frames minus one step gives 99, so it
  // was neither skipped nor stepped twice.
  EXPECT_EQ(Find(5)->moveLeft, 99) << "the record after the run is updated once";
  // Emptying the queues of 0 to 10 leaves picture 1 erased with nothing pending, so the next
  // update drops it.
  ResetPictureDelayRange(0, 10);
  UpdateAllPictures();
  EXPECT_EQ(Numbers(), std::vector<int>{5}) << "a reset queue lets the erased picture go";
}

TEST_F(PictureListTest, LayersByNumber) {
  // Each pair sits on one side of a layer boundary the cases expect: -100001 and -100000 in layer
  // -2, -99999 in layer -1, 0 and 99999 in layer 0, 100000 and INT_MAX in layer 1.
  const int numbers[] = {-100001, -100000, -99999, -1, 0, 99999, 100000, INT_MAX};
  for (int n : numbers) ShowPictureRange(n, n, ShowArgs("a.png"), false);
  for (PictureRecord& p : gPictureList.records) p.moveLeft = -1;
  struct Case {
    int layer;
    std::vector<int> drawn;
  };
  const Case cases[] = {{-2, {-100001, -100000}}, {-1, {-99999, -1}}, {0, {0, 99999}}, {1, {100000, INT_MAX}}, {2, {}}};
  for (const Case& c : cases) {
    // drawnOpacity is reset to -1 before each layer, so a value of 0 or more afterwards marks a
    // record that the layer drew.
    for (PictureRecord& p : gPictureList.records) p.drawnOpacity = -1;
    DrawPictureLayer(c.layer);
    std::vector<int> drawn;
    for (const PictureRecord& p : gPictureList.records)
      if (p.drawnOpacity >= 0) drawn.push_back(p.number);
    EXPECT_EQ(drawn, c.drawn) << c.layer;
  }
}

// A range show creates the numbers it lacks in sorted order and updates the pictures that already
// exist.
TEST_F(PictureListTest, ShowRangesCreateInOrder) {
  ShowPictureRange(1, 1, ShowArgs("a.png"), false);
  ShowPictureRange(6, 6, ShowArgs("a.png"), false);
  // Picture 6 gets an erase queued 50 frames ahead, so the test can see that the range show leaves
  // its queue in place.
  Find(6)->Erase(0, 50, kPictureKeepColour);
  ShowPictureRange(5, 7, ShowArgs("a.png", 9, 9), false);
  EXPECT_EQ(Numbers(), (std::vector<int>{1, 5, 6, 7}));
  EXPECT_EQ(Find(6)->delayed.size(), 1u) << "picture 6 keeps its record and queue";
  EXPECT_EQ(Find(6)->x, 9);
  // The new picture 7 records the running script line as where it was last shown.
  EXPECT_EQ(Find(7)->lastShowLine, gRunningPoint.line);
  // A range whose last number is below its first shows nothing.
  ShowPictureRange(20, 10, ShowArgs("a.png"), false);
  EXPECT_EQ(Numbers(), (std::vector<int>{1, 5, 6, 7}));
}

// Copies over a range: a copy that lands on an existing number is placed in front of it, and the
// replaced record is erased and dropped on the next update.
TEST_F(PictureListTest, CopiesToARange) {
  ShowPictureRange(3, 3, ShowArgs("a.png", 30, 30), false);
  ShowPictureRange(11, 11, ShowArgs("a.png", 110, 110), false);
  Find(11)->Erase(0, 40, kPictureKeepColour);
  CopyPictureToRange(10, 12, 3, false);
  // Number 11 appears twice until the update: the copy at index 2 and the replaced original at
  // index 3.
  EXPECT_EQ(Numbers(), (std::vector<int>{3, 10, 11, 11, 12}));
  const auto& r = gPictureList.records;
  EXPECT_EQ(r[2].x, 30) << "the copy stands in front of the replaced picture";
  EXPECT_EQ(r[3].erased, 1);
  EXPECT_TRUE(r[3].delayed.empty()) << "the replaced picture gives up its queue";
  // The update removes the erased original, leaving one 11 that carries the copied x of 30.
  UpdateAllPictures();
  EXPECT_EQ(Numbers(), (std::vector<int>{3, 10, 11, 12}));
  EXPECT_EQ(Find(11)->x, 30);

  // A copy with move onto the source's own number keeps the picture visible.
  ResetPictures();
  ShowPictureRange(3, 3, ShowArgs("a.png"), false);
  PictureEffectArgs move;
  move.kind = 16;
  move.a = 3;
  ApplyPictureRangeEffect(3, 3, move);
  // After the update the picture must still exist, not be erased, and still hold an image handle.
  UpdateAllPictures();
  ASSERT_EQ(Numbers(), std::vector<int>{3});
  EXPECT_EQ(Find(3)->erased, 0);
  EXPECT_NE(Find(3)->graph, 0);

  // A copy registers its file: the source giving it up in the same frame keeps it cached.
  ResetPictures();
  WriteSolidPng("b.png", 8, 8, 0xFF00FF00u);
  ShowPictureRange(1, 1, ShowArgs("a.png"), false);
  // Picture 2 is a copy of 1 while 1 still shows a.png; showing b.png on 1 then gives a.png up in
  // the same frame.
  CopyPictureToRange(2, 2, 1, false);
  ShowPictureRange(1, 1, ShowArgs("b.png"), false);
  CopyPictureToRange(3, 3, 2, false);
  UpdateAllPictures();
  // Find returns -1 for a file that is not cached, so 0 or more means a.png survived the update
  // because the copies still use it.
  EXPECT_GE(gPictureImageCache.Find("a.png", 1, 1), 0);
}

// Range effects and moves change only pictures that already exist inside the range and create
// none.
TEST_F(PictureListTest, MaskKindsAndWalksTouchOnlyExistingPictures) {
  ShowPictureRange(3, 3, ShowArgs("a.png"), false);
  ShowPictureRange(8, 8, ShowArgs("a.png"), false);
  PictureEffectArgs mask;
  mask.kind = 1001;
  // The range 1 to 5 holds picture 3 only, so picture 8 keeps maskMode 0.
  ApplyPictureRangeEffect(1, 5, mask);
  EXPECT_EQ(Find(3)->maskMode, 1);
  EXPECT_EQ(Find(8)->maskMode, 0);
  PictureMoveArgs m;
  m.x = 1;
  // Moving over 1 to 10 must not add pictures for the eight missing numbers.
  MovePictureRange(1, 10, m);
  EXPECT_EQ(Numbers(), (std::vector<int>{3, 8}));
  EXPECT_EQ(Find(8)->lastMoveLine, gRunningPoint.line);
}

TEST_F(PictureListTest, TheListStopsAtTheSaveLimit) {
  // (Walking the four billion numbers would hang the test.)
  ShowPictureRange(INT_MIN, INT_MAX, Square(), true);
  EXPECT_EQ(gPictureList.records.size(), static_cast<size_t>(kMaxPictureRecords));
  EXPECT_EQ(gPictureList.records.front().number, INT_MIN);
  // A copy over half the int range onto the full list must also stay at the limit.
  CopyPictureToRange(0, INT_MAX, INT_MIN, false);
  EXPECT_EQ(gPictureList.records.size(), static_cast<size_t>(kMaxPictureRecords));
}

// Random range commands with hostile values, frame after frame, under the sanitizers.
TEST_F(PictureListTest, RandomRangeCommandsForManyFrames) {
  // b.png differs in size from a.png, so shows and copies switch between images of two sizes.
  WriteSolidPng("b.png", 64, 32, 0xFF00FF00u);
  std::mt19937 random(77);
  // The extremes sit on the ends of the int range and on both sides of each layer boundary.
  const int extremes[] = {INT_MIN, INT_MIN + 1, -1000000, -100001, -100000, -1, 0, 1, 2, 3, 99999, 100000,
                          1000000, INT_MAX - 1, INT_MAX};
  // value(): one draw in three is an extreme, the rest lie in -200..199.
  auto value = [&]() -> int {
    if (random() % 3 == 0) return extremes[random() % std::size(extremes)];
    return static_cast<int>(random() % 400) - 200;
  };
  // number(): one draw in ten is an extreme, the rest lie in -20..19, so most ranges overlap
  // pictures that already exist.
  auto number = [&]() -> int {
    if (random() % 10 == 0) return extremes[random() % std::size(extremes)];
    return static_cast<int>(random() % 40) - 20;
  };
  const char* names[] = {"a.png", "b.png", "missing.png", "<SQUARE>", "<CUT/X-5-900/Y3-1>b.png", "<GRADX-919-191>",
                         "<TRI-LEFT>FRAME", "<LINE>", "<SCREENSHOT>", ""};
  for (int frame = 0; frame < 600; ++frame) {
    int first = number();
    // One time in four the last number is drawn on its own; otherwise it is first plus 0 to 5,
    // added in 64 bits and capped at INT_MAX so first near INT_MAX cannot overflow.
    int last = random() % 4 == 0 ? number()
                                 : static_cast<int>(std::min<int64_t>(INT_MAX, int64_t{first} + random() % 6));
    if (last < first) std::swap(first, last);
    // Keep the list small enough for a quick run: ranges over many numbers are tested elsewhere.
    if (static_cast<int64_t>(last) - first > 40) last = first + 40;
    // Seven commands: show, corner show, move, corner move, erase, copy with an effect, and delay
    // reset.
    switch (random() % 7) {
      case 0: {
        PictureShowArgs a;
        a.fileName = names[random() % std::size(names)];
        // Most splits are 0 to 3, including the 0 that shows must accept; one in five is a hostile
        // value.
        a.divX = random() % 5 == 0 ? value() : static_cast<int>(random() % 4);
        a.divY = random() % 5 == 0 ? value() : static_cast<int>(random() % 4);
        a.x = value(), a.y = value(), a.pattern = value(), a.opacity = value();
        a.blendFlags = value(), a.frames = value(), a.zoomX = value(), a.zoomY = value(), a.angle = value();
        a.anchor = value(), a.color = value(), a.delay = static_cast<int>(random() % 4);
        a.relative = random() % 2;
        ShowPictureRange(first, last, a, random() % 2);
        break;
      }
      case 1: {
        PictureCornerShowArgs a;
        a.fileName = names[random() % std::size(names)];
        a.divX = static_cast<int>(random() % 3), a.divY = 1;
        a.x0 = value(), a.y0 = value(), a.x1 = value(), a.y1 = value(), a.x2 = value(), a.y2 = value();
        a.x3 = value(), a.y3 = value(), a.pattern = value(), a.opacity = value(), a.frames = value();
        a.zoomX = value(), a.zoomY = value(), a.angle = value(), a.anchor = value(), a.color = value();
        a.delay = static_cast<int>(random() % 3);
        ShowPictureRangeExtended(first, last, a);
        break;
      }
      case 2: {
        PictureMoveArgs m;
        m.x = value(), m.y = value(), m.pattern = value(), m.opacity = value(), m.blendMode = value();
        m.frames = value(), m.zoomX = value(), m.zoomY = value(), m.angle = value(), m.color = value();
        m.delay = static_cast<int>(random() % 3), m.relative = random() % 2;
        MovePictureRange(first, last, m);
        break;
      }
      case 3: {
        PictureCornerMoveArgs m;
        m.x0 = value(), m.y0 = value(), m.x1 = value(), m.y1 = value(), m.x2 = value(), m.y2 = value();
        m.x3 = value(), m.y3 = value(), m.pattern = value(), m.opacity = value(), m.frames = value();
        m.zoomX = value(), m.zoomY = value(), m.angle = value(), m.color = value();
        m.delay = static_cast<int>(random() % 3);
        MovePictureRangeExtended(first, last, m);
        break;
      }
      case 4:
        ErasePictureRange(first, last, value(), static_cast<int>(random() % 4), value());
        break;
      case 5: {
        PictureEffectArgs e;
        // Half the kinds are 15 or 16, the rest 0 to 29.
        e.kind = random() % 2 ? 15 + static_cast<int>(random() % 2) : static_cast<int>(random() % 30);
        e.a = number();
        // The copy target stops five numbers past first, with the sum taken in 64 bits so first
        // near INT_MAX cannot overflow.
        CopyPictureToRange(first, static_cast<int>(std::min<int64_t>(last, int64_t{first} + 5)), e.a, random() % 2);
        ApplyPictureRangeEffect(first, last, e);
        break;
      }
      default:
        ResetPictureDelayRange(first, last);
        break;
    }
    // Every frame runs one update, draws the four layers -2 to 1 and checks that the list is still
    // sorted.
    UpdateAllPictures();
    for (int layer = -2; layer <= 1; ++layer) DrawPictureLayer(layer);
    ASSERT_TRUE(std::is_sorted(gPictureList.records.begin(), gPictureList.records.end(),
                               [](const PictureRecord& a, const PictureRecord& b) { return a.number < b.number; }));
  }
  // Reloading with 1 and then with 0 runs over whatever the random frames left, followed by one
  // more update and draw.
  ReloadPictureGraphics(1);
  ReloadPictureGraphics(0);
  UpdateAllPictures();
  DrawPictureLayer(0);
}

// Reloading with 0 keeps picture 1's image handle; reloading with 1 gives a new handle of the same
// 8 by 8 size, while the shape window keeps its size and its 9 pieces.
TEST_F(PictureListTest, ReloadKeepsOrRenewsThePictureImages) {
  ShowPictureRange(1, 1, ShowArgs("a.png"), false);
  PictureShowArgs skin = ShowArgs("a.png");
  skin.divX = 120;
  skin.divY = 40;
  ShowPictureRange(2, 2, skin, true);
  int before = Find(1)->graph;
  ReloadPictureGraphics(0);
  EXPECT_EQ(Find(1)->graph, before);
  ReloadPictureGraphics(1);
  EXPECT_NE(Find(1)->graph, before);
  EXPECT_EQ(SizeOf(Find(1)->graph), std::make_pair(8, 8));
  EXPECT_EQ(Find(2)->divX, 120) << "a window keeps its size";
  EXPECT_EQ(Find(2)->pieces.size(), 9u);
}

}  // namespace
