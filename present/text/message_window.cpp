// Least body until the windows land: nothing is shown.
#include "present/text/message_window.h"

MessageWindow* gCurrentMessageWindow = nullptr;
ChoiceWindow* gCurrentChoiceWindow = nullptr;

void MessageWindow::LoadPageCursor() {}
void MessageWindow::Update() {}
void MessageWindow::Draw() {}
void MessageWindow::Close() {}
void MessageWindow::Destroy() {}
void ChoiceWindow::LoadCursor() {}
void ChoiceWindow::Update() {}
void ChoiceWindow::DrawFrame() {}
void ChoiceWindow::Close() {}
void ChoiceWindow::Destroy() {}
