// The screen mask: what it records, where stamps land, mask use, the rebuild after the graphics
// were lost, and names that must not leave the data folder.
#include <climits>
#include <fstream>

#include "tests/screen/screen_test_support.h"
#include "tests/support/temp_folder.h"

namespace {

// Points the global data root at a temporary Data folder and writes one 100 x 60 mask image into
// its Mask folder and one copy outside it. TearDown restores the saved root so later tests see the
// original folder again.
class MaskTest : public ScreenRecordTest {
 protected:
  void SetUp() override {
    ScreenRecordTest::SetUp();
    savedRoot = gStartup.dataRoot;
    gStartup.dataRoot = folder.path() + "/Data/";
    std::filesystem::create_directories(gStartup.dataRoot + "Mask");
    // 100 x 60, set in its left half.
    std::vector<uint32_t> pixels;
    // The left 50 columns are opaque white and the right 50 opaque black. The tests treat the
    // white left half as the set part that hides drawing.
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 100; ++x) pixels.push_back(x < 50 ? 0xFFFFFFFFu : 0xFF000000u);
    WriteFile(gStartup.dataRoot + "Mask/half.tga", MakeTga(100, 60, pixels));
    // The same image outside the data folder: the target that the escaping names in
    // MissingAndUnsafeFilesStayCachedAsFailures would reach if they were followed.
    WriteFile(folder.path() + "/outside.tga", MakeTga(100, 60, pixels));
  }
  void TearDown() override {
    gStartup.dataRoot = savedRoot;
    ScreenRecordTest::TearDown();
  }
  static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Mode and centre go through unchanged. The file defaults to the in-folder half image, so only
  // the escape tests pass a name.
  static MaskStampArgs Stamp(int x, int y, int mode, int centre, const std::string& file = "Mask/half.tga") {
    MaskStampArgs args;
    args.x = x;
    args.y = y;
    args.mode = mode;
    args.centre = centre;
    args.file = file;
    return args;
  }
  // Whether a white rectangle drawn over the whole screen with mask use on shows at (x, y).
  static std::vector<bool> Visible(const std::vector<std::pair<int, int>>& points) {
    // Clearing first makes every pixel the rectangle does not reach read 0, so a nonzero pixel
    // counts as drawn. Mask use is switched off again before reading, so the next draw is not
    // limited.
    DxClearDrawTarget();
    gScreenMask.SetMaskEnabled(1);
    DxSetBlendMode(kDxBlendNone, 255);
    DxDrawRectangle(0, 0, 640, 480, DxColorValue(255, 255, 255), 1);
    gScreenMask.SetMaskEnabled(0);
    std::vector<bool> out;
    for (auto [x, y] : points) out.push_back(BackPixel(x, y) != 0);
    return out;
  }
  using Op = std::array<int, 3>;

  testsupport::TempFolder folder;
  std::string savedRoot;
};

TEST_F(MaskTest, AFillReplacesEveryRecordedOperation) {
  gScreenMask.Fill(1);
  gScreenMask.DrawMaskImage(Stamp(0, 0, 0, 0));
  gScreenMask.DrawMaskImage(Stamp(5, 5, 1, 0));
  EXPECT_EQ(gScreenMask.operationValues.size(), 3u);
  gScreenMask.Fill(0);
  // A fill is recorded as {-9999, -1, value} with an empty file name. Fill(0) drops both stamps
  // and the earlier fill and leaves that record alone.
  EXPECT_EQ(gScreenMask.operationValues, (std::vector<Op>{{-9999, -1, 0}}));
  EXPECT_EQ(gScreenMask.operationFiles, (std::vector<std::string>{""}));
}

TEST_F(MaskTest, StampsLandWhereTheirArgumentsSay) {
  struct Case {
    int x, y, centre, scale;
    Op recorded;
  };
  // Centred at scale 1, (10, 10) loses half of the 100 x 60 image: 10 - 50 = -40 and 10 - 30 =
  // -20. An x below the range, such as -20000 or INT_MIN, is recorded as -9998. The INT extremes
  // do not wrap: INT_MAX - 30 is the centred y of INT_MAX.
  for (Case c : {Case{10, 10, 1, 1, {-40, -20, 1}}, Case{10, 10, 0, 1, {10, 10, 1}}, Case{-20000, 7, 0, 1, {-9998, 7, 1}},
                 Case{10, 10, 1, 2, {-30, -10, 1}}, Case{INT_MAX, INT_MIN, 0, 2, {INT_MAX, INT_MIN, 1}},
                 Case{INT_MIN, INT_MAX, 1, 1, {-9998, INT_MAX - 30, 1}}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " centre " << c.centre << " scale " << c.scale);
    gScreenFacts.drawScale = c.scale;
    // Each case starts from a fresh record, so no earlier stamp sits at index 1.
    gScreenMask = ScreenMask();
    gScreenMask.DrawMaskImage(Stamp(c.x, c.y, 1, c.centre));
    ASSERT_EQ(gScreenMask.operationValues.size(), 2u);  // the fill of Create, then the stamp
    EXPECT_EQ(gScreenMask.operationValues[1], c.recorded);
    EXPECT_EQ(gScreenMask.operationFiles[1], "Mask/half.tga");
  }
  // Restores unit scale for the visible check below.
  gScreenFacts.drawScale = 1;
  // The centred stamp at (10, 10) covers x -40..9 with its set half: (5, 5) is masked.
  gScreenMask = ScreenMask();
  gScreenMask.DrawMaskImage(Stamp(10, 10, 0, 1));
  // The stamp spans x -40..59 and y -20..39, with the set half on x -40..9. (5, 5) is hidden, (20,
  // 5) lies in the clear half, and (5, 45) lies below the stamp.
  EXPECT_EQ(Visible({{5, 5}, {20, 5}, {5, 45}}), (std::vector<bool>{false, true, true}));
}

TEST_F(MaskTest, OtherModesDoNothing) {
  gScreenMask.DrawMaskImage(Stamp(0, 0, 2, 0));
  gScreenMask.DrawMaskImage(Stamp(0, 0, -1, 0));
  // Modes 2 and -1 leave only the fill that creating the mask records, and they draw nothing.
  EXPECT_EQ(gScreenMask.operationValues, (std::vector<Op>{{-9999, -1, 0}}));
  EXPECT_EQ(Visible({{5, 5}}), (std::vector<bool>{true}));
}

TEST_F(MaskTest, MaskUseIsSwitchedOnlyOnceTheLayerExists) {
  // A layer made behind the record's back, blocking everything: the record does not know it.
  DxCreateMaskLayer();
  DxFillMaskLayer(1);
  // The white still shows: mask use is not switched on while the record has no layer of its own.
  EXPECT_EQ(Visible({{5, 5}}), (std::vector<bool>{true}));
  gScreenMask.Fill(1);
  // After Fill(1) the record owns a layer set everywhere, so the same draw is hidden.
  EXPECT_EQ(Visible({{5, 5}}), (std::vector<bool>{false}));
  gScreenMask.SetMaskEnabled(1);
  gScreenMask.SetMaskEnabled(5);  // no change
  EXPECT_TRUE(gScreenMask.maskInUse);
  // A negative value switches mask use off.
  gScreenMask.SetMaskEnabled(-1);
  EXPECT_FALSE(gScreenMask.maskInUse);
}

TEST_F(MaskTest, ReplayRebuildsTheLayerAndLoadsEachFileOnce) {
  gScreenMask.Fill(0);
  gScreenMask.DrawMaskImage(Stamp(0, 0, 0, 0));
  // Both stamps hide their left half. (5, 5) and (305, 205) fall in those halves; (60, 5) and
  // (360, 205) fall in the clear halves; (600, 400) is outside both.
  gScreenMask.DrawMaskImage(Stamp(300, 200, 1, 0));
  std::vector<std::pair<int, int>> points = {{5, 5}, {60, 5}, {305, 205}, {360, 205}, {600, 400}};
  std::vector<bool> before = Visible(points);
  EXPECT_EQ(before, (std::vector<bool>{false, true, false, true, true}));
  // The graphics were lost: the layer and the images are gone.
  DxDeleteMaskLayer();
  DxDeleteAllMasks();
  // A copy, to show that Replay redraws the records without appending to them.
  std::vector<Op> recorded = gScreenMask.operationValues;
  gScreenMask.Replay();
  // Both stamps name the same file, so it is loaded into the cache once.
  EXPECT_EQ(gScreenMask.maskImages.size(), 1u);
  EXPECT_EQ(gScreenMask.operationValues, recorded);
  EXPECT_EQ(Visible(points), before);
  EXPECT_EQ(gScreenMask.recording, 1);
}

TEST_F(MaskTest, MissingAndUnsafeFilesStayCachedAsFailures) {
  // A missing file, two relative escapes, one of them through Mask, and an absolute path. None is
  // loaded; each is cached as -1 and still recorded.
  for (const char* name : {"Mask/none.tga", "../outside.tga", "/etc/passwd", "Mask/../../outside.tga"}) {
    SCOPED_TRACE(name);
    gScreenMask.DrawMaskImage(Stamp(0, 0, 0, 0, name));
    ASSERT_EQ(gScreenMask.maskImages.count(name), 1u);
    EXPECT_EQ(gScreenMask.maskImages[name], -1);
    EXPECT_EQ(gScreenMask.operationFiles.back(), name);  // recorded, so Replay tries again
  }
  // No stamp drew anything, so the point stays visible.
  EXPECT_EQ(Visible({{5, 5}}), (std::vector<bool>{true}));
  gScreenMask.Replay();
  // Replay leaves one cache entry for each of the four names.
  EXPECT_EQ(gScreenMask.maskImages.size(), 4u);
}

TEST_F(MaskTest, ClearDeletesTheImagesAndEmptiesTheLayer) {
  gScreenMask.Clear();  // before any layer: nothing recorded
  EXPECT_TRUE(gScreenMask.operationValues.empty());
  gScreenMask.Fill(1);
  gScreenMask.DrawMaskImage(Stamp(0, 0, 0, 0));
  // The handle is kept to check below that Clear deleted the image.
  int handle = gScreenMask.maskImages["Mask/half.tga"];
  gScreenMask.Clear();
  int w = 0, h = 0;
  EXPECT_EQ(DxGetMaskSize(&w, &h, handle), -1);
  EXPECT_TRUE(gScreenMask.maskImages.empty());
  // The layer stays created, and its record goes back to the single fill of 0, so nothing is
  // hidden.
  EXPECT_EQ(gScreenMask.created, 1);
  EXPECT_EQ(gScreenMask.operationValues, (std::vector<Op>{{-9999, -1, 0}}));
  EXPECT_EQ(Visible({{5, 5}}), (std::vector<bool>{true}));
}

}  // namespace
