// The one screen object: reload requests, the transition with its rule image and
// captures, the frozen map display and the mouse confinement. The message and choice hand-over
// is the text windows' (present/text/window_hand_over.h), transfer requests the map's, the scene
// the shell runs its own record below everyone (gScene, services/shell_requests.h), the sound
// lists' counts the sound manager's, the music settings the sound side's (MusicSettings), the
// script clock the system variables' (ClockSetting), the system version record the text's
// (OsVersionInfo). Nothing of it is saved with the game. Fields other subsystems read and write
// are public.
//
// Other names of some fields: tileSetReloadRequested = tileImagesReload, eventGraphicsReload =
// characterImagesReload, mouseClipOption = mouseClipAllowed (system variable 69),
// mouseClipSecond = mouseClipOn (system variable 70).
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>


struct ScreenObject {
  // --- Scene and transition ---
  std::string transitionImageFile;  // full path of the rule image (empty: plain fade)
  int reservedCommonEvent = -1;
  bool transitionActive = false;
  bool screenFrozen = false;  // captured for a transition: nothing is drawn until it starts
  bool transitionWaits = false;
  bool transitionFade = true;  // transition settings: plain fade (else wipe through the rule)
  int transitionCounter = 20;
  int transitionDuration = 20;
  int transitionRuleImage = 0;  // 0 none
  int captureImage = -1;        // made by CreateCaptureGraphs
  bool transitionOnly = false;  // only the transition is drawn (fade out, then in)
  bool reloadPending = false;
  int frozenScreenImage = -1;   // made by CreateCaptureGraphs

  // --- Kept here for other subsystems ---
  bool tileSetReloadRequested = false;
  bool eventGraphicsReload = false;
  bool panoramaChanged = false;
  bool fogChanged = false;
  int legacyTextLayout = 0;  // 1 for data of version 202 and older (Reset)
  int mouseClipSecond = 1;  // confinement switched on (system variable 70)
  int mouseClipOption = 0;  // confinement allowed by the game (system variable 69)
  std::string lastErrorText;
  int runningTransitionKind = -1;  // 1 plain fade, 0 rule wipe, -1 none
  int runningRuleImage = -1;
  int transitionRemaining = -1;  // frames left, one step ahead of transitionCounter
  int runningDuration = -1;

  // --- Kept by the shell ---
  bool loadMapOnReload = false;
  bool clearScreenRequested = false;

  ScreenObject();

  void Reset();
  // Makes the two full-screen capture images anew (the old ones deleted).
  void CreateCaptureGraphs();
  // Option -1 keeps mouseClipSecond, other values set it (clamped to 0..1); then confines or frees.
  void ClipMouseCursor(int option);
  // The transition settings: id 0 and up a rule image of the system database, -2 reload of the
  // kept rule file, other negatives a plain fade.
  void LoadTransitionImage(int id, int duration, bool waits);
  // Captures the screen for a transition; false (nothing done) while a window is open or a
  // transition runs.
  bool PrepareTransition();
  // Starts the prepared transition (preparing first when needed); false while one runs.
  bool StartTransition();
  void Tick();
  void DrawTransition();
  void ClearTransition();
  void DrawCapturedScreen();
};

extern ScreenObject gScreen;

// The debug watch lists; they last for the run of the program. Picture numbers map to 1 (a set
// in the form the picture watch reads); variable ids are the mapped ids the stores compare.
extern std::map<int, int> gPictureWatchNumbers;
extern std::set<int> gValueWatchIds;
