// The system state's block of a save body, described once for writing and reading (Sync). Every
// item carries the first save-format version that holds it; a reader of an older save leaves the
// later items as they are (the loader reads into a freshly constructed record, so they keep their
// initial values).
#include <algorithm>
#include <cstring>

#include "data/database.h"
#include "data/save_stream.h"
#include "dict/message_dictionary.h"
#include "platform/dx_system.h"
#include "state/system_state.h"

namespace {

// A BGM or BGS played by file name sits in the spare rows after the database's own entries and
// is saved as this id.
constexpr int kSoundByFileName = -3;

int SavedSoundId(int id, int type) {
  return id < gSystemDatabase.GetDataCount(type) - 10 ? id : kSoundByFileName;
}

int32_t FloatBits(float v) {
  int32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// The filter values of items 56 and 57: entry `e` of each pair of every filter field.
void SyncFilterValues(SystemState& s, int e, SaveFields& f) {
  for (int i = 0; i < 3; ++i) f.Int32(s.colourA[e][i]);
  f.Int32(s.blurA[e]);
  f.Int32(s.colourATime[e]);
  f.Int32(s.blurATime[e]);
  for (int i = 0; i < 3; ++i) f.Int32(s.colourB[e][i]);
  f.Int32(s.blurB[e]);
  f.Int32(s.colourBTime[e]);
  f.Int32(s.blurBTime[e]);
}

}  // namespace

bool SystemState::Write(SaveStream& stream) const { return WriteBlock(stream, stream.version); }

bool SystemState::WriteBlock(SaveStream& out, int version) const {
  SaveFields fields = SaveFields::Writing(out, version);
  // Writing only reads the fields.
  const_cast<SystemState&>(*this).Sync(fields);
  return fields.Ok();
}

bool SystemState::Read(SaveStream& in) {
  SaveFields fields = SaveFields::Reading(in);
  Sync(fields);
  return fields.Ok();
}

void SystemState::Sync(SaveFields& f) {
  f.Byte(saveByte0);
  f.Byte(saveByte1);
  f.Int32s({&playTimeSeconds, &saveInt0});
  f.Int32As(SavedSoundId(currentBgmId, 1), currentBgmId);
  f.Int32As(SavedSoundId(currentBgsId, 2), currentBgsId);
  // The frame-skip factor and mode of the running game stay: a reader passes over them.
  int32_t skipped = 0;
  f.Int32As(FloatBits(frameSkipFactor), skipped);
  f.Int32As(frameSkipMode, skipped);
  f.Int32s({&systemValue0, &messageX, &messageY, &choiceX, &choiceY, &decideSe, &cursorSe, &cancelSe,
              &initialChoiceCursor});
  for (int16_t* tone : {toneCurrent, toneTarget, toneStart})
    for (int c = 0; c < 3; ++c) f.Int16(tone[c]);
  f.Int16(toneRemaining);
  f.Int16(toneDuration);
  for (int16_t& v : flashColour) f.Int16(v);
  f.Int16(flashRemaining);
  f.Int16(flashDuration);
  f.Int32s({&textFontSize, &panoramaImage, &panoramaScrollX, &panoramaScrollY, &fogImage, &fogScrollX, &fogScrollY,
              &fogDrawMode, &fogOpacity});
  f.Byte(moveDuringEvents);
  f.Int16(partyValue);
  f.Int32s({&keyConfig.keyRepeatDelay, &keyConfig.keyRepeatInterval});
  for (int16_t* v : {&pageCursorX, &pageCursorY, &textInputX, &textInputY}) f.Int16(*v);
  f.Int32s({&textSpeed, &defaultTextSpeed, &messageOpenDelay});
  f.Byte(choiceFrameOption);
  if (!f.Since(97)) f.Int32As(0, skipped);  // a value the older forms carried here
  f.Int32(scrollValue);
  if (f.Since(98)) f.Int32s({&textShadowOffset, &mouseOperation});
  if (f.Since(100)) {
    f.Int32s({&transitionId, &transitionFrames});
    f.Byte(transitionWaitFlag);
    f.List(partyMemberTexts, 4, [&](std::string& t) { f.Text(t); });
    f.List(partyMemberIds, 4, [&](int& v) { f.Int32(v); });
    f.Int32(choiceCursorBlend);
    // The blend mode number is this value + 1: kept to the system variable's range.
    if (f.Reading() && f.Ok()) choiceCursorBlend = std::clamp(choiceCursorBlend, 0, 3);
    f.Int32s({&panoramaBlend, &fogBlend, &keyInputOption1, &keyInputOption2});
  }
  if (f.Since(101))
    for (int k = 0; k < 3; ++k) f.Int32s({&keyConfig.keys[k], &keyConfig.padBits[k]});
  if (f.Since(102)) f.Int16(followerSpacing);
  if (f.Since(103)) {
    f.ShortText(messagePrefix);
    f.ShortText(messageSuffix);
  }
  if (f.Since(104)) f.Int32(textValue28);
  if (f.Since(106)) f.Int32s({&bgmVolume, &bgsVolume, &seVolume});
  if (f.Since(108)) {
    f.ShortText(bgmFileName);
    for (int& v : bgmFileValues) f.Int32(v);
    f.ShortText(bgsFileName);
    for (int& v : bgsFileValues) f.Int32(v);
  }
  // Texts that may carry display codes are brought up from the old code form.
  constexpr bool kUpgradeCodes = true;
  if (f.Since(109)) {
    f.ShortText(panoramaFileName, kUpgradeCodes);
    f.ShortText(fogFileName, kUpgradeCodes);
    f.Byte(keyConfig.mouseCursorVisible);
  }
  if (f.Since(110)) f.Byte(followerOption);
  if (f.Since(119)) {
    f.ShortText(systemText1, kUpgradeCodes);
    f.ShortText(systemText3, kUpgradeCodes);
    f.ShortText(systemText2, kUpgradeCodes);
  }
  if (f.Since(121)) f.Int32(systemValue49);
  if (f.Since(122)) f.Int32(textInputOption);
  if (f.Since(124)) f.Int32(moveRouteOption);
  if (f.Since(126)) f.Int32(rubyFontSize);
  if (f.Since(128)) f.Int32(tileOption);
  if (f.Since(129)) f.Int32s({&pictureOption, &fontThickness});
  if (f.Since(130)) f.Int32(tileDrawOption);
  if (f.Since(131)) f.Int32(mapStateOption);
  if (f.Since(132)) f.Int32s({&characterSpeedX, &characterSpeedY, &cameraOffsetX, &cameraOffsetY});
  if (f.Since(134)) f.Byte(keyConfig.inputOption1);
  if (f.Since(136)) f.Byte(keyConfig.inputOption2);
  if (f.Since(137)) {
    f.Int32s({&drawOrderOption, &filterOn, &filterModeA, &filterModeB});
    SyncFilterValues(*this, 0, f);
    SyncFilterValues(*this, 1, f);
  }
  if (f.Since(138)) {
    f.Int32s({&tileMaskMode, &choiceMarginX, &choiceMarginY, &languageOverride});
    f.ExactText(windowTitleText);
    f.List(fontFaceRequests, 4, [&](std::string& face) { f.ExactText(face); });
  }
}
