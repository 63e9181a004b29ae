// What the sound manager's two source files share: the rows of the sound types, the sound mode,
// the saved record's fields of each music kind and the arithmetic of levels, tempos and fades.
#pragma once
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "services/startup_facts.h"
#include "services/game_settings.h"
#include "data/basic_data.h"
#include "data/database.h"
#include "services/safe_arithmetic.h"
#include "state/system_state.h"
#include "present/sound/sound_manager.h"

namespace sound_rows {

using enum SoundKind;

inline int Index(SoundKind kind) { return static_cast<int>(kind); }
inline bool ValidKind(SoundKind kind) { return Index(kind) >= 0 && Index(kind) <= 2; }


// Fade lengths in frames: a negative fade counts as 0; the count is fade + 1.
inline int FadeCount(int fade) {
  if (fade < 0) return 1;
  return fade == INT_MAX ? INT_MAX : fade + 1;
}

// baseFrequency x tempo / 100 in 64 bits; 0 or below asks for the sound's own rate (-1).
inline int TempoFrequency(int base, int tempo) {
  int64_t f = static_cast<int64_t>(base) * tempo / 100;
  return f <= 0 ? -1 : SaturateInt(f);
}

// value x correction / 100 in 64 bits.
inline int Corrected(int value, int correction) {
  return SaturateInt(static_cast<int64_t>(value) * correction / 100);
}

inline int SoundMode() { return gGameSettings.seAndBgm; }
inline bool MusicEnabled() { return SoundMode() == 2 || SoundMode() == 3; }
inline bool EffectsEnabled() { return SoundMode() == 1 || SoundMode() == 3; }

inline int TypeCount(SoundKind kind) { return std::max(0, gSystemDatabase.GetDataCount(Index(kind) + 1)); }
inline std::string RowName(SoundKind kind, int id) { return gSystemDatabase.GetString(Index(kind) + 1, id, 0); }
inline int RowInt(SoundKind kind, int id, int field) { return gSystemDatabase.GetInt(Index(kind) + 1, id, field); }

// The saved record's fields of a music kind (the BGS's for any kind but kBgm).
struct MusicRecord {
  int& currentId;
  std::string& fileName;
  int* fileValues;  // volume, tempo, loop start
  int& volume;      // the correction of system variable 100 or 101
  int& setting;
};

inline MusicRecord RecordOf(SoundKind kind) {
  SystemState& st = gSystemState;
  if (kind == kBgm) return {st.currentBgmId, st.bgmFileName, st.bgmFileValues, st.bgmVolume, gMusicSettings.bgmSetting};
  return {st.currentBgsId, st.bgsFileName, st.bgsFileValues, st.bgsVolume, gMusicSettings.bgsSetting};
}


}  // namespace sound_rows
