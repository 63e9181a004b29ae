// The hand-over between the scripts and the text windows: the message and choice a script opens,
// the windows' published state, and the script that waits for them.
#pragma once
#include <string>

#include "present/screen/window_wait.h"

struct WindowHandOver {
  std::string pendingMessageText;   // taken by the message window when it opens
  std::string pendingChoiceText;    // each row followed by "\n"
  int messageWaitKind = -1;         // -1 nobody waits; 1 an event interpreter waits
  int choiceCount = 0;
  int choiceCancelIndex = 0;  // -1 cancel disabled, -2 separate cancel case, 0.. that row
  int choiceOptions = 0;      // bit 0 left key closes, bit 1 right key, bit 2 forced close delivers
  int choiceWaitIndent = -1;  // branch-state slot of the waiting choice command; -1 none
  bool windowOpen = false;
  // The interpreters waiting for the message and the choice window. An interpreter revokes its
  // registration when it is destroyed or replaced.
  WindowWaiter* messageWaitRecord = nullptr;
  WindowWaiter* choiceWaitRecord = nullptr;
  bool messageWithChoices = false;
  bool closeMessageWithChoices = false;
  int messageWindowOpen = 0;    // system variable 12
  bool messageFullyShown = false;
  bool forceCloseMessage = false;
  int choiceCursorPublished = -1;  // system variable 20
  bool forceCloseChoice = false;
  std::string lastMessageText;
  std::string choiceTexts[10];

  // kind 1: an event interpreter waits for the message window; (-1, null) clears.
  void RegisterMessageWait(int kind, WindowWaiter* record);
  // The message window closed: a waiting interpreter goes on.
  void ReleaseMessageWait();
  void RegisterChoiceWait(int indent, WindowWaiter* record);
  // The choice is made: the value goes to the waiting interpreter's branch state of the indent.
  void DeliverChoiceResult(int value);
};

extern WindowHandOver gWindowHandOver;
