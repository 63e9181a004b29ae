// The state of one running command list.
#pragma once
#include <string>

struct EventInterpreter {
  int mapEventId = -1;
  int commonEventId = -1;
  int line = 0;
  bool waitingForWindow = false;

  void SetupMain(int mode);
  void RunFrame();
  void DrawTextInput();
  void ResetTextInput();
  bool IsIdle() const { return true; }
  // The chain of callers in one line; empty when there is none.
  std::string DescribeCallers() const { return {}; }
};

// The interpreter running a command right now (null between commands) and what it runs.
extern EventInterpreter* gRunningInterpreter;
extern int gRunningMapEventId;
extern int gRunningCommonEventId;
extern int gRunningLine;
// Commands run in this frame; 5,000,000 stops every interpreter at once.
extern int gCommandsThisFrame;
extern bool gLoadRequested;
