// The graphics cache and the uncached divided loader: how images are cut, what is refused, and
// that reloads and releases keep the handles straight.
#include "present/picture/graphics_cache.h"

#include "dict/message_dictionary.h"
#include "services/error_report.h"
#include "tests/picture/picture_test_support.h"

namespace {

// Releasing the cache before and after each test gives every case an empty cache and keeps handle
// counts from one test out of the next.
class GraphicsCacheTest : public PictureFolderTest {
 protected:
  void SetUp() override {
    PictureFolderTest::SetUp();
    ReleaseAllGraphics();
  }
  void TearDown() override {
    ReleaseAllGraphics();
    PictureFolderTest::TearDown();
  }
};

struct CutCase {
  const char* what;
  int imageW, imageH;
  // a and b are column and row counts in mode 0 and cell width and height in mode 1.
  int a, b, mode;
  int countX, countY;      // stored with the entry
  int cellW, cellH;        // size of each cell, 0 when none are cut
  size_t handles;          // whole image + cells
};

TEST_F(GraphicsCacheTest, CutsImagesIntoCells) {
  // In mode 0, 100/3 = 33 and 50/2 = 25 give six cells plus the whole image, 7 handles. In mode 1,
  // 100/32 = 3 and 70/32 = 2. Zero-wide cells, counts of 0 or less, 10000 cells and an overflowing
  // 65536 x 65536 leave only the whole image while keeping the given counts. 9999 cells of 1 x 1
  // are still cut.
  const CutCase cases[] = {
      {"3x2 counts on 100x50", 100, 50, 3, 2, 0, 3, 2, 33, 25, 7},
      {"one cell", 40, 30, 1, 1, 0, 1, 1, 40, 30, 2},
      {"cell size 32 leaves the remainder out", 100, 70, 32, 32, 1, 3, 2, 32, 32, 7},
      {"more columns than pixels", 100, 1, 200, 1, 0, 200, 1, 0, 0, 1},
      {"count 0", 100, 50, 0, 1, 0, 0, 1, 0, 0, 1},
      {"negative count", 100, 50, -3, 2, 0, -3, 2, 0, 0, 1},
      {"image smaller than a cell", 20, 20, 32, 32, 1, 0, 0, 0, 0, 1},
      {"10000 cells", 200, 200, 100, 100, 0, 100, 100, 0, 0, 1},
      {"9999 cells", 9999, 1, 9999, 1, 0, 9999, 1, 1, 1, 10000},
      {"overflowing product", 64, 64, 65536, 65536, 0, 65536, 65536, 0, 0, 1},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own file name, so no case finds an entry left by another.
    std::string name = std::string("Pic/") + c.what + ".png";
    WriteGradientPng(name, c.imageW, c.imageH);
    ASSERT_TRUE(LoadGraphicCached(c.a, c.b, c.mode, name));
    int position = gGraphicsCache.Find(name);
    ASSERT_GE(position, 0);
    EXPECT_EQ(gGraphicsCache.countX[position], c.countX);
    EXPECT_EQ(gGraphicsCache.countY[position], c.countY);
    const std::vector<int>& handles = gGraphicsCache.handles[position];
    ASSERT_EQ(handles.size(), c.handles);
    // handles[0] is the whole image; the rest are the cells.
    EXPECT_EQ(SizeOf(handles[0]), std::make_pair(c.imageW, c.imageH));
    for (size_t i = 1; i < handles.size(); ++i) EXPECT_EQ(SizeOf(handles[i]), std::make_pair(c.cellW, c.cellH));
  }
}

TEST_F(GraphicsCacheTest, CellsShowTheirOwnPartOfTheImage) {
  WriteGradientPng("grid.png", 100, 50);
  ASSERT_TRUE(LoadGraphicCached(3, 2, 0, "grid.png"));
  const std::vector<int>* handles = gGraphicsCache.HandlesOf("grid.png");
  ASSERT_NE(handles, nullptr);
  // Cells 0, 1, 2 start at x 0, 33, 66; cell 4 is the second row's middle one.
  const struct { size_t element; int x, y; } starts[] = {{1, 0, 0}, {2, 33, 0}, {3, 66, 0}, {5, 33, 25}};
  for (const auto& s : starts) {
    ClearScreen();
    DxDrawImageAt(0, 0, (*handles)[s.element], 1);
    // The gradient's pixel at (x, y) reads back as red x and green y, so a cell drawn at the
    // origin shows its own offset within the image.
    EXPECT_EQ(Pixel(0, 0), (PixelRgb{s.x, s.y, 0})) << s.element;
    EXPECT_EQ(Pixel(32, 24), (PixelRgb{s.x + 32, s.y + 24, 0})) << s.element;
    // A 33-wide cell covers x 0 to 32, so x 33 keeps the cleared black.
    EXPECT_EQ(Pixel(33, 0), (PixelRgb{0, 0, 0})) << "nothing right of the cell";
  }
}

TEST_F(GraphicsCacheTest, EmptyCachedAndFailedNames) {
  // An empty name counts as success but adds no entry.
  EXPECT_TRUE(LoadGraphicCached(1, 1, 0, ""));
  EXPECT_TRUE(gGraphicsCache.index.empty());

  WriteGradientPng("a.png", 64, 32);
  ASSERT_TRUE(LoadGraphicCached(2, 1, 0, "a.png"));
  // A second load with other counts keeps the first cut.
  ASSERT_TRUE(LoadGraphicCached(4, 4, 0, "a.png"));
  // Still the first cut's 2 x 1: the whole image plus two cells.
  EXPECT_EQ(gGraphicsCache.HandlesOf("a.png")->size(), 3u);
  EXPECT_EQ(gGraphicsCache.handles.size(), 1u);

  // Names are kept as given: another spelling is its own entry (the file layer finds the file).
  ASSERT_TRUE(LoadGraphicCached(1, 1, 0, "A.PNG"));
  EXPECT_EQ(gGraphicsCache.handles.size(), 2u);

  WriteFile("broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
  WriteFile("empty.png", {});
  WriteGradientPng("outside.png", 8, 8);
  // The copy gives the names that leave the data root a file that exists, so their refusal cannot
  // come from a missing file.
  std::filesystem::copy_file(gStartup.dataRoot + "outside.png", folder_.path() + "/outside.png");
  const char* refused[] = {"missing.png", "broken.png", "empty.png", "movie.ogv", "../outside.png",
                           "Pic/../../outside.png", "/etc/passwd", "C:outside.png"};
  for (const char* name : refused) {
    EXPECT_FALSE(LoadGraphicCached(1, 1, 0, name)) << name;
    EXPECT_EQ(gGraphicsCache.Find(name), -1) << name;
  }
  // A cell size of 0 or less fails without an entry.
  EXPECT_FALSE(LoadGraphicCached(0, 32, 1, "outside.png"));
  EXPECT_FALSE(LoadGraphicCached(32, -1, 1, "outside.png"));
  EXPECT_EQ(gGraphicsCache.Find("outside.png"), -1);
  // Lookups never add a name.
  EXPECT_EQ(gGraphicsCache.HandlesOf("never.png"), nullptr);
  // Only "a.png" and "A.PNG" remain; refused names, bad cell sizes and lookups added nothing.
  EXPECT_EQ(gGraphicsCache.index.size(), 2u);
}

// A captureless present hook records each report's first line here.
std::vector<std::string> gCacheReportFirstLines;

TEST_F(GraphicsCacheTest, MovieNamesAreReportedAsMoviesStillImagesLoad) {
  ErrorReportHooks hooks;
  hooks.mayShow = [] { return true; };
  hooks.present = [](const std::string& line1, const std::string&, const std::string&) {
    gCacheReportFirstLines.push_back(line1);
  };
  SetErrorReportHooks(hooks);
  // The executable folder is restored at the end of the test.
  const std::string savedExeFolder = gStartup.exeFolder;
  gStartup.exeFolder = folder_.path() + "/";  // the error log goes to the test's folder
  WriteGradientPng("still.png", 8, 8);
  // The expected line is the dictionary's text for the key, not the key itself.
  const std::string movieMessage = LookupMessage("■LoadGraphic error:動画ファイルは読み込めません");
  const struct {
    const char* name;
    bool movie;
  } cases[] = {{"clip.webm", true}, {"clip.M4V", true}, {"clip.mp4", true}, {"clip.AVI", true},
               {"clip.mpg", true},  {"clip.ogv", true}, {"still.png", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gCacheReportFirstLines.clear();
    // Each movie name gets a file that exists, so the refusal comes from its extension. The
    // upper-case M4V and AVI cases show that the case of the extension does not matter.
    if (c.movie) WriteFile(c.name, {0x1A, 0x45, 0xDF, 0xA3, 0, 0, 0, 0});
    EXPECT_EQ(LoadGraphicCached(1, 1, 0, c.name), !c.movie);
    if (c.movie) {
      ASSERT_EQ(gCacheReportFirstLines.size(), 1u);
      EXPECT_EQ(gCacheReportFirstLines[0], movieMessage);
    } else {
      EXPECT_TRUE(gCacheReportFirstLines.empty());
    }
  }
  // Resets the hooks to defaults before the next test.
  SetErrorReportHooks(ErrorReportHooks());
  gStartup.exeFolder = savedExeFolder;
}

TEST_F(GraphicsCacheTest, ReleaseDeletesEveryHandle) {
  int before = DxImageHandleCount();
  WriteGradientPng("a.png", 64, 64);
  WriteGradientPng("b.png", 64, 64);
  ASSERT_TRUE(LoadGraphicCached(4, 4, 0, "a.png"));
  ASSERT_TRUE(LoadGraphicCached(32, 32, 1, "b.png"));
  // a is 64 x 64 at 4 x 4 counts: 16 cells plus the whole image, 17 handles. b is 64 x 64 at
  // 32-pixel cells: 4 cells plus the whole image, 5 handles.
  EXPECT_EQ(DxImageHandleCount(), before + 17 + 5);
  int oldWhole = (*gGraphicsCache.HandlesOf("a.png"))[0];
  EXPECT_TRUE(ReleaseAllGraphics());
  EXPECT_EQ(DxImageHandleCount(), before);
  EXPECT_TRUE(gGraphicsCache.index.empty() && gGraphicsCache.handles.empty() && gGraphicsCache.countX.empty() &&
              gGraphicsCache.countY.empty());
  // A deleted handle reports width -1.
  EXPECT_EQ(SizeOf(oldWhole).first, -1);
  // Loads again afterwards, at position 0.
  ASSERT_TRUE(LoadGraphicCached(4, 4, 0, "b.png"));
  // After a release, positions start again from 0.
  EXPECT_EQ(gGraphicsCache.Find("b.png"), 0);
}

TEST_F(GraphicsCacheTest, ReloadRefillsInPlaceOrCutsAnew) {
  WriteSolidPng("a.png", 64, 32, 0xFFFF0000u);
  WriteSolidPng("b.png", 32, 32, 0xFF00FF00u);
  ASSERT_TRUE(LoadGraphicCached(2, 1, 0, "a.png"));
  ASSERT_TRUE(LoadGraphicCached(1, 1, 0, "b.png"));
  std::vector<int> first = *gGraphicsCache.HandlesOf("a.png");

  // Mode 0: the same handles show the file's new pixels, cells included.
  WriteSolidPng("a.png", 64, 32, 0xFF0000FFu);
  ASSERT_TRUE(ReloadAllGraphics(0));
  EXPECT_EQ(*gGraphicsCache.HandlesOf("a.png"), first);
  ClearScreen();
  DxDrawImageAt(0, 0, first[2], 1);
  // first[2] is the second cell, and it now shows the file's new blue.
  EXPECT_EQ(Pixel(5, 5), (PixelRgb{0, 0, 255}));

  // Mode 1: new handles, cut by the stored counts from the new size; the old ones are deleted.
  WriteSolidPng("a.png", 128, 32, 0xFFFFFF00u);
  int before = DxImageHandleCount();
  ASSERT_TRUE(ReloadAllGraphics(1));
  // The count is unchanged because three new handles replace three deleted ones.
  EXPECT_EQ(DxImageHandleCount(), before);
  const std::vector<int>& now = *gGraphicsCache.HandlesOf("a.png");
  ASSERT_EQ(now.size(), 3u);
  EXPECT_NE(now[0], first[0]);
  EXPECT_EQ(SizeOf(first[0]).first, -1);
  // The new 128-pixel width divided by the stored count of 2 gives 64-wide cells.
  EXPECT_EQ(SizeOf(now[1]), std::make_pair(64, 32));
  EXPECT_EQ(gGraphicsCache.Find("b.png"), 1);

  // A vanished file stops the reload there: the entries after it (by name) are left alone.
  std::filesystem::remove(gStartup.dataRoot + "a.png");
  std::vector<int> bBefore = *gGraphicsCache.HandlesOf("b.png");
  EXPECT_FALSE(ReloadAllGraphics(1));
  EXPECT_EQ(*gGraphicsCache.HandlesOf("b.png"), bBefore);
}

TEST_F(GraphicsCacheTest, DividedImageWithoutCaching) {
  WriteGradientPng("skin.png", 64, 32);
  // The -7 sentinel shows whether the call wrote to the list.
  std::vector<int> cells = {-7};
  int whole = LoadDividedImage(1, 1, &cells, false, "skin.png");
  ASSERT_GT(whole, 0);
  EXPECT_EQ(cells, std::vector<int>{-7}) << "1 x 1 leaves the list alone";
  int split = LoadDividedImage(2, 1, &cells, false, "skin.png");
  ASSERT_EQ(cells.size(), 3u);
  // The list starts with the returned whole-image handle, followed by the cells.
  EXPECT_EQ(cells[0], split);
  EXPECT_EQ(SizeOf(cells[1]), std::make_pair(32, 32));
  EXPECT_TRUE(gGraphicsCache.index.empty());

  std::vector<int> untouched = {-7};
  WriteFile("broken.png", {1, 2, 3});
  for (const char* name : {"", "missing.png", "broken.png", "../skin.png", "/skin.png"}) {
    // Each bad name fails with -1 for both flag values and never writes to the list.
    EXPECT_EQ(LoadDividedImage(2, 2, &untouched, true, name), -1) << name;
    EXPECT_EQ(LoadDividedImage(2, 2, &untouched, false, name), -1) << name;
  }
  EXPECT_EQ(untouched, std::vector<int>{-7});
  // Too many cells: the whole image alone.
  int many = LoadDividedImage(100, 100, &cells, false, "skin.png");
  // The list is replaced by the whole-image handle alone, dropping the earlier cells.
  EXPECT_EQ(cells, std::vector<int>{many});
}

}  // namespace
