#include "app/error_overlay.h"

#include "services/error_report.h"

#include "services/startup_facts.h"
#include "app/debug_window.h"
#include "app/input_replay.h"
#include "app/input_update.h"
#include "services/input_state.h"
#include "data/save_files.h"
#include "services/text_utils.h"
#include "data/data_file_cursor.h"
#include "dict/message_dictionary.h"
#include "interp/event_interpreter.h"
#include "platform/dx_graphics.h"
#include "platform/dx_system.h"
#include "platform/dx_sound.h"
#include "platform/system_services.h"
#include "present/screen/screen_mask.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "state/system_state.h"

namespace {

int gOverlayDebugKeyRequest = 0;

// Byte offset of the middle of `text`, moved back to the start of a UTF-8 character.
size_t CharacterMidpoint(const std::string& text) {
  size_t mid = text.size() / 2;
  while (mid > 0 && (static_cast<unsigned char>(text[mid]) & 0xC0) == 0x80) --mid;
  return mid;
}

// Draws a line, or its two halves 10 pixels apart when it is as wide as the screen. False when
// the platform has no font at all to draw it with.
bool DrawOverlayLine(const std::string& text, int y, bool mayHalve, unsigned white) {
  if (mayHalve && DxTextWidthDefault(text.c_str(), static_cast<int>(text.size())) >= gScreenFacts.width) {
    size_t mid = CharacterMidpoint(text);
    bool drawn = DxDrawTextDefault(10, y, text.substr(0, mid).c_str(), white) != -1;
    return DxDrawTextDefault(10, y + 10, text.substr(mid).c_str(), white) != -1 && drawn;
  }
  return DxDrawTextDefault(10, y, text.c_str(), white) != -1;
}

bool gWaitsWithoutDisplay = false;

// Somebody can answer the overlay: a player at a visible window, or a replay that plays the
// frames a player once answered it in. A headless run answers at once, as its message boxes do.
bool OverlayCanBeAnswered() { return platform::HasDisplay() || gReplayPlaying || gWaitsWithoutDisplay; }

void AppendDebugLogLines(const std::string& l1, const std::string& l2, const std::string& l3) {
  const char* locale = gLocaleNames[gLegacyLocaleIndex < 0 || gLegacyLocaleIndex > 9 ? 1 : gLegacyLocaleIndex];
  std::string text = ConvertUtf8ToLegacy(locale, l1) + "\r\n";
  text += ConvertUtf8ToLegacy(locale, l2) + "\r\n";
  text += ConvertUtf8ToLegacy(locale, l3);
  std::string point = " -->[";
  if (gRunningPoint.mapEventId != -1) point += FormatText("MapEv%d/", {FormatInt(gRunningPoint.mapEventId)});
  if (gRunningPoint.commonEventId != -1)
    point += FormatText(LookupMessage("ｺﾓﾝ%d/"), {FormatInt(gRunningPoint.commonEventId)});
  point += FormatText(LookupMessage("%d行]"), {FormatInt(gRunningPoint.line)});
  text += ConvertUtf8ToLegacy(locale, point) + "\r\n";
  AppendDebugLog(text);
}

// The overlay may be raised in the middle of a frame's drawing: it draws on the back screen, with
// no mask and no blend, and leaves the draw target, mask use and blend mode as it found them.
class OverlayDrawState {
 public:
  OverlayDrawState() : target_(DxCurrentDrawTarget()), maskInUse_(gScreenMask.maskInUse) {
    DxGetBlendMode(&blendMode_, &blendParam_);
    DxSelectDrawTarget(-2);
    if (maskInUse_) DxEnableMaskLayer(0);
    DxSetBlendMode(kDxBlendNone, 255);
  }
  ~OverlayDrawState() {
    DxSelectDrawTarget(target_);
    if (maskInUse_) DxEnableMaskLayer(1);
    DxSetBlendMode(blendMode_, blendParam_);
  }
  OverlayDrawState(const OverlayDrawState&) = delete;
  OverlayDrawState& operator=(const OverlayDrawState&) = delete;

 private:
  int target_;
  bool maskInUse_;
  int blendMode_ = 0;
  int blendParam_ = 255;
};

// The window closed while the overlay waited: every interpreter stops and the game ends. The
// frame's command count filled to the per-frame limit stops each interpreter at its next command.
void EndGameFromOverlay() {
  gCommandsThisFrame = kMaxCommandsPerFrame;
  gScene.state = -1;
}

// Shows the logged lines over the frame and waits for a key.
void PresentErrorOverlay(const std::string& l1, const std::string& l2, const std::string& l3) {
  if (DxIsWindowClosing() || gScene.state == -1) {
    EndGameFromOverlay();
    return;
  }

  OverlayDrawState drawState;
  SetDebugFont();
  DxSetBlendMode(1, 240);
  DxDrawRectangle(0, 192, gScreenFacts.width, 288, DxColorValue(0, 50, 0), 1);
  DxSetBlendMode(0, 255);
  DxSetBrightness(255, 255, 255);
  unsigned white = DxColorValue(255, 255, 255);
  bool drawn = DrawOverlayLine(l1, 200, true, white);
  drawn = DrawOverlayLine(l2, 234, true, white) && drawn;
  drawn = DrawOverlayLine(l3, 260, false, white) && drawn;
  DxPresentScreen();

  AppendDebugLogLines(l1, l2, l3);
  gScreen.lastErrorText = l1 + "\n" + l2 + "\n" + l3;
  RefreshDebugWindow();

  auto finish = [] { DxSetDefaultFontSize(gSystemState.defaultFontSize); };
  if (!OverlayCanBeAnswered()) {
    finish();
    return;
  }
  if (!drawn) {
    // A band without its text would hold the game with no reason given: the system's box says it.
    platform::ShowMessageBox(l1 + "\n" + l2 + "\n" + l3, "Error");
    finish();
    return;
  }
  if (DxPumpMessages() != 0 || DxPumpMessages() != 0) {
    EndGameFromOverlay();
    return;
  }
  int heldFrames = 0;
  for (;;) {
    DxSleepPumping(16);
    if (DxPumpMessages() != 0 || DxPumpMessages() != 0) {
      EndGameFromOverlay();
      return;
    }
    UpdateInput();
    // A replay that ran out while the overlay waited leaves nobody to answer a headless run.
    if (!OverlayCanBeAnswered()) {
      finish();
      return;
    }
    // The debug keys would reload data under the command handler that raised this error, so
    // the request is recorded and carried out by the frame loop after the frame.
    if (gInput.functionHeld[11] || gInput.functionHeld[12]) {
      gOverlayDebugKeyRequest = gInput.functionHeld[12] ? 12 : 11;
      finish();
      return;
    }
    if (gInput.confirmPressed || gInput.mouseLeftPressed) {
      finish();
      return;
    }
    if (gInput.confirm || gInput.mouseLeft) {
      if (++heldFrames > 10) {
        finish();
        return;
      }
    } else {
      heldFrames = 0;
    }
  }
}

bool RunningInterpreterPoint(int* mapEventId, int* commonEventId, int* line, std::string* callers) {
  if (!gRunningInterpreter) return false;
  *mapEventId = gRunningInterpreter->mapEventId;
  *commonEventId = gRunningInterpreter->commonEventId;
  *line = gRunningInterpreter->line;
  *callers = gRunningInterpreter->DescribeCallers();
  return true;
}

bool SceneShowsErrors() { return !gScreen.reloadPending && gScene.state > 0; }

}  // namespace

void InstallErrorOverlay() {
  ErrorReportHooks hooks;
  hooks.mayShow = SceneShowsErrors;
  hooks.flushSaves = FlushPendingSaves;
  hooks.present = PresentErrorOverlay;
  hooks.runningPoint = RunningInterpreterPoint;
  SetErrorReportHooks(hooks);
}

void SetDebugFont() {
  DxSetDefaultFontFace(LookupMessage("Meiryo").c_str());
  DxSetDefaultFontSize(11);
  DxSetDefaultFontKind(2);
  DxSetDefaultFontWeight(5);
}

void SetErrorOverlayWaitsWithoutDisplay(bool waits) { gWaitsWithoutDisplay = waits; }

int TakeOverlayDebugKeyRequest() {
  int key = gOverlayDebugKeyRequest;
  gOverlayDebugKeyRequest = 0;
  return key;
}

