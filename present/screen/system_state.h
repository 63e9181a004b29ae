// The screen and system state saved with the game, with the main interpreter.
#pragma once
#include <string>

#include "app/key_config.h"
#include "interp/event_interpreter.h"

struct SystemState {
  float frameSkipFactor = 1.0f;
  EventInterpreter mainInterpreter;
  unsigned char gMapDisplayLive = 1;
  int defaultFontSize = 18;
  std::string windowTitleText;  // system string 60: replaces the whole title caption when set
  KeyConfig keyConfig;          // saved with the game; a fresh state brings the defaults back

  void Reset();
  float GetFrameSkipFactor() const { return frameSkipFactor; }
  void SetFrameSkipFactor(float factor) { frameSkipFactor = factor; }
  void UpdateScreenTone();
  // additive: the brightening layer; reset: brightness back to 255; else the darkening part
  // as draw brightness, also written to rgb when given.
  void ApplyScreenTone(bool additive, bool reset, int* rgb);
  void DrawScreenFlash();
  void ApplyScreenFilter(int stage);
  int CaptureScreenshot(int mode);
};

extern SystemState gSystemState;
// The main interpreter lives in the system state, so replacing the state replaces it too.
extern EventInterpreter& gMainInterpreter;
