/*
 * Runs the map scene: RunFrameLoop paces each frame through the FramePacer and the clock behind
 * gPacingClock, reads input and calls UpdateFrame, which first handles a pending transfer or data
 * reload, then runs the steps of kFrameSteps in the order the data version picks, and draws only
 * when the pacer's drawFlag allows. MapView owns the character sprites, tile renderer, panorama
 * and fog, and points the panorama and fog globals at its own members until Destroy. Its Draw
 * interleaves characters with tile layer 1, in the order DrawOrderList builds from each
 * character's sort row. gScene.state is shared throughout: 1 keeps the loop running and -1 ends
 * the game at the next check.
 */
#include "app/game_scene.h"
#include "app/save_game.h"

#include <algorithm>

#include "services/startup_facts.h"
#include "app/debug_window.h"
#include "app/error_overlay.h"
#include "services/error_report.h"
#include "app/http_download.h"
#include "app/input_replay.h"
#include "app/input_update.h"
#include "services/input_state.h"
#include "data/save_files.h"
#include "data/basic_data.h"
#include "data/common_event.h"
#include "data/database.h"
#include "app/title_processing.h"
#include "app/window_caption.h"
#include "interp/common_event_slot.h"
#include "interp/event_interpreter.h"
#include "map/game_map.h"
#include "platform/dx_graphics.h"
#include "platform/dx_system.h"
#include "platform/dx_sound.h"
#include "present/picture/graphics_cache.h"
#include "present/picture/picture_list.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "state/system_state.h"
#include "present/sound/midi_adapter.h"
#include "present/sound/sound_manager.h"
#include "services/fatal_request.h"

GameScene* gGameScene = nullptr;
namespace {
PlatformPacingClock gDefaultClock;
}
// Every pace wait and every frame-time stamp of the scene is read through this pointer, so a clock
// put here drives all of the scene's timing.
PacingClock* gPacingClock = &gDefaultClock;

// Worked cases: id -1 or -5 gives -1; id -3 gives entryCount (the spare row) when a file name
// exists, else -1; id 7 with 5 entries is treated like -3; id 2 with 5 entries stays 2.
int ChooseReloadedSoundId(int id, int entryCount, bool hasFileName) {
  // A damaged save may hold any negative id; only -1 (none) and -3 (by file name) mean something.
  if (id < 0 && id != -3) return -1;
  if (id == -3 || id >= entryCount) return hasFileName ? entryCount : -1;
  return id;
}

// C++ % keeps the dividend's sign, so a negative offset is lifted into range: displayY -10 on a
// 10-tile map of 32-pixel tiles gives -10 % 320 = -10, then 310.
int MapViewRowPhase(int displayYPixels, int mapHeightTiles, int tileSize) {
  long long height = static_cast<long long>(mapHeightTiles) * tileSize;
  if (height <= 0) return 0;
  long long dy = displayYPixels % height;
  while (dy < 0) dy += height;
  return static_cast<int>(dy);
}

// --- Draw order ---------------------------------------------------------------------------------
namespace {

// Remainder with the sign of the dividend, 0 for a zero divisor.
int RemainderOf(int a, int b) { return b == 0 ? 0 : static_cast<int>(static_cast<long long>(a) % b); }

}  // namespace

// Worked sizes: tile code 16, 32 and 40 give 8 sub-rows per tile (rowUnit 2, 4, 5); 48 gives
// rowUnit 4 and only 4 sub-rows. With 32-pixel tiles on a 480-pixel screen, visible is 17, and a
// 10-tile map that fits on screen gets 11*8 + 2*8 = 104 rows.
void DrawOrderList::Build(const DrawOrderInput& input) {
  int code = gBasicData.Setting(0);
  if (code != 16 && code != 32 && code != 40 && code != 48) code = 32;
  tileCode = code;
  rowUnit = code == 16 ? 2 : code == 40 ? 5 : 4;
  subRows = code / (code == 48 ? 12 : rowUnit);
  int tile = gScreenFacts.tileSize > 0 ? gScreenFacts.tileSize : 32;
  int h = gScreenFacts.height / (gScreenFacts.drawScale > 0 ? gScreenFacts.drawScale : 1);
  int visible = h / tile + 2;
  mapHeight = std::max(0, input.mapHeight);
  loopsVertically = input.loopsVertically;
  int rows = (mapHeight + 1) * subRows;
  if (mapHeight <= h / tile) rows += 2 * (tile / rowUnit);
  bucket = subRow = position = 0;
  rowOffset = 0;
  zoomMode = input.zoomMode;
  zoom = std::max(input.zoom, 1);
  // Example: rowShift -3 with 32-pixel tiles and rowUnit 4 puts 24 sub-rows in front of row 0; at
  // zoom 50 on a 480-pixel screen, 960/32 + 4 = 34 rows show. Both values are capped at 1 << 20.
  if (zoomMode == 1 || zoomMode == 2) {
    // Zoomed out, more rows show and the window starts above the map: characters there get
    // sub-rows in front of row 0.
    const long long shift = std::min(input.rowShift, -1);
    const long long front = -(shift * tile / rowUnit);
    const long long shown = (static_cast<long long>(h) * 100 / zoom) / tile + 200 / zoom;
    rowOffset = static_cast<int>(std::min<long long>(zoomMode == 1 ? std::max(0LL, front) : front, 1 << 20));
    visible = static_cast<int>(std::min<long long>(zoomMode == 1 ? std::max<long long>(visible, shown) : shown, 1 << 20));
  }
  // Rows are emptied, not replaced, so that a frame reuses the storage of the last one.
  for (auto& b : buckets) {
    // Each bucket holds the front sub-rows, then the map's rows, plus one spare.
    b.resize(static_cast<size_t>(rowOffset + 1 + rows));
    for (std::vector<int>& row : b) row.clear();
  }
  visibleRows = visible + 1;

  // A character's sub-row is sortY / rowUnit, wrapped by the row count and shifted by rowOffset:
  // sortY -8 with rowUnit 4 and rowOffset 24 lands in row 22. Rows outside the bucket are dropped.
  // The party clamps to row 0 instead of going above the map, and testVisible drops rows past the
  // character's chip height plus the visible rows.
  auto place = [&](int target, int drawCode, const DrawOrderCharacter& c, bool clampZero, bool testVisible) {
    int divided = c.sortY / rowUnit;
    if (clampZero && divided < 0) divided = 0;
    int r = rowOffset + RemainderOf(divided, rows);
    if (r < 0 || r >= static_cast<int>(buckets[target].size())) return;
    if (testVisible && (r - rowOffset) > (c.chipHeight / tileCode + visible) * subRows) return;
    buckets[target][static_cast<size_t>(r)].push_back(drawCode);
  };
  // Bucket 0 holds pass-through events, bucket 1 solid events and bucket 2 always-on-top events;
  // Next walks them in that order, so each bucket draws fully before the next.
  for (size_t i = 0; i < input.events.size(); ++i) {
    const auto& e = input.events[i];
    if (e.passThrough && !e.alwaysOnTop) place(0, static_cast<int>(i), e, false, true);
  }
  for (size_t i = 0; i < input.events.size(); ++i) {
    const auto& e = input.events[i];
    if (!e.passThrough && !e.alwaysOnTop) place(1, static_cast<int>(i), e, false, true);
  }
  // The party shares the player's bucket. Followers go in before the player, follower 4 first, so
  // in one sub-row the player draws last. Codes: events by index, player -10, followers -11 to
  // -15.
  int partyBucket = input.player.alwaysOnTop ? 2 : input.player.passThrough ? 0 : 1;
  for (int k = 4; k >= 0; --k) place(partyBucket, -11 - k, input.followers[k], true, true);
  place(partyBucket, -10, input.player, true, false);
  for (size_t i = 0; i < input.events.size(); ++i) {
    const auto& e = input.events[i];
    if (e.alwaysOnTop) place(2, static_cast<int>(i), e, false, true);
  }
}

// Returns the next draw code: a character code placed by Build, a tile-row code -1000 - row once a
// solid-event sub-row of the scroll phase is finished, or -1 after bucket 2. Each bucket is walked
// only up to limit sub-rows, and the cursor fields keep the position between calls.
int DrawOrderList::Next(int dy) {
  int tile = gScreenFacts.tileSize > 0 ? gScreenFacts.tileSize : 32;
  int h = gScreenFacts.height / (gScreenFacts.drawScale > 0 ? gScreenFacts.drawScale : 1);
  long long visible = h / tile + 30;
  if (zoomMode == 1) visible = std::max<long long>(visible, (static_cast<long long>(h) * 100 / zoom) / tile + 3000 / zoom);
  int limit = static_cast<int>(std::min<long long>(visible * tile / rowUnit, 1 << 24));
  // Example: 8 sub-rows, dy 12 and rowUnit 4 give 12/4 = 3, so phase is 8 - 3 = 5.
  int phase = RemainderOf(subRows - RemainderOf(dy / rowUnit, subRows), subRows);
  for (;;) {
    int n = std::min(static_cast<int>(buckets[bucket].size()), limit);
    if (subRow >= n) {
      if (bucket == 2) return -1;
      ++bucket;
      subRow = 0;
      position = 0;
      continue;
    }
    const std::vector<int>& row = buckets[bucket][static_cast<size_t>(subRow)];
    if (position < static_cast<int>(row.size())) return row[static_cast<size_t>(position++)];
    int p = subRow;
    ++subRow;
    position = 0;
    if (bucket == 1 && p + 1 <= n && RemainderOf(p, subRows) == phase) {
      // Sub-rows in front of row 0 belong to the rows above the map: round down, not toward 0.
      int d = p - rowOffset;
      // Floor division for negative d: d -1 with 8 sub-rows gives -1, and d -9 gives -2.
      int t = d >= 0 ? d / subRows : -((subRows - 1 - d) / subRows);
      int tileRow;
      if (dy >= 0 && dy < rowUnit) {
        tileRow = t - 1;
      } else if (p < rowOffset) {
        tileRow = t + dy / tile - 1;
      } else {
        tileRow = t + (dy - rowUnit) / tile;
      }
      if (loopsVertically && mapHeight > 0 && tileRow < 0) {
        tileRow = RemainderOf(tileRow, mapHeight);
        if (tileRow < 0) tileRow += mapHeight;
      }
      // Any row still above the map becomes -2, so the code is -998; every tile-row code is at
      // most -20, which Draw relies on to tell it from the others.
      if (tileRow <= -1) tileRow = -2;
      return -1000 - tileRow;
    }
  }
}

// --- Map view -------------------------------------------------------------------------------
void MapView::Rebuild() {
  // Every character sprite is built anew, and five follower sprites always exist; those past the
  // party's size get a null character.
  gPlayer.graphicsChanged = 1;
  playerSprite = CharacterSprite();
  playerSprite.Construct(&gPlayer);
  followerSprites.assign(5, CharacterSprite());
  for (size_t i = 0; i < followerSprites.size(); ++i)
    followerSprites[i].Construct(i < gPlayer.followers.size() ? &gPlayer.followers[i] : nullptr);
  eventSprites.clear();
  eventSprites.resize(gGameMap.events.size());
  for (size_t i = 0; i < eventSprites.size(); ++i) eventSprites[i].Construct(&gGameMap.events[i]);
  tileMap = TileMapRenderer();
  tileMap.Construct();
  panorama = PanoramaState();
  fog = FogState();
  // The panorama and fog globals point into this view; Destroy sets them back to null, so they
  // stay valid only while the view lives.
  gPanoramaState = &panorama;
  gFogState = &fog;
  drawOrder = DrawOrderList();
}

void MapView::UpdateScroll() {
  panorama.Update();
  fog.Update();
}

void MapView::Destroy() {
  eventSprites.clear();
  gPanoramaState = nullptr;
  gFogState = nullptr;
  // The chip queries of the variable command read the renderer; it dies with the view.
  if (gCurrentTileMapRenderer == &tileMap) gCurrentTileMapRenderer = nullptr;
}

// Layer order: panorama, picture layer -2, tile pass 0, picture layer -1, then characters mixed
// with tile pass 1 by row, and finally tile pass 2 and fog.
void MapView::Draw() {
  const bool smoothing = gSystemState.tileDrawOption == 1;
  const bool zoomModeB = gSystemState.tileOption == 1;
  gSystemState.ApplyScreenTone(false, false, nullptr);
  panorama.Draw();
  DrawPictureLayer(-2);
  gSystemState.ApplyScreenTone(false, false, nullptr);
  if (smoothing) DxSetSamplingMode(2);
  // The tile origin follows the display; pass 0 recomputes the stale window.
  tileMap.originX = gGameMap.displayX / 4;
  tileMap.originY = gGameMap.displayY / 4;
  gVisibleTileRange.firstColumn = -99999;
  tileMap.DrawLayers(0, -1);
  DxSetSamplingMode(gScreenFacts.drawSampling);
  DrawPictureLayer(-1);
  DxSetSamplingMode(smoothing ? 1 : 0);
  int rgb[3] = {255, 255, 255};
  gSystemState.ApplyScreenTone(false, false, rgb);
  // A fresh input each frame that keeps the event list's storage.
  std::vector<DrawOrderCharacter> events = std::move(drawInput.events);
  events.assign(gGameMap.events.size(), DrawOrderCharacter{});
  drawInput = DrawOrderInput();
  drawInput.events = std::move(events);
  DrawOrderInput& order = drawInput;
  order.mapHeight = gGameMap.GetHeight();
  order.loopsVertically = gGameMap.loopY != 0;
  // Tile option 1 selects zoom mode 2; otherwise draw-order option 1 selects mode 1; else 0.
  order.zoomMode = gSystemState.tileOption == 1 ? 2 : gSystemState.drawOrderOption == 1 ? 1 : 0;
  order.zoom = gGameMap.viewZoom;
  // Read after tile pass 0 has run this frame.
  order.rowShift = gVisibleTileRange.firstRow;
  auto describe = [](const Game_Character& c, DrawOrderCharacter* out) {
    out->sortY = c.ScreenSortY();
    out->chipHeight = c.chipHeight;
    out->passThrough = c.passThrough != 0;
    out->alwaysOnTop = c.alwaysOnTop != 0;
  };
  for (size_t i = 0; i < gGameMap.events.size(); ++i) describe(gGameMap.events[i], &order.events[i]);
  describe(gPlayer, &order.player);
  for (size_t k = 0; k < 5 && k < gPlayer.followers.size(); ++k) describe(gPlayer.followers[k], &order.followers[k]);
  drawOrder.Build(order);
  const int tile = gScreenFacts.tileSize > 0 ? gScreenFacts.tileSize : 32;
  // dy is the display's top in pixels, taken modulo the map height. Without tile option 1 it is
  // lifted to be non-negative. With it, dy is brought below (map height - screen tiles) * tile: a
  // 20-tile map on a 15-tile screen with 32-pixel tiles gives a limit of 160 pixels.
  const long long mapPixels = static_cast<long long>(gGameMap.GetHeight()) * tile;
  long long dy = gGameMap.displayY / 4;
  if (mapPixels > 0) dy %= mapPixels;
  if (!zoomModeB) {
    while (dy < 0 && mapPixels > 0) dy += mapPixels;
  } else if (mapPixels > 0) {
    const double limit = (static_cast<double>(gGameMap.GetHeight()) - gScreenFacts.height / tile) * tile;
    while (static_cast<double>(dy) > limit) dy -= mapPixels;
  }
  for (;;) {
    // Brightness is set back before each item, since the draw calls below run between the steps of
    // this loop.
    DxSetBrightness(rgb[0], rgb[1], rgb[2]);
    int code = drawOrder.Next(static_cast<int>(dy));
    if (code == -1) {
      tileMap.DrawLayers(2, -1);
      fog.Draw();
      break;
    }
    if (code >= 0) {
      if (static_cast<size_t>(code) < eventSprites.size()) eventSprites[static_cast<size_t>(code)].Draw();
    } else if (code == -10) {
      playerSprite.Draw();
    } else if (IsFollowerCode(code)) {
      followerSprites[static_cast<size_t>(-11 - code)].Draw();
    } else if (code <= -20) {
      // The tile row is recovered from the code: -1000 - (-1003) = 3.
      tileMap.DrawLayers(1, -1000 - code);
    }
  }
}

// --- Scene ----------------------------------------------------------------------------------
namespace {

enum class FrameStep {
  Map, PlayerMove, PlayerInput, PlayerInputAndMove, Scroll, Download, Events,
  Transfer, Choice, Message, Pictures, SoundFades, Screen, ScreenTone,
};
enum class FrameOrder { Both, New, Old };  // which data versions run the step at that place
struct FrameStepEntry {
  FrameStep step;
  FrameOrder order;
};
// With new data the frame runs: map, player move, scroll, download, events, player input, then the
// shared tail. With old data it runs: map, events, player input and move, the tail, then scroll
// and download. The tail is transfer, choice, message, pictures, sound fades, screen and tone.
constexpr FrameStepEntry kFrameSteps[] = {
    {FrameStep::Map, FrameOrder::Both},
    {FrameStep::PlayerMove, FrameOrder::New},
    {FrameStep::Scroll, FrameOrder::New},
    {FrameStep::Download, FrameOrder::New},
    {FrameStep::Events, FrameOrder::Both},
    {FrameStep::PlayerInput, FrameOrder::New},
    {FrameStep::PlayerInputAndMove, FrameOrder::Old},
    {FrameStep::Transfer, FrameOrder::Both},
    {FrameStep::Choice, FrameOrder::Both},
    {FrameStep::Message, FrameOrder::Both},
    {FrameStep::Pictures, FrameOrder::Both},
    {FrameStep::SoundFades, FrameOrder::Both},
    {FrameStep::Screen, FrameOrder::Both},
    {FrameStep::ScreenTone, FrameOrder::Both},
    {FrameStep::Scroll, FrameOrder::Old},
    {FrameStep::Download, FrameOrder::Old},
};

}  // namespace

// The window globals point into this scene until Destroy clears them.
GameScene::GameScene() {
  gCurrentMessageWindow = &messageWindow;
  gCurrentChoiceWindow = &choiceWindow;
  pacer.skipAccumulator = gSystemState.GetFrameSkipFactor();
}

void GameScene::Init() {
  messageWindow.LoadPageCursor();
  choiceWindow.LoadCursor();
}

void GameScene::Destroy() {
  choiceWindow.Destroy();
  messageWindow.Destroy();
  mapView.Destroy();
  gCurrentMessageWindow = nullptr;
  gCurrentChoiceWindow = nullptr;
}

void GameScene::RunCurrentScene() {
  if (gScene.state == 1) RunFrameLoop();
}

// Each turn: pump, pace, present the frame drawn on the last turn, reset the command count, read
// input, update the frame, then handle the debug keys. Presenting after Pace makes the picture
// appear at the paced time.
void GameScene::RunFrameLoop() {
  PacingClock& clock = *gPacingClock;
  pacer.Begin(gScreenFacts.frameDivisor, clock);
  mapView.Rebuild();
  DxPumpMessages();
  CheckPadPresent();
  for (;;) {
    // A closed window ends the loop before the pacer waits.
    if (DxPumpMessages() != 0) return;
    if (!pacer.Pace(gFrameState.measuredFps, gFrameState.extraFrameWaitMs, gSystemState.GetFrameSkipFactor(), clock)) return;
    if (presentPending) DxPresentScreen();
    gCommandsThisFrame = 0;
    UpdateInput();
    if (gReplayPlaying && gReplayStopRequest) {
      gReplayPlaying = false;
      gReplayStopRequest = false;
      gScene.state = 0;
      messageWindow.Close();
      choiceWindow.Close();
      return;
    }
    // frameTimes[0] holds this frame's start until UpdateFrame turns it into the frame's duration;
    // older entries shift toward index 4.
    for (int i = 4; i > 0; --i) gFrameState.frameTimes[i] = gFrameState.frameTimes[i - 1];
    gFrameState.frameTimes[0] = pacer.frameStartMicros;
    UpdateFrame();
    // A fatal condition of the frame ends the program in the outer loop, now the frame is done.
    if (FatalExitRequested()) return;
    if (gScene.state == -1) return;
    HandleDebugKeys(TakeOverlayDebugKeyRequest());
    CountFrame(true);
    // While the scene stays at state 1, the replay's fast-play period is set for the next wait.
    // Any other state closes the windows, stops music and sound effects, and leaves.
    if (gScene.state == 1) {
      pacer.SetFastPlay(ReplayFramePeriodMs(pacer.basePeriodMs));
      CheckReplayStopRequest();
      continue;
    }
    messageWindow.Close();
    choiceWindow.Close();
    MidiStop();
    gSoundManager.StopSe(0);
    gSoundManager.ReleaseSounds(1);
    return;
  }
}

void GameScene::TransferMap() {
  // The request is cleared first, so a transfer made while loading the map is not lost.
  gTransferRequest.requested = false;
  bool changed = false;
  if (gTransferRequest.mapId != gGameMap.mapId) {
    gSoundManager.ReleaseSounds(0);
    gGameMap.Setup(gTransferRequest.mapId);
    // Setup can end the game, and the map sound then stays unplayed.
    if (gScene.state == -1) return;
    gGameMap.PlayMapSound();
    changed = true;
  }
  gPlayer.TransferTo(gTransferRequest.x, gTransferRequest.y);
  gPlayer.StopAnimation();
  gEventsNeedRefresh = true;
  gGameMap.Update();
  // Graphics are released and the view rebuilt only when the map itself changed, after the map
  // update has placed the events.
  if (changed) {
    ReleaseAllGraphics();
    mapView.Rebuild();
  }
  gPlayer.SyncFollowers();
}

void GameScene::UpdateFrame() {
  // Map id -1 means no map is loaded yet, so the first frame transfers to the requested one.
  if (gGameMap.mapId == -1) {
    TransferMap();
    if (gScene.state == -1) return;
  }
  // A reload resets the windows and the view, restores the playing BGM and BGS, relinks the
  // databases and reloads the common events before the map is updated again.
  if (gScreen.reloadPending) {
    gMainInterpreter.ResetTextInput();
    choiceWindow.Close();
    ReleaseAllGraphics();
    mapView.Rebuild();
    choiceWindow.LoadCursor();
    messageWindow.Close();
    messageWindow.LoadPageCursor();
    int soundIds[2] = {gSystemState.currentBgmId, gSystemState.currentBgsId};
    gSystemState.currentBgmId = gSystemState.currentBgsId = -100;
    gScreen.reloadPending = false;
    gLoadRequested = false;
    for (int kind = 0; kind < 2; ++kind) {
      int type = kind + 1;  // the BGM and BGS lists of the system database
      // A saved sound named by file goes into the first spare row behind the defined ones.
      int base = std::max(0, gSoundManager.listBase[kind]);
      const std::string file = kind == 0 ? gSystemState.bgmFileName : gSystemState.bgsFileName;
      const int* values = kind == 0 ? gSystemState.bgmFileValues : gSystemState.bgsFileValues;
      int id = ChooseReloadedSoundId(soundIds[kind], base, !file.empty());
      // A sound saved by file name is written into row `base` (name, then three values), and the
      // list grows one row if it is too short. Without that database type, the sound is dropped as
      // -1.
      if (id == base && type < gSystemDatabase.GetTypeCount()) {
        if (gSystemDatabase.GetDataCount(type) <= base) gSystemDatabase.ResizeType(type, base + 1);
        gSystemDatabase.SetString(type, base, 0, file);
        for (int f = 0; f < 3; ++f) gSystemDatabase.SetInt(type, base, f + 1, values[f]);
        gSoundManager.LoadSoundFileIntoRow(static_cast<SoundKind>(kind), base, file);
        ++gSoundManager.listAppended[kind];
      } else if (id == base) {
        id = -1;
      }
      soundIds[kind] = id;
    }
    gSoundManager.Play(SoundKind::kBgm, soundIds[0], 20, 0, -1);
    gSoundManager.Play(SoundKind::kBgs, soundIds[1], 20, 0, -1);
    LinkAllDatabases();
    // Nothing may run on the lists about to be replaced: the slots are built again afterwards.
    const bool hadSlots = !gCommonEventSlots.empty();
    gCommonEventSlots.clear();
    gMainInterpreter.SetupMain(1);
    gCommonEvents.EnsureOne();
    LoadCommonEvents("BasicData/CommonEvent.dat");
    PrecompileCommonEvents();
    if (hadSlots) BuildCommonEventSlots();
    if (gScreen.loadMapOnReload) gGameMap.LoadMapData(gGameMap.mapId);
    gMainInterpreter.SetupMain(1);
    // The map update runs with this flag set only during the reload.
    gRestoringAfterLoad = true;
    gGameMap.Update();
    gRestoringAfterLoad = false;
    if (gScreen.clearScreenRequested) {
      DxClearDrawTarget();
      DxPresentScreen();
      gScreen.clearScreenRequested = false;
    }
  }
  // The frame count (system variable 28) wraps at 10,000,000; a script may have written any value.
  gSystemState.textValue28 = static_cast<int>((int64_t{gSystemState.textValue28} + 1) % 10000000);
  if (gScreen.tileSetReloadRequested) {
    gScreen.tileSetReloadRequested = false;
    mapView.tileMap.LoadTilesetImages();
    if (gSystemState.tileOption == 1) mapView.tileMap.LoadImages();
  }

  // Data above version 230 (basic-data value 15) moves the player and scrolls before the events
  // run; older data runs the events first. One list holds both orders.
  const bool newOrder = gBasicData.Value(15) > 230;
  for (const FrameStepEntry& entry : kFrameSteps) {
    // Entries marked Both always run; New runs only with newOrder and Old only without it.
    if (entry.order != FrameOrder::Both && (entry.order == FrameOrder::New) != newOrder) continue;
    switch (entry.step) {
      case FrameStep::Map: gGameMap.Update(); break;
      case FrameStep::PlayerMove: gPlayer.Update(false, true); break;
      case FrameStep::PlayerInput: gPlayer.Update(true, false); break;
      case FrameStep::PlayerInputAndMove: gPlayer.Update(true, true); break;
      case FrameStep::Scroll: mapView.UpdateScroll(); break;
      case FrameStep::Download: PollDownload(); break;
      case FrameStep::Events:
        gMainInterpreter.RunFrame();
        for (size_t i = 0; i < gCommonEventSlots.size(); ++i) gCommonEventSlots[i].RunFrame();
        // A checked load goes into the game here, once no interpreter runs.
        if (LoadPending()) ApplyPendingLoad();
        // A load, a reload or the end skips the rest of the frame.
        if (gLoadRequested || gScreen.reloadPending || gScene.state == -1) {
          // The caption reads the newest entry as a duration, never as the frame's start time.
          gFrameState.frameTimes[0] = gPacingClock->NowMicros() - gFrameState.frameTimes[0];
          // The frame ends here, without flushing saves or drawing.
          return;
        }
        break;
      case FrameStep::Transfer:
        if (gTransferRequest.requested) TransferMap();
        break;
      case FrameStep::Choice: choiceWindow.Update(); break;
      case FrameStep::Message: messageWindow.Update(); break;
      case FrameStep::Pictures: UpdateAllPictures(); break;
      case FrameStep::SoundFades: gSoundManager.UpdateFades(); break;
      case FrameStep::Screen: gScreen.Tick(); break;
      case FrameStep::ScreenTone: gSystemState.UpdateScreenTone(); break;
    }
  }
  // Saves requested during the steps are written only after every step has run.
  FlushPendingSaves();
  gFrameState.frameTimes[0] = gPacingClock->NowMicros() - gFrameState.frameTimes[0];
  mapView.displayX = gGameMap.displayX / 4;
  mapView.displayY = gGameMap.displayY / 4;
  // The flag is cleared only after a drawn frame, so undrawn frames reload the chips again each
  // turn.
  if (gScreen.eventGraphicsReload)
    for (CharacterSprite& sprite : mapView.eventSprites) sprite.LoadChip();

  // presentPending is set only when this frame draws, so the next loop turn presents only drawn
  // frames.
  presentPending = false;
  if (!pacer.drawFlag || gScreen.screenFrozen) return;
  presentPending = true;
  int64_t drawStart = gPacingClock->NowMicros();
  gSystemState.ApplyScreenFilter(0);
  DxClearDrawTargetRect(nullptr);
  // Resets the skip accumulator that Pace adds to when deciding whether to draw.
  pacer.FrameDrawn();
  DxSetSamplingMode(0);
  if (gScreen.transitionOnly) {
    gScreen.DrawTransition();
  } else {
    gSystemState.ApplyScreenTone(false, false, nullptr);
    if (gSystemState.mapDisplayLive) {
      mapView.Draw();
    } else {
      gScreen.DrawCapturedScreen();
    }
    gSystemState.ApplyScreenTone(true, false, nullptr);
    gSystemState.ApplyScreenTone(false, true, nullptr);
    DxSetSamplingMode(gScreenFacts.drawSampling);
    DxSetBlendMode(2, 255);
    DxDrawRectangle(0, 0, 1, 1, DxColorValue(0, 0, 0), 1);
    DxSetBlendMode(0, 255);
    gSystemState.ApplyScreenFilter(1);
    if (gSystemState.CaptureScreenshot(1) == 1) ReleaseImageFile("<MAP_SCREENSHOT>");
    // Above the map: picture layer 0, message window, choice frame, picture layer 1, flash,
    // transition, then every text input.
    DrawPictureLayer(0);
    DxSetBrightness(255, 255, 255);
    messageWindow.Draw();
    choiceWindow.DrawFrame();
    DrawPictureLayer(1);
    DxSetSamplingMode(0);
    gSystemState.DrawScreenFlash();
    gScreen.DrawTransition();
    gMainInterpreter.DrawTextInput();
    for (Game_Event& event : gGameMap.events) event.DrawTextInput();
    for (CommonEventSlot& slot : gCommonEventSlots) slot.DrawTextInput();
  }
  UpdateWindowTitle();
  gSystemState.ApplyScreenFilter(2);
  // The debug window is refreshed only on drawn frames, and only after the log has changed.
  if (gDebugLog.windowDirty) RefreshDebugWindow();
  gScreen.eventGraphicsReload = false;
  gCaptionState.lastDrawMicros = gPacingClock->NowMicros() - drawStart;
}
