/*
 * Stores which interpreter waits for the message window and which for the choice window, and
 * passes their closing and result to it. A registration replaces the earlier one, and neither
 * release nor delivery clears it.
 */
#include "present/text/window_hand_over.h"

WindowHandOver gWindowHandOver;

void WindowHandOver::RegisterMessageWait(int kind, WindowWaiter* record) {
  messageWaitKind = kind;
  messageWaitRecord = record;
}

void WindowHandOver::ReleaseMessageWait() {
  // Only kind 1 is released. Kind -1 means nobody waits.
  if (messageWaitKind == 1 && messageWaitRecord) messageWaitRecord->MessageClosed();
}

void WindowHandOver::RegisterChoiceWait(int indent, WindowWaiter* record) {
  choiceWaitIndent = indent;
  choiceWaitRecord = record;
}

void WindowHandOver::DeliverChoiceResult(int value) {
  if (choiceWaitRecord) choiceWaitRecord->ChoiceDelivered(choiceWaitIndent, value);
}
