// System variables (ids 9000000 + n) and system strings (ids 9900000 + n): one table row per
// number decides where the value lives, how a write is limited and what else it does. Number
// reads and writes allocate nothing.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "services/startup_facts.h"
#include "services/safe_arithmetic.h"
#include "services/debug_log.h"
#include "services/shell_requests.h"
#include "services/download_state.h"
#include "services/key_config.h"
#include "services/random.h"
#include "services/game_settings.h"
#include "services/text_utils.h"
#include "services/window_mode.h"
#include "services/frame_state.h"
#include "data/basic_data.h"
#include "dict/message_dictionary.h"
#include "interp/event_interpreter.h"
#include "interp/map_links.h"
#include "interp/variable_store.h"
#include "map/game_map.h"
#include "map/panorama_fog.h"
#include "platform/dx_graphics.h"
#include "platform/dx_input.h"
#include "platform/dx_sound.h"
#include "platform/dx_system.h"
#include "platform/system_services.h"
#include "present/screen/screen_object.h"
#include "present/text/window_hand_over.h"
#include "state/system_state.h"
#include "present/sound/sound_manager.h"
#include "present/text/text_resources.h"

// System variable 120 reads this and stores script writes into it after clamping them to 0..2.
int gTitleReturnMode = 0;
// Its mode (system variable 75) and value (83) go to DxGetDateTime on every clock read, mode 1
// passed as true and any other mode as false.
ClockSetting gClockSetting;

namespace {

// Default bounds of every row, so a row without its own range passes any int through the clamp in
// SetSystemVariable unchanged.
constexpr int32_t kMin = INT32_MIN;
constexpr int32_t kMax = INT32_MAX;

// Held at 1 or more because the mouse rows, the screen size code and the screen width and height
// rows divide by it; a draw scale of 0 reads as 1.
int DrawScale() { return std::max(gScreenFacts.drawScale, 1); }


// --- Sound ---------------------------------------------------------------------------------

// 95 / 97: a volume setting, brought in over a short fade.
void SetMusicVolume(SystemState& s, int32_t v, bool bgs) {
  (bgs ? s.bgsFileValues : s.bgmFileValues)[0] = v;
  // The playing level is the new setting times the stored correction over 100, worked in 64 bits
  // and saturated: setting 80 with correction 50 gives 40. The setting is stored first because
  // SetVolumeCorrection multiplies against it later.
  gSoundManager.ChangeMusicLevel(bgs ? SoundKind::kBgs : SoundKind::kBgm,
                                 SaturateInt(int64_t{v} * (bgs ? s.bgsVolume : s.bgmVolume) / 100),
                                 SoundManager::LevelChange::kShortFade);
}

// 100 / 101: the volume correction; the live store also moves the playing level at once.
void SetVolumeCorrection(SystemState& s, int32_t v, bool live, bool bgs) {
  // Only the main variable store passes live, so another store changes the stored correction
  // without touching the playing music. The stored correction never goes below 0: a write of -20
  // is kept as 0.
  if (live)
    gSoundManager.ChangeMusicLevel(bgs ? SoundKind::kBgs : SoundKind::kBgm,
                                   SaturateInt(int64_t{v} * (bgs ? s.bgsFileValues : s.bgmFileValues)[0] / 100),
                                   SoundManager::LevelChange::kNextUpdateUnlessFading);
  (bgs ? s.bgsVolume : s.bgmVolume) = std::max(v, 0);
}

// 96 / 98: the speed setting in percent of the music's own frequency.
void SetMusicSpeed(SystemState& s, int32_t v, bool bgs) {
  (bgs ? s.bgsFileValues : s.bgmFileValues)[1] = v;
  // The value reaches the sound manager unchanged; the table gives this row no range.
  gSoundManager.SetMusicSpeed(bgs ? SoundKind::kBgs : SoundKind::kBgm, v);
}

// --- Camera (live store only) ----------------------------------------------------------------

bool MapShown() { return gGameMap.mapId >= 0 && gGameMap.GetWidth() > 0 && gGameMap.GetHeight() > 0; }

// Bounds are 64-bit so products of map size and tile size cannot wrap before the clamp.
int32_t ClampCamera(int32_t value, int64_t lower, int64_t upper) {
  // A map smaller than the screen puts the upper bound below the lower one.
  upper = std::max(lower, upper);
  return SaturateInt(std::clamp<int64_t>(value, lower, upper));
}

void SetCameraX(int32_t value) {
  // With no map loaded the write is dropped.
  if (!MapShown()) return;
  const int64_t t = gScreenFacts.tileSize, w = gGameMap.GetWidth();
  // A looping map takes 1-10t up to (w-10)t pixels, any other 0 up to (w-20)t. Example: width 15
  // and tile 16 give an upper bound of (15-20)*16 = -80, raised to 0, so the camera stays at 0.
  int32_t v = gGameMap.loopX ? ClampCamera(value, 1 - 10 * t, (w - 10) * t) : ClampCamera(value, 0, (w - 20) * t);
  // displayX holds four times the pixel position, so 32 is stored as 128; ReadCamera divides by 4
  // again.
  gGameMap.displayX = SaturateInt(int64_t{v} * 4);
}

void SetCameraY(int32_t value) {
  if (!MapShown()) return;
  // Doubles because the bounds involve 7.5 tiles: with tile 16 and height 20 a looping map allows
  // -121 to 201, any other 0 to 81.
  const double t = gScreenFacts.tileSize, h = gGameMap.GetHeight();
  int32_t v = gGameMap.loopY ? ClampCamera(value, -static_cast<int64_t>(7.5 * t) - 1, static_cast<int64_t>((h - 7.5) * t + 1.0))
                             : ClampCamera(value, 0, static_cast<int64_t>((h - 15) * t) + 1);
  gGameMap.displayY = SaturateInt(int64_t{v} * 4);
}

// The camera position within one turn of the map; `limit` is where the last screen begins.
int32_t ReadCamera(int origin, int tiles, double limitTiles) {
  if (!MapShown()) return 0;
  const int64_t size = int64_t{tiles} * gScreenFacts.tileSize;
  // In pixels: the stored origin over 4, taken modulo one turn of the map; a negative origin stays
  // negative, as % truncates toward zero.
  int64_t r = (origin / 4) % size;
  // Example: 30 tiles of 16 pixels make a turn of 480 and a limit of 20 tiles is 320; origin 1600
  // gives 400, past 320, so ceil(80 / 480) = 1 turn comes off and the camera reads -80.
  const double limit = limitTiles * gScreenFacts.tileSize;
  // The turns to take off in one step (the map may be narrower than the screen).
  if (static_cast<double>(r) > limit) r -= size * static_cast<int64_t>(std::ceil((static_cast<double>(r) - limit) / static_cast<double>(size)));
  return SaturateInt(r);
}

// --- Window ------------------------------------------------------------------------------------

void SetWindowScalePercent(int32_t value) {
  // The fitted percent is shown as a factor, 150 becoming 1.5.
  const int v = FitWindowScalePercent(value);
  ShowWindowAtScale(v / 100.0);
}

int32_t ReadWindowScalePercent() {
  // Starts at 1.0 so a call that writes nothing reads 100.
  double x = 1.0;
  DxGetWindowScale(&x);
  // The 0.001 keeps a factor held just under its value from truncating a step low: 1.4999999 gives
  // 150, not 149.
  return SaturateInt(static_cast<int64_t>((x + 0.001) * 100));
}

int32_t ReadWindowMode() {
  // 2 whenever the settings' window-mode flag is not 1; otherwise 1 for a maximized window and 0
  // for any other.
  if (gGameSettings.windowModeFlag != 1) return 2;
  return DxIsWindowMaximized() == 1 ? 1 : 0;
}

// --- Clock -------------------------------------------------------------------------------------

DxDateTime Now() {
  // Every clock row calls Now() on its own, so reading year, then month and so on takes separate
  // moments that can straddle a change of day.
  DxDateTime t;
  DxGetDateTime(gClockSetting.value, gClockSetting.mode == 1, &t);
  return t;
}

// --- Language ----------------------------------------------------------------------------------

// The message language the basic data selects (its text language wins when it names another).
int BasicDataLanguage() {
  // A setting 17 of 2 or more forces language 1; otherwise setting 20 picks it.
  int language = gBasicData.Setting(17) >= 2 ? 1 : gBasicData.Setting(20);
  // The data's byte may hold anything; another value would make every message the not-found text.
  return std::clamp(language, 0, 1);
}

void SetLanguage(SystemState& s, int32_t v) {
  // -1 drops the script's override and goes back to the basic data's language.
  if (v == -1) {
    gLanguage = BasicDataLanguage();
    s.languageOverride = -1;
    return;
  }
  // Any other value is clamped and kept as the override: 7 selects 1, -5 selects 0. The row has no
  // range, so v arrives unclamped.
  int language = std::clamp(v, 0, 1);
  gLanguage = language;
  s.languageOverride = language;
}

// --- Mouse -------------------------------------------------------------------------------------

int32_t ReadMouse(bool y) {
  int mx = 0, my = 0;
  DxMousePosition(&mx, &my);
  // Window pixels become screen pixels: x 300 at draw scale 2 reads 150, the division truncating.
  return (y ? my : mx) / DrawScale();
}

void MoveMouse(int32_t value, bool y) {
  int mx = 0, my = 0;
  // The current position is read so the coordinate not being set stays where it is.
  DxMousePosition(&mx, &my);
  // In window pixels, kept on the client area.
  int32_t scaled = SaturateInt(int64_t{value} * DrawScale());
  int32_t limit = std::max((y ? gScreenFacts.height : gScreenFacts.width) - 1, 0);
  // Example: value 200 at scale 2 is 400 window pixels, then held within 0..width-1; a zero width
  // gives a limit of 0.
  scaled = std::clamp(scaled, 0, limit);
  if (y)
    DxMoveMouseCursor(mx, scaled);
  else
    DxMoveMouseCursor(scaled, my);
}

// Called after changes to mouse clipping (rows 69 and 70) and to the window title (string 60).
void RequestCaptionRefresh() { gFrameState.captionMode = -10; }

// --- The table -----------------------------------------------------------------------------------

using Getter = int32_t (*)(const SystemState&);
using Setter = void (*)(SystemState&, int32_t value, bool live);

// One row per system variable; GetSystemVariable and SetSystemVariable index kRows by the
// variable's number.
struct Row {
  const char* name;  // what holds or gives the value
  Getter get;        // null: reads `fixed`
  Setter set;        // null: writes are ignored
  // With the defaults a write is not limited at all; rows give these as the fourth and fifth
  // initializers, and one number alone sets only the low bound, as row 15's 1 does.
  int32_t low = kMin, high = kMax;  // a write is clamped to this range before `set`
  // Read when get is null: None rows read -1, Fixed rows their given value.
  int32_t fixed = -1;
};

// The live flag is ignored, so every store writes the field alike.
#define FIELD(f)                                                        \
  [](const SystemState& s) -> int32_t { return s.f; },                  \
      [](SystemState& s, int32_t v, bool) { s.f = v; }
// The write is cut to 16 bits: 70000 is stored as 4464 and reads back so.
#define FIELD16(f)                                                      \
  [](const SystemState& s) -> int32_t { return s.f; },                  \
      [](SystemState& s, int32_t v, bool) { s.f = static_cast<int16_t>(v); }
// The (void) casts keep expressions that ignore s, v or live free of unused-parameter warnings.
#define GET(expr) [](const SystemState& s) -> int32_t { (void)s; return (expr); }
#define SET(stmt) [](SystemState& s, int32_t v, bool live) { (void)s; (void)v; (void)live; stmt; }

// A number with no meaning: reads -1, writes ignored.
constexpr Row None() { return {"-", nullptr, nullptr}; }
// A constant: reads value, writes ignored.
constexpr Row Fixed(const char* name, int32_t value) { return {name, nullptr, nullptr, kMin, kMax, value}; }

// A key action's configured pad code (keyboard false) or keyboard code.
template <int kAction, bool kKeyboard>
constexpr Row KeyCode(const char* name) {
  // Action and device are template arguments so the lambdas capture nothing and convert to the
  // plain Getter and Setter pointers a constexpr row needs.
  return {name, [](const SystemState& s) -> int32_t { return GetKeyConfigCode(kAction, kKeyboard, s.keyConfig); },
          [](SystemState& s, int32_t v, bool) { SetKeyConfig(v, kAction, kKeyboard, s.keyConfig); }};
}

// A follower's chip setting; a save may hold fewer than five.
template <size_t kMember>
constexpr Row PartyMember(const char* name) {
  // Reads -1 for a member past those the save holds.
  return {name,
          [](const SystemState& s) -> int32_t { return kMember < s.partyMemberIds.size() ? s.partyMemberIds[kMember] : -1; },
          [](SystemState& s, int32_t v, bool) {
            // A write past them is dropped; the list never grows.
            if (kMember < s.partyMemberIds.size()) s.partyMemberIds[kMember] = v;
          }};
}

// Rows in number order: the position is the number, so a row added or removed in the middle
// renumbers every later one. Rows 1 to 4 take -1 as a default derived from the tile size or draw
// scale. Row 14 reads its byte signed, 255 as -1. Row 30 subtracts in unsigned arithmetic, so a
// tick-count wrap still gives a small difference, capped at 1999. Rows 26 and 27 accept writes
// only for data version 230 or later.
constexpr Row kRows[] = {
    /* 0 */ {"systemValue0", FIELD(systemValue0)},
    /* 1 */ {"messageX", GET(s.messageX), SET(s.messageX = v == -1 ? gScreenFacts.tileSize / 2 : v)},
    /* 2 */ {"messageY", GET(s.messageY), SET(s.messageY = v == -1 ? static_cast<int>(gScreenFacts.tileSize * 9.5) : v)},
    /* 3 */ {"choiceX", GET(s.choiceX), SET(s.choiceX = v == -1 ? gScreenFacts.tileSize * 10 : v)},
    /* 4 */ {"choiceY", GET(s.choiceY), SET(s.choiceY = v == -1 ? 170 / DrawScale() : v)},
    /* 5 */ {"pageCursorX", FIELD16(pageCursorX)},
    /* 6 */ {"pageCursorY", FIELD16(pageCursorY)},
    /* 7 */ {"initialChoiceCursor", FIELD(initialChoiceCursor)},
    /* 8 */ {"textFontSize", FIELD(textFontSize)},
    /* 9 */ {"textSpeed", FIELD(textSpeed)},
    /* 10 */ {"messageOpenDelay", FIELD(messageOpenDelay)},
    /* 11 */ {"defaultTextSpeed", FIELD(defaultTextSpeed)},
    /* 12 */ {"gWindowHandOver.messageWindowOpen", GET(gWindowHandOver.messageWindowOpen), nullptr},
    /* 13 */ {"IsRunning", GET(gMainInterpreter.IsRunning() ? 1 : 0), nullptr},
    /* 14 */ {"choiceFrameOption", GET(static_cast<int8_t>(s.choiceFrameOption)), SET(s.choiceFrameOption = static_cast<uint8_t>(v))},
    /* 15 */ {"keyRepeatDelay", GET(s.keyConfig.keyRepeatDelay), SET(s.keyConfig.keyRepeatDelay = v), 1},
    /* 16 */ {"keyRepeatInterval", GET(s.keyConfig.keyRepeatInterval), SET(s.keyConfig.keyRepeatInterval = v), 1},
    /* 17 */ {"decideSe", FIELD(decideSe)},
    /* 18 */ {"cursorSe", FIELD(cursorSe)},
    /* 19 */ {"cancelSe", FIELD(cancelSe)},
    /* 20 */ {"gWindowHandOver.choiceCursorPublished", GET(gWindowHandOver.choiceCursorPublished), nullptr},
    /* 21 */ {"textShadowOffset", FIELD(textShadowOffset)},
    /* 22 */ {"choiceCursorBlend", FIELD(choiceCursorBlend), 0, 3},
    /* 23 */ {"rubyFontSize", FIELD(rubyFontSize), 0},
    /* 24 */ {"systemValue24", GET(s.systemValue24), nullptr},
    /* 25 */ {"lastSaveSlot", FIELD(lastSaveSlot)},
    /* 26 */ {"choiceMarginX", GET(s.choiceMarginX), SET(if (gBasicData.DataVersion() >= 230) s.choiceMarginX = v)},
    /* 27 */ {"choiceMarginY", GET(s.choiceMarginY), SET(if (gBasicData.DataVersion() >= 230) s.choiceMarginY = v)},
    /* 28 */ {"textValue28", FIELD(textValue28)},
    /* 29 */ {"playTimeSeconds", FIELD(playTimeSeconds)},
    /* 30 */ {"gFrameState.playTimeStampMs", GET(static_cast<int32_t>(std::min<uint32_t>(
                                      static_cast<uint32_t>(DxTickCountMs()) - static_cast<uint32_t>(gFrameState.playTimeStampMs), 1999))),
              SET(s.playTimeRemainderMs = v)},
    /* 31 */ {"measuredFps", GET(s.measuredFps), nullptr},
    /* 32 */ {"drawnFps", GET(s.drawnFps), nullptr},
    /* 33 */ {"gFrameState.frameSkipMode", GET(gFrameState.frameSkipMode), SET(SetFrameSkipMode(v); s.frameSkipMode = gFrameState.frameSkipMode)},
    /* 34 */ None(),
    /* 35 */ {"gPlayer.moving", GET(gPlayer.moving ? 1 : 0), nullptr},
    /* 36 */ {"partyValue", FIELD16(partyValue)},
    /* 37 */ {"followerSpacing", FIELD16(followerSpacing)},
    /* 38 */ None(),
    /* 39 */ {"keyInputValue", GET(s.keyInputValue), nullptr},
    /* 40 */ {"textInputX", FIELD16(textInputX)},
    /* 41 */ {"textInputY", FIELD16(textInputY)},
    /* 42 */ {"textInputOption", FIELD(textInputOption), 0, 3},
    /* 43 */ {"download bytes read", GET(gDownloadState.publishedBytesRead), nullptr},
    /* 44 */ {"download total bytes", GET(gDownloadState.publishedTotalBytes), nullptr},
    /* 45 */ {"download bytes per second", GET(gDownloadState.publishedBytesPerSecond), nullptr},
    /* 46 */ {"download elapsed seconds", GET(gDownloadState.publishedElapsedSeconds), nullptr},
    /* 47 */ {"download remaining seconds", GET(gDownloadState.publishedRemainingSeconds), nullptr},
    /* 48 */ {"download result", GET(gDownloadState.publishedResult), SET(if (v == -1) CancelDownload())},
    /* 49 */ {"systemValue49", FIELD(systemValue49)},
    /* 50 */ {"moveRouteOption", FIELD(moveRouteOption)},
    /* 51 */ {"download status", GET(gDownloadState.httpStatus), nullptr},
    /* 52 */ KeyCode<0, false>("pad code, confirm"),
    /* 53 */ KeyCode<1, false>("pad code, cancel"),
    /* 54 */ KeyCode<2, false>("pad code, sub"),
    /* 55 */ KeyCode<0, true>("key code, confirm"),
    /* 56 */ KeyCode<1, true>("key code, cancel"),
    /* 57 */ KeyCode<2, true>("key code, sub"),
    /* 58 */ None(),
    /* 59 */ {"keyInputOption1", FIELD(keyInputOption1)},
    /* 60 */ {"keyInputOption2", FIELD(keyInputOption2)},
    /* 61 */ {"fogImage", GET(s.fogImage), SET(s.fogImage = v; if (gFogState) ChangeFog(gFogState))},
    /* 62 */ {"fogScrollX", FIELD(fogScrollX)},
    /* 63 */ {"fogScrollY", FIELD(fogScrollY)},
    /* 64 */ {"fogDrawMode", FIELD(fogDrawMode)},
    /* 65 */ {"fogOpacity", FIELD(fogOpacity)},
    /* 66 */ {"panoramaImage", GET(s.panoramaImage), SET(s.panoramaImage = v; if (gPanoramaState) ChangePanorama(gPanoramaState))},
    /* 67 */ {"panoramaScrollX", FIELD(panoramaScrollX)},
    /* 68 */ {"panoramaScrollY", FIELD(panoramaScrollY)},
    /* 69 */ {"gScreen.mouseClipAllowed", GET(gScreen.mouseClipOption),
              SET(gScreen.mouseClipOption = v; gScreen.ClipMouseCursor(-1); RequestCaptionRefresh())},
    /* 70 */ {"gScreen.mouseClipOn", GET(gScreen.mouseClipSecond),
              SET(gScreen.ClipMouseCursor(v == -1 ? 0 : v); RequestCaptionRefresh())},
    /* 71 */ {"mouse x", GET(ReadMouse(false)), SET(MoveMouse(v, false))},
    /* 72 */ {"mouse y", GET(ReadMouse(true)), SET(MoveMouse(v, true))},
    /* 73 */ {"mouseOperation", FIELD(mouseOperation)},
    /* 74 */ {"mouseCursorVisible", GET(s.keyConfig.mouseCursorVisible ? 1 : 0),
              SET(s.keyConfig.mouseCursorVisible = v != 0 ? 1 : 0;
                  DxSetCursorVisible(DxIsWindowActive() == 1 ? s.keyConfig.mouseCursorVisible : 1))},
    /* 75 */ {"gClockSetting.mode", GET(gClockSetting.mode), SET(gClockSetting.mode = v)},
    /* 76 */ {"clock daylight saving", GET(Now().isDst), nullptr},
    /* 77 */ {"clock year", GET(Now().year), nullptr},
    /* 78 */ {"clock month", GET(Now().month), nullptr},
    /* 79 */ {"clock day", GET(Now().day), nullptr},
    /* 80 */ {"clock hour", GET(Now().hour), nullptr},
    /* 81 */ {"clock minute", GET(Now().minute), nullptr},
    /* 82 */ {"clock second", GET(Now().second), nullptr},
    /* 83 */ {"gClockSetting.value", GET(gClockSetting.value), SET(gClockSetting.value = v)},
    /* 84 */ {"screen size code", GET(gScreenFacts.width / DrawScale() == 320 && gScreenFacts.height / DrawScale() == 240   ? 0
                                      : gScreenFacts.width / DrawScale() == 640 && gScreenFacts.height / DrawScale() == 480 ? 1
                                      : gScreenFacts.width / DrawScale() == 800 && gScreenFacts.height / DrawScale() == 600 ? 2
                                                                                                                : -1),
              nullptr},
    /* 85 */ {"software drawing", GET(DxIsHardwareDrawing() != 1 ? 1 : 0), nullptr},
    /* 86 */ None(),
    /* 87 */ PartyMember<0>("partyMemberIds[0]"),
    /* 88 */ PartyMember<1>("partyMemberIds[1]"),
    /* 89 */ PartyMember<2>("partyMemberIds[2]"),
    /* 90 */ PartyMember<3>("partyMemberIds[3]"),
    /* 91 */ PartyMember<4>("partyMemberIds[4]"),
    /* 92 */ None(),
    /* 93 */ None(),
    /* 94 */ None(),
    /* 95 */ {"bgmFileValues[0]", GET(s.bgmFileValues[0]), SET(SetMusicVolume(s, v, false))},
    /* 96 */ {"bgmFileValues[1]", GET(s.bgmFileValues[1]), SET(SetMusicSpeed(s, v, false))},
    /* 97 */ {"bgsFileValues[0]", GET(s.bgsFileValues[0]), SET(SetMusicVolume(s, v, true))},
    /* 98 */ {"bgsFileValues[1]", GET(s.bgsFileValues[1]), SET(SetMusicSpeed(s, v, true))},
    /* 99 */ None(),
    /* 100 */ {"bgmVolume", GET(s.bgmVolume), SET(SetVolumeCorrection(s, v, live, false))},
    /* 101 */ {"bgsVolume", GET(s.bgsVolume), SET(SetVolumeCorrection(s, v, live, true))},
    /* 102 */ {"seVolume", FIELD(seVolume)},
    /* 103 */ None(),
    /* 104 */ {"camera x", GET(ReadCamera(gGameMap.displayX, gGameMap.GetWidth(), gGameMap.GetWidth() - 10.0)),
               SET(if (live) SetCameraX(v))},
    /* 105 */ {"camera y", GET(ReadCamera(gGameMap.displayY, gGameMap.GetHeight(), gGameMap.GetHeight() - 7.5)),
               SET(if (live) SetCameraY(v))},
    /* 106 */ None(),
    /* 107 */ None(),
    /* 108 */ {"gCommandsThisFrame", GET(gCommandsThisFrame), nullptr},
    /* 109 */ None(),
    /* 110 */ {"random state", GET(static_cast<int32_t>(GenerateRandom(1))), SET(GenerateRandom(2, static_cast<uint32_t>(v)))},
    /* 111 */ {"window active", GET(DxIsWindowActive() == 1 ? 1 : 0), nullptr},
    /* 112 */ {"gStartup.testPlay", GET(gStartup.testPlay ? 1 : 0), nullptr},
    /* 113 */ Fixed("-", 0),
    /* 114 */ Fixed("-", 0),
    /* 115 */ Fixed("runtime version", kRuntimeVersion),
    /* 116 */ {"screen width", GET(gScreenFacts.width / DrawScale()), nullptr},
    /* 117 */ {"screen height", GET(gScreenFacts.height / DrawScale()), nullptr},
    /* 118 */ {"basic data setting 14", GET(gBasicData.Setting(14)), nullptr},
    /* 119 */ {"gScreenFacts.drawScale", GET(gScreenFacts.drawScale), nullptr},
    /* 120 */ {"gTitleReturnMode", GET(gTitleReturnMode), SET(gTitleReturnMode = v), 0, 2},
    /* 121 */ {"tileOption", FIELD(tileOption)},
    /* 122 */ {"tileDrawOption", FIELD(tileDrawOption), 0, 1},
    /* 123 */ {"pictureOption", FIELD(pictureOption), 0, 1},
    /* 124 */ None(),
    /* 125 */ {"fontThickness", GET(s.fontThickness),
               SET(bool changed = s.fontThickness != v; s.fontThickness = v; if (changed) gTextResources.ClearFontCache()), 1, 10},
    /* 126 */ None(),
    /* 127 */ {"mapStateOption", FIELD(mapStateOption), 0, 1},
    /* 128 */ None(),
    /* 129 */ {"characterSpeedX", FIELD(characterSpeedX), 0, 10000},
    /* 130 */ {"characterSpeedY", FIELD(characterSpeedY), 0, 10000},
    /* 131 */ {"cameraOffsetX", FIELD(cameraOffsetX), -99999, 99999},
    /* 132 */ {"cameraOffsetY", FIELD(cameraOffsetY), -99999, 99999},
    /* 133 */ None(),
    /* 134 */ {"inputOption1", GET(s.keyConfig.inputOption1), SET(s.keyConfig.inputOption1 = static_cast<uint8_t>(v)), 0, 1},
    /* 135 */ {"inputOption2", GET(s.keyConfig.inputOption2), SET(s.keyConfig.inputOption2 = static_cast<uint8_t>(v)), 0, 1},
    /* 136 */ None(),
    /* 137 */ {"window scale", GET(ReadWindowScalePercent()), SET(SetWindowScalePercent(v))},
    /* 138 */ {"window mode", GET(ReadWindowMode()), SET(SetWindowMode(v, s.keyConfig.mouseCursorVisible))},
    /* 139 */ {"drawOrderOption", FIELD(drawOrderOption), 0, 1},
    /* 140 */ None(),
    /* 141 */ {"gLanguage", GET(gLanguage.load()), SET(SetLanguage(s, v))},
    /* 142 */ None(),
};

#undef FIELD
#undef FIELD16
#undef GET
#undef SET

// Ties the table to kSystemVariableCount, which bounds every index check below; a row added or
// removed without changing the count fails to build.
static_assert(std::size(kRows) == kSystemVariableCount, "one row per system variable");

// --- System strings ------------------------------------------------------------------------------

// The clipboard question is asked once per run: 0 not yet, 1 allowed, -1 denied.
int gClipboardConsent = 0;
// System string 57's own text (the clipboard option off, or what a script last put there).
std::string gClipboardStoredText;
// A clipboard text longer than this is not handed to a script.
constexpr size_t kMaxClipboardTextBytes = 1 << 20;

// Test play is always allowed and never asks.
bool ClipboardAllowed() {
  if (gStartup.testPlay) return true;
  // The first call outside test play settles the answer for the rest of the run, until
  // ResetClipboardConsent.
  if (gClipboardConsent == 0) {
    // Without a window there is nobody to ask: the answer is No.
    gClipboardConsent = -1;
    // Any answer other than Yes leaves the denial in place.
    if (platform::HasDisplay()) {
      platform::MessageBoxResult answer = platform::ShowMessageBox(
          LookupMessage("ゲーム側がクリップボード情報を要求しています。\r\n\r\nクリップボード情報を送信しても問題ありませんか？\r\n"
                        "「いいえ」にするとこのプレイ中はクリップボード情報を渡しません。"),
          LookupMessage("確認"), platform::MessageBoxButtons::YesNo);
      if (answer == platform::MessageBoxResult::Yes) gClipboardConsent = 1;
    }
  }
  return gClipboardConsent == 1;
}

std::string ReadClipboardString() {
  // With the option off the clipboard is never read or asked about; scripts see what they last
  // stored in string 57.
  if (gGameSettings.clipBoardUse <= 0) return gClipboardStoredText;
  // Asked before the start check, so the question comes up even when the result turns out to be
  // the start marker.
  const bool allowed = ClipboardAllowed();
  // The clipboard as it was at startup is named by a marker, not handed over, while it is
  // unchanged and no script has stored a text.
  std::string now = platform::GetClipboardText();
  if (!gStartup.startClipboardText.empty() && now == gStartup.startClipboardText && gClipboardStoredText.empty())
    return "<<StartClipBoard>>";
  if (!allowed) return "<<AccessDenied>>";
  // Once a read passes, the startup text is forgotten, so later reads return it as it is.
  gStartup.startClipboardText.clear();
  // Above 1 MiB the script gets an empty text.
  if (now.size() > kMaxClipboardTextBytes) return "";
  return now;
}

// Graphic names: the literal-backslash code becomes "/", and runs of "/" become one.
std::string CleanGraphicNameToSlashes(const std::string& text) {
  // A match of this sequence consumes all three bytes; every other byte is copied singly.
  static const char kLiteralBackslash[] = "\x01\x02\x01";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    size_t step = 1;
    if (text.compare(i, 3, kLiteralBackslash) == 0) {
      c = '/';
      step = 3;
    }
    // Example: "a//b" becomes "a/b", and a slash from the code beside a real slash collapses the
    // same way; a single leading slash is kept.
    if (!(c == '/' && !out.empty() && out.back() == '/')) out.push_back(c);
    i += step;
  }
  return out;
}

// String 10 is the player; 11 to 15 ask FindFollower for followers 1 to 5, which may give null.
Game_Character* PartyCharacter(int index) { return index == 10 ? &gPlayer : FindFollower(index - 10); }

// A text that goes into one line of "Game.ini" ends at its first line break.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

// Strings 62 to 65 map to slots 0 to 3 and 67 to slot 4; 66 and every other index give -1.
int FontSlot(int index) {
  if (index >= 62 && index <= 65) return index - 62;
  return index == 67 ? 4 : -1;
}

// Slot 4 names the system font face, slots 0 to 3 the requested face; a status other than 1 or a
// slot past either list gives the not-found marker.
std::string ReadFontFace(const SystemState& s, int slot) {
  // Only a face that was set and found is named.
  if (static_cast<size_t>(slot) >= s.fontFaceStatus.size() || s.fontFaceStatus[static_cast<size_t>(slot)] != 1)
    return "<<NotFound>>";
  if (slot == 4) return s.systemFontFace;
  return static_cast<size_t>(slot) < s.fontFaceRequests.size() ? s.fontFaceRequests[static_cast<size_t>(slot)] : "<<NotFound>>";
}

}  // namespace

const char* SystemVariableName(int index) {
  // Out-of-range numbers give an empty name.
  if (index < 0 || index >= kSystemVariableCount) return "";
  return kRows[index].name;
}

void ResetClipboardConsent() {
  // The next clipboard read outside test play asks again.
  gClipboardConsent = 0;
  gClipboardStoredText.clear();
}

int32_t VariableStore::GetSystemVariable(int index) const {
  // An out-of-range number reads -1, and a store with no system state reads 0 for every valid
  // number.
  if (index < 0 || index >= kSystemVariableCount) return -1;
  if (!systemState) return 0;
  const Row& row = kRows[index];
  // Rows without a getter give their fixed value.
  return row.get ? row.get(*systemState) : row.fixed;
}

void VariableStore::SetSystemVariable(int index, int value) {
  if (index < 0 || index >= kSystemVariableCount || !systemState) return;
  const Row& row = kRows[index];
  if (!row.set) return;
  // The value is clamped to the row's range before the setter sees it: row 22 stores a write of 7
  // as 3. live is true only for gVariables, so camera moves and live volume changes come from the
  // main store alone.
  row.set(*systemState, std::clamp(value, row.low, row.high), this == &gVariables);
}

std::string VariableStore::GetSystemString(int index) const {
  // Strings 1 to 67 are readable; any other number, or no system state, gives an empty text, as do
  // numbers in range that no branch handles.
  if (index < 1 || index > 67 || !systemState) return "";
  const SystemState& s = *systemState;
  if (index >= 1 && index <= 6) {
    std::string name;
    // (index-1)%3 picks action 0..2 and index >= 4 sets the flag, so string 5 asks for action 1
    // with the flag true.
    GetPadButtonName(&name, (index - 1) % 3, index >= 4, s.keyConfig);
    return name;
  }
  if (index >= 10 && index <= 15) {
    const Game_Character* character = PartyCharacter(index);
    // An absent follower reads an empty name.
    return character ? character->graphicName : std::string();
  }
  // Strings 40 to 49 read choice texts 0 to 9.
  if (index >= 40 && index <= 49) return gWindowHandOver.choiceTexts[index - 40];
  if (int slot = FontSlot(index); slot >= 0) return ReadFontFace(s, slot);
  switch (index) {
    case 20: return gGameSettings.proxy;
    case 21: return gGameSettings.proxyPort;
    case 25: return gWindowHandOver.lastMessageText;
    case 26: return s.messagePrefix;
    case 27: return s.messageSuffix;
    case 30: return s.panoramaFileName;
    case 31: return s.fogFileName;
    case 33: return s.bgmFileName;
    case 34: return s.bgsFileName;
    case 51: return gDownloadState.textSetting;
    case 52: return gStartup.gameFolder;
    case 54: return gScreen.lastErrorText;
    case 55: {
      std::string text;
      // The stack is described from whichever interpreter is running, or the main one when none
      // is.
      DescribeEventStack(&text, gRunningInterpreter ? gRunningInterpreter : &gMainInterpreter, false);
      return text;
    }
    case 57: return ReadClipboardString();
    case 60: return s.windowTitleText;
    default: return "";
  }
}

void VariableStore::SetSystemString(int index, const std::string& text) {
  // Only strings 10 to 67 can be written; 1 to 9 are read-only, and so are numbers the switch
  // below does not handle, such as 25 or 52.
  if (index < 10 || index > 67 || !systemState) return;
  SystemState& s = *systemState;
  // The index is at least 10 here, so this takes 10 to 15; the name is cleaned first and an absent
  // follower drops the write.
  if (index <= 15) {
    if (Game_Character* character = PartyCharacter(index)) character->SetGraphic(CleanGraphicNameToSlashes(text));
    return;
  }
  if (int slot = FontSlot(index); slot >= 0) {
    // Faces go to the text resources; 66 is not a slot and falls through to the switch, where it
    // is ignored.
    gTextResources.SetFontFace(slot, text);
    return;
  }
  switch (index) {
    // Cut at the first line break: "host\r\nx" keeps "host".
    case 20: gGameSettings.proxy = FirstLine(text); break;
    case 21: gGameSettings.proxyPort = FirstLine(text); break;
    case 26: s.messagePrefix = text; break;
    case 27: s.messageSuffix = text; break;
    case 30:
      s.panoramaFileName = text;
      // The name is stored and a change flag raised; nothing is loaded here.
      gScreen.panoramaChanged = true;
      break;
    case 31:
      s.fogFileName = text;
      gScreen.fogChanged = true;
      break;
    case 51: gDownloadState.textSetting = text; break;
    case 57:
      // The text is kept even when it also goes to the clipboard, so the start-marker check in
      // ReadClipboardString sees a stored text from then on.
      gClipboardStoredText = text;
      if (gGameSettings.clipBoardUse >= 1) SetClipboardText(text);
      break;
    case 60:
      s.windowTitleText = text;
      RequestCaptionRefresh();
      break;
    default: break;
  }
}
