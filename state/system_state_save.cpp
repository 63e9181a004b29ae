// The system state's block of a save body. Every item carries the first save-format version
// that holds it; a reader of an older save leaves the later items as they are (the loader reads
// into a freshly constructed record, so they keep their initial values).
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
template <typename Fn>
void ForFilterValues(const SystemState& s, int e, Fn fn) {
  for (int i = 0; i < 3; ++i) fn(s.colourA[e][i]);
  fn(s.blurA[e]);
  fn(s.colourATime[e]);
  fn(s.blurATime[e]);
  for (int i = 0; i < 3; ++i) fn(s.colourB[e][i]);
  fn(s.blurB[e]);
  fn(s.colourBTime[e]);
  fn(s.blurBTime[e]);
}

// A list sized by a count from the file: the count is checked against the bytes left before the
// list grows, so a damaged count cannot allocate more than the save holds.
template <typename T>
bool ReadListCount(SaveStream& in, std::vector<T>& list, int32_t& count, int64_t minEntryBytes) {
  if (!in.ReadInt32(count) || !in.CheckCount(count, minEntryBytes)) return false;
  if (list.size() < static_cast<size_t>(count)) list.resize(static_cast<size_t>(count));
  return true;
}

}  // namespace

bool SystemState::Write(SaveStream& stream) const { return WriteBlock(stream, stream.version); }

bool SystemState::WriteBlock(SaveStream& out, int version) const {
  auto i32 = [&](int v) { out.WriteInt32(v); };
  auto i16 = [&](int16_t v) { out.WriteInt16(v); };
  auto u8 = [&](uint8_t v) { out.WriteByte(v); };
  u8(saveByte0);
  u8(saveByte1);
  i32(playTimeSeconds);
  i32(saveInt0);
  i32(SavedSoundId(currentBgmId, 1));
  i32(SavedSoundId(currentBgsId, 2));
  i32(FloatBits(frameSkipFactor));
  i32(frameSkipMode);
  i32(systemValue0);
  for (int v : {messageX, messageY, choiceX, choiceY, decideSe, cursorSe, cancelSe, initialChoiceCursor}) i32(v);
  for (const int16_t* tone : {toneCurrent, toneTarget, toneStart})
    for (int c = 0; c < 3; ++c) i16(tone[c]);
  i16(toneRemaining);
  i16(toneDuration);
  for (int16_t v : flashColour) i16(v);
  i16(flashRemaining);
  i16(flashDuration);
  i32(textFontSize);
  for (int v : {panoramaImage, panoramaScrollX, panoramaScrollY, fogImage, fogScrollX, fogScrollY, fogDrawMode, fogOpacity})
    i32(v);
  u8(moveDuringEvents);
  i16(partyValue);
  i32(keyConfig.keyRepeatDelay);
  i32(keyConfig.keyRepeatInterval);
  for (int16_t v : {pageCursorX, pageCursorY, textInputX, textInputY}) i16(v);
  for (int v : {textSpeed, defaultTextSpeed, messageOpenDelay}) i32(v);
  u8(choiceFrameOption);
  if (version <= 96) i32(0);  // a value the older forms carried here
  i32(scrollValue);
  if (version >= 98) {
    i32(textShadowOffset);
    i32(mouseOperation);
  }
  if (version >= 100) {
    i32(transitionId);
    i32(transitionFrames);
    u8(transitionWaitFlag);
    i32(static_cast<int>(partyMemberTexts.size()));
    for (const std::string& t : partyMemberTexts) out.WriteText(t);
    i32(static_cast<int>(partyMemberIds.size()));
    for (int v : partyMemberIds) i32(v);
    for (int v : {choiceCursorBlend, panoramaBlend, fogBlend, keyInputOption1, keyInputOption2}) i32(v);
  }
  if (version >= 101) {
    for (int k = 0; k < 3; ++k) {
      i32(keyConfig.keys[k]);
      i32(keyConfig.padBits[k]);
    }
  }
  if (version >= 102) i16(followerSpacing);
  if (version >= 103) {
    out.WriteShortText(messagePrefix);
    out.WriteShortText(messageSuffix);
  }
  if (version >= 104) i32(textValue28);
  if (version >= 106) {
    for (int v : {bgmVolume, bgsVolume, seVolume}) i32(v);
  }
  if (version >= 108) {
    out.WriteShortText(bgmFileName);
    for (int v : bgmFileValues) i32(v);
    out.WriteShortText(bgsFileName);
    for (int v : bgsFileValues) i32(v);
  }
  if (version >= 109) {
    out.WriteShortText(panoramaFileName);
    out.WriteShortText(fogFileName);
    u8(keyConfig.mouseCursorVisible);
  }
  if (version >= 110) u8(followerOption);
  if (version >= 119) {
    out.WriteShortText(systemText1);
    out.WriteShortText(systemText3);
    out.WriteShortText(systemText2);
  }
  if (version >= 121) i32(systemValue49);
  if (version >= 122) i32(textInputOption);
  if (version >= 124) i32(moveRouteOption);
  if (version >= 126) i32(rubyFontSize);
  if (version >= 128) i32(tileOption);
  if (version >= 129) {
    i32(pictureOption);
    i32(fontThickness);
  }
  if (version >= 130) i32(tileDrawOption);
  if (version >= 131) i32(mapStateOption);
  if (version >= 132) {
    for (int v : {characterSpeedX, characterSpeedY, cameraOffsetX, cameraOffsetY}) i32(v);
  }
  if (version >= 134) u8(keyConfig.inputOption1);
  if (version >= 136) u8(keyConfig.inputOption2);
  if (version >= 137) {
    for (int v : {drawOrderOption, filterOn, filterModeA, filterModeB}) i32(v);
    ForFilterValues(*this, 0, i32);
    ForFilterValues(*this, 1, i32);
  }
  if (version >= 138) {
    for (int v : {tileMaskMode, choiceMarginX, choiceMarginY, languageOverride}) i32(v);
    out.WriteExactText(windowTitleText);
    i32(static_cast<int>(fontFaceRequests.size()));
    for (const std::string& face : fontFaceRequests) out.WriteExactText(face);
  }
  return !out.overrun;
}

bool SystemState::Read(SaveStream& in) {
  const int version = in.version;
  auto i32 = [&](int& v) { return in.ReadInt32(v); };
  auto i16 = [&](int16_t& v) { return in.ReadInt16(v); };
  auto u8 = [&](uint8_t& v) { return in.ReadByte(v); };
  auto all32 = [&](std::initializer_list<int*> fields) {
    for (int* f : fields)
      if (!in.ReadInt32(*f)) return false;
    return true;
  };
  int skipped = 0;
  if (!u8(saveByte0) || !u8(saveByte1) || !i32(playTimeSeconds) || !i32(saveInt0) || !i32(currentBgmId) ||
      !i32(currentBgsId))
    return false;
  // The frame-skip factor and mode of the running game stay.
  if (!i32(skipped) || !i32(skipped) || !i32(systemValue0)) return false;
  if (!all32({&messageX, &messageY, &choiceX, &choiceY, &decideSe, &cursorSe, &cancelSe, &initialChoiceCursor}))
    return false;
  for (int16_t* tone : {toneCurrent, toneTarget, toneStart})
    for (int c = 0; c < 3; ++c)
      if (!i16(tone[c])) return false;
  if (!i16(toneRemaining) || !i16(toneDuration)) return false;
  for (int16_t& v : flashColour)
    if (!i16(v)) return false;
  if (!i16(flashRemaining) || !i16(flashDuration) || !i32(textFontSize)) return false;
  if (!all32({&panoramaImage, &panoramaScrollX, &panoramaScrollY, &fogImage, &fogScrollX, &fogScrollY, &fogDrawMode,
              &fogOpacity}))
    return false;
  if (!u8(moveDuringEvents) || !i16(partyValue)) return false;
  if (!in.ReadInt32(keyConfig.keyRepeatDelay) || !in.ReadInt32(keyConfig.keyRepeatInterval)) return false;
  for (int16_t* v : {&pageCursorX, &pageCursorY, &textInputX, &textInputY})
    if (!i16(*v)) return false;
  if (!all32({&textSpeed, &defaultTextSpeed, &messageOpenDelay}) || !u8(choiceFrameOption)) return false;
  if (version <= 96 && !i32(skipped)) return false;
  if (!i32(scrollValue)) return false;
  if (version >= 98 && !all32({&textShadowOffset, &mouseOperation})) return false;
  if (version >= 100) {
    if (!all32({&transitionId, &transitionFrames}) || !u8(transitionWaitFlag)) return false;
    int32_t count = 0;
    if (!ReadListCount(in, partyMemberTexts, count, 4)) return false;
    for (int32_t k = 0; k < count; ++k)
      if (!in.ReadText(partyMemberTexts[static_cast<size_t>(k)])) return false;
    if (!ReadListCount(in, partyMemberIds, count, 4)) return false;
    for (int32_t k = 0; k < count; ++k)
      if (!in.ReadInt32(partyMemberIds[static_cast<size_t>(k)])) return false;
    // The blend mode number is this value + 1: kept to the system variable's range.
    if (!i32(choiceCursorBlend)) return false;
    choiceCursorBlend = std::clamp(choiceCursorBlend, 0, 3);
    if (!all32({&panoramaBlend, &fogBlend, &keyInputOption1, &keyInputOption2})) return false;
  }
  if (version >= 101) {
    for (int k = 0; k < 3; ++k)
      if (!in.ReadInt32(keyConfig.keys[k]) || !in.ReadInt32(keyConfig.padBits[k])) return false;
  }
  if (version >= 102 && !i16(followerSpacing)) return false;
  if (version >= 103 && (!in.ReadShortText(messagePrefix) || !in.ReadShortText(messageSuffix))) return false;
  if (version >= 104 && !i32(textValue28)) return false;
  if (version >= 106 && !all32({&bgmVolume, &bgsVolume, &seVolume})) return false;
  if (version >= 108) {
    if (!in.ReadShortText(bgmFileName) || !all32({&bgmFileValues[0], &bgmFileValues[1], &bgmFileValues[2]})) return false;
    if (!in.ReadShortText(bgsFileName) || !all32({&bgsFileValues[0], &bgsFileValues[1], &bgsFileValues[2]})) return false;
  }
  if (version >= 109) {
    if (!in.ReadShortText(panoramaFileName, true) || !in.ReadShortText(fogFileName, true)) return false;
    if (!u8(keyConfig.mouseCursorVisible)) return false;
  }
  if (version >= 110 && !u8(followerOption)) return false;
  if (version >= 119) {
    if (!in.ReadShortText(systemText1, true) || !in.ReadShortText(systemText3, true) ||
        !in.ReadShortText(systemText2, true))
      return false;
  }
  if (version >= 121 && !i32(systemValue49)) return false;
  if (version >= 122 && !i32(textInputOption)) return false;
  if (version >= 124 && !i32(moveRouteOption)) return false;
  if (version >= 126 && !i32(rubyFontSize)) return false;
  if (version >= 128 && !i32(tileOption)) return false;
  if (version >= 129 && !all32({&pictureOption, &fontThickness})) return false;
  if (version >= 130 && !i32(tileDrawOption)) return false;
  if (version >= 131 && !i32(mapStateOption)) return false;
  if (version >= 132 && !all32({&characterSpeedX, &characterSpeedY, &cameraOffsetX, &cameraOffsetY})) return false;
  if (version >= 134 && !u8(keyConfig.inputOption1)) return false;
  if (version >= 136 && !u8(keyConfig.inputOption2)) return false;
  if (version >= 137) {
    if (!all32({&drawOrderOption, &filterOn, &filterModeA, &filterModeB})) return false;
    for (int e = 0; e < 2; ++e) {
      if (!all32({&colourA[e][0], &colourA[e][1], &colourA[e][2], &blurA[e], &colourATime[e], &blurATime[e],
                  &colourB[e][0], &colourB[e][1], &colourB[e][2], &blurB[e], &colourBTime[e], &blurBTime[e]}))
        return false;
    }
  }
  if (version >= 138) {
    if (!all32({&tileMaskMode, &choiceMarginX, &choiceMarginY, &languageOverride})) return false;
    if (!in.ReadExactText(windowTitleText)) return false;
    int32_t count = 0;
    if (!ReadListCount(in, fontFaceRequests, count, 4)) return false;
    for (int32_t k = 0; k < count; ++k)
      if (!in.ReadExactText(fontFaceRequests[static_cast<size_t>(k)])) return false;
  }
  return true;
}
