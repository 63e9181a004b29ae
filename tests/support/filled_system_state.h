/*
 * Builds a system state for save tests with its saved fields set away from a fresh one's. Most
 * integer fields take consecutive numbers from one counter, so no two share a value and a field
 * saved or loaded into another's slot shows as a mismatch. The remaining fields get fixed
 * literals, strings and lists.
 */
#pragma once

#include "state/system_state.h"

namespace testsupport {

// A system state with every saved field set away from its initial value, for the save tests.
inline SystemState FilledSystemState() {
  SystemState s;
  int n = 1000;
  // Pre-increments, so the first field set through it gets 1001, the next 1002, and so on.
  auto next = [&] { return ++n; };
  s.saveByte0 = 7;
  s.saveByte1 = 9;
  // The list's order fixes each value: playTimeSeconds gets 1001, saveInt0 1002, systemValue0
  // 1003. Reordering the list changes the numbers but keeps them distinct.
  for (int* f : {&s.playTimeSeconds, &s.saveInt0, &s.systemValue0, &s.messageX, &s.messageY, &s.choiceX, &s.choiceY,
                 &s.decideSe, &s.cursorSe, &s.cancelSe, &s.initialChoiceCursor, &s.textFontSize, &s.panoramaImage,
                 &s.panoramaScrollX, &s.panoramaScrollY, &s.fogImage, &s.fogScrollX, &s.fogScrollY, &s.fogDrawMode,
                 &s.fogOpacity, &s.textSpeed, &s.defaultTextSpeed, &s.messageOpenDelay, &s.scrollValue,
                 &s.textShadowOffset, &s.mouseOperation, &s.transitionId, &s.transitionFrames, &s.panoramaBlend,
                 &s.fogBlend, &s.keyInputOption1, &s.keyInputOption2, &s.textValue28, &s.bgmVolume, &s.bgsVolume,
                 &s.seVolume, &s.systemValue49, &s.textInputOption, &s.moveRouteOption, &s.rubyFontSize,
                 &s.tileOption, &s.pictureOption, &s.fontThickness, &s.tileDrawOption, &s.mapStateOption,
                 &s.characterSpeedX, &s.characterSpeedY, &s.cameraOffsetX, &s.cameraOffsetY, &s.drawOrderOption,
                 &s.filterModeA, &s.filterModeB, &s.tileMaskMode, &s.choiceMarginX, &s.choiceMarginY,
                 &s.keyConfig.keyRepeatDelay, &s.keyConfig.keyRepeatInterval})
    *f = next();
  // The arrays continue the same counter. Each k takes eight numbers in turn, so the arrays'
  // entries interleave rather than fill one array at a time.
  for (int k = 0; k < 3; ++k) {
    s.toneCurrent[k] = static_cast<int16_t>(next());
    s.toneTarget[k] = static_cast<int16_t>(next());
    s.toneStart[k] = static_cast<int16_t>(next());
    s.flashColour[k] = static_cast<int16_t>(next());
    s.bgmFileValues[k] = next();
    s.bgsFileValues[k] = next();
    s.keyConfig.keys[k] = next();
    s.keyConfig.padBits[k] = next();
  }
  for (int e = 0; e < 2; ++e) {
    // The comma operator runs both assignments left to right, so colourA and colourB alternate on
    // the counter.
    for (int k = 0; k < 3; ++k) s.colourA[e][k] = next(), s.colourB[e][k] = next();
    s.blurA[e] = next(), s.blurB[e] = next();
    s.colourATime[e] = next(), s.colourBTime[e] = next(), s.blurATime[e] = next(), s.blurBTime[e] = next();
  }
  // Small literals that lie far below the counter's numbers, so they cannot collide with them.
  s.toneRemaining = 11, s.toneDuration = 12, s.flashRemaining = 13, s.flashDuration = 14;
  s.currentBgmId = 4;
  s.currentBgsId = 6;
  s.frameSkipFactor = 0.25f;
  s.frameSkipMode = 2;
  s.moveDuringEvents = 1;
  s.partyValue = 77;
  s.pageCursorX = 21, s.pageCursorY = 22, s.textInputX = 23, s.textInputY = 24;
  s.choiceFrameOption = 0;
  s.transitionWaitFlag = 1;
  // The empty entries sit between non-empty ones, so a round trip must keep each entry in its
  // place.
  s.partyMemberTexts = {"Ann", "", "Bo"};
  s.partyMemberIds = {3, 1, 4, 1, 5, 9};
  s.choiceCursorBlend = 2;
  s.followerSpacing = 5;
  s.messagePrefix = "<";
  s.messageSuffix = ">";
  s.bgmFileName = "BGM/a.ogg";
  s.bgsFileName = "BGS/b.ogg";
  s.panoramaFileName = "Picture/p.png";
  s.fogFileName = "Fog/f.png";
  s.keyConfig.mouseCursorVisible = 0;
  s.followerOption = 0;
  s.systemText1 = "one";
  s.systemText2 = "two";
  s.systemText3 = "three";
  s.keyConfig.inputOption1 = 0;
  s.keyConfig.inputOption2 = 0;
  s.filterOn = 1;
  s.languageOverride = 1;
  s.windowTitleText = "Caption";
  s.fontFaceRequests = {"A", "", "C", "D", "E"};
  return s;
}

}  // namespace testsupport
