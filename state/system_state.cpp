#include "state/system_state.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "services/startup_facts.h"
#include "services/frame_state.h"
#include "services/game_settings.h"
#include "data/basic_data.h"
#include "platform/dx_graphics.h"

SystemState gSystemState;
KeyConfig& gKeyConfig = gSystemState.keyConfig;

namespace {

// Script values may be anywhere in the int range: products are formed in 128 bits and the
// results saturated to int.
using Wide = __int128;
int SaturateToInt(Wide v) { return static_cast<int>(std::clamp<Wide>(v, INT_MIN, INT_MAX)); }

// The value in force of a timed change: target + (start - target) x remaining / duration.
int TimedValue(int target, int start, int remaining, int duration) {
  Wide d = std::max(duration, 1);
  return SaturateToInt(Wide{target} + (Wide{start} - target) * remaining / d);
}

// Brings a hue into the range of its mode by whole turns: relative hues into -180..180, absolute
// ones into 0..360. A remainder takes the place of turning one step at a time.
int WrapHue(int hue, int mode) {
  int64_t h = hue;
  int64_t low = mode == 0 ? -180 : 0;
  int64_t high = mode == 0 ? 180 : 360;
  if (h > high) h -= 360 * ((h - high + 359) / 360);
  if (h < low) h += 360 * ((low - h + 359) / 360);
  return static_cast<int>(h);
}

// A timed colour filter: values[0] target, values[1] start; times[0] remaining, times[1] duration.
void ApplyColourFilter(int image, const int (&values)[2][3], const int (&times)[2], int mode) {
  int r = times[0];
  int d = times[1];
  int hsv[3];
  if (r != d) {
    for (int i = 0; i < 3; ++i) hsv[i] = TimedValue(values[0][i], values[1][i], r, d);
  } else {
    bool allZero = values[0][0] == 0 && values[0][1] == 0 && values[0][2] == 0;
    if (mode == 0 && (r > 0 || allZero)) return;
    for (int i = 0; i < 3; ++i) hsv[i] = values[0][i];
  }
  DxApplyImageFilter(image, kDxFilterHsb, mode, WrapHue(hsv[0], mode), hsv[1], hsv[2]);
}

void ApplyBlurFilter(int image, const int (&values)[2], const int (&times)[2]) {
  int r = times[0];
  int d = times[1];
  Wide strength;
  if (r != d) {
    Wide target = values[0];
    strength = target * 100 + (Wide{values[1]} - target) * r * 100 / std::max(d, 1);
    strength = std::min<Wide>(strength, 1600);
  } else {
    if (r > 0 || values[0] == 0) return;
    strength = Wide{values[0]} * 100;
  }
  int s = SaturateToInt(strength);
  DxApplyImageFilter(image, kDxFilterGauss, s > 800 ? 16 : 8, s);
}

// The start of a change becomes the value shown now; the new target and timer follow.
void StartColour(int (&values)[2][3], int (&times)[2], int a, int b, int c, int frames) {
  for (int i = 0; i < 3; ++i) values[1][i] = TimedValue(values[0][i], values[1][i], times[0], times[1]);
  values[0][0] = a;
  values[0][1] = b;
  values[0][2] = c;
  times[0] = times[1] = frames;
}

void StartBlur(int (&values)[2], int (&times)[2], int a, int frames) {
  values[1] = TimedValue(values[0], values[1], times[0], times[1]);
  values[0] = a;
  times[0] = times[1] = frames;
}

// n + 1 frames, computed in 64 bits and kept as the 16 bits the record stores (the wrap of very
// long changes is kept: games may rely on it).
int16_t FramesPlusOne(int n) { return static_cast<int16_t>(static_cast<uint16_t>(int64_t{n} + 1)); }
int16_t Stored16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

int ClampChannel(int v) { return std::clamp(v, 0, 255); }

// Makes a screenshot: the current draw target into the soft image, then a fresh image of it.
int TakeScreenshot(int* soft, int* image, int* request, int* taken) {
  if (!(*image == -1 || (*request == 1 && *taken == 0))) return 0;
  if (*soft == -1) *soft = DxCreateSoftImage(gScreenFacts.width, gScreenFacts.height);
  DxCaptureToSoftImage(0, 0, gScreenFacts.width, gScreenFacts.height, *soft);
  if (*image != -1) DxDeleteImage(*image);
  *image = DxImageFromSoftImage(*soft);
  *request = 0;
  *taken = 1;
  return 1;
}

}  // namespace

SystemState::SystemState() { Reset(); }

void SystemState::Reset() {
  int scale = std::max(gScreenFacts.drawScale, 1);
  int w = gScreenFacts.width / scale;
  textFontSize = w >= 800 ? 28 : w >= 640 ? 22 : 12;
  textValue28 = 0;
  bgmVolume = bgsVolume = seVolume = 100;
  rubyFontSize = w >= 640 ? 10 : 5;
  systemValue49 = 0;
  frameSkipFactor = 1.0f;
  pageCursorX = Stored16(int64_t{gScreenFacts.tileSize} * 10);
  pageCursorY = Stored16(static_cast<int64_t>(gScreenFacts.tileSize * 4.3));
  textInputX = Stored16(static_cast<int64_t>(gScreenFacts.tileSize * 4.7));
  textInputY = Stored16(static_cast<int64_t>(gScreenFacts.tileSize * 12.5));
  // The frame-skip setting of "Game.ini" applies to this record (the frame-skip mode setter
  // would write the live one).
  frameSkipMode = std::clamp(gGameSettings.frameSkip, 0, 2);
  static const float kFactors[3] = {1.0f, 0.5f, 0.25f};
  SetFrameSkipFactor(kFactors[frameSkipMode]);
  pictureOption = 0;
  fontThickness = 5;
  tileDrawOption = 0;
  characterSpeedX = characterSpeedY = 100;
  SetScreenFilter(-1);
  filterModeA = filterModeB = 0;
  int margin = gBasicData.Value(15) >= 230 ? 14 / scale : -999;
  choiceMarginX = choiceMarginY = margin;
  languageOverride = -1;
  windowTitleText.clear();
  fontFaceRequests.assign(5, std::string());
  fontFaceStatus.assign(5, 0);
}

void SystemState::StartScreenTone(int r, int g, int b, int frames) {
  toneRemaining = toneDuration = FramesPlusOne(frames);
  for (int i = 0; i < 3; ++i) toneStart[i] = toneCurrent[i];
  toneTarget[0] = Stored16(r);
  toneTarget[1] = Stored16(g);
  toneTarget[2] = Stored16(b);
}

void SystemState::StartScreenFlash(int r, int g, int b, int frames) {
  flashRemaining = flashDuration = FramesPlusOne(frames);
  flashColour[0] = Stored16(int64_t{r} + 255);
  flashColour[1] = Stored16(int64_t{g} + 255);
  flashColour[2] = Stored16(int64_t{b} + 255);
}

void SystemState::UpdateScreenTone() {
  if (toneRemaining >= 0) {
    for (int i = 0; i < 3; ++i) {
      // A change of no length (n = -1, a wrapped n + 1, a damaged save) shows the target at once.
      if (toneDuration == 0) {
        toneCurrent[i] = toneTarget[i];
      } else {
        int64_t value = toneTarget[i] + (int64_t{toneStart[i]} - toneTarget[i]) * toneRemaining / toneDuration;
        toneCurrent[i] = Stored16(value);
      }
    }
    if (toneDuration == 0 || toneRemaining == 0)
      toneRemaining = -1;
    else
      toneRemaining = static_cast<int16_t>(std::max(toneRemaining - gScreenFacts.frameDivisor, 0));
  }
  if (flashRemaining > 0) flashRemaining = Stored16(std::max(int64_t{flashRemaining} - gScreenFacts.frameDivisor, int64_t{-32768}));
  if (filterOn == 1) {
    for (int* remaining : {&colourATime[0], &blurATime[0], &colourBTime[0], &blurBTime[0]})
      *remaining = *remaining > 0 ? *remaining - 1 : 0;
  }
  fullShotTaken = 0;
  mapShotTaken = 0;
}

void SystemState::ApplyScreenTone(bool additive, bool reset, int* rgb) {
  if (reset) {
    DxSetBrightness(255, 255, 255);
    return;
  }
  if (additive) {
    DxSetBlendMode(kDxBlendAdd, 255);
    DxSetBrightness(255, 255, 255);
    if (toneCurrent[0] > 0 || toneCurrent[1] > 0 || toneCurrent[2] > 0) {
      unsigned colour = DxColorValue(ClampChannel(toneCurrent[0]), ClampChannel(toneCurrent[1]),
                                     ClampChannel(toneCurrent[2]));
      DxDrawRectangle(0, 0, gScreenFacts.width, gScreenFacts.height, colour, 1);
    }
    return;
  }
  if (toneCurrent[0] > 0 && toneCurrent[1] > 0 && toneCurrent[2] > 0) return;
  int v[3];
  for (int i = 0; i < 3; ++i) v[i] = toneCurrent[i] > 0 ? 255 : std::max(255 + toneCurrent[i], 0);
  DxSetBrightness(v[0], v[1], v[2]);
  if (rgb)
    for (int i = 0; i < 3; ++i) rgb[i] = v[i];
}

void SystemState::DrawScreenFlash() {
  // A save can hold a running flash of no length: nothing to divide by, nothing drawn.
  if (flashRemaining <= 0 || flashDuration == 0) return;
  DxSetBlendMode(kDxBlendAlpha, flashRemaining * 255 / flashDuration);
  DxSetBrightness(255, 255, 255);
  unsigned colour = DxColorValue(ClampChannel(flashColour[0]), ClampChannel(flashColour[1]),
                                 ClampChannel(flashColour[2]));
  DxDrawRectangle(0, 0, gScreenFacts.width, gScreenFacts.height, colour, 1);
}

void SystemState::EnsureFilterScreen() {
  if (filterScreen == -1) filterScreen = DxCreateRenderImage(gScreenFacts.width, gScreenFacts.height, 0);
}

void SystemState::SetScreenFilter(int kind, int a, int b, int c, int frames) {
  if (kind == -1) {
    // The hue modes go too: an absolute colour filter left behind would tint the screen (hue 0)
    // as soon as any other filter switched the screen filter on again.
    filterOn = 0;
    filterModeA = filterModeB = 0;
    for (int (*values)[3] : {colourA, colourB})
      for (int i = 0; i < 2; ++i) std::fill(values[i], values[i] + 3, 0);
    for (int* pair : {blurA, colourATime, blurATime, blurB, colourBTime, blurBTime}) pair[0] = pair[1] = 0;
    return;
  }
  switch (kind) {
    case 1:
    case 2:
      StartColour(colourA, colourATime, a, b, c, frames);
      filterModeA = kind == 2 ? 1 : 0;
      break;
    case 3:
      StartBlur(blurA, blurATime, a, frames);
      break;
    case 6:
    case 7:
      StartColour(colourB, colourBTime, a, b, c, frames);
      filterModeB = kind == 7 ? 1 : 0;
      break;
    case 8:
      StartBlur(blurB, blurBTime, a, frames);
      break;
    default:
      break;
  }
  EnsureFilterScreen();
  filterOn = 1;
}

void SystemState::ApplyScreenFilter(int phase) {
  // Any non-zero value (a damaged save) counts as on, so that a frame drawn into the filter
  // target always reaches the back screen.
  bool on = filterOn != 0;
  if (phase == 0) {
    if (on) EnsureFilterScreen();
    DxSelectDrawTarget(on ? filterScreen : -2);
  } else if (phase == 1 && on) {
    ApplyColourFilter(filterScreen, colourA, colourATime, filterModeA);
    ApplyBlurFilter(filterScreen, blurA, blurATime);
  } else if (phase == 2 && on) {
    ApplyColourFilter(filterScreen, colourB, colourBTime, filterModeB);
    ApplyBlurFilter(filterScreen, blurB, blurBTime);
    DxSelectDrawTarget(-2);
    DxDrawImageAt(0, 0, filterScreen, 0);
  }
}

int SystemState::CaptureScreenshot(int kind) {
  if (kind == 2) return TakeScreenshot(&fullShotSoft, &fullShotImage, &fullShotRequest, &fullShotTaken);
  if (kind == 1) return TakeScreenshot(&mapShotSoft, &mapShotImage, &mapShotRequest, &mapShotTaken);
  if (kind == 99) {
    // Our images outlive a change of screen mode: the old ones go before the new ones are made.
    for (auto [soft, image] : {std::pair{mapShotSoft, &mapShotImage}, std::pair{fullShotSoft, &fullShotImage}}) {
      if (soft == -1) continue;
      if (*image != -1) DxDeleteImage(*image);
      *image = DxImageFromSoftImage(soft);
    }
  }
  return 0;
}

void SystemState::Destroy() {
  if (mapShotSoft != -1) DxDeleteSoftImage(mapShotSoft);
  if (fullShotSoft != -1) DxDeleteSoftImage(fullShotSoft);
  mapShotSoft = fullShotSoft = -1;
}

void SetFrameSkipMode(int mode) {
  int m = std::clamp(mode, 0, 2);
  static const float kFactors[3] = {1.0f, 0.5f, 0.25f};
  gSystemState.SetFrameSkipFactor(kFactors[m]);
  gFrameState.frameSkipMode = m;
  gGameSettings.frameSkip = m;
}
