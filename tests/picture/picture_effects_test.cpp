// Effects (starting, counting, what they add), filters on a picture's own copy, string pictures
// and the movie terms that live in the picture code.
#include <climits>
#include <memory>

#include "present/picture/picture_internal.h"
#include "services/game_settings.h"
#include "tests/picture/picture_test_support.h"

namespace {

class PictureEffectsTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    WriteSolidPng("grey.png", 40, 40, 0xFF806040u);
    WriteGradientPng("grad.png", 64, 32);
    savedMovie_ = picture_detail::gPictureMovie;
  }
  void TearDown() override {
    picture_detail::gPictureMovie = savedMovie_;
    gGameSettings.softModeFlag = 0;
    PictureTest::TearDown();
  }
  PictureRecord& Show(int number, const std::string& name, int x = 0, int y = 0) {
    ShowPictureRange(number, number, ShowArgs(name, x, y), false);
    return *Find(number);
  }
  static void Effect(PictureRecord& p, int kind, int a, int b = 0, int c = 0, int time = 0) {
    p.ApplyEffect(PictureEffectArgs{kind, a, b, c, time});
  }
  static void DrawAll() {
    ClearScreen();
    DrawPictureLayer(0);
  }
  picture_detail::PictureMovieCalls savedMovie_{};
};

TEST_F(PictureEffectsTest, ColoursPackAndTimesDivide) {
  PictureRecord p;
  Effect(p, 0, 100, 300, -201, 10);
  EXPECT_EQ(p.flashColor, 150 << 16 | 200 << 8 | 0);
  struct Case {
    int time, divisor, frames;
  };
  for (Case c : {Case{0, 2, 0}, Case{1, 2, 1}, Case{3, 2, 1}, Case{30, 1, 30}}) {
    gScreenFacts.frameDivisor = c.divisor;
    Effect(p, 17, 0, 0, 0, c.time);
    EXPECT_EQ(p.pulseFrames, c.frames) << c.time << " at " << c.divisor;
  }
}

TEST_F(PictureEffectsTest, CountersStepAsTheySwing) {
  PictureRecord p;
  // A shake of time 0 still swings over two frames.
  Effect(p, 3, 10, 0, 2, 0);
  EXPECT_EQ(p.shakeLeft, 2);
  p.StepEffects();
  p.StepEffects();
  EXPECT_EQ(p.shakeCount, 1);
  // An endless shake only swings its parity.
  Effect(p, 3, 10, 0, 100000, 1);
  for (int i = 0; i < 1000; ++i) p.StepEffects();
  EXPECT_GE(p.shakeCount, 100000);
  // A second angle effect halfway through the first starts where the first got.
  Effect(p, 13, 100, 0, 0, 10);
  for (int i = 0; i < 5; ++i) p.StepEffects();
  Effect(p, 13, 0, 0, 0, 10);
  EXPECT_EQ(p.effectAngleFrom, 50);
}

TEST_F(PictureEffectsTest, PatternAnimations) {
  struct Case {
    const char* what;
    int kind, first, last, start;
    std::vector<int> shown;  // animCurrent after each update
    bool ends;
  };
  const Case cases[] = {
      {"once", 8, 1, 4, 1, {2, 3, 4, 4}, true},
      {"back and forth", 10, 1, 4, 1, {2, 3, 4, 3, 2, 1, 2}, false},
      {"looping", 9, 1, 3, 1, {2, 3, 1, 2}, false},
      {"once started past its end", 8, 1, 4, 5, {5}, true},
  };
  for (const Case& c : cases) {
    PictureRecord p;
    Effect(p, c.kind, c.first, c.last, 0, 1);
    p.animCurrent = c.start;
    std::vector<int> shown;
    for (size_t i = 0; i < c.shown.size(); ++i) {
      p.StepEffects();
      shown.push_back(p.animCurrent);
    }
    EXPECT_EQ(shown, c.shown) << c.what;
    EXPECT_EQ(p.animInterval == 0, c.ends) << c.what;
    if (c.kind == 8 && c.start == 1) {
      EXPECT_EQ(p.pattern, 4);
    }
  }
  // A saved counter of 0 steps at the next update instead of counting down into overflow.
  PictureRecord saved;
  Effect(saved, 9, 1, 3, 0, 5);
  saved.animLeft = 0;
  saved.StepEffects();
  EXPECT_EQ(saved.animCurrent, 2);
  EXPECT_EQ(saved.animLeft, 5);
}

TEST_F(PictureEffectsTest, ResetKeepsFiltersAndOwnMove) {
  PictureRecord& p = Show(1, "grey.png");
  Effect(p, 21, 30);
  Effect(p, 0, 100, 0, 0, 10);
  Effect(p, 3, 5, 5, 3, 4);
  p.moveLeft = 7;
  Effect(p, 25, 0);
  EXPECT_EQ(p.filters.size(), 1u);
  EXPECT_NE(p.filteredGraph, -1);
  EXPECT_EQ(p.flashLeft, 0);
  EXPECT_EQ(p.shakeCount, 0);
  EXPECT_EQ(p.tone, kPictureNeutralColour);
  EXPECT_EQ(p.moveLeft, 7);
}

TEST_F(PictureEffectsTest, ExtremeValuesDrawClean) {
  const int values[] = {INT_MAX, INT_MIN, -1};
  for (int v : values) {
    for (int kind = 0; kind <= 27; ++kind) {
      if (kind == 15 || kind == 16) continue;
      ResetPictures();
      PictureRecord& p = Show(1, "grey.png", 10, 10);
      Effect(p, kind, v, v, v, v);
      for (int i = 0; i < 3; ++i) {
        UpdateAllPictures();
        DrawAll();
      }
    }
    // Saved counters reach the fields directly.
    ResetPictures();
    PictureRecord& p = Show(1, "grey.png", 10, 10);
    p.shakeCount = 3;
    p.shakeX = p.shakeY = p.shakeLeft = p.shakeHalfPeriod = v;
    p.waveX = p.waveY = p.waveCounter = p.wavePause = v;
    p.waveHalf = v == INT_MIN ? 1 : v;
    p.cyclePeriod = v;
    p.cyclePhase = v;
    p.animInterval = 1;
    p.animFirst = v;
    p.animLast = ~v;
    p.animMode = 2;
    p.pulseLeft = p.pulseFrames = v;
    for (int i = 0; i < 3; ++i) {
      UpdateAllPictures();
      DrawAll();
    }
  }
}

TEST_F(PictureEffectsTest, PulseOfOneFrameChangesNothing) {
  Show(1, "grey.png");
  DrawAll();
  PixelRgb before = Pixel(5, 5);
  Effect(*Find(1), 17, 200, 200, 200, 1);
  DrawAll();
  EXPECT_EQ(Pixel(5, 5), before);
}

TEST_F(PictureEffectsTest, MovieVolumeAndLength) {
  struct Case {
    int64_t percent;
    int volume;
  };
  for (Case c : {Case{50, 8750}, Case{10, 2710}, Case{150, 10000}, Case{INT_MAX, 10000}, Case{-5, 0}})
    EXPECT_EQ(picture_detail::MovieVolumeFor(c.percent), c.volume) << c.percent;
  static int lastVolume = -1;
  picture_detail::gPictureMovie.volume = [](int, int v) { return lastVolume = v, 0; };
  picture_detail::gPictureMovie.frameCount = [](int) { return 432000; };
  picture_detail::gPictureMovie.frameTime = [](int) { return 16667; };
  picture_detail::gPictureMovie.timeMs = [](int) { return 7200130; };
  gSystemState.bgmVolume = 100;
  PictureRecord& p = Show(1, "grey.png");
  Effect(p, 20, INT_MAX);
  EXPECT_EQ(lastVolume, 10000);
  EXPECT_EQ(p.GetInfo(22), 7200144);
  // A movie stopped just before its end reports its whole length.
  p.moviePlaying = 0;
  EXPECT_EQ(p.GetInfo(21), 7200144);
  p.moviePlaying = 1;
  EXPECT_EQ(p.GetInfo(21), 7200130);
}

TEST_F(PictureEffectsTest, LoopingMovieRestartsInTheUpdateItEnds) {
  static int state = 1, seeks = 0;
  picture_detail::gPictureMovie.state = [](int) { return state; };
  picture_detail::gPictureMovie.timeMs = [](int) { return 1000; };
  picture_detail::gPictureMovie.seek = [](int, int) { return ++seeks, 0; };
  picture_detail::gPictureMovie.play = [](int, int, int) { return state = 1, 0; };
  PictureRecord p;
  p.isMovie = 1;
  p.moviePlaying = 1;
  p.movieLoop = 1;
  state = 0;
  p.StepMovie();
  EXPECT_EQ(p.moviePlaying, 1);
  EXPECT_EQ(p.movieSeekMs, 0);
  EXPECT_EQ(seeks, 1);
  p.movieLoop = 0;
  state = 0;
  p.StepMovie();
  EXPECT_EQ(p.moviePlaying, 0);
  // A movie that cannot play (its play leaves it ended) is restarted once, not at every update.
  picture_detail::gPictureMovie.play = [](int, int, int) { return 0; };
  p.movieLoop = 1;
  p.moviePlaying = 1;
  seeks = 0;
  for (int i = 0; i < 5; ++i) p.StepMovie();
  EXPECT_EQ(p.moviePlaying, 0);
  EXPECT_EQ(seeks, 1);
}

TEST_F(PictureEffectsTest, FilterArguments) {
  struct Blur {
    int a, width, strength;
  };
  for (Blur c : {Blur{7, 8, 560}, Blur{8, 16, 720}, Blur{12, 32, 1560}, Blur{20, 32, 3360}, Blur{-3, 8, 0},
                 Blur{INT_MAX, 32, INT_MAX}}) {
    int w = 0, s = 0;
    picture_detail::BlurArguments(c.a, &w, &s);
    EXPECT_EQ(w, c.width) << c.a;
    EXPECT_EQ(s, c.strength) << c.a;
  }
  EXPECT_EQ(picture_detail::HueShiftFor(190), -170);
  EXPECT_EQ(picture_detail::HueShiftFor(-190), -190);
  EXPECT_EQ(picture_detail::HueShiftFor(540), -180);
  // The levels' output maximum is a time value: divided at 30 frames per second.
  gScreenFacts.frameDivisor = 2;
  PictureRecord& p = Show(1, "grey.png");
  Effect(p, 26, 0, 255, 0, 255);
  ASSERT_EQ(p.filters.size(), 1u);
  EXPECT_EQ(p.filters[0], (std::vector<int>{5, 0, 255, 0, 127}));
  // Strings, shapes and movies take no filter.
  PictureStringShowArgs s;
  s.text = std::make_shared<const std::string>("A");
  ShowStringPictureRange(2, 2, s);
  Effect(*Find(2), 21, 30);
  EXPECT_TRUE(Find(2)->filters.empty());
}

TEST_F(PictureEffectsTest, FiltersWorkOnTheCopyOneAfterAnother) {
  Show(1, "grad.png");
  Show(2, "grad.png", 100, 0);
  Effect(*Find(1), 21, 30);
  Effect(*Find(1), 21, 30);
  Effect(*Find(2), 21, 60);
  EXPECT_EQ(Find(1)->filters.size(), 2u);
  DrawAll();
  for (int x : {5, 30, 60})
    for (int y : {3, 20}) {
      PixelRgb a = Pixel(x, y), b = Pixel(100 + x, y);
      EXPECT_NEAR(a.r, b.r, 2) << x << "," << y;
      EXPECT_NEAR(a.g, b.g, 2) << x << "," << y;
      EXPECT_NEAR(a.b, b.b, 2) << x << "," << y;
    }
  // The cached image stays unfiltered for others.
  Show(3, "grad.png", 200, 0);
  DrawAll();
  EXPECT_EQ(Pixel(230, 20), (PixelRgb{30, 20, 0}));
  // A copy filters the source's unfiltered image again: the same pixels, its own image.
  CopyPictureToRange(4, 4, 2, false);
  Find(4)->x = Find(4)->xFrom = 300;
  DrawAll();
  for (int x : {5, 30, 60}) EXPECT_EQ(Pixel(300 + x, 20), Pixel(100 + x, 20)) << x;
  EXPECT_NE(Find(4)->graph, Find(2)->graph);
  // Removing the filters brings back the unfiltered image.
  Effect(*Find(2), 27, 0);
  DrawAll();
  EXPECT_EQ(Pixel(130, 20), (PixelRgb{30, 20, 0}));
}

TEST_F(PictureEffectsTest, FailedCopyDrawsUnfiltered) {
  PictureRecord& p = Show(1, "grad.png");
  const int graph = p.graph;
  // An image of no size cannot be made: the filter is recorded but the picture keeps its image.
  p.imageWidth = 0;
  Effect(p, 24, 0);
  EXPECT_EQ(p.graph, graph);
  EXPECT_EQ(p.filteredGraph, -1);
  DrawAll();
  EXPECT_EQ(Pixel(30, 20), (PixelRgb{30, 20, 0}));
}

TEST_F(PictureEffectsTest, WindowFilterAndRemovalKeepNineCells) {
  PictureShowArgs a = ShowArgs("grad.png");
  a.divX = 200;
  a.divY = 80;
  ShowPictureRange(1, 1, a, true);
  PictureRecord& p = *Find(1);
  ASSERT_TRUE(p.isWindow);
  Effect(p, 24, 0);
  EXPECT_EQ(p.pieces.size(), 9u);
  EXPECT_EQ(p.divX, 200);
  Effect(p, 27, 0);
  EXPECT_EQ(p.pieces.size(), 9u);
  // With no cells left after the release, the window is cut 3 x 3 again, never into its size.
  Effect(p, 24, 0);
  p.sourcePieces.clear();
  Effect(p, 27, 0);
  EXPECT_EQ(p.pieces.size(), 9u);
}

TEST_F(PictureEffectsTest, SoftwareModeScreenshotCellsStayShared) {
  gGameSettings.softModeFlag = 1;
  Show(9, "grad.png");
  DrawAll();
  PictureShowArgs a = ShowArgs("<SCREENSHOT>");
  ShowPictureRange(1, 2, a, false);
  ASSERT_NE(Find(1), nullptr);
  ASSERT_FALSE(Find(2)->pieces.empty());
  const int shared = Find(2)->pieces.front();
  Effect(*Find(1), 24, 0);
  Effect(*Find(1), 27, 0);
  ErasePictureRange(1, 1, 0, 0, kPictureKeepColour);
  UpdateAllPictures();
  EXPECT_NE(SizeOf(shared).first, -1);
}

TEST_F(PictureEffectsTest, StringShowFadesInAndGivesUpTheImage) {
  Show(1, "grey.png", 300, 300);
  PictureStringShowArgs s;
  s.text = std::make_shared<const std::string>("Hello");
  s.x = 100;
  s.frames = 10;
  ShowStringPictureRange(1, 1, s);
  PictureRecord& p = *Find(1);
  EXPECT_TRUE(p.isString);
  EXPECT_TRUE(p.fileName.empty());
  EXPECT_EQ(gPictureImageCache.releaseCandidates.count("grey.png"), 1u);
  EXPECT_EQ(p.opacityFrom, 0);
  EXPECT_EQ(p.xFrom, 100);
  EXPECT_EQ(GetPictureFileName(1), "Hello");
  // Relative: the start is the given offset, the target the offset from where it stood.
  p.moveLeft = -1;
  s.relative = true;
  s.x = 20;
  ShowStringPictureRange(1, 1, s);
  EXPECT_EQ(Find(1)->xFrom, 20);
  EXPECT_EQ(Find(1)->x, 120);
}

TEST_F(PictureEffectsTest, DelayedStringShowSharesOneText) {
  auto text = std::make_shared<const std::string>(std::string(1 << 20, 'a'));
  PictureStringShowArgs s;
  s.text = text;
  s.delay = 5;
  ShowStringPictureRange(1, 1000, s);
  // The test holds two handles (its own and the arguments), the queues one each.
  EXPECT_EQ(text.use_count(), 1002);
  for (const PictureRecord& p : gPictureList.records) {
    ASSERT_EQ(p.delayed.size(), 1u);
    EXPECT_EQ(std::get<PictureStringShowArgs>(p.delayed[0].args).text.get(), text.get());
  }
}

}  // namespace
