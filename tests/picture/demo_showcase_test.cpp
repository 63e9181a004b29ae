// The demo's second pictures showcase run in process: nothing shows until the player confirms the
// easel; then its pictures appear where the script puts them, and all are gone at its end.
#include "present/picture/picture_list.h"
#include "tests/support/demo_easel.h"
#include "tests/support/demo_session.h"

namespace {

using testsupport::DemoSession;

// FindPictureIndex may give the list's end or a record with another number, so both are ruled out.
bool HasPicture(int number) {
  size_t at = FindPictureIndex(number);
  return at < gPictureList.records.size() && gPictureList.records[at].number == number;
}

// Counts how many of the showcase's numbers, from kShowcaseFirstPicture on, are on the picture
// list.
int ShowcasePictures() {
  int n = 0;
  for (int k = 0; k < demo::kShowcasePictureCount; ++k) n += HasPicture(demo::kShowcaseFirstPicture + k) ? 1 : 0;
  return n;
}

TEST(DemoShowcaseTest, ConfirmingTheEaselShowsAndErasesItsPictures) {
  testsupport::TempFolder folder{"grux_demo_showcase"};
  DemoSession session;
  ASSERT_NO_FATAL_FAILURE(session.Start(folder.path()));
  constexpr int first = demo::kShowcaseFirstPicture;
  // The -1 values differ from the expected 0, so a Do step that never ran fails its check.
  int beforeConfirm = -1, shown = 0, after = -1;
  uint32_t textBefore = 0, textShown = 0, mapUnderHue = 0, hue = 0;
  std::vector<DemoSession::Step> script = {
      DemoSession::Wait(30),
      DemoSession::Do([&] {
        beforeConfirm = ShowcasePictures();
        textBefore = DemoSession::Pixel(demo::kShowcaseTextX + 12, demo::kShowcaseTextY + 12);
        mapUnderHue = DemoSession::Pixel(demo::kShowcaseToneX - 32, demo::kShowcaseLowY - 32);
      }),
  };
  // Inserts the steps that confirm the easel between the first look and the waits for the
  // pictures.
  testsupport::ConfirmTheEasel(script);
  script.insert(script.end(), {
      DemoSession::Until([] { return HasPicture(first + 7); }),
      DemoSession::Wait(30),
      DemoSession::Do([&] {
        shown = ShowcasePictures();
        textShown = DemoSession::Pixel(demo::kShowcaseTextX + 12, demo::kShowcaseTextY + 12);
        // The top-left quadrant of the hue-shifted picture.
        hue = DemoSession::Pixel(demo::kShowcaseToneX - 32, demo::kShowcaseLowY - 32);
      }),
      DemoSession::Until([] { return !HasPicture(first); }),
      DemoSession::Wait(2),
      DemoSession::Do([&] { after = ShowcasePictures(); }),
  });
  // done counts the finished steps; comparing it with the script's full length catches a run that
  // stopped early, for example at an Until that never held.
  size_t done = session.RunSteps(script);
  ASSERT_EQ(done, 15u);
  EXPECT_EQ(beforeConfirm, 0) << "nothing before the player asks";
  EXPECT_EQ(shown, 9) << "pictures 40..47 and the movie's, 48";
  EXPECT_NE(textShown, textBefore) << "the string picture's icon covers the map";
  EXPECT_NE(hue, mapUnderHue) << "the hue-shifted picture covers the map";
  EXPECT_EQ(after, 0) << "every picture erased at the end";
}

}  // namespace
