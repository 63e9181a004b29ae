#include "app/game_scene.h"

#include "app/app_globals.h"
#include "app/debug_window.h"
#include "app/error_overlay.h"
#include "app/http_download.h"
#include "app/input_replay.h"
#include "app/input_state.h"
#include "app/stubs_for_app.h"
#include "app/window_caption.h"
#include "interp/common_event_slot.h"
#include "interp/event_interpreter.h"
#include "map/game_map.h"
#include "platform/dx_system.h"
#include "platform/platform_stubs_for_app.h"
#include "present/picture/graphics_cache.h"
#include "present/picture/picture_list.h"
#include "present/screen/screen_object.h"
#include "present/screen/system_state.h"
#include "present/sound/sound_manager.h"

GameScene* gGameScene = nullptr;
namespace {
PacingClock gDefaultClock;
}
PacingClock* gPacingClock = &gDefaultClock;

int MapViewRowPhase(int displayYPixels, int mapHeightTiles, int tileSize) {
  long long height = static_cast<long long>(mapHeightTiles) * tileSize;
  if (height <= 0) return 0;
  long long dy = displayYPixels % height;
  while (dy < 0) dy += height;
  return static_cast<int>(dy);
}

// --- Draw order ---------------------------------------------------------------------------------
// Until characters and tiles are drawn there is nothing to order: the walk ends at once.
void DrawOrderList::Build() {
  for (auto& b : buckets) b.clear();
  bucket = 0;
  subRow = 0;
  position = 0;
  rowOffset = 0;
  int code = BasicSetting(0);
  rowUnit = code == 16 ? 2 : code == 40 ? 5 : 4;
}

int DrawOrderList::Next(int) { return -1; }

// --- Map view -------------------------------------------------------------------------------
void MapView::Rebuild() { drawOrder = DrawOrderList(); }

void MapView::UpdateScroll() {}

void MapView::Destroy() {}

void MapView::Draw() {
  gSystemState.ApplyScreenTone(false, false, nullptr);
  DrawPictureLayer(-2);
  gSystemState.ApplyScreenTone(false, false, nullptr);
  DxSetSamplingMode(gDrawSampling);
  DrawPictureLayer(-1);
  DxSetSamplingMode(0);
  int rgb[3] = {255, 255, 255};
  gSystemState.ApplyScreenTone(false, false, rgb);
  drawOrder.Build();
  int dy = MapViewRowPhase(gGameMap.displayY / 4, gGameMap.height, gTileSize);
  for (;;) {
    DxSetBrightness(rgb[0], rgb[1], rgb[2]);
    int code = drawOrder.Next(dy);
    if (code == -1) break;
    if (code >= 0) {
      if (static_cast<size_t>(code) >= gGameMap.events.size()) continue;
      // The event's sprite is drawn here once sprites exist.
    } else if (code == -10 || IsFollowerCode(code)) {
      // The player's and the followers' sprites.
    } else if (code <= -20) {
      // One row of the upper tile layers.
    }
  }
}

// --- Scene ----------------------------------------------------------------------------------
GameScene::GameScene() {
  gCurrentMessageWindow = &messageWindow;
  gCurrentChoiceWindow = &choiceWindow;
  pacer.skipAccumulator = gSystemState.GetFrameSkipFactor();
}

void GameScene::Init() {
  messageWindow.LoadPageCursor();
  choiceWindow.LoadCursor();
  DxCreateMaskLayer();
  DxEnableMaskLayer(0);
}

void GameScene::Destroy() {
  choiceWindow.Destroy();
  messageWindow.Destroy();
  mapView.Destroy();
  gCurrentMessageWindow = nullptr;
  gCurrentChoiceWindow = nullptr;
}

void GameScene::RunCurrentScene() {
  if (gScreen.gSceneState == 1) RunFrameLoop();
}

void GameScene::RunFrameLoop() {
  PacingClock& clock = *gPacingClock;
  pacer.Begin(gFrameDivisor, clock);
  mapView.Rebuild();
  DxPumpMessages();
  CheckPadPresent();
  for (;;) {
    if (DxPumpMessages() != 0) return;
    if (!pacer.Pace(gMeasuredFps, gExtraFrameWaitMs, gSystemState.GetFrameSkipFactor(), clock)) return;
    if (presentPending) DxPresentScreen();
    gCommandsThisFrame = 0;
    UpdateInput();
    if (gReplayPlaying && gReplayStopRequest) {
      gReplayPlaying = false;
      gReplayStopRequest = false;
      gScreen.gSceneState = 0;
      messageWindow.Close();
      choiceWindow.Close();
      return;
    }
    for (int i = 4; i > 0; --i) gFrameTimes[i] = gFrameTimes[i - 1];
    gFrameTimes[0] = pacer.frameStartMicros;
    UpdateFrame();
    if (gScreen.gSceneState == -1) return;
    HandleDebugKeys(TakeOverlayDebugKeyRequest());
    CountFrame(true);
    if (gScreen.gSceneState == 1) {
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
  gScreen.transferRequested = false;
  bool changed = false;
  if (gScreen.transferMapId != gGameMap.mapId) {
    gSoundManager.ReleaseSounds(0);
    gGameMap.Setup(gScreen.transferMapId);
    if (gScreen.gSceneState == -1) return;
    gGameMap.PlayMapSound();
    changed = true;
  }
  gPlayer.TransferTo(gScreen.transferX, gScreen.transferY);
  gPlayer.StopAnimation();
  gEventsNeedRefresh = true;
  gGameMap.Update();
  if (changed) {
    ReleaseAllGraphics();
    mapView.Rebuild();
  }
  gPlayer.SyncFollowers();
}

void GameScene::UpdateFrame() {
  if (gGameMap.mapId == -1) {
    TransferMap();
    if (gScreen.gSceneState == -1) return;
  }
  if (gScreen.gReloadPending) {
    gMainInterpreter.ResetTextInput();
    choiceWindow.Close();
    ReleaseAllGraphics();
    mapView.Rebuild();
    choiceWindow.LoadCursor();
    messageWindow.Close();
    messageWindow.LoadPageCursor();
    gScreen.gReloadPending = false;
    gLoadRequested = false;
    LinkDatabases();
    LoadCommonEvents("BasicData/CommonEvent.dat");
    PrecompileCommonEvents();
    if (gScreen.loadMapOnReload) gGameMap.LoadMapData(gGameMap.mapId);
    gMainInterpreter.SetupMain(1);
    gRestoringAfterLoad = true;
    gGameMap.Update();
    gRestoringAfterLoad = false;
    if (gScreen.clearScreenRequested) {
      DxClearDrawTarget();
      DxPresentScreen();
      gScreen.clearScreenRequested = false;
    }
  }
  if (gScreen.tileSetReloadRequested) gScreen.tileSetReloadRequested = false;

  auto skipRest = [] {
    return gLoadRequested || gScreen.gReloadPending || gScreen.gSceneState == -1;
  };
  if (DataVersion() > 230) {
    gGameMap.Update();
    gPlayer.Update(false, true);
    mapView.UpdateScroll();
    PollDownload();
    gMainInterpreter.RunFrame();
    for (size_t i = 0; i < gCommonEventSlots.size(); ++i) gCommonEventSlots[i].RunFrame();
    if (skipRest()) return;
    gPlayer.Update(true, false);
    if (gScreen.transferRequested) TransferMap();
    choiceWindow.Update();
    messageWindow.Update();
    UpdateAllPictures();
    gSoundManager.UpdateFades();
    gScreen.Tick();
    gSystemState.UpdateScreenTone();
  } else {
    gGameMap.Update();
    gMainInterpreter.RunFrame();
    for (size_t i = 0; i < gCommonEventSlots.size(); ++i) gCommonEventSlots[i].RunFrame();
    if (skipRest()) return;
    gPlayer.Update(true, true);
    if (gScreen.transferRequested) TransferMap();
    choiceWindow.Update();
    messageWindow.Update();
    UpdateAllPictures();
    gSoundManager.UpdateFades();
    gScreen.Tick();
    gSystemState.UpdateScreenTone();
    mapView.UpdateScroll();
    PollDownload();
  }
  FlushPendingSaves();
  gFrameTimes[0] = DxMicroCount() - gFrameTimes[0];
  mapView.displayX = gGameMap.displayX / 4;
  mapView.displayY = gGameMap.displayY / 4;

  presentPending = false;
  if (!pacer.drawFlag || gScreen.screenFrozen) return;
  presentPending = true;
  int64_t drawStart = DxMicroCount();
  gSystemState.ApplyScreenFilter(0);
  DxClearDrawTargetRect(0);
  pacer.FrameDrawn();
  DxSetSamplingMode(0);
  if (gScreen.transitionOnly) {
    gScreen.DrawTransition();
  } else {
    gSystemState.ApplyScreenTone(false, false, nullptr);
    if (gSystemState.gMapDisplayLive) {
      mapView.Draw();
    } else {
      gScreen.DrawCapturedScreen();
    }
    gSystemState.ApplyScreenTone(true, false, nullptr);
    gSystemState.ApplyScreenTone(false, true, nullptr);
    DxSetSamplingMode(gDrawSampling);
    DxSetBlendMode(2, 255);
    DxDrawRectangle(0, 0, 1, 1, DxColorValue(0, 0, 0), 1);
    DxSetBlendMode(0, 0);
    gSystemState.ApplyScreenFilter(1);
    if (gSystemState.CaptureScreenshot(1) == 1) ReleaseImageFile("<MAP_SCREENSHOT>");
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
  if (gDebugWindowDirty) RefreshDebugWindow();
  gScreen.eventGraphicsReload = false;
  gLastDrawMicros = DxMicroCount() - drawStart;
}
