// The script's text input: opening it for the string operation, the frame runner's step that
// ends it, the ends forced by a destroyed or aborted interpreter or a replaced game state, and
// the field's drawing.
#include <algorithm>
#include <cmath>
#include <utility>

#include "services/startup_facts.h"
#include "services/input_state.h"
#include "services/text_utils.h"
#include "data/basic_data.h"
#include "data/database.h"
#include "interp/event_interpreter.h"
#include "interp/string_operation_internal.h"
#include "platform/dx.h"
#include "state/system_state.h"
#include "present/text/text_resources.h"

namespace {

// System variables: the message font size, the field's position and font kind, the font
// thickness.
constexpr int kFontSizeVariable = 8;
constexpr int kFieldXVariable = 40;
constexpr int kFieldYVariable = 41;
constexpr int kFieldFontVariable = 42;
constexpr int kFontWeightVariable = 125;

// The input's state, system variable 39 (1 typing, 0 finished, -1 cancelled): scripts only read
// it, so the interpreter writes the field itself.
void SetInputState(int32_t value) {
  if (gVariables.systemState) gVariables.systemState->keyInputValue = value;
}

constexpr int kMinLength = 4;
constexpr int kMaxLength = 5000;
constexpr int kCancelAllowed = 0x1000;
constexpr int kStartsWithTarget = 0x2000;

// The field that is open anywhere (0 none). A replaced game state drops it through here, so that
// the interpreter that still names it stores nothing into the new game.
int gOpenTextInputHandle = 0;

// The literal-backslash control code: a "\" that the message display shows as it is.
constexpr const char kLiteralBackslash[] = "\x01\x02\x01";

// A system-database colour (type 12, fields 0..2 as red, green, blue; negative counts as 0).
unsigned FieldColour(int data) {
  auto channel = [data](int field) { return std::max(0, gSystemDatabase.GetInt(12, data, field)); };
  int red = channel(0);
  int green = channel(1);
  int blue = channel(2);
  return DxColorValue(red, green, blue);
}

}  // namespace

void DropOpenTextInput() {
  if (gOpenTextInputHandle != 0) DxDeleteTextInput(gOpenTextInputHandle);
  gOpenTextInputHandle = 0;
  gTextInputOpen = 0;
}

bool OpenTextInput(EventInterpreter& run, const EventCommand& command, int32_t target, std::string* kept) {
  if (gTextInputOpen) return false;
  gTextInputOpen = 1;
  SetInputState(1);

  DxSetDefaultFontSize(gScreenFacts.drawScale * gVariables.GetSystemVariable(kFontSizeVariable));
  const std::string& slotFace = gSystemState.systemFontFace;
  bool slotFaceSet = gSystemState.fontFaceStatus.size() > 4 && gSystemState.fontFaceStatus[4] != 0;
  DxSetDefaultFontFace((!slotFace.empty() && slotFaceSet ? slotFace : gTextResources.defaultFace).c_str());
  DxSetDefaultFontWeight(gVariables.GetSystemVariable(kFontWeightVariable));
  DxSetDefaultFontKind(gBasicData.Setting(14) == 0 ? 2 : 0);
  DxEnableIme(1);

  // Older and legacy-text games counted two bytes per wide character; UTF-8 takes three.
  double length = run.ReadVariable(command.Arg(3));
  if (gBasicData.Value(15) < 230 || gBasicData.IsUtf8() == 0) length = std::trunc(length * 1.5);
  length = std::clamp(length, double{kMinLength}, double{kMaxLength});

  bool cancelAllowed = (command.Arg(2) & kCancelAllowed) != 0;
  int handle = DxNewTextInput(static_cast<int>(length), cancelAllowed ? 1 : 0, 0, 0, 0, 0);
  if (handle <= 0) {
    // No field could be made: the input ends at once as cancelled, the target keeps its text.
    gTextInputOpen = 0;
    SetInputState(-1);
    return true;
  }
  run.textInputHandle = handle;
  gOpenTextInputHandle = handle;
  run.textInputCancelBlocked = cancelAllowed ? 0 : 1;
  DxActivateTextInput(handle);
  if (command.Arg(2) & kStartsWithTarget)
    DxSetTextInputString(handle, ReplaceAll(run.ReadString(target), kLiteralBackslash, "\\").c_str());
  run.textInputTarget = target;
  run.textInputBuffer = *kept;
  kept->clear();
  return true;
}

bool EventInterpreter::PollTextInput() {
  // The accept and cancel signals: a script's simulated confirm and cancel, and Escape for
  // cancel. Typed keys never count, or a name holding the confirm key's letter would end early.
  bool accept = gInput.forceConfirm != 0;
  bool cancel = gInput.forceCancel != 0 || gInput.escapePressed != 0;
  bool cancelEnds = cancel && (gBasicData.Value(15) <= 202 || textInputCancelBlocked == 0);
  int state = kDxTextInputTyping;
  if (!accept && !cancelEnds) {
    state = DxTextInputState(textInputHandle);
    if (state == kDxTextInputTyping) return true;
  }
  gTextInputOpen = 0;
  gOpenTextInputHandle = 0;
  int handle = std::exchange(textInputHandle, 0);
  // A field that is gone (dropped under this run) ends as a cancel: the target gets its text back.
  if (cancel || state == kDxTextInputCancelled || state < 0) {
    DxDeleteTextInput(handle);
    SetInputState(-1);
    StoreString(textInputTarget, textInputBuffer);
    textInputCancelBlocked = 0;
    return false;
  }
  SetInputState(0);
  std::string typed;
  DxGetTextInputString(handle, &typed);
  DxDeleteTextInput(handle);
  std::erase(typed, '\x01');
  textInputBuffer = ReplaceAll(std::move(typed), "\\", kLiteralBackslash);
  StoreString(textInputTarget, textInputBuffer);
  return false;
}

void EventInterpreter::AbandonTextInput() {
  if (textInputHandle == 0) return;
  int handle = std::exchange(textInputHandle, 0);
  // A field dropped with the game state it belonged to stores nothing into the new one.
  if (DxTextInputState(handle) < 0) return;
  DxDeleteTextInput(handle);
  if (gOpenTextInputHandle == handle) gOpenTextInputHandle = 0;
  gTextInputOpen = 0;
  SetInputState(-1);
  StoreString(textInputTarget, textInputBuffer);
}

void EventInterpreter::ResetTextInput() {
  DropOpenTextInput();
  textInputHandle = 0;
}

void EventInterpreter::DrawTextInput() {
  const EventInterpreter* innermost = this;
  while (!innermost->children.empty()) innermost = &innermost->children.back();
  if (innermost->textInputHandle == 0) return;
  // Read in this order (a read past the database's end reports in reading order).
  unsigned underline = FieldColour(12);
  unsigned text = FieldColour(10);
  unsigned modeText = FieldColour(12);
  unsigned cursor = FieldColour(10);
  unsigned composingBack = FieldColour(11);
  unsigned composingCursor = FieldColour(10);
  unsigned candidate = FieldColour(10);
  DxSetTextInputColours(text, cursor, composingBack, composingCursor, underline, candidate, modeText, 0, 0, 0, -1,
                        -1, -1, -1, -1, -1, -1);
  switch (gVariables.GetSystemVariable(kFieldFontVariable)) {
    case 0: DxSetDefaultFontKind(kDxFontPlain); break;
    case 1: DxSetDefaultFontKind(kDxFontAntialias); break;
    case 2: DxSetDefaultFontKind(kDxFontEdge); break;
    case 3: DxSetDefaultFontKind(kDxFontAntialiasEdge); break;
    default: break;
  }
  int x = static_cast<int16_t>(gVariables.GetSystemVariable(kFieldXVariable)) * gScreenFacts.drawScale;
  int y = static_cast<int16_t>(gVariables.GetSystemVariable(kFieldYVariable)) * gScreenFacts.drawScale;
  DxDrawTextInput(x, y, innermost->textInputHandle, 1);
}
