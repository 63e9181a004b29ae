// System variables and system strings: one table of number cases, one of text cases, each run on
// the live store and on a store linked to a copy of the system state, plus the camera, the clock
// and a sweep of hostile writes.
#include <climits>
#include <functional>

#include "app/http_download.h"
#include "services/shell_requests.h"
#include "services/key_config.h"
#include "app/settings_file.h"
#include "app/window_caption.h"
#include "data/basic_data.h"
#include "map/panorama_fog.h"
#include "platform/dx_input.h"
#include "platform/system_services.h"
#include "present/sound/sound_manager.h"
#include "present/text/text_resources.h"
#include "tests/interp/interp_fixture.h"
#include "services/game_settings.h"
#include "tests/support/demo_session.h"
#include "interp/event_interpreter.h"
#include "present/text/window_hand_over.h"
#include "app/error_overlay.h"

namespace interptest {
namespace {

// A value no table row writes, marking read-only rows.
constexpr int32_t kKeep = INT32_MIN + 1;  // "no write" in the tables

// Seconds returned to the clock while FakeWallClock is installed with SetWallClockForTests.
int64_t gFakeWallClock = 0;
int64_t FakeWallClock() { return gFakeWallClock; }

// Reads and writes system variables and strings through gVariables, which SetUp links to
// gSystemState, and through stores linked to copies.
class SystemVariablesTest : public InterpTest {
 protected:
  // The screen facts, basic data, sound manager and clipboard consent are reset so the tables see
  // known defaults.
  void SetUp() override {
    InterpTest::SetUp();
    gScreenFacts.tileSize = 32;
    gSystemState = SystemState();
    ResetMainInterpreter();
    gVariables.LinkSystemState(&gSystemState);
    gBasicData.SetDefaults();
    savedClipboardUse = gGameSettings.clipBoardUse;
    savedWindowMode = gGameSettings.windowModeFlag;
    // Windowed mode, which mouse confinement and the window-style rows need.
    gGameSettings.windowModeFlag = 1;
    gStartup.testPlay = false;
    // Without fog or panorama objects, writes to their variables only store.
    gFogState = nullptr;
    gPanoramaState = nullptr;
    gDownloadState = DownloadState();
    gSoundManager.Reinitialize();
    ResetClipboardConsent();
    ResetFrameCounter();
  }
  void TearDown() override {
    gGameSettings.clipBoardUse = savedClipboardUse;
    gGameSettings.windowModeFlag = savedWindowMode;
    gFogState = nullptr;
    gSoundManager.Reinitialize();
    gStartup.startClipboardText.clear();
    gPlayer.graphicName.clear();
    // Removes the clock and zone hooks the clock test installs.
    platform::SetWallClockForTests(nullptr);
    platform::SetTimeZoneForTests(nullptr);
    gScreenFacts.drawScale = 1;
    InterpTest::TearDown();
  }
  int savedClipboardUse = 0;
  int savedWindowMode = 1;
};

// One row of the number table: index and optional write, plus hooks run before and after.
struct NumberCase {
  const char* what;
  std::function<void()> before;  // precondition
  int index;
  int32_t write;   // kKeep: read only
  int32_t read;    // expected read-back
  std::function<void()> check;  // side effect (live store), or null
  // Set when the check looks at shared live objects, such as the music or language override, that
  // a copied store must leave alone.
  bool liveOnly = false;        // the copy's store must not act (it still stores)
};

TEST_F(SystemVariablesTest, NumberTable) {
  FogState fog;
  // Worked values in the table: 70000 in a 16-bit field reads 70000 - 65536 = 4464, and 300 in a
  // byte reads 300 - 256 = 44. Choice y 170 at draw scale 2 reads 85. A window scale of 10 is
  // raised to 25. Frame-skip mode 7 clamps to 2 with a factor of 0.25.
  const std::vector<NumberCase> cases = {
      {"unused index", nullptr, 34, kKeep, -1, nullptr},
      {"fixed 113", nullptr, 113, kKeep, 0, nullptr},
      {"runtime version", nullptr, 115, kKeep, 314, nullptr},
      {"past the table", nullptr, 143, kKeep, -1, nullptr},
      {"142 takes no write", nullptr, 142, 5, -1, nullptr},
      {"far index", nullptr, 100000, 5, -1, nullptr},
      {"message x default", nullptr, 1, -1, 16, nullptr},
      {"message y default", nullptr, 2, -1, 304, nullptr},
      {"choice x default", nullptr, 3, -1, 320, nullptr},
      {"choice y default", nullptr, 4, -1, 170, nullptr},
      {"choice y default at scale 2", [] { gScreenFacts.drawScale = 2; }, 4, -1, 85, [] { gScreenFacts.drawScale = 1; }},
      {"16-bit field keeps the low half", nullptr, 40, 70000, 4464, nullptr},
      {"byte field keeps the low byte", nullptr, 14, 300, 44, nullptr},
      {"key repeat at least 1", nullptr, 15, 0, 1, nullptr},
      {"cursor blend clamped up", nullptr, 22, 5, 3, nullptr},
      {"cursor blend clamped down", nullptr, 22, -7, 0, nullptr},
      {"margins ignored before version 230", [] { gBasicData.values[15] = 229; gSystemState.choiceMarginX = 14; }, 26,
       9, 14, nullptr},
      {"margins stored from version 230", [] { gBasicData.values[15] = 230; }, 26, 9, 9, nullptr},
      {"font thickness clamped, cache cleared",
       [] { gSystemState.fontThickness = 5; gTextResources.createdFontCount = 7; }, 125, 11, 10,
       [] { EXPECT_EQ(gTextResources.createdFontCount, 0); }},
      {"same font thickness keeps the cache",
       [] { gSystemState.fontThickness = 10; gTextResources.createdFontCount = 7; }, 125, 10, 10,
       [] { EXPECT_EQ(gTextResources.createdFontCount, 7); }},
      {"frame-skip mode clamped with its factor", nullptr, 33, 7, 2,
       [] { EXPECT_FLOAT_EQ(gSystemState.GetFrameSkipFactor(), 0.25f); }},
      {"download cancel", [] { gDownloadState.publishedResult = 0; }, 48, -1, -1, nullptr},
      {"other download writes do nothing", [] { gDownloadState.publishedResult = 0; }, 48, 5, 0, nullptr},
      {"fog change reaches the fog", [&fog] { fog.positionX = 123; gFogState = &fog; }, 61, 1, 1,
       [&fog] { EXPECT_EQ(fog.positionX, 0); gFogState = nullptr; }},
      {"fog without its object only stores", [&fog] { fog.positionX = 123; }, 61, 1, 1,
       [&fog] { EXPECT_EQ(fog.positionX, 123); }},
      {"mouse x in game pixels", [] { gScreenFacts.drawScale = 2; }, 71, 10, 10, [] {
         // The mouse position is in window pixels, so 10 game pixels at scale 2 is 20.
         int x = 0, y = 0;
         DxMousePosition(&x, &y);
         EXPECT_EQ(x, 20);
         gScreenFacts.drawScale = 1;
       }},
      {"cursor byte", [] { DxSetCursorVisible(0); }, 74, 7, 1, [] {
         // Any nonzero write is stored as 1 and shows the cursor.
         EXPECT_EQ(gSystemState.keyConfig.mouseCursorVisible, 1);
         EXPECT_EQ(DxIsCursorVisible(), 1);
       }},
      {"BGM volume fades in over 3 counts",
       [] { gSystemState.bgmVolume = 80; gSoundManager.Reinitialize(); }, 95, 50, 50, [] {
         // Right after the write the music holds a three-count fade toward the new volume.
         EXPECT_EQ(gSoundManager.Music(SoundKind::kBgm).level, 40);
         EXPECT_EQ(gSoundManager.Music(SoundKind::kBgm).fadeLeft, 3);
         EXPECT_EQ(gSoundManager.Music(SoundKind::kBgm).fadeLength, 3);
       }},
      // The frequency this gives a playing BGM: SoundManagerTest.TempoSetsTheFrequency.
      {"BGM speed far past the rate", nullptr, 96, 100000, 100000, nullptr},
      {"BGM volume correction", [] { gSystemState.bgmFileValues[0] = 90; gSoundManager.Reinitialize(); }, 100,
       INT_MAX, INT_MAX,
       [] { EXPECT_EQ(gSoundManager.Music(SoundKind::kBgm).level, static_cast<int>(int64_t{INT_MAX} * 90 / 100)); },
       true},
      {"random state", nullptr, 110, 5, 5, nullptr},
      {"window scale at least a quarter", nullptr, 137, 10, 25, nullptr},
      {"maximised window", nullptr, 138, 1, 1, [] { EXPECT_EQ(DxGetWindowStyle(), 2); }},
      {"unknown window mode", [] { DxSetWindowStyle(7); }, 138, 3, 1, [] { EXPECT_EQ(DxGetWindowStyle(), 7); }},
      {"language clamped", nullptr, 141, 5, 1, [] { EXPECT_EQ(gSystemState.languageOverride, 1); }, true},
      {"language from the basic data", [] { gBasicData.settings[20] = 0; }, 141, -1, 0,
       [] { EXPECT_EQ(gSystemState.languageOverride, -1); }, true},
      {"language byte of the data clamped", [] { gBasicData.settings[20] = -100; }, 141, -1, 0, nullptr},
      {"party member chip", nullptr, 88, 0x12345, 0x12345, nullptr},
      {"short party list", [] { gSystemState.partyMemberIds.resize(2); }, 90, 7, -1,
       [] { EXPECT_EQ(gSystemState.partyMemberIds.size(), 2u); }},
      {"key code of confirm", nullptr, 55, 150, 150, [] { EXPECT_EQ(gSystemState.keyConfig.keys[0], 150); }, true},
      {"text input state ignores writes", nullptr, 39, 1, 0, nullptr},
  };
  // Each row runs twice: on gVariables and on a separate store linked to a copy of the same state.
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool live : {true, false}) {
      SCOPED_TRACE(live ? "live store" : "copied store");
      // The live state is rebuilt per run so the first run's write cannot feed the second.
      gSystemState = SystemState();
      ResetMainInterpreter();
      gVariables.LinkSystemState(&gSystemState);
      SystemState copyState;
      // An unsized store is linked only to copyState, so its writes must not reach the live
      // objects.
      VariableStore copy{VariableStore::Unsized{}};
      copy.LinkSystemState(&copyState);
      if (c.before) c.before();
      // Copied after the precondition, so both stores start from the same values.
      copyState = gSystemState;
      VariableStore& store = live ? gVariables : copy;
      if (c.write != kKeep) store.SetSystemVariable(c.index, c.write);
      EXPECT_EQ(store.GetSystemVariable(c.index), c.read);
      if (live && c.check) c.check();
      // Rows that act on live objects skip the check for the copy, but the read-back above still
      // applies to it.
      if (!live && c.check && !c.liveOnly) c.check();
    }
  }
}

// Confinement needs variable 69 allowed, variable 70 on and windowed mode; each of the last three
// rows drops one of them.
TEST_F(SystemVariablesTest, MouseConfinementNeedsBothSwitchesInAWindow) {
  struct Case { int allowed, on, windowMode; int confined; };
  for (const Case& c : {Case{1, 1, 1, 1}, Case{0, 1, 1, 0}, Case{1, 0, 1, 0}, Case{1, 1, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.allowed << c.on << c.windowMode);
    gGameSettings.windowModeFlag = c.windowMode;
    gFrameState.captionMode = 0;
    gVariables.SetSystemVariable(70, c.on);
    gVariables.SetSystemVariable(69, c.allowed);
    EXPECT_EQ(DxIsMouseConfined(), c.confined);
    EXPECT_EQ(gVariables.GetSystemVariable(69), c.allowed);
    EXPECT_EQ(gVariables.GetSystemVariable(70), c.on);
    // Each write to these variables sets the caption mode to -10.
    EXPECT_EQ(gFrameState.captionMode, -10);
  }
  // Any nonzero value reads back as 1.
  gVariables.SetSystemVariable(70, 9);
  EXPECT_EQ(gVariables.GetSystemVariable(70), 1);
  // Releases the confinement so the mouse is free for later tests.
  DxConfineMouse(0, 0, 0);
}

// A store linked to nothing reads 0 and an empty string and drops writes, including to the fixed
// index 115.
TEST_F(SystemVariablesTest, StoreWithoutSystemStateReadsZeroAndTakesNoWrite) {
  VariableStore loose{VariableStore::Unsized{}};
  loose.LinkSystemState(nullptr);
  for (int index : {0, 1, 28, 87, 115, 141}) {
    loose.SetSystemVariable(index, 5);
    EXPECT_EQ(loose.GetSystemVariable(index), 0) << index;
  }
  loose.SetSystemString(26, "x");
  EXPECT_EQ(loose.GetSystemString(26), "");
  // The writes went nowhere, not into the global state.
  EXPECT_EQ(gSystemState.systemValue0, 0);
  EXPECT_TRUE(gSystemState.messagePrefix.empty());
}

// Variable 29 is play seconds, saturating at INT_MAX. Variable 30 is milliseconds since the last
// counted frame, measured with a 32-bit tick count.
TEST_F(SystemVariablesTest, PlayTimeSaturatesAndSurvivesTheTickWrap) {
  // The first counted frame sets the stamp the later frames measure from.
  CountFrame(false);
  gVariables.SetSystemVariable(29, INT_MAX);
  // gFakeNow is in microseconds: this adds 2 s, which may not push 29 past INT_MAX.
  gFakeNow += 2000000;
  CountFrame(false);
  EXPECT_EQ(gVariables.GetSystemVariable(29), INT_MAX);
  // Milliseconds since the stamp stay small across the 32-bit wrap of the tick count.
  gVariables.SetSystemVariable(29, 0);
  // The tick count in milliseconds wraps at 2^32, so this places the clock 300 ms short of the
  // wrap.
  gFakeNow = (int64_t{1} << 32) * 1000 - 300000;  // 300 ms before the wrap
  ResetFrameCounter();
  CountFrame(false);
  gFakeNow += 1500000;
  CountFrame(false);
  // 1.5 s after the stamp across the wrap: one whole second in 29 and 500 ms in 30, not a huge
  // difference.
  EXPECT_EQ(gVariables.GetSystemVariable(29), 1);
  EXPECT_EQ(gVariables.GetSystemVariable(30), 500);
  gFakeNow += 900000;
  // Variable 30 reads the clock at once, without a counted frame: 500 + 900 = 1400.
  EXPECT_EQ(gVariables.GetSystemVariable(30), 1400);
  gFakeNow += 5000000;
  // 6.4 s since the last frame, yet the read stops at 1999.
  EXPECT_EQ(gVariables.GetSystemVariable(30), 1999);
}

// Camera variables 104 and 105 clamp to the map size and ignore the clamp on looping maps.
TEST_F(SystemVariablesTest, CameraFollowsTheMapSizeAndLooping) {
  auto useMap = [](int w, int h, bool loop) {
    gGameMap.mapId = 3;
    gGameMap.mapData.header.width = w;
    gGameMap.mapData.header.height = h;
    gGameMap.loopX = gGameMap.loopY = loop ? 1 : 0;
    gGameMap.displayX = gGameMap.displayY = 0;
  };
  useMap(100, 100, false);
  // A 100-tile map of 32-pixel tiles is 3200 pixels wide; the read gives 2560 and displayX holds
  // four times that, 10240.
  gVariables.SetSystemVariable(104, 99999);
  EXPECT_EQ(gGameMap.displayX, 10240);
  EXPECT_EQ(gVariables.GetSystemVariable(104), 2560);
  gVariables.SetSystemVariable(105, INT_MAX);
  // The largest y gives displayY 4 * (85 * 32 + 1).
  EXPECT_EQ(gGameMap.displayY, 4 * (85 * 32 + 1));
  // A copied store stores nothing here: the camera belongs to the live game.
  SystemState copyState = gSystemState;
  VariableStore copy{VariableStore::Unsized{}};
  copy.LinkSystemState(&copyState);
  copy.SetSystemVariable(104, 0);
  EXPECT_EQ(gGameMap.displayX, 10240);
  // Maps smaller than the screen, looping or not: the bounds cross and the read ends.
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop);
    useMap(10, 8, loop);
    // For maps smaller than the screen, each extreme write must still read within the map's pixel
    // size.
    for (int32_t v : {INT_MIN, -1, 0, 1, 5000, INT_MAX}) {
      gVariables.SetSystemVariable(104, v);
      gVariables.SetSystemVariable(105, v);
      int32_t x = gVariables.GetSystemVariable(104);
      int32_t y = gVariables.GetSystemVariable(105);
      EXPECT_LE(x, 10 * 32);
      EXPECT_LE(y, 8 * 32);
    }
  }
  // On a looping map -50 is kept as written.
  useMap(100, 100, true);
  gVariables.SetSystemVariable(104, -50);
  EXPECT_EQ(gVariables.GetSystemVariable(104), -50);
  // With no map loaded both reads give 0.
  gGameMap.mapId = -1;
  EXPECT_EQ(gVariables.GetSystemVariable(104), 0);
  EXPECT_EQ(gVariables.GetSystemVariable(105), 0);
}

// Variables 77 to 82 give year, month, day, hour, minute and second. 83 adds an offset in seconds,
// the zone shifts local time, and 75 switches to UTC.
TEST_F(SystemVariablesTest, ClockFollowsTheOffsetTheZoneAndTheUtcSwitch) {
  gFakeWallClock = 1700000000;  // 2023-11-14 22:13:20 UTC
  platform::SetWallClockForTests(FakeWallClock);
  platform::SetTimeZoneForTests("UTC");
  EXPECT_EQ(gVariables.GetSystemVariable(77), 2023);
  EXPECT_EQ(gVariables.GetSystemVariable(78), 11);
  EXPECT_EQ(gVariables.GetSystemVariable(79), 14);
  EXPECT_EQ(gVariables.GetSystemVariable(80), 22);
  EXPECT_EQ(gVariables.GetSystemVariable(81), 13);
  EXPECT_EQ(gVariables.GetSystemVariable(82), 20);
  // An offset of 3600 moves 22 h to 23 h.
  gVariables.SetSystemVariable(83, 3600);
  EXPECT_EQ(gVariables.GetSystemVariable(80), 23);
  gVariables.SetSystemVariable(83, 0);
  platform::SetTimeZoneForTests("Asia/Tokyo");
  EXPECT_EQ(gVariables.GetSystemVariable(80), 7);  // 9 hours ahead, the next day
  EXPECT_EQ(gVariables.GetSystemVariable(79), 15);
  // 76 reads 0 here.
  EXPECT_EQ(gVariables.GetSystemVariable(76), 0);
  // With the UTC switch on, the Tokyo zone no longer moves the hour: back to 22.
  gVariables.SetSystemVariable(75, 1);
  EXPECT_EQ(gVariables.GetSystemVariable(80), 22);
  // Offsets at the ends of the range still give a date.
  for (int32_t offset : {INT_MIN, INT_MAX}) {
    // Extreme offsets must not overflow into a date before 1900.
    gVariables.SetSystemVariable(83, offset);
    EXPECT_GT(gVariables.GetSystemVariable(77), 1900);
  }
}

// One row of the string table, checked on the live store only.
struct TextCase {
  const char* what;
  std::function<void()> before;
  int index;
  const char* write;  // null: read only
  std::string read;
  std::function<void()> check;
};

TEST_F(SystemVariablesTest, StringTable) {
  // Graphic paths (index 10) collapse runs of slashes to one. Reads of hand-over texts come from
  // gWindowHandOver. An unset font face reads "<<NotFound>>". Indices 0, 9 and 68 neither store
  // nor return text.
  const std::vector<TextCase> cases = {
      {"graphic with a literal backslash", nullptr, 10, "a\x01\x02\x01" "b.png", "a/b.png", nullptr},
      {"runs of slashes collapse", nullptr, 10, "a//\x01\x02\x01//b", "a/b", nullptr},
      {"follower graphic", nullptr, 13, "x.png", "x.png", nullptr},
      {"message prefix", nullptr, 26, "<", "<", nullptr},
      {"choice text", [] { gWindowHandOver.choiceTexts[9] = "last"; }, 49, nullptr, "last", nullptr},
      {"last message", [] { gWindowHandOver.lastMessageText = "hi"; }, 25, nullptr, "hi", nullptr},
      {"fog text marks the change", [] { gScreen.fogChanged = false; }, 31, "f.png", "f.png",
       [] { EXPECT_TRUE(gScreen.fogChanged); }},
      {"unset font face", nullptr, 62, nullptr, "<<NotFound>>", nullptr},
      {"window title", [] { gFrameState.captionMode = 0; }, 60, "Title", "Title", [] { EXPECT_EQ(gFrameState.captionMode, -10); }},
      {"proxy keeps one line", nullptr, 20, "h\nWindowMode=0", "h", [] {
         // Only the text before the newline is kept, so the value cannot add a WindowMode line to
         // the written Game.ini.
         std::string ini = FormatGameIniText(0, 0);
         EXPECT_EQ(ini.find("WindowMode=0"), std::string::npos);
         size_t proxyLines = 0;
         // Counts every line that starts with "Proxy=": there must be exactly one.
         for (size_t at = ini.find("\nProxy="); at != std::string::npos; at = ini.find("\nProxy=", at + 1)) ++proxyLines;
         EXPECT_EQ(proxyLines, 1u);
       }},
      {"index 0", nullptr, 0, "x", "", nullptr},
      {"index 9", nullptr, 9, "x", "", nullptr},
      {"index 68", nullptr, 68, "x", "", nullptr},
      {"key name of confirm", nullptr, 4, nullptr, KeyCodeName(44), nullptr},
      {"stored clipboard text with the option off", [] { gGameSettings.clipBoardUse = 0; }, 57, "kept", "kept", nullptr},
  };
  // The state is reset per row, so each row's read-back reflects its own write.
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    gSystemState = SystemState();
    ResetMainInterpreter();
    gVariables.LinkSystemState(&gSystemState);
    if (c.before) c.before();
    if (c.write) gVariables.SetSystemString(c.index, c.write);
    EXPECT_EQ(gVariables.GetSystemString(c.index), c.read);
    if (c.check) c.check();
  }
  // A copied store changes its own texts only.
  SystemState copyState = gSystemState;
  VariableStore copy{VariableStore::Unsized{}};
  copy.LinkSystemState(&copyState);
  copy.SetSystemString(27, ">");
  EXPECT_EQ(copy.GetSystemString(27), ">");
  EXPECT_EQ(gVariables.GetSystemString(27), "");
}

// Reading the clipboard needs consent outside test play; without a display no one can give it.
TEST_F(SystemVariablesTest, ClipboardIsHandedOverOnlyWhenAllowed) {
  gGameSettings.clipBoardUse = 1;
  ASSERT_FALSE(platform::HasDisplay());
  // While the clipboard still holds the text it had at start, the read gives a placeholder instead
  // of the text.
  platform::SetClipboardText("before the game");
  gStartup.startClipboardText = "before the game";
  EXPECT_EQ(gVariables.GetSystemString(57), "<<StartClipBoard>>");
  // Nobody can be asked without a display: denied for the rest of the run.
  platform::SetClipboardText("later");
  // New clipboard text needs consent, which cannot be asked here; the second read shows the
  // refusal is kept.
  EXPECT_EQ(gVariables.GetSystemString(57), "<<AccessDenied>>");
  EXPECT_EQ(gVariables.GetSystemString(57), "<<AccessDenied>>");
  // Test play does not ask.
  ResetClipboardConsent();
  gStartup.testPlay = true;
  EXPECT_EQ(gVariables.GetSystemString(57), "later");
  gVariables.SetSystemString(57, "from the game");
  EXPECT_EQ(gVariables.GetSystemString(57), "from the game");
  gStartup.testPlay = false;
}

// Every index with the edge numbers, and hostile texts into every string: the result the table
// gives or nothing, never a crash, a hang or a window of scale 0.
TEST_F(SystemVariablesTest, HostileWritesStayInBounds) {
  // A small map gives the camera sweep tight bounds; a fog object lets the fog writes act, not
  // only store.
  gGameMap.mapData.header.width = 10;
  gGameMap.mapData.header.height = 8;
  FogState fog;
  gFogState = &fog;
  // Every index from -1 to 100000 takes each edge value and is read back.
  for (int index = -1; index <= 100000; ++index) {
    for (int32_t v : {INT_MIN, -1, 0, 1, INT_MAX}) {
      // Only -1 reaches index 138, leaving the window style alone during the sweep.
      if (index == 138 && v != -1) continue;  // the window-mode switch is covered above
      gVariables.SetSystemVariable(index, v);
      gVariables.GetSystemVariable(index);
    }
  }
  double scale = 0;
  DxGetWindowScale(&scale);
  // No write may leave the window scale below a quarter.
  EXPECT_GE(scale, 0.25);
  const std::string big(1 << 20, 'x');
  // Empty text, 1 MiB of text, bytes that are not valid UTF-8, and a seven-byte text with an
  // embedded NUL and escape bytes.
  const std::vector<std::string> texts = {"", big, "\xff\xfe\xc3", std::string("a\0b\x01\x02\x01\x1b", 7)};
  for (int index = -1; index <= 100; ++index) {
    for (const std::string& text : texts) {
      gVariables.SetSystemString(index, text);
      gVariables.GetSystemString(index);
    }
  }
  // The language written by index 141 must stay 0 or 1.
  EXPECT_GE(gLanguage, 0);
  EXPECT_LE(gLanguage, 1);
  gFogState = nullptr;
  gGameSettings.windowModeFlag = 1;
}

}  // namespace
}  // namespace interptest

// --- The demo's notice board -----------------------------------------------------------------

namespace {

using testsupport::DemoSession;

// Pixels are 0xRRGGBB; each channel may differ by one from the expected blend.
bool Near(uint32_t pixel, int r, int g, int b) {
  auto close = [](int a, int e) { return a - e >= -1 && a - e <= 1; };
  return close(static_cast<int>(pixel >> 16 & 0xFF), r) && close(static_cast<int>(pixel >> 8 & 0xFF), g) &&
         close(static_cast<int>(pixel & 0xFF), b);
}

// Walks right along row 9 to below the board, faces it, reads it with the confirm key: the
// message stands at (200, 40) with its icon and the dark backdrop behind it there, not at the
// bottom; then the mist lies over the map at half opacity and the message origin is back at its
// default.
TEST(NoticeBoardDemoTest, MovesTheMessageAndLaysTheMist) {
  // Starts the demo in a fresh temporary folder and steps it frame by frame.
  testsupport::TempFolder folder{"grux_notice_board"};
  DemoSession session;
  ASSERT_NO_FATAL_FAILURE(session.Start(folder.path()));
  // kIcon2 is the colour of the icon's pixels; the icon is sought at the moved origin and at the
  // default one.
  constexpr int kSampleX = 8, kSampleY = 8;  // the map, away from characters and the message
  constexpr uint32_t kIcon2 = 0x40C040;
  uint32_t mapBefore = 0;
  int32_t frameCount = 0;
  bool iconAtOrigin = false, iconAtDefault = true;
  // Just above and left of the text, and where the backdrop stands for a message at the bottom.
  constexpr int kBehindX = demo::kNoticeTextX - 4, kBehindY = demo::kNoticeTextY - 4, kBottomX = 24, kBottomY = 460;
  uint32_t behindBefore = 0, behindShown = 0, bottomBefore = 0, bottomShown = 0;
  // Each step returns true when done; the session counts finished steps, which the count of 14
  // below checks.
  const size_t done = session.RunSteps({
      DemoSession::Wait(5),
      [](int elapsed) {
        // The right key is pressed once on the step's first frame and held until the player
        // reaches the board's column.
        if (elapsed == 0) DemoSession::Press(SDL_SCANCODE_RIGHT);
        if (gPlayer.x < 2 * demo::kNoticeBoardX) return false;
        DemoSession::Release(SDL_SCANCODE_RIGHT);
        return true;
      },
      DemoSession::Until([] { return !gPlayer.IsBusy(); }),
      DemoSession::Tap(SDL_SCANCODE_UP),
      DemoSession::Wait(10),
      DemoSession::Do([&] {
        mapBefore = DemoSession::Pixel(kSampleX, kSampleY);
        behindBefore = DemoSession::Pixel(kBehindX, kBehindY);
        bottomBefore = DemoSession::Pixel(kBottomX, kBottomY);
      }),
      DemoSession::Tap(SDL_SCANCODE_RETURN),
      DemoSession::Until([] { return gWindowHandOver.messageFullyShown; }),
      DemoSession::Do([&] {
        iconAtOrigin = true;
        // The first letter's edge may touch the icon's last column.
        for (int y = 0; y < 24; ++y)
          for (int x = 0; x < 23; ++x)
            iconAtOrigin = iconAtOrigin && DemoSession::Pixel(demo::kNoticeTextX + x, demo::kNoticeTextY + y) == kIcon2;
        // (16, 304) is the default message origin, the same values variables 1 and 2 read at the
        // end; +12 samples the icon's middle there.
        iconAtDefault = DemoSession::Pixel(16 + 12, 304 + 12) == kIcon2;
        behindShown = DemoSession::Pixel(kBehindX, kBehindY);
        bottomShown = DemoSession::Pixel(kBottomX, kBottomY);
      }),
      DemoSession::Tap(SDL_SCANCODE_RETURN),
      DemoSession::Until([] { return !gWindowHandOver.windowOpen && gMainInterpreter.IsIdle(); }),
      DemoSession::Wait(5),
      // The frame count wraps in 64 bits after a write of the largest number.
      DemoSession::Do([] { gVariables.SetSystemVariable(28, INT_MAX); }),
      [&](int) {
        // Read on the frame after the INT_MAX write.
        frameCount = gVariables.GetSystemVariable(28);
        return true;
      },
  });
  // All 14 steps ran; otherwise the player's position shows where the walk stopped.
  ASSERT_EQ(done, 14u) << "player at " << gPlayer.x << "," << gPlayer.y;
  EXPECT_EQ(gPlayer.x, 2 * demo::kNoticeBoardX);
  EXPECT_EQ(gPlayer.y, 2 * (demo::kNoticeBoardY + 1));  // a whole tile below the board: the step up was refused
  EXPECT_TRUE(iconAtOrigin);
  EXPECT_FALSE(iconAtDefault);
  // Brightness as the sum of the three channels; the backdrop must darken the spot by more than
  // 40.
  auto sum = [](uint32_t p) { return static_cast<int>((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)); };
  EXPECT_LT(sum(behindShown) + 40, sum(behindBefore))
      << "the dark backdrop behind the moved text: " << std::hex << behindBefore << " -> " << behindShown;
  EXPECT_EQ(bottomShown, bottomBefore) << "no backdrop left at the bottom";
  // The expected colour of one channel after blending the mist over the map at kMistOpacity out of
  // 255.
  auto blend = [](uint32_t under, int shift, int mist) {
    int u = static_cast<int>(under >> shift & 0xFF);
    return u + (mist - u) * demo::kMistOpacity / 255;
  };
  const uint32_t after = DemoSession::Pixel(kSampleX, kSampleY);
  EXPECT_TRUE(Near(after, blend(mapBefore, 16, demo::kMistRed), blend(mapBefore, 8, demo::kMistGreen),
                   blend(mapBefore, 0, demo::kMistBlue)))
      << std::hex << mapBefore << " -> " << after;
  // The mist row and the default message origin are what the script leaves behind.
  EXPECT_EQ(gVariables.GetSystemVariable(61), demo::kMistFogRow);
  EXPECT_EQ(gVariables.GetSystemVariable(1), 16);
  EXPECT_EQ(gVariables.GetSystemVariable(2), 304);
  EXPECT_EQ(frameCount, 7483648);
}

}  // namespace

namespace {

// Hostile values in every system variable and string, then the mist and a panorama text that
// names a file outside the game folder, and the sign's message: the frames still draw, cleanly
// under the sanitizers.
TEST(NoticeBoardDemoTest, HostileSystemValuesStillDraw) {
  // Fills every system variable and string with hostile values, then makes the game draw the mist,
  // a bad panorama path and the sign's message.
  testsupport::TempFolder folder{"grux_sysvar_hostile"};
  DemoSession session;
  ASSERT_NO_FATAL_FAILURE(session.Start(folder.path()));
  // Missing files show error overlays; a held F12 lets each return at once, and with the reset
  // switched off the frame loop that takes the request leaves the game running.
  gShellSettings.f12Reset = 0;
  const size_t done = session.RunSteps({
      DemoSession::Do([] { DemoSession::Press(SDL_SCANCODE_F12); }),
      DemoSession::Wait(3),
      DemoSession::Do([] {
        const std::string texts[] = {"", std::string(4096, 'x'), "\xff\xfe\xc3", std::string("a\0b\x01\x02\x01\x1b", 7)};
        // -1 to 150 covers past the end of the variable table, and strings go up to 70; index 138
        // is skipped so the window style stays put.
        for (int index = -1; index <= 150; ++index) {
          if (index == 138) continue;  // full screen is not for a test window
          // The last write is 1: sizes a script leaves huge are drawn (slowly) as the readers clamp
          // them, which the unit sweep covers.
          for (int32_t v : {INT_MIN, -1, 0, INT_MAX, 1}) gVariables.SetSystemVariable(index, v);
          if (index <= 70)
            for (const std::string& text : texts) gVariables.SetSystemString(index, text);
        }
        // A panorama path outside the game folder, which must fail to load without stopping the
        // drawing.
        gVariables.SetSystemString(30, "../../../etc/passwd");
        gVariables.SetSystemVariable(66, -2);
        // Fog and frame-skip are given usable values after the sweep so the mist is drawn.
        gVariables.SetSystemVariable(61, demo::kMistFogRow);
        gVariables.SetSystemVariable(65, 128);
        gVariables.SetSystemVariable(33, 0);
        gVariables.SetSystemVariable(141, 1);
        // Starts the event with id 0 if it has commands, so its message runs over the hostile
        // state.
        for (Game_Event& e : gGameMap.events)
          if (e.id == 0) e.StartIfHasCommands();
      }),
      DemoSession::Wait(20),
      DemoSession::Do([] { DemoSession::Release(SDL_SCANCODE_F12); }),
  }, 400);
  // Drains the F12 request the held key left, so it reaches no later test.
  TakeOverlayDebugKeyRequest();
  gShellSettings.f12Reset = 1;
  // All five steps finished within the 400-frame limit; otherwise the scene state is shown.
  EXPECT_EQ(done, 5u) << gScene.state;
  double scale = 0;
  DxGetWindowScale(&scale);
  EXPECT_GE(scale, 0.25);
}

}  // namespace
