// Fonts: the default face by language, the handle cache and slot faces; message icons.
#include <gtest/gtest.h>

#include "platform/dx_graphics.h"
#include "services/shell_requests.h"
#include "platform/font_face.h"
#include "present/text/text_object.h"
#include "present/text/text_resources.h"
#include "services/error_report.h"
#include "tests/text/text_fixture.h"

namespace {

using Fonts = TextFixture;
using Icons = TextFixture;

TEST_F(Fonts, DefaultFaceByLanguage) {
  struct Case {
    int language;
    const char* face;
  };
  const Case cases[] = {
      {102, "Malgun Gothic"},    // 102 mod 100: the Korean row; none installed: its last resort
      {-1, "Meiryo"},            // installed through the alias table
      {0, "Meiryo"},
      {4, "Microsoft YaHei"},    // no Chinese face installed
      {5, "Arial"},
      {7, "Segoe UI"},
      {-105, "Meiryo"},
  };
  for (const Case& c : cases) {
    gBasicData.settings[17] = static_cast<int8_t>(c.language);
    gTextResources.SelectDefaultFont();
    EXPECT_EQ(gTextResources.defaultFace, c.face) << c.language;
    EXPECT_EQ(gSystemState.systemFontFace, c.face);
    EXPECT_EQ(gTextResources.slotFaces, std::vector<std::string>(4, c.face));
  }
  gTextResources.defaultFace = "Kept";
  gBasicData.settings[17] = 9;
  gTextResources.SelectDefaultFont();
  EXPECT_EQ(gTextResources.defaultFace, "Kept");
  EXPECT_EQ(gTextResources.textCodePage, 65001);
}

TEST_F(Fonts, SmoothingModes) {
  struct Case {
    int mode, plain, edged, smoothing, scale;
  };
  const Case cases[] = {{0, 34, 35, 1, 100}, {1, 0, 1, 0, 100}, {2, 0, 1, 0, 200}};
  for (const Case& c : cases) {
    gTextResources.defaultSmoothing = 0;
    gBasicData.settings[14] = static_cast<int8_t>(c.mode);
    gTextResources.SelectDefaultFont();
    EXPECT_EQ(gTextResources.plainFontKind, c.plain);
    EXPECT_EQ(gTextResources.edgedFontKind, c.edged);
    EXPECT_EQ(gTextResources.defaultSmoothing, c.smoothing);
    EXPECT_EQ(gTextResources.renderScalePercent, c.scale);
  }
}

TEST_F(Fonts, AuthorFacesStayEvenWhenNotInstalled) {
  gBasicData.texts[4] = "No Such Face";
  gTextResources.SelectDefaultFont();
  EXPECT_EQ(gTextResources.slotFaces[1], "No Such Face");
  EXPECT_EQ(gTextResources.slotFaces[0], gTextResources.defaultFace);
  // A face that does not exist still gives a font: the platform falls back.
  EXPECT_GT(gTextResources.GetFontHandle(1, 20, 5, 0, -1), 0);
}

TEST_F(Fonts, HandleCache) {
  TextResources& r = gTextResources;
  EXPECT_EQ(TextResources::ListIndex(3, 2, 1), 65);
  int handle = r.GetFontHandle(0, 20, 5, 0, -1);
  EXPECT_GT(handle, 0);
  EXPECT_EQ(r.GetFontHandle(0, 20, 7, 0, -1), handle);  // thickness is not part of the index
  EXPECT_EQ(r.createdFontCount, 1);
  EXPECT_EQ(r.FontHandle(0, 20, 0, 0), handle);
  r.GetFontHandle(0, 600, 5, 0, -1);
  EXPECT_EQ(r.FontHandleCache[0].size(), 601u);
  // Sizes from saves and scripts are brought within the platform's reach.
  r.GetFontHandle(0, 2000000, 5, 1, 1);
  EXPECT_EQ(r.FontHandleCache[TextResources::ListIndex(0, 1, 1)].size(), 2049u);
  r.GetFontHandle(7, 20, 5, 40, 1);
  EXPECT_GT(r.FontHandle(4, 20, 9, 1), 0);
  r.ClearFontCache();
  EXPECT_EQ(r.createdFontCount, 0);
  EXPECT_EQ(r.FontHandleCache[0].size(), 500u);
  EXPECT_EQ(DxIsFontValid(handle), 0);
}

TEST_F(Fonts, AClearFollowsTheHundredthCreation) {
  TextResources& r = gTextResources;
  for (int size = 1; size <= 101; ++size) r.GetFontHandle(0, size, 5, 0, 0);
  EXPECT_EQ(r.createdFontCount, 101);  // the 101st was made normally
  int kept = r.FontHandle(0, 50, 0, 0);
  EXPECT_GT(kept, 0);
  r.GetFontHandle(0, 50, 5, 0, 0);  // cleared first, then made again
  EXPECT_EQ(r.createdFontCount, 1);
  EXPECT_EQ(DxIsFontValid(kept), 0);
}

TEST_F(Fonts, SetFontFace) {
  TextResources& r = gTextResources;
  gBasicData.texts[5] = "Author Face";
  r.SelectDefaultFont();
  EXPECT_TRUE(r.SetFontFace(2, "Arial"));
  EXPECT_EQ(gSystemState.fontFaceStatus[2], 1);
  EXPECT_EQ(r.slotFaces[2], "Arial");
  r.SetFontFace(2, "");
  EXPECT_EQ(gSystemState.fontFaceStatus[2], 0);
  EXPECT_EQ(r.slotFaces[2], "Author Face");
  r.SetFontFace(1, "Not Installed");
  EXPECT_EQ(gSystemState.fontFaceStatus[1], -1);
  EXPECT_EQ(r.slotFaces[1], r.defaultFace);
  EXPECT_EQ(gSystemState.fontFaceRequests[1], "Not Installed");
  r.SetFontFace(4, "Arial");
  EXPECT_EQ(gSystemState.systemFontFace, "Arial");
  // Saved data may carry more entries than slots: they change nothing.
  std::vector<int> status = gSystemState.fontFaceStatus;
  std::vector<std::string> faces = r.slotFaces;
  EXPECT_TRUE(r.SetFontFace(7, "Arial"));
  EXPECT_TRUE(r.SetFontFace(-1, "Arial"));
  EXPECT_EQ(gSystemState.fontFaceStatus, status);
  EXPECT_EQ(r.slotFaces, faces);
}

TEST_F(Fonts, PlatformRefusesHugeSizes) {
  EXPECT_EQ(DxNewFont("Arial", 2000000, 5, 0), -1);
  EXPECT_GT(DxNewFont("Arial", 2048, 5, 0), 0);
  EXPECT_EQ(DxCountFontFaces("Malgun Gothic"), 0);
  EXPECT_NE(DxCountFontFaces("Arial"), 0);
}

// A system without a single font file: the face that cannot be made is reported once per face
// and size (the log and stderr), never once per character, however often the cache is cleared;
// the characters are skipped and the walk goes on.
// No font file found, the error log in a folder of its own and the overlay showing (headless, it
// returns once logged); all undone at the end.
struct NoFontFiles {
  NoFontFiles() {
    gStartup.exeFolder = exe.path() + "/";
    platform::fonts::SetFontFilesHiddenForTests(true);
    gScene.state = 1;
    gTextResources.reportedUnmadeFonts.clear();
  }
  ~NoFontFiles() {
    platform::fonts::SetFontFilesHiddenForTests(false);
    gTextResources.reportedUnmadeFonts.clear();
    gScene.state = 0;
    gStartup.exeFolder = savedExe;
  }
  std::string savedExe = gStartup.exeFolder;
  testsupport::TempFolder exe{"grux_nofont"};
};

TEST_F(Fonts, AFontThatCannotBeMadeIsReportedOncePerFaceAndSize) {
  NoFontFiles noFonts;
  gTextResources.SelectDefaultFont();
  auto overlays = [&] {
    std::ifstream in(ErrorLogPath(), std::ios::binary);
    std::string log(std::istreambuf_iterator<char>(in), {});
    size_t n = 0;
    for (size_t at = log.find("--------------------"); at != std::string::npos; at = log.find("-----", at + 20)) ++n;
    return std::make_pair(n, log);
  };
  const std::string thirty = "abcdefghijklmnopqrstuvwxyzABCD";
  for (int round = 0; round < 3; ++round) {
    TextObject t;
    t.sourceText = thirty;
    t.originX = 10;
    t.originY = 10;
    t.Render(false, 0, 1, 1);
    t.revealed = 1e6;
    Clear();
    t.Render(true, 0, 1, 1);
    EXPECT_TRUE(t.IsFullyShown());
    EXPECT_EQ(InkBox()[0], -1) << "nothing can be drawn without a font";
    gTextResources.ClearFontCache();  // as a face change or the hundredth font would
  }
  auto [count, log] = overlays();
  EXPECT_EQ(count, 1u) << log;
  EXPECT_EQ(log, gTextResources.defaultFace + "\r\nThis font was not generable.\r\n\r\n--------------------\r\n");
  // Another size of the same face is a font of its own.
  EXPECT_LE(gTextResources.GetFontHandle(0, 31, 5, 0, -1), 0);
  EXPECT_LE(gTextResources.GetFontHandle(0, 31, 5, 0, -1), 0);
  EXPECT_EQ(overlays().first, 2u) << overlays().second;
}

TEST_F(Icons, FolderListing) {
  WriteSolidPng("BasicData/icon001.png", 24, 20, 0xFFFF0000);
  WriteSolidPng("BasicData/icon1000.png", 8, 8, 0xFF00FF00);
  WriteSolidPng("BasicData/icon0002.png", 8, 8, 0xFF0000FF);
  gTextResources.LoadMessageIcons();
  const TextResources& r = gTextResources;
  ASSERT_EQ(r.iconHandles.size(), 1001u);
  EXPECT_GT(r.iconHandles[1], 0);
  EXPECT_GT(r.iconHandles[1000], 0);
  EXPECT_EQ(r.iconHandles[2], 0);
  EXPECT_EQ(r.iconWidths[1], 24);
  EXPECT_EQ(r.iconHeights[1], 20);
  EXPECT_EQ(r.iconWidths.size(), 10000u);
}

TEST_F(Icons, ListFileDecides) {
  WriteSolidPng("BasicData/icon010.png", 4, 4, 0xFFFF0000);
  WriteSolidPng("BasicData/icon2000.png", 4, 4, 0xFFFF0000);
  WriteSolidPng("BasicData/icon003.png", 4, 4, 0xFFFF0000);  // not on the list
  WriteSolidPng("x.png", 4, 4, 0xFFFF0000);
  WriteText("BasicData/EncodedIconList.xxxxx", "icon010.png\r\nicon2000.png\n../x.png\nab\nicon010.png");
  gTextResources.LoadMessageIcons();
  const TextResources& r = gTextResources;
  EXPECT_EQ(r.iconHandles.size(), 2001u);
  EXPECT_GT(r.iconHandles[10], 0);
  EXPECT_GT(r.iconHandles[2000], 0);
  EXPECT_EQ(r.iconHandles[3], 0);
  EXPECT_EQ(r.iconHandles[0], 0);  // "../x.png" gives nothing
  EXPECT_EQ(r.iconWidths.size(), 10000u);
  // The replaced first image of icon 10 was deleted: only the live icons hold images.
  EXPECT_EQ(DxImageHandleCount(), 2);
}

TEST_F(Icons, EmptyListAndReload) {
  WriteSolidPng("BasicData/icon001.png", 4, 4, 0xFFFF0000);
  gTextResources.LoadMessageIcons();
  int first = gTextResources.iconHandles.at(1);
  int w = 0, h = 0;
  EXPECT_EQ(DxGetImageSize(first, &w, &h), 0);
  gTextResources.LoadMessageIcons();
  EXPECT_NE(DxGetImageSize(first, &w, &h), 0);  // the first set was deleted
  EXPECT_GT(gTextResources.iconHandles.at(1), 0);
  WriteText("BasicData/EncodedIconList.xxxxx", "");
  gTextResources.LoadMessageIcons();
  EXPECT_TRUE(gTextResources.iconHandles.empty());  // no fallback to the folder
  EXPECT_EQ(gTextResources.iconWidths.size(), 10000u);
}

TEST_F(Icons, MissingFolderGivesNoIcons) {
  gStartup.dataRoot = gStartup.dataRoot + "nowhere/";
  gTextResources.LoadMessageIcons();
  EXPECT_TRUE(gTextResources.iconHandles.empty());
}

}  // namespace
