// The message and choice windows held by the game scene.
#pragma once

struct MessageWindow {
  void LoadPageCursor();
  void Update();
  void Draw();
  void Close();
  void Destroy();
  bool open = false;  // the window has taken a text and not yet closed
};

struct ChoiceWindow {
  void LoadCursor();
  void Update();
  void DrawFrame();
  void Close();
  void Destroy();
  bool open = false;  // the window has taken the rows and not yet closed
};

extern MessageWindow* gCurrentMessageWindow;
extern ChoiceWindow* gCurrentChoiceWindow;
