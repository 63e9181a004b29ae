/*
 * Runs the screen transition: LoadTransitionImage stores the settings, PrepareTransition freezes
 * drawing and captures the back screen, StartTransition copies the settings into the running
 * fields, Tick counts down by the frame divisor, and DrawTransition draws the capture over the new
 * scene until the count ends, running a second half when transitionOnly is set. One rule image
 * handle can sit in both transitionRuleImage and runningRuleImage, so each deletion first checks
 * the other.
 */
#include "present/screen/screen_object.h"
#include "services/safe_arithmetic.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "services/startup_facts.h"
#include "services/path_utils.h"
#include "services/game_settings.h"
#include "data/basic_data.h"
#include "data/database.h"
#include "platform/dx_graphics.h"
#include "platform/dx_system.h"
#include "present/text/window_hand_over.h"

ScreenObject gScreen;
std::map<int, int> gPictureWatchNumbers;
std::set<int> gValueWatchIds;

namespace {


// The running transition's opacity: remaining x 255 / duration in 64 bits.
int TransitionAlpha(int remaining, int duration) {
  // The 64-bit product cannot overflow before the division; for example 10 of 20 frames left gives
  // 10 × 255 / 20 = 127.
  return SaturateInt(int64_t{remaining} * 255 / duration);
}

// Copies what the current draw target holds into `image`: the back screen through the screen
// capture, a render image (the screen filter's target) by drawing it.
void CaptureDrawTarget(int image) {
  int target = DxCurrentDrawTarget();
  if (target == -2) {
    DxCaptureScreenRect(0, 0, gScreenFacts.width, gScreenFacts.height, image);
    return;
  }
  // The caller's blend mode is saved and restored around the copy, which needs no blending to take
  // the pixels unchanged.
  int mode = 0, param = 255;
  DxGetBlendMode(&mode, &param);
  DxSelectDrawTarget(image);
  DxSetBlendMode(kDxBlendNone, 255);
  DxDrawImageAt(0, 0, target, 0);
  DxSelectDrawTarget(target);
  DxSetBlendMode(mode, param);
}

}  // namespace

ScreenObject::ScreenObject() { Reset(); }

void ScreenObject::Reset() {
  reservedCommonEvent = -1;
  // The flag follows gBasicData as it stands when Reset runs: value 15 at or below 202 gives 1.
  legacyTextLayout = gBasicData.Value(15) <= 202 ? 1 : 0;
}

void ScreenObject::CreateCaptureGraphs() {
  DxDeleteImage(captureImage);
  DxDeleteImage(frozenScreenImage);
  captureImage = 0;
  frozenScreenImage = 0;
  reservedCommonEvent = -1;
  // A scale below 1 counts as 1; each side is rounded down to a multiple of it, so width 641 at
  // scale 2 gives 640.
  int scale = std::max(gScreenFacts.drawScale, 1);
  int width = gScreenFacts.width / scale * scale;
  int height = gScreenFacts.height / scale * scale;
  captureImage = DxCreateBlankImage(width, height, 0);
  frozenScreenImage = DxCreateBlankImage(width, height, 0);
}

void ScreenObject::ClipMouseCursor(int option) {
  if (option != -1) mouseClipSecond = std::clamp(option, 0, 1);
  if (gGameSettings.windowModeFlag != 0 && mouseClipSecond != 0 && mouseClipOption != 0) {
    double sx = 1.0, sy = 1.0;
    DxGetWindowScale(&sx, &sy);
    // The platform confines in window pixels from the client origin.
    int width = static_cast<int>(std::clamp(gScreenFacts.width * sx, 0.0, 1e9));
    int height = static_cast<int>(std::clamp(gScreenFacts.height * sy, 0.0, 1e9));
    DxConfineMouse(1, width, height);
  } else {
    DxConfineMouse(0, 0, 0);
  }
}

void ScreenObject::LoadTransitionImage(int id, int duration, bool waits) {
  // The old setting's image is deleted only when loaded and not held by the running transition, so
  // a wipe in progress keeps its rule.
  if (transitionRuleImage >= 1 && transitionRuleImage != runningRuleImage) DxDeleteImage(transitionRuleImage);
  transitionRuleImage = 0;
  if (id >= 0) {
    // The name comes from a database the scripts can write: it must stay inside the data folder.
    std::string name = gSystemDatabase.GetString(11, id, 0);
    if (IsSafeRelativePath(name, true)) {
      transitionImageFile = gStartup.dataRoot + name;
      transitionRuleImage = DxLoadRuleImage(transitionImageFile.c_str());
    } else {
      transitionImageFile.clear();
      transitionRuleImage = -1;
    }
    transitionFade = false;
    transitionDuration = duration;
    transitionWaits = waits;
  } else if (id == -2) {
    // Id -2 keeps the fade flag, duration and wait setting; with no kept file the rule image stays
    // 0.
    if (!transitionImageFile.empty()) transitionRuleImage = DxLoadRuleImage(transitionImageFile.c_str());
  } else {
    transitionImageFile.clear();
    transitionFade = true;
    transitionDuration = duration;
    transitionWaits = waits;
  }
}

bool ScreenObject::PrepareTransition() {
  if (gWindowHandOver.windowOpen || transitionActive) return false;
  screenFrozen = true;
  DxCaptureScreenRect(0, 0, gScreenFacts.width, gScreenFacts.height, captureImage);
  return true;
}

bool ScreenObject::StartTransition() {
  if (!screenFrozen) PrepareTransition();
  if (transitionActive) return false;
  screenFrozen = false;
  transitionActive = true;
  transitionCounter = transitionDuration;
  // The previous run's rule image is deleted unless the settings still hold it.
  if (runningRuleImage >= 1 && runningRuleImage != transitionRuleImage) DxDeleteImage(runningRuleImage);
  runningTransitionKind = transitionFade ? 1 : 0;
  runningRuleImage = transitionRuleImage;
  runningDuration = transitionDuration;
  transitionRemaining = transitionDuration;
  return true;
}

void ScreenObject::Tick() {
  // Both counters stop at -10; remaining runs one divisor below counter, so counter 20 with
  // divisor 1 becomes 19 and remaining 18.
  int64_t counter = std::max<int64_t>(int64_t{transitionCounter} - gScreenFacts.frameDivisor, -10);
  transitionCounter = static_cast<int>(counter);
  transitionRemaining = static_cast<int>(std::max<int64_t>(counter - gScreenFacts.frameDivisor, -10));
  if (DxIsWindowActive()) ClipMouseCursor(-1);
}

void ScreenObject::DrawTransition() {
  if (!transitionActive) return;
  DxSetBrightness(255, 255, 255);
  // While frames remain, a fade draws the capture at falling alpha and a wipe passes 255 - alpha
  // to the rule, so 5 of 20 frames left gives alpha 63 and 192.
  if (transitionRemaining >= 0 && runningDuration > 0) {
    int alpha = TransitionAlpha(transitionRemaining, runningDuration);
    if (runningTransitionKind != 0) {
      DxSetBlendMode(kDxBlendAlpha, alpha);
      DxDrawImageAt(0, 0, captureImage, 0);
    } else if (runningRuleImage > 0) {
      // A rule image that failed to load (-1) draws nothing; the platform would draw the capture
      // whole.
      DxSetBlendMode(kDxBlendAlpha, 255);
      DxDrawImageThroughRule(0, 0, captureImage, runningRuleImage, 255 - alpha, 64, 0);
    }
    return;
  }
  if (transitionOnly) {
    // The fade-out half has ended: the cleared screen becomes the picture that fades out over
    // the scene drawn from the next frame on.
    transitionOnly = false;
    CaptureDrawTarget(captureImage);
    screenFrozen = false;
    transitionActive = true;
    transitionCounter = runningDuration;
    transitionRemaining = runningDuration;
    return;
  }
  // Past the end the transition stops, keeping the rule image only if the settings still hold it.
  transitionActive = false;
  runningTransitionKind = -1;
  if (runningRuleImage != transitionRuleImage) {
    DxDeleteImage(runningRuleImage);
    runningRuleImage = -1;
  }
}

void ScreenObject::ClearTransition() {
  transitionOnly = false;
  transitionActive = false;
  runningTransitionKind = -1;
  if (runningRuleImage != transitionRuleImage) {
    DxDeleteImage(runningRuleImage);
    runningRuleImage = -1;
  }
}

void ScreenObject::DrawCapturedScreen() {
  // Blending is switched off so the frozen image replaces what lies below it.
  DxSetBlendMode(kDxBlendNone, 255);
  DxDrawImageAt(0, 0, frozenScreenImage, 0);
}
