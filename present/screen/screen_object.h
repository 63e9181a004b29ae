// The one screen object: scene state, reload and transfer requests, window waits, captures and
// the transition. Fields other subsystems read and write are public.
#pragma once
#include <string>

struct EventInterpreter;

struct ScreenObject {
  int gSceneState = 0;  // 1 running, 0 back to title, -1 quit
  bool gReloadPending = false;
  // Transfer request: target map id and position in half tiles.
  bool transferRequested = false;
  int transferMapId = 0;
  int transferX = 0;
  int transferY = 0;
  bool windowOpen = false;
  bool screenFrozen = false;
  bool transitionOnly = false;
  bool tileSetReloadRequested = false;
  bool eventGraphicsReload = false;
  bool loadMapOnReload = false;
  bool clearScreenRequested = false;
  int captionRefreshState = 0;
  std::string lastErrorText;
  int mouseClipOption = 0;
  int mouseClipSecond = 0;
  int soundBaseCounts[3] = {0, 0, 0};  // BGM, BGS, SE lists less their 10 spare entries
  // The interpreters waiting for the message and the choice window (-1 and null: none). An
  // interpreter revokes its registration when it is destroyed or replaced.
  int messageWaitKind = -1;
  EventInterpreter* messageWaitRecord = nullptr;
  int choiceWaitIndent = -1;
  EventInterpreter* choiceWaitRecord = nullptr;

  void CreateCaptureGraphs();
  void DrawCapturedScreen();
  void DrawTransition();
  void ClearTransition();
  void Tick();
  void ClipMouseCursor(int mode);
  // kind 1: an event interpreter waits for the message window; (-1, null) clears.
  void RegisterMessageWait(int kind, EventInterpreter* record);
  // The message window closed: a waiting interpreter goes on.
  void ReleaseMessageWait();
  void RegisterChoiceWait(int indent, EventInterpreter* record);
  // The choice is made: the value goes to the waiting interpreter's branch state of the indent.
  void DeliverChoiceResult(int value);
};

extern ScreenObject gScreen;
