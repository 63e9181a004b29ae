// The debug list screens: the picture list's pages and where it keeps its page, the variable
// list's pages and bar, and leaving either when the window closes. The lists poll the input
// themselves; the platform's sleep feeds them one scripted key change per pass.
#include <deque>
#include <memory>

#include "app/debug_window.h"
#include "services/shell_requests.h"
#include "data/database.h"
#include "dict/message_dictionary.h"
#include "interp/variable_store.h"
#include "platform/back_buffer.h"
#include "present/picture/picture_list.h"
#include "tests/app/scripted_keys.h"
#include "tests/support/demo_session.h"

namespace {

using testsupport::DemoSession;

using testsupport::KeyChange;

std::deque<KeyChange> Taps(std::initializer_list<SDL_Scancode> keys) {
  testsupport::KeyScript script;
  script.Taps(keys);
  return script.changes;
}

class ListScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(session.Start(folder.path()));
    gStartup.testPlay = true;
    script.Install();
  }
  void TearDown() override {
    gStartup.testPlay = false;
    gPictureList.Clear(false);
    session.Stop();
  }
  static void MakePictures(int count) {
    gPictureList.Clear(false);
    for (int i = 0; i < count; ++i) {
      PictureRecord p;
      p.number = i + 1;
      p.fileName = "Picture/p" + std::to_string(i) + ".png";
      gPictureList.records.push_back(p);
    }
    gPictureList.RebuildIndex();
  }
  testsupport::TempFolder folder{"grux_list_screens"};
  DemoSession session;
  testsupport::ScopedKeyScript script;
};

TEST(PictureListLayout, PerPageLastPageAndFooters) {
  struct {
    int height, fs, total;
    int perPage, lastPage;
    std::vector<int> footers;
  } cases[] = {
      {480, 10, 25, 10, 2, {10, 20, 25}},
      {480, 10, 0, 10, 0, {0}},
      {480, 9, 25, 12, 2, {12, 24, 25}},
      {40, 10, 3, 1, 2, {1, 2, 3}},  // a low screen still lists one a page
      {30, 10, 32767, 1, 32766, {1}},
  };
  for (const auto& c : cases) {
    PictureListLayout layout = PictureListLayoutFor(c.height, c.fs, c.total);
    EXPECT_EQ(layout.perPage, c.perPage) << c.height;
    EXPECT_EQ(layout.lastPage, c.lastPage) << c.height;
    for (size_t page = 0; page < c.footers.size(); ++page)
      EXPECT_EQ(PictureListFooterCount(static_cast<int>(page), layout.perPage, c.total), c.footers[page]);
  }
}

TEST(ListScreenText, NumbersKeepTheirWidthAndPrecision) {
  struct {
    const char* format;
    std::initializer_list<std::string> args;
    const char* want;
  } cases[] = {
      {"■V%d-%.2i:%5d(%s)", {"0", "5", "42", "HP"}, "■V0-05:   42(HP)"},
      {"★Sys%.2i:%5d(%s)", {"123", "-3", ""}, "★Sys123:   -3()"},
      {"●S%.2i:%s(%s)", {"7", "abc"}, "●S07:abc()"},
      {"■V%d-%.2i:%5d(%s)", {"2", "0", "-2147483648", "x"}, "■V2-00:-2147483648(x)"},
  };
  gLanguage = 0;
  for (const auto& c : cases) EXPECT_EQ(FormatDebugListText(c.format, c.args), c.want) << c.format;
}

TEST_F(ListScreenTest, PictureListKeepsItsPageByHowItWasLeft) {
  struct {
    const char* what;
    int storedPage;
    std::deque<KeyChange> script;
    int wantPage;
    int wantScene;
  } cases[] = {
      {"confirm through the last page closes at page 0", 1,
       Taps({SDL_SCANCODE_RETURN, SDL_SCANCODE_RETURN}), 0, 1},
      {"down twice then Ctrl keeps page 2", 0, Taps({SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_LCTRL}), 2, 1},
      {"down on the last page stays there", 2, Taps({SDL_SCANCODE_DOWN, SDL_SCANCODE_LCTRL}), 2, 1},
      {"a stored page past the end opens the last", 9, Taps({SDL_SCANCODE_LCTRL}), 2, 1},
      {"up from page 1 goes to page 0", 1, Taps({SDL_SCANCODE_UP, SDL_SCANCODE_LCTRL}), 0, 1},
      {"the window closing ends the game", 1, {}, 1, -1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakePictures(25);
    gScene.state = 1;
    gPictureListPage = c.storedPage;
    script->changes = c.script;
    ShowPictureList();
    EXPECT_EQ(gPictureListPage, c.wantPage);
    EXPECT_EQ(gScene.state, c.wantScene);
    EXPECT_LE(script->Flush(), 1u);  // at most the release of the key that closed it
    if (c.wantScene == -1) break;  // the window stays closed
  }
}

// The list's "Size=" of each kind of picture: a string picture's is its measured text, not the
// zero of an image it does not have.
TEST_F(ListScreenTest, PictureListSizeOfStringWindowAndFilePictures) {
  PictureRecord text;
  PictureStringShowArgs args;
  args.text = std::make_shared<const std::string>("Hello there");
  text.ShowString(args);
  const auto [tw, th] = PictureListSize(text);
  EXPECT_GT(tw, 0);
  EXPECT_GT(th, 0);
  PictureStringShowArgs longer = args;
  longer.text = std::make_shared<const std::string>("Hello there, and a good deal more");
  PictureRecord wide;
  wide.ShowString(longer);
  EXPECT_GT(PictureListSize(wide).first, tw);
  EXPECT_EQ(PictureListSize(wide).second, th);

  PictureRecord window;
  window.isWindow = 1;
  window.cellWidth = 200;
  window.cellHeight = 60;
  window.zoomX = 150;
  window.zoomY = 50;
  EXPECT_EQ(PictureListSize(window), std::make_pair(300, 30));
  PictureRecord file;
  file.imageWidth = 64;
  file.imageHeight = 48;
  EXPECT_EQ(PictureListSize(file), std::make_pair(64, 48));
}

TEST_F(ListScreenTest, PictureListWithNoPicturesOrShiftAndNothingUnderTheCursor) {
  gScene.state = 1;
  gPictureListPage = 3;
  MakePictures(0);
  script->Taps({SDL_SCANCODE_LCTRL});
  ShowPictureList();
  EXPECT_EQ(gPictureListPage, 0);
  script->Flush();
  MakePictures(5);
  gPictureListPage = 0;
  script->Taps({SDL_SCANCODE_LCTRL});
  DemoSession::Press(SDL_SCANCODE_LSHIFT);
  DxPumpMessages();
  UpdateInput();
  ShowPictureList();
  EXPECT_EQ(gPictureListPage, 0);
  EXPECT_EQ(gScene.state, 1);
}

// A system database whose variable names (type 14, set 0) number `count`, and nothing else named.
void NameVariables(int count) {
  gSystemDatabase.types.resize(std::max<size_t>(gSystemDatabase.types.size(), 15));
  for (int type : {4, 5, 6}) gSystemDatabase.ResizeType(type, 0);
  for (int type = 14; type < gSystemDatabase.GetTypeCount(); ++type) gSystemDatabase.ResizeType(type, 0);
  gSystemDatabase.ResizeType(14, count);
  if (gVariables.variableSets.empty()) gVariables.variableSets.resize(1);
  gVariables.variableSets[0].resize(static_cast<size_t>(std::max(count, 1)));
}

TEST_F(ListScreenTest, VariableListPagesHoldTwoColumnsAndEndWithoutRecursion) {
  EXPECT_EQ(VariableListPageWidth(), 640);
  struct {
    int names;
    int pages;
  } cases[] = {{80, 1}, {91, 2}, {10000, 109}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names);
    NameVariables(c.names);
    gScene.state = 1;
    script->Reset();
    for (int i = 0; i < c.pages + 5; ++i) script->Taps({SDL_SCANCODE_RETURN});
    ShowVariableList(true);
    EXPECT_EQ(gScene.state, 1);
    EXPECT_EQ(script->pressesTaken, c.pages);
    script->Flush();
  }
}

// Like the picture list, the variable list is left early with cancel or Ctrl: no further page
// waits and the list does not start over, and the game goes on.
TEST_F(ListScreenTest, VariableListIsLeftWithCancelOrCtrlOnAnyPage) {
  struct {
    const char* what;
    std::deque<KeyChange> script;
    int presses;
  } cases[] = {
      {"Escape on the first page", Taps({SDL_SCANCODE_ESCAPE}), 1},
      {"Escape after two pages", Taps({SDL_SCANCODE_RETURN, SDL_SCANCODE_RETURN, SDL_SCANCODE_ESCAPE}), 3},
      {"Ctrl on the first page", Taps({SDL_SCANCODE_LCTRL}), 1},
  };
  NameVariables(10000);
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    gScene.state = 1;
    script->Reset();
    script->changes = c.script;
    // Presses after the leaving key would be taken by a list that did not leave.
    script->Taps({SDL_SCANCODE_RETURN, SDL_SCANCODE_RETURN, SDL_SCANCODE_RETURN});
    ShowVariableList(true);
    EXPECT_EQ(gScene.state, 1);
    EXPECT_EQ(script->pressesTaken, c.presses);
    script->Flush();
    DxPumpMessages();
    UpdateInput();
  }
}

TEST_F(ListScreenTest, VariableListBarOnlyWithNames) {
  for (int names : {0, 50}) {
    SCOPED_TRACE(names);
    NameVariables(names);
    script->Reset();
    script->Taps({SDL_SCANCODE_RETURN});
    gScene.state = 1;
    ShowVariableList(true);
    script->Flush();
    // The bar's filled part covers the bottom row from x 5 to the end of the names shown.
    const uint32_t pixel = DemoSession::Pixel(320, gScreenFacts.height - 5);
    const int red = (pixel >> 16) & 0xFF, blue = pixel & 0xFF;
    if (names == 0) {
      EXPECT_LE(blue, red + 40);
    } else {
      EXPECT_GT(blue, red + 40);
    }
  }
}

TEST_F(ListScreenTest, StringsCutAtACharacterBoundaryAndAnEmptyBarDividesByNothing) {
  std::string forty(40, 'q');
  forty[31] = 'E';
  EXPECT_EQ(std::string(TextHead(forty, 32, 65001)).back(), 'E');
  EXPECT_EQ(TextHead(std::string(30, 'a') + "\xe3\x81\x82", 32, 65001), std::string(30, 'a'));
  DrawDebugBar(0, 0, 0);  // no names: nothing to divide by
  DrawDebugBar(3, 7, -1);
}

}  // namespace
