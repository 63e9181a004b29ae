// Show, move, erase and the per-frame update of one picture: start values, anchors, shapes, cut
// rectangles, corners, delayed commands and values at the ends of the int range.
#include <climits>

#include "tests/picture/picture_test_support.h"
#include "services/error_report.h"

namespace {

// Fixture for single-picture tests: a.png and b.png are both 64 by 32 gradients, and ShowOn shows
// one number and returns its record.
class PictureShowTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    WriteGradientPng("a.png", 64, 32);
    WriteGradientPng("b.png", 64, 32, 9);
  }
  PictureRecord& ShowOn(int number, const PictureShowArgs& args, bool shape = false) {
    ShowPictureRange(number, number, args, shape);
    return *Find(number);
  }
};

// A new picture starts at opacity 0 and fades to 255 at its target, with no move in position and
// moveLeft equal to the frames.
TEST_F(PictureShowTest, NewPictureFadesInWhereItStands) {
  PictureShowArgs a = ShowArgs("a.png", 40, 50);
  a.frames = 30;
  PictureRecord& p = ShowOn(1, a);
  EXPECT_EQ(p.opacityFrom, 0);
  EXPECT_EQ(p.opacity, 255);
  EXPECT_EQ(p.xFrom, 40);
  EXPECT_EQ(p.x, 40);
  EXPECT_EQ(p.moveLeft, 30);
  EXPECT_EQ(p.notReady, 0);
  EXPECT_EQ(p.fileName, "a.png");
  // Shown again halfway through a move: position continues from where it stands.
  PictureMoveArgs m;
  m.x = 140;
  m.y = 50;
  m.frames = 20;
  MovePictureRange(1, 1, m);
  // Ten of the twenty move frames have passed.
  for (int i = 0; i < 10; ++i) UpdateAllPictures();
  ASSERT_EQ(p.moveLeft, 10);
  PictureShowArgs again = ShowArgs("a.png", 0, 0);
  again.frames = 10;
  ShowOn(1, again);
  // The move from 40 to 140 counts its own step inside the show, leaving 9 of 20 frames: 140 − 100
  // × 9 / 20 = 95.
  EXPECT_EQ(p.xFrom, 140 - 100 * 9 / 20) << "frozen after the show's own timer step";
}

TEST_F(PictureShowTest, AnchorChangeKeepsThePictureWhereItWas) {
  PictureRecord& p = ShowOn(1, ShowArgs("a.png", 100, 100));
  PictureShowArgs a = ShowArgs("a.png", 100, 100);
  a.anchor = 1;
  a.frames = 10;
  ShowOn(1, a);
  // For the 64 by 32 image, 132 and 116 are 100 plus half the width and half the height, so the
  // picture does not jump when its anchor changes.
  EXPECT_EQ(p.xFrom, 132);
  EXPECT_EQ(p.yFrom, 116);
  EXPECT_EQ(p.anchorFrom, 1);
}

// A split of 0 is taken as 1 and the picture shows; a split of 100 by 100, 65536 by 65536 or
// INT_MAX by 2 leaves the picture erased.
TEST_F(PictureShowTest, SplitChecks) {
  PictureShowArgs a = ShowArgs("a.png");
  a.divX = 0;
  PictureRecord& p = ShowOn(1, a);
  EXPECT_EQ(p.erased, 0);
  EXPECT_EQ(p.divX, 1);
  for (auto [dx, dy] : {std::pair{100, 100}, {65536, 65536}, {INT_MAX, 2}}) {
    a.divX = dx;
    a.divY = dy;
    EXPECT_EQ(ShowOn(2, a).erased, 1) << dx << " x " << dy;
  }
}

TEST_F(PictureShowTest, ShapeNames) {
  struct Case {
    const char* name;
    int kind, param, filled, erased;
  };
  // A gradient's parameter joins its two digit groups, so 999 and 000 give 999000; a short group
  // and an unknown shape name leave the picture erased.
  const Case cases[] = {
      {"<SQUARE>", 0, -1, 1, 0},         {"<SQUARE>FRAME", 0, -1, 0, 0},  {"<TRI-UP>FRAME", 3, 4, 0, 0},
      {"<TRI-DOWN>", 3, 1, 1, 0},        {"<TRI-SIDEWAYS>", 3, -1, 1, 0}, {"<LINE>FRAME", 1, -1, 1, 0},
      {"<CIRCLE>FRAME", 2, -1, 0, 0},    {"<GRADX-999-000>", 4, 999000, 1, 0},
      {"<GRADY-911-119>", 5, 911119, 1, 0}, {"<GRADX-999-00>", -1, -1, 1, 1}, {"<STAR>", -1, -1, 1, 1},
  };
  for (const Case& c : cases) {
    ResetPictures();
    PictureShowArgs a = ShowArgs(c.name);
    a.divX = 200;
    a.divY = 80;
    PictureRecord& p = ShowOn(3, a, true);
    EXPECT_EQ(p.erased, c.erased) << c.name;
    if (c.erased) continue;
    EXPECT_EQ(p.shapeKind, c.kind) << c.name;
    EXPECT_EQ(p.shapeParam, c.param) << c.name;
    EXPECT_EQ(p.shapeFilled, c.filled) << c.name;
    EXPECT_EQ(p.isWindow, 1);
    EXPECT_EQ(p.divX, 200);
    EXPECT_EQ(p.divY, 80);
  }
}

// The cut width and height are the end minus the start: X10-74 gives 64. The cut is clamped to the
// image, so X10-500 on a 64-wide image gives 54, and reversed ends give a single pixel at the last
// position.
TEST_F(PictureShowTest, CutRectanglesStayInsideTheCell) {
  struct Case {
    const char* name;
    int x, y, w, h;
  };
  const Case cases[] = {
      {"<CUT/X10-74/Y0-32>big.png", 10, 0, 64, 32},
      {"<CUT/X10-500/Y0-500>a.png", 10, 0, 54, 32},
      {"<CUT/X74-10/Y32-0>a.png", 63, 31, 1, 1},
      // The first "-" after "X" is a minus sign here: a = -50, b = 50, c = -5, d = 5.
      {"<CUT/X-50-10/Y-5--1>a.png", 0, 0, 64, 10},
      {"<CUT/X 5- 9/Y 1-3>a.png", 5, 1, 4, 2},
  };
  WriteGradientPng("big.png", 128, 64);
  for (const Case& c : cases) {
    ResetPictures();
    PictureRecord& p = ShowOn(1, ShowArgs(c.name));
    ASSERT_EQ(p.erased, 0) << c.name;
    // The stored file name is the text after the cut prefix's closing '>'.
    EXPECT_EQ(p.fileName, std::string(c.name).substr(std::string(c.name).find('>') + 1));
    EXPECT_EQ(p.cutOn, 1);
    EXPECT_EQ((std::vector<int>{p.cutX, p.cutY, p.cutWidth, p.cutHeight}), (std::vector<int>{c.x, c.y, c.w, c.h}))
        << c.name;
    // A cell is never larger than the image, even when the cut is.
    EXPECT_EQ(p.cellWidth, std::min(64, c.w));
    EXPECT_EQ(p.cellHeight, std::min(32, c.h));
  }
}

TEST_F(PictureShowTest, FourCornerModeKeptUnderTheSameNameLeftUnderANewOne) {
  PictureCornerShowArgs c;
  c.fileName = "a.png";
  c.x0 = 0, c.y0 = 0, c.x1 = 100, c.y1 = 0, c.x2 = 0, c.y2 = 100, c.x3 = 100, c.y3 = 100;
  c.opacity = 255;
  ShowPictureRangeExtended(1, 1, c);
  PictureRecord& p = *Find(1);
  ASSERT_EQ(p.freeCorners, 1);
  // Without this update the next show would start while the corner show is still in progress.
  UpdateAllPictures();
  // The same name keeps the corners and centres them on (x, y).
  PictureRecord& q = ShowOn(1, ShowArgs("a.png", 200, 300));
  EXPECT_EQ(q.freeCorners, 1);
  // The 100 by 100 corners are centred on (200, 300): the first corner's x is 200 − 50 and the
  // fourth corner's y is 300 + 50.
  EXPECT_EQ(q.cornerX[0], 150);
  EXPECT_EQ(q.cornerY[3], 350);
  UpdateAllPictures();
  // A new name leaves four-corner mode at the corners' centre.
  ShowOn(1, ShowArgs("b.png", 10, 10));
  EXPECT_EQ(q.freeCorners, 0);
  // Leaving corner mode, the move starts at the corners' centre x of 200 and heads for the new x
  // of 10.
  EXPECT_EQ(q.xFrom, 200);
  EXPECT_EQ(q.x, 10);
}

TEST_F(PictureShowTest, ExtendedMoveStartsFromTheDrawnRectangle) {
  // The draw scale is set to 2 for this test only.
  gScreenFacts.drawScale = 2;
  PictureShowArgs a = ShowArgs("a.png", 100, 100);
  a.anchor = 1;
  a.zoomX = a.zoomY = 200;
  ShowOn(1, a);
  UpdateAllPictures();
  PictureCornerMoveArgs m;
  m.x0 = 0, m.y0 = 0, m.x1 = 10, m.y1 = 0, m.x2 = 0, m.y2 = 10, m.x3 = 10, m.y3 = 10;
  m.frames = 10;
  MovePictureRangeExtended(1, 1, m);
  PictureRecord& p = *Find(1);
  EXPECT_EQ(p.freeCorners, 1);
  EXPECT_EQ((std::vector<double>{p.cornerXFrom[0], p.cornerYFrom[0], p.cornerXFrom[3], p.cornerYFrom[3]}),
            (std::vector<double>{36, 68, 164, 132}));
  EXPECT_EQ(p.lastMoveLine, gRunningPoint.line);
}

// With two cells, pattern 3 falls outside them: the move still sets its target and steps the
// running timer once without restarting it, and drawing shows nothing.
TEST_F(PictureShowTest, PatternBeyondTheCellsKeepsTheTimer) {
  PictureShowArgs a = ShowArgs("a.png");
  a.divX = 2;
  a.frames = 10;
  PictureRecord& p = ShowOn(1, a);
  UpdateAllPictures();
  ASSERT_EQ(p.moveLeft, 9);
  PictureMoveArgs m;
  m.pattern = 3;
  m.x = 50;
  m.frames = 40;
  MovePictureRange(1, 1, m);
  EXPECT_EQ(p.moveLeft, 8) << "the move's own timer step, and no restart";
  EXPECT_EQ(p.moveFrames, 10);
  EXPECT_EQ(p.x, 50);
  p.Draw(1);  // an out-of-range pattern draws nothing
  EXPECT_EQ(p.drawnOpacity, -1);
}

// A two-frame delayed erase runs after three updates at divisor 1 and after two at divisor 2, and
// the picture then leaves the list.
TEST_F(PictureShowTest, DelayedCommandsRunWhenTheirFramesAreCounted) {
  for (int divisor : {1, 2}) {
    SCOPED_TRACE(divisor);
    ResetPictures();
    gScreenFacts.frameDivisor = divisor;
    PictureRecord& p = ShowOn(1, ShowArgs("a.png"));
    ErasePictureRange(1, 1, 0, 2, kPictureKeepColour);
    ASSERT_EQ(p.delayed.size(), 1u);
    int updates = 0;
    while (Find(1) && Find(1)->erased == 0 && updates < 10) {
      UpdateAllPictures();
      ++updates;
    }
    EXPECT_EQ(updates, divisor == 1 ? 3 : 2);
    EXPECT_EQ(Find(1), nullptr) << "an erased picture with an empty queue leaves the list";
  }
  // A delayed show changes nothing but the queue until it runs.
  gScreenFacts.frameDivisor = 1;
  PictureRecord& p = ShowOn(2, ShowArgs("a.png", 5, 5));
  PictureShowArgs later = ShowArgs("b.png", 70, 80);
  later.delay = 3;
  ShowOn(2, later);
  EXPECT_EQ(p.fileName, "a.png");
  EXPECT_EQ(p.x, 5);
  // A show delayed by three frames has not run after three updates and runs on the fourth, which
  // also empties the queue.
  for (int i = 0; i < 3; ++i) UpdateAllPictures();
  EXPECT_EQ(Find(2)->fileName, "a.png");
  UpdateAllPictures();
  EXPECT_EQ(Find(2)->fileName, "b.png");
  EXPECT_EQ(Find(2)->x, 70);
  EXPECT_TRUE(Find(2)->delayed.empty());
}

// An erase without a fade leaves the file cached, and a second erase on an erased picture does
// nothing; a 30-frame fade keeps the picture for 29 updates and removes it together with its file
// on the 30th.
TEST_F(PictureShowTest, EraseFadeKeepsOrGivesUpTheFile) {
  PictureRecord& p = ShowOn(1, ShowArgs("a.png"));
  ErasePictureRange(1, 1, 0, 0, kPictureKeepColour);
  EXPECT_EQ(p.erased, 1);
  EXPECT_EQ(p.graph, 0);
  EXPECT_TRUE(gPictureImageCache.releaseCandidates.empty()) << "an erase without fade keeps the file";
  ErasePictureRange(1, 1, 30, 0, kPictureKeepColour);  // already erasing: nothing
  EXPECT_EQ(p.moveFrames, 0);

  PictureRecord& q = ShowOn(2, ShowArgs("b.png"));
  ErasePictureRange(2, 2, 30, 0, kPictureKeepColour);
  for (int i = 1; i < 30; ++i) {
    UpdateAllPictures();
    ASSERT_NE(Find(2), nullptr) << i;
    ASSERT_EQ(Find(2)->erased, 0) << i;
  }
  (void)q;
  UpdateAllPictures();
  EXPECT_EQ(Find(2), nullptr);
  EXPECT_EQ(gPictureImageCache.Find("b.png", 1, 1), -1) << "given up and released in the 30th update";
}

TEST_F(PictureShowTest, MoveVariants) {
  PictureRecord& p = ShowOn(1, ShowArgs("a.png", 10, 10));
  UpdateAllPictures();
  PictureMoveArgs m;
  m.x = 5;
  m.y = 6;
  m.relative = true;
  m.zoomX = 300;  // zoomY kept: neither zoom changes
  m.frames = 0;
  MovePictureRange(1, 1, m);
  // A relative move adds to the current position: 10 + 5 and 10 + 6.
  EXPECT_EQ(p.x, 15);
  EXPECT_EQ(p.y, 16);
  EXPECT_EQ(p.zoomX, 100);
  UpdateAllPictures();
  PicturePlacement place = p.Place();
  EXPECT_EQ(place.x1, 15) << "frames 0 stands at the target after the next update";
  // Nothing but existing pictures moves.
  MovePictureRange(-5, 5, m);
  EXPECT_EQ(Numbers(), std::vector<int>{1});
}

TEST_F(PictureShowTest, ExtremeValuesStayDefined) {
  // Script values at the ends of the int range, a save's moveLeft without frames: no overflow,
  // no division by zero (the sanitizers watch).
  PictureShowArgs a = ShowArgs("a.png", INT_MAX, INT_MIN);
  a.angle = kPictureKeep;
  a.frames = INT_MAX;
  a.zoomX = INT_MIN;
  // The keep-colour bit is cleared, so the colour counts as a real value and not as "keep".
  a.color = 0x7FFFFFFF & ~kPictureKeepColour;
  PictureRecord& p = ShowOn(1, a);
  // moveLeft without moveFrames is the state a save can hold; it is set again before the reshow.
  p.moveFrames = 0;
  p.moveLeft = 50;
  p.angleFrom = INT_MIN;
  p.angle = INT_MAX;
  PictureMoveArgs m;
  m.x = INT_MIN;
  m.y = INT_MAX;
  m.angle = INT_MAX;
  m.opacity = INT_MIN;
  m.frames = INT_MIN;
  MovePictureRange(1, 1, m);
  p.moveFrames = 0;
  p.moveLeft = 7;
  ShowOn(1, a);
  for (int i = 0; i < 3; ++i) {
    UpdateAllPictures();
    // Drawing after each update runs the drawing path over every extreme value.
    p.Draw(1);
  }
  PictureCornerShowArgs c;
  c.fileName = "a.png";
  // The corners span the whole int range in both directions.
  c.x0 = INT_MIN, c.y0 = INT_MAX, c.x3 = INT_MAX, c.y3 = INT_MIN;
  c.frames = 5;
  ShowPictureRangeExtended(1, 1, c);
  p.Draw(1);
  p.moveLeft = -1;
  SUCCEED();
}

}  // namespace
