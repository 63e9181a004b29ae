// The message and choice windows held by the game scene.
#pragma once

struct MessageWindow {
  void LoadPageCursor();
  void Update();
  void Draw();
  void Close();
  void Destroy();
};

struct ChoiceWindow {
  void LoadCursor();
  void Update();
  void DrawFrame();
  void Close();
  void Destroy();
};

extern MessageWindow* gCurrentMessageWindow;
extern ChoiceWindow* gCurrentChoiceWindow;
