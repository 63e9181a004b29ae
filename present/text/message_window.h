// The message and choice windows held by the game scene.
#pragma once
#include "present/text/choice_window.h"
#include "present/text/text_object.h"

// The window of the message command: a text revealed character by character and an animated
// page cursor under it while the reader is expected to press a key.
struct MessageWindow {
  TextObject text;
  bool open = false;
  bool cursorVisible = false;
  int cursorImage = -1;
  int wasOpen = 0;
  int openDelay = 0;
  int cursorBlink = 0;
  int cursorFrames = 1;  // cells stacked vertically
  int cursorWidth = 0, cursorHeight = 0;
  bool cursorLoaded = false;

  MessageWindow();
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  void LoadPageCursor();
  void TakePendingText();
  void UpdatePosition();
  void Update();
  void Draw();
  void Close();
  void Destroy();
};

extern MessageWindow* gCurrentMessageWindow;
