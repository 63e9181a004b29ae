/*
 * Tears down the running game and rebuilds it from its data files, stepping a loading screen from
 * start to finish along the way. Graphics, pictures and the screen mask are released first. Basic
 * data, common events, sounds, databases, fonts and tile sets are then reloaded, and every runtime
 * global is replaced by a fresh value. The interpreter, player and transfer request are set up
 * last. The three first-pass flags change only the first call: it skips the fade-in steps and,
 * outside test play, the database load.
 */
#include "app/title_processing.h"
#include "app/save_game.h"

#include "services/startup_facts.h"
#include "app/application.h"
#include "app/game_scene.h"
#include "app/input_replay.h"
#include "app/input_update.h"
#include "services/input_state.h"
#include "services/key_config.h"
#include "app/settings_file.h"
#include "data/save_files.h"
#include "data/basic_data.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/tile_set.h"
#include "app/window_caption.h"
#include "interp/common_event_slot.h"
#include "interp/variable_store.h"
#include "map/game_map.h"
#include "platform/dx_graphics.h"
#include "platform/dx_system.h"
#include "platform/dx_sound.h"
#include "present/picture/graphics_cache.h"
#include "present/picture/picture_list.h"
#include "present/screen/screen_mask.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "present/text/window_hand_over.h"
#include "state/system_state.h"
#include "interp/event_interpreter.h"
#include "present/sound/sound_manager.h"
#include "present/text/text_resources.h"

bool gFirstStart = true;
bool gFirstTitle = true;
bool gFirstFade = true;

void RunTitleProcessing() {
  DxSelectDrawTarget(-2);
  DrawLoadingScreen(-999);
  ReleaseAllGraphics();
  DxDeleteAllImages(0);
  DxDeleteAllSoftImages();
  gScreenMask.Clear();
  DrawLoadingScreen(-1000);
  // Only from the second pass on does the loading screen step through -100, -67, -34 and -1, with
  // a 16 ms pumped sleep after each; the first pass goes straight to 20.
  if (!gFirstFade) {
    for (int n : {-100, -67, -34, -1}) {
      DrawLoadingScreen(n);
      DxSleepPumping(16);
    }
  }
  gFirstFade = false;
  DrawLoadingScreen(20);

  gScreen.CreateCaptureGraphs();
  gPictureList.Clear(true);
  if (gGameScene) gGameScene->Init();

  // The Game.dat under the game folder's BasicData is tried first with false. Only if that fails
  // is the one beside the executable read, with true.
  if (!LoadBasicData(gStartup.exeFolder + gStartup.gameFolder + "BasicData/" + "Game.dat", false))
    LoadBasicData(gStartup.exeFolder + "Game.dat", true);
  gScreenFacts.drawSampling = gBasicData.Setting(18);
  DrawLoadingScreen(30);
  DxSetRunWhileInactive(gBasicData.Setting(19));
  gShellWindow.runWhileInactive = gBasicData.Setting(19);
  DxSetCursorVisible(gKeyConfig.mouseCursorVisible != 0 ? 1 : 0);

  gCommonEventIdsByName.clear();
  gImportedCommonFiles.clear();
  gCommonEvents = CommonEventList();
  DrawLoadingScreen(33);
  // Without its common events the game cannot run, so the program ends here.
  if (!LoadCommonEvents("BasicData/CommonEvent.dat")) ShutdownApplication();
  DrawLoadingScreen(37);
  RebuildCommonEventNameIndex();
  DrawLoadingScreen(40);
  UpdateWindowCaption(2);

  // The stop id is sent to every BGM, BGS and SE channel, and the fades are stepped three times.
  // This happens before DxDeleteAllSounds and Reinitialize, so the stops are handled while the
  // sounds still exist.
  for (SoundKind kind : {SoundKind::kBgm, SoundKind::kBgs, SoundKind::kSe})
    gSoundManager.Play(kind, kSoundIdStop, 0, 0, 0);
  for (int i = 0; i < 3; ++i) gSoundManager.UpdateFades();
  DrawLoadingScreen(45);
  DxDeleteAllSounds(0);
  gSoundManager.Reinitialize();
  gSoundManager.SizeLoadedTables();
  gSoundManager.UpdateFades();
  DrawLoadingScreen(50);

  gLoadRequested = false;
  ResetSaveManager();
  PrepareReplayForTitle();

  // The databases are loaded on every pass except the first title of a normal run; in test play
  // they are loaded every time.
  if (!(gFirstTitle && !gStartup.testPlay)) LoadDatabases(false);
  gFirstTitle = false;
  DrawLoadingScreen(55);
  gTextResources.SelectDefaultFont();
  DrawLoadingScreen(63);
  gTextResources.LoadMessageIcons();
  gScreen.CreateCaptureGraphs();
  DrawLoadingScreen(67);

  // Each runtime global is replaced by a default-constructed value, so nothing of the previous run
  // carries over.
  gScreen = ScreenObject();
  gScene = Scene();
  gMusicSettings = MusicSettings();
  gClockSetting = ClockSetting();

  gWindowHandOver = WindowHandOver();

  gTransferRequest = TransferRequest();

  gWindowHandOver = WindowHandOver();

  gTransferRequest = TransferRequest();
  StoreSystemListBaseCounts(gSoundManager.listBase);
  DrawLoadingScreen(71);
  gChangeableDatabase = Database();
  gChangeableDatabase.kind = kChangeableDb;
  LoadDatabaseFiles(gChangeableDatabase, "BasicData/CDataBase");
  // An open text input belongs to the game that ends here: dropped, nothing stored.
  DropOpenTextInput();
  gVariables = VariableStore();
  // Replacing an interpreter withdraws the window and download waits that named it, so nothing
  // is left pointing into the run that ends here.
  gSystemState = SystemState();
  ResetMainInterpreter();
  gPlayer = Game_Player();
  gPlayer.SetGraphic(gBasicData.Text(7));
  gGameMap = GameMap();
  gPictureList = PictureList();
  gCommonEventSlots.clear();
  ResetInputGlobals();
  // gVariables was replaced above, so the new store is linked to gSystemState again before system
  // variables are written through it.
  gVariables.LinkSystemState(&gSystemState);

  DrawLoadingScreen(77);
  for (int i = 1; i <= 4; ++i) gVariables.SetSystemVariable(i, -1);
  gPlayer.ApplySystemSettings();
  // The frame-skip mode comes from the player's settings.
  SetFrameSkipMode(gGameSettings.frameSkip);
  DrawLoadingScreen(80);

  // The scene starts in state 1 with map -1 and no transfer requested; the pending target's x and
  // y are the database values doubled.
  gScene.state = 1;
  gGameMap.mapId = -1;
  gTransferRequest.requested = false;
  gTransferRequest.mapId = gSystemDatabase.GetInt(7, 0, 0);
  gTransferRequest.x = 2 * gSystemDatabase.GetInt(7, 0, 1);
  gTransferRequest.y = 2 * gSystemDatabase.GetInt(7, 0, 2);

  gScreen.CreateCaptureGraphs();
  LoadTileSets(gTileSets);
  DrawLoadingScreen(85);
  // Mode 1 makes UpdateWindowTitle show the information line. Mode -10 makes it write the play
  // caption once and then switch to mode 0.
  if (gStartup.testPlay) {
    BuildDatabaseIndexes();
    gFrameState.captionMode = 1;
  } else {
    gFrameState.captionMode = -10;
  }
  // Start-up gauge stage 3: three of four squares filled.
  UpdateWindowCaption(3);
  DrawLoadingScreen(90);
  PrecompileCommonEvents();
  DrawLoadingScreen(100);
  UpdateWindowCaption(4);
  gMainInterpreter.SetupMain(1);
  gFirstStart = false;
  LinkAllDatabases();
  // After 100 the screen runs on through 130, 160 and 190, with pumped sleeps, and then goes back
  // to -999 as at the start.
  for (int n : {100, 130, 160, 190}) {
    DrawLoadingScreen(n);
    DxSleepPumping(16);
  }
  DrawLoadingScreen(-999);
}
