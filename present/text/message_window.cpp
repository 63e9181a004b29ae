// Least body until the windows land: nothing is drawn. A message is taken at one update and
// closed at the next; choices are taken and the first row is chosen at the next update, so
// scripts that talk and ask go on without a player.
#include "present/text/message_window.h"

#include "present/screen/screen_object.h"

MessageWindow* gCurrentMessageWindow = nullptr;
ChoiceWindow* gCurrentChoiceWindow = nullptr;

void MessageWindow::LoadPageCursor() {}

void MessageWindow::Update() {
  if (!open) {
    if (gScreen.pendingMessageText.empty()) return;
    open = true;
    gScreen.windowOpen = true;
    return;
  }
  // A message that carries choices stays until the choice window has closed.
  if (gScreen.messageWithChoices && !gScreen.closeMessageWithChoices) return;
  Close();
}

void MessageWindow::Draw() {}

void MessageWindow::Close() {
  open = false;
  if (gScreen.messageWaitKind != -1) gScreen.ReleaseMessageWait();
  gScreen.gForceCloseMessage = false;
  gScreen.pendingMessageText.clear();
  gScreen.RegisterMessageWait(-1, nullptr);
  gScreen.windowOpen = false;
  gScreen.messageWithChoices = false;
  gScreen.closeMessageWithChoices = false;
}

void MessageWindow::Destroy() {}
void ChoiceWindow::LoadCursor() {}

void ChoiceWindow::Update() {
  if (gScreen.gForceCloseChoice) {
    Close();
    return;
  }
  if (!open) {
    if (gScreen.pendingChoiceText.empty()) return;
    open = true;
    gScreen.windowOpen = true;
    return;
  }
  Close();  // the first row: the cursor starts there
}

void ChoiceWindow::DrawFrame() {}

void ChoiceWindow::Close() {
  bool wasOpen = open;
  open = false;
  // Row 0 gives 2; a forced close with option bit 2 gives 102.
  int value = gScreen.gForceCloseChoice && (gScreen.choiceOptions & 4) ? 102 : 2;
  if (wasOpen && gScreen.choiceWaitIndent != -1) gScreen.DeliverChoiceResult(value);
  gScreen.pendingChoiceText.clear();
  gScreen.RegisterChoiceWait(-1, nullptr);
  gScreen.windowOpen = false;
  gScreen.gForceCloseChoice = false;
  gScreen.gForceCloseMessage = false;
  gScreen.closeMessageWithChoices = gScreen.messageWithChoices;
}

void ChoiceWindow::Destroy() {}
