// The picture image cache and registry: cutting, sharing, giving files up and loading them again.
#include "platform/dx_movie.h"
#include "tests/picture/picture_test_support.h"
#include "tools/writers/movie_writer.h"

namespace {

using PictureImageTest = PictureTest;

TEST_F(PictureImageTest, CutsByTheSplitAndFallsBackToOneCell) {
  WriteGradientPng("a.png", 100, 50);
  PictureRecord p;
  ASSERT_TRUE(p.LoadImage(3, 2, "a.png"));
  // 100 / 3 truncates to 33 and 50 / 2 gives 25, so six 33 x 25 cells are cut and the last pixel
  // column is left out.
  EXPECT_EQ(p.cellWidth, 33);
  EXPECT_EQ(p.cellHeight, 25);
  ASSERT_EQ(p.pieces.size(), 6u);
  for (int column = 0; column < 3; ++column) {
    ClearScreen();
    // Each top-row cell is drawn at the origin. Because the gradient's red follows x, its first
    // pixel shows that the cell starts at column 33 x column.
    DxDrawImageAt(0, 0, p.pieces[static_cast<size_t>(column)], 1);
    EXPECT_EQ(Pixel(0, 0), (PixelRgb{33 * column, 0, 0})) << column;
    EXPECT_EQ(Pixel(33, 0), (PixelRgb{0, 0, 0})) << "the cell ends at 33";
  }
  // The same file and split share one entry; another split makes a second.
  PictureRecord q;
  ASSERT_TRUE(q.LoadImage(3, 2, "a.png"));
  EXPECT_EQ(q.pieces, p.pieces);
  // A 200 x 1 split on a 100-wide image falls back to one whole cell, yet the cache entry is still
  // filed under 200 x 1.
  ASSERT_TRUE(q.LoadImage(200, 1, "a.png"));
  ASSERT_EQ(gPictureImageCache.entries.size(), 2u);
  EXPECT_EQ(gPictureImageCache.Find("a.png", 200, 1), 1) << "keyed by the split asked for";
  EXPECT_EQ(q.divX, 1);
  EXPECT_EQ(q.divY, 1);
  EXPECT_EQ(q.pieces.size(), 1u);
  EXPECT_EQ(q.cellWidth, 100);
  EXPECT_EQ(q.cellWidthFrom, 33) << "the old cell size becomes the start size";
}

TEST_F(PictureImageTest, RefusedNamesLeaveThePictureAlone) {
  WriteGradientPng("a.png", 8, 8);
  WriteGradientPng("../outside.png", 8, 8);
  WriteFile("broken.png", {1, 2, 3, 4, 5});
  struct Case {
    const char* name;
    int divX, divY;
    bool loads;
  };
  // The 100 x 100 split on the 8 x 8 image is refused rather than reduced to one cell as the 200 x
  // 1 split above was. ../outside.png, which the helper wrote, loads, while ../../x.png does not.
  const Case cases[] = {
      {"missing.png", 1, 1, false}, {"", 1, 1, false},          {"<<ERROR>>", 1, 1, false},
      {"broken.png", 1, 1, false},  {"<OTHER>", 1, 1, false},   {"../../x.png", 1, 1, false},
      {"/etc/passwd", 1, 1, false}, {"a.png", 100, 100, false}, {"a.png", 65536, 65536, false},
      {"../outside.png", 1, 1, true}, {"a.png", 0, 0, true},
  };
  for (const Case& c : cases) {
    PictureRecord p;
    // A sentinel handle shows that a refused load leaves graph untouched.
    p.graph = 77;
    EXPECT_EQ(p.LoadImage(c.divX, c.divY, c.name), c.loads) << c.name << " " << c.divX;
    if (!c.loads) {
      EXPECT_EQ(p.graph, 77) << c.name;
    }
  }
  // Split 0 x 0 gives the whole image and no cells.
  PictureRecord zero;
  ASSERT_TRUE(zero.LoadImage(0, 0, "a.png"));
  EXPECT_TRUE(zero.pieces.empty());
  EXPECT_EQ(zero.cellWidth, 8);
}

TEST_F(PictureImageTest, GivenUpFilesAreReleasedOnceNoPictureShowsThem) {
  WriteSolidPng("a.png", 16, 16, 0xFFFF0000u);
  WriteSolidPng("b.png", 16, 16, 0xFF00FF00u);
  for (bool sixShowsIt : {false, true}) {
    SCOPED_TRACE(sixShowsIt);
    ResetPictures();
    ShowPictureRange(5, 5, ShowArgs("a.png"), false);
    if (sixShowsIt) ShowPictureRange(6, 6, ShowArgs("a.png"), false);
    int whole = Find(5)->graph;
    ShowPictureRange(5, 5, ShowArgs("b.png"), false);  // picture 5 gives a.png up
    // Release is checked after an update. The a.png entry and its whole image survive only while
    // picture 6 still shows the file, and the candidate list is emptied either way.
    UpdateAllPictures();
    EXPECT_EQ(gPictureImageCache.Find("a.png", 1, 1) >= 0, sixShowsIt);
    EXPECT_EQ(SizeOf(whole).first == 16, sixShowsIt);
    EXPECT_TRUE(gPictureImageCache.releaseCandidates.empty());
  }
}

TEST_F(PictureImageTest, ReleaseImageFileReloadsEverySpelling) {
  WriteSolidPng("a.png", 16, 16, 0xFFFF0000u);
  ShowPictureRange(1, 1, ShowArgs("a.png"), false);
  int before = Find(1)->graph;
  // The file is rewritten in blue, so a reload is visible in the drawn pixel.
  WriteSolidPng("a.png", 16, 16, 0xFF0000FFu);
  // The upper-case spelling still matches a.png, so the picture gets a new image from the
  // rewritten file and the old handle is deleted.
  ReleaseImageFile("A.PNG");
  PictureRecord& p = *Find(1);
  EXPECT_NE(p.graph, before);
  EXPECT_EQ(SizeOf(before).first, -1) << "the old image is deleted";
  ClearScreen();
  DxDrawImageAt(0, 0, p.pieces[0], 1);
  EXPECT_EQ(Pixel(3, 3), (PixelRgb{0, 0, 255}));

  // A vanished file leaves the picture on no image at all.
  std::filesystem::remove(gStartup.dataRoot + "a.png");
  ReleaseImageFile("a.png");
  EXPECT_EQ(p.graph, 0);
  EXPECT_TRUE(p.pieces.empty());
  EXPECT_EQ(p.notReady, 1);
  p.Draw(1);  // draws nothing, touches no deleted handle
}

TEST_F(PictureImageTest, ScreenshotEntriesOwnOnlyTheirCells) {
  int capture = SolidImage(64, 32, 0xFF102030u);
  gSystemState.fullShotImage = capture;
  PictureRecord p;
  ASSERT_TRUE(p.LoadImage(2, 1, "<SCREENSHOT>"));
  // The entry uses the system capture as its whole image; releasing it deletes only the cells cut
  // from it.
  EXPECT_EQ(p.graph, capture);
  int cell = p.pieces[0];
  ReleaseImageFile("<SCREENSHOT>");
  EXPECT_EQ(SizeOf(capture), std::make_pair(64, 32)) << "the system state's capture survives";
  EXPECT_EQ(SizeOf(cell).first, -1);
  // The test made the capture, so it clears the global before deleting it.
  gSystemState.fullShotImage = -1;
  DxDeleteImage(capture);
}

TEST_F(PictureImageTest, RelinkClipsToASmallerCaptureAndDeletesItsOwnCells) {
  int big = SolidImage(64, 32, 0xFF0000FFu);
  gSystemState.fullShotImage = big;
  PictureRecord p;
  p.screenshotKind = 2;
  ASSERT_TRUE(p.LoadImage(4, 2, "<SCREENSHOT>"));
  ASSERT_EQ(p.pieces.size(), 8u);
  // The device was reset: the capture comes back smaller.
  int small = SolidImage(40, 16, 0xFF00FF00u);
  gSystemState.fullShotImage = small;
  // The 64 x 32 capture cut 4 x 2 gives 16 x 16 cells. Only 2 of them fit within 40 x 16: two
  // columns (32 ≤ 40) and one row.
  p.RelinkScreenshot();
  EXPECT_EQ(p.graph, small);
  ASSERT_EQ(p.pieces.size(), 2u) << "only the 16 x 16 cells inside 40 x 16";
  int cut = p.pieces[0];
  p.RelinkScreenshot();
  EXPECT_EQ(SizeOf(cut).first, -1) << "the earlier cut is deleted";
  EXPECT_EQ(p.pieces.size(), 2u);
  gSystemState.fullShotImage = -1;
}

TEST_F(PictureImageTest, FileNamesByNumber) {
  WriteSolidPng("a.png", 4, 4, 0xFFFFFFFFu);
  EXPECT_EQ(GetPictureFileName(3), "<<NotFound>>");
  ShowPictureRange(3, 3, ShowArgs("a.png"), false);
  EXPECT_EQ(GetPictureFileName(3), "a.png");
  EXPECT_EQ(GetPictureFileName(4), "<<NotFound>>");
  EXPECT_EQ(GetPictureFileName(2), "<<NotFound>>");
  // Releasing images without a filtered copy changes nothing.
  PictureRecord& p = *Find(3);
  // Keeps a copy so the handles before and after ReleaseImages can be compared.
  PictureRecord before = p;
  p.ReleaseImages();
  EXPECT_EQ(p.graph, before.graph);
  EXPECT_EQ(p.pieces, before.pieces);
}

TEST_F(PictureImageTest, EveryMovieExtensionLoadsAsAMovieInNormalAndTestPlay) {
  // Files are told by their bytes: one small movie serves under every name.
  MovieSpec spec;
  spec.width = 32;
  spec.height = 32;
  spec.frames = 2;
  spec.withSound = false;
  const std::vector<uint8_t> movie = EncodeMovie(spec);
  ASSERT_FALSE(movie.empty());
  WriteGradientPng("still.png", 8, 8);
  WriteFile("still.bmp", EncodeBmp(RgbaImage(8, 8, 0xFF102030u)));
  const struct {
    const char* name;
    bool movie;
  } cases[] = {{"clip.webm", true}, {"clip.MKV", true},  {"clip.mpeg", true},  {"clip.avi", true},
               {"clip.mp4", true},  {"clip.MPG", true},  {"clip.ogv", true},   {"still.png", false},
               {"still.bmp", false}};
  for (const auto& c : cases) {
    // Only the movie names get the encoded bytes; the stills were written just above.
    if (c.movie) WriteFile(c.name, movie);
  }
  for (bool testPlay : {false, true}) {
    gStartup.testPlay = testPlay;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (testPlay ? " in test play" : ""));
      PictureRecord p;
      ASSERT_TRUE(p.LoadImage(1, 1, c.name));
      EXPECT_EQ(p.isMovie, c.movie ? 1 : 0);
      // Only a movie handle reports a movie state of 0 or more; the stills keep their 8 x 8 size.
      EXPECT_EQ(DxMovieState(p.graph) >= 0, c.movie);
      EXPECT_EQ(SizeOf(p.graph), c.movie ? std::make_pair(32, 32) : std::make_pair(8, 8));
    }
    ResetPictures();
  }
  // Restores the test-play global for later tests.
  gStartup.testPlay = false;
}

}  // namespace
