// The BGM and BGS channels of the sound manager: starting a row, stopping, the fades between the
// sound that plays and the one before it, and level and speed changes from outside. The two kinds
// share one path; where they differ (MIDI songs are BGM only, and a few steps the games rely on)
// the code says so.
#include <algorithm>

#include "services/text_utils.h"
#include "services/error_report.h"
#include "dict/message_dictionary.h"
#include "platform/dx.h"
#include "present/sound/midi_adapter.h"
#include "present/sound/sound_manager.h"
#include "present/sound/sound_rows.h"

using namespace sound_rows;

namespace {

int MidiVolume(double value) { return MapVolumeForDataVersion(TruncateToInt32(value)); }

// The outgoing sound's level r counts before the fade's end (of L), and the incoming one's.
int OutLevel(int r, int L, int from) { return TruncateToInt32(static_cast<double>(r) / L * from); }
int InLevel(int r, int L, int level, int from) {
  return TruncateToInt32(static_cast<double>(L - r) / L * level) + SaturateInt(static_cast<int64_t>(r) * from / L);
}

}  // namespace

// The loop start of a row: its field 3 in milliseconds, else the file's "LOOPSTART=" sample, else
// 0. True when the file's tags decide the loop (field 3 is 0).
bool SoundManager::SetLoopStart(int handle, int loopField) {
  if (loopField != 0) {
    DxSetSoundLoopStartTime(loopField, handle);
    return false;
  }
  const int start = LoopStartSample(handle);
  if (start != 0) DxSetSoundLoopStartSample(start, handle);
  else DxSetSoundLoopStartTime(0, handle);
  return true;
}

int SoundManager::RowFrequency(int handle, int tempo) const {
  return tempo != 0 ? TempoFrequency(BaseFrequency(handle), tempo) : -1;
}

// A row tempo other than 0 plays at baseFrequency x tempo / 100; 0 at the sound's own rate (100).
int SoundManager::SetTempo(int handle, int tempo) {
  DxSetSoundFrequency(RowFrequency(handle, tempo), handle);
  return tempo != 0 ? tempo : 100;
}

// --- Starting and stopping ----------------------------------------------------------------------

void SoundManager::PlayBgm(int id, int fade, int startPosition) {
  SystemState& st = gSystemState;
  MusicChannel& bgm = Channel(kBgm);
  if (id == st.currentBgmId) {
    if (id < 0) return;
    if (startPosition != 0) {
      if (bgm.midi) {
        MidiStop();
        MidiPlay(bgm.midiListNumber, startPosition, 0);
      } else {
        DxStopSound(bgm.handle, 0);
        DxSetSoundPosition(startPosition, bgm.handle);
        DxStartSound(bgm.handle, 3, 0);
      }
    }
    int v = RowInt(kBgm, id, 1);
    gMusicSettings.bgmSetting = v == 0 ? 100 : v;
    return;
  }
  if (bgm.fadingHandle != 0 && bgm.fadingHandle != LoadedHandle(kBgm, id < 0 ? kSoundIdStop : id)) CutFadeShort(kBgm);
  if (bgm.fadingMidi && !bgm.midi) {
    MidiStop();
    DxSleepPumping(1);
  }
  bgm.fadingMidi = bgm.midi;
  bgm.fadingHandle = bgm.handle;
  if (id == kSoundIdStop) {
    StopMusic(kBgm, fade);
    return;
  }
  st.currentBgmId = id;
  if (id < 0) return;
  const int rowMidi = id < static_cast<int>(midiFlag_.size()) ? midiFlag_[static_cast<size_t>(id)] : 0;
  if (rowMidi == 1) {
    if (!gStartup.midiEnabled) return;
    bgm.fadeOutFrom = bgm.level;
    bgm.midi = true;
    bgm.handle = 0;
    MidiSetMasterVolume(-127);
    int t = RowInt(kBgm, id, 2);
    bgm.tempo = t == 0 ? 100 : t;
    MidiSetMasterTempo(static_cast<float>(bgm.tempo * 0.01));
    int v = RowInt(kBgm, id, 1);
    if (v == 0) v = 100;
    bgm.level = Corrected(v, st.bgmVolume);
    gMusicSettings.bgmSetting = v;
    bgm.fadeInFrom = 0;
    bgm.fadeLeft = bgm.fadeLength = FadeCount(fade);
    int shift = std::clamp(RowInt(kBgm, id, 3), -24, 24);
    bgm.midiListNumber = id + 1;
    MidiPlay(id + 1, startPosition, shift);
    if (bgm.level == 0) {
      MidiPause();
      gMusicSettings.midiPaused = true;
    } else {
      gMusicSettings.midiPaused = false;
    }
    st.bgmFileName = RowName(kBgm, id);
    st.bgmFileValues[0] = v;
    st.bgmFileValues[1] = bgm.tempo;
    st.bgmFileValues[2] = 0;
    return;
  }
  if (rowMidi != 0) return;
  bgm.midi = false;
  // The outgoing music forgets its file-cache entry (so that file loads afresh when named again);
  // with the BGS kind nothing is deleted, so its fade goes on.
  if (bgm.fadingHandle != 0) UnloadSoundHandle(kBgs, bgm.fadingHandle);
  StartWaveRow(kBgm, id, fade, startPosition);
}

void SoundManager::PlayBgs(int id, int fade, int startPosition) {
  MusicChannel& bgs = Channel(kBgs);
  if (id == gSystemState.currentBgsId) return;
  // Unlike the BGM's, the fade goes on into a row not loaded yet and into an id below -1.
  const int next = id >= 0 ? LoadedHandle(kBgs, id) : 0;
  if (bgs.fadingHandle != 0 && (id == kSoundIdStop || (id >= 0 && next != 0 && next != bgs.fadingHandle)))
    CutFadeShort(kBgs);
  bgs.fadingHandle = bgs.handle;
  if (id == kSoundIdStop) {
    StopMusic(kBgs, fade);
    return;
  }
  if (id < kSoundIdStop) {
    SilenceMusic(kBgs, fade, gSystemState.bgsFileValues[0]);
    return;
  }
  StartWaveRow(kBgs, id, fade, startPosition);
}

// A new sound comes while the one before is still fading out: that one ends at once and is gone
// unless something still names it.
void SoundManager::CutFadeShort(SoundKind kind) {
  MusicChannel& channel = Channel(kind);
  DxSetSoundVolume(0, channel.fadingHandle);
  UnloadSoundHandle(kind, channel.fadingHandle);
  const int cut = channel.fadingHandle;
  channel.fadingHandle = 0;
  DeleteIfUnreferenced(cut);
}

// Id -1: the sound fades out; without a fade a row's sound is deleted at once.
void SoundManager::StopMusic(SoundKind kind, int fade) {
  MusicChannel& channel = Channel(kind);
  MusicRecord record = RecordOf(kind);
  channel.fadeOutFrom = channel.level;
  channel.midi = false;
  channel.level = 0;
  if (fade == 0 && record.currentId >= 0) {
    if (record.currentId < listBase[Index(kind)]) DeleteSoundHandle(channel.handle);
    // Kept as the data expects: a file BGM stopped so forgets its own frequency, a file BGS keeps it.
    if (kind == kBgm) baseFrequency_.erase(channel.handle);
    handleById_[Index(kind)][record.currentId] = 0;
  }
  record.currentId = kSoundIdStop;
  channel.handle = 0;
  channel.fadeLeft = channel.fadeLength = FadeCount(fade);
  channel.fadeInFrom = 0;
  record.fileName.clear();
}

// A row that did not load: the level and the saved values follow it, nothing else changes.
void SoundManager::RecordUnloadedRow(SoundKind kind, int id, int fade) {
  MusicChannel& channel = Channel(kind);
  MusicRecord record = RecordOf(kind);
  channel.fadeLeft = channel.fadeLength = FadeCount(fade);
  channel.level = RowInt(kind, id, 1);
  record.fileValues[0] = channel.level;
  record.fileValues[1] = channel.tempo;
  record.fileValues[2] = RowInt(kind, id, 3);
}

// Nothing plays from now: the sound before fades out as for a stop (without a fade it would play
// on unowned).
void SoundManager::SilenceMusic(SoundKind kind, int fade, int setting) {
  MusicChannel& channel = Channel(kind);
  MusicRecord record = RecordOf(kind);
  record.currentId = kSoundIdStop;
  channel.fadeOutFrom = channel.level;
  channel.level = 0;
  channel.handle = 0;
  channel.fadeInFrom = 0;
  record.setting = setting;
  record.fileName.clear();
  channel.fadeLeft = channel.fadeLength = FadeCount(fade);
}

// Loads row `id` and fades it in over the sound before. The kinds differ as the games expect: the
// BGM plays on when its row names the sound fading out, takes the file's loop end and counts a
// negative tempo as 0; the BGS plays at level 1 at least and saves the row's volume as it stands.
void SoundManager::StartWaveRow(SoundKind kind, int id, int fade, int startPosition) {
  MusicChannel& channel = Channel(kind);
  MusicRecord record = RecordOf(kind);
  if (!LoadSoundById(kind, id)) {
    RecordUnloadedRow(kind, id, fade);
    return;
  }
  if (LoadedHandle(kind, id) == 0) {
    if (kind == kBgm) {
      ShowErrorOverlay(true, LookupMessage("サウンドデータを正常に読み込めませんでした"), RowName(kind, id), "");
      SilenceMusic(kind, fade, 0);
    } else {
      SilenceMusic(kind, fade, record.fileValues[0]);
    }
    return;
  }
  record.currentId = id;
  channel.handle = LoadedHandle(kind, id);
  channel.fadeOutFrom = channel.level;
  int v = RowInt(kind, id, 1);
  if (v == 0) v = 100;
  channel.level = kind == kBgm ? Corrected(v, record.volume) : std::max(Corrected(v, record.volume), 1);
  record.setting = v;
  channel.fadeInFrom = 0;
  channel.fadeLeft = channel.fadeLength = FadeCount(fade);
  const int loopField = RowInt(kind, id, 3);
  if (SetLoopStart(channel.handle, loopField) && kind == kBgm) {
    const int end = LoopEndSample(channel.handle);
    if (end != 0) DxSetSoundLoopRange(end, channel.handle);
  }
  const int t = RowInt(kind, id, 2);
  channel.tempo = SetTempo(channel.handle, kind == kBgm && t < 0 ? 0 : t);
  const bool playsOn = kind == kBgm && channel.fadingHandle == channel.handle;
  if (kind == kBgm && !playsOn) DxSetSoundVolume(0, channel.handle);
  if (startPosition >= 1) {
    DxSetSoundPosition(startPosition, channel.handle);
    DxStartSound(channel.handle, 3, 0);
  } else if (!playsOn) {
    DxStartSound(channel.handle, 3, 1);
  }
  if (kind == kBgs) DxSetSoundVolume(0, channel.handle);
  record.fileName = RowName(kind, id);
  record.fileValues[0] = kind == kBgm ? v : RowInt(kind, id, 1);
  record.fileValues[1] = channel.tempo;
  record.fileValues[2] = loopField;
}

// The file named again is the one that plays: only its level and tempo move (and a start position
// restarts the BGM there).
void SoundManager::RetuneSameFile(SoundKind kind, int fade, int volume, int tempo, int startPosition) {
  MusicChannel& channel = Channel(kind);
  MusicRecord record = RecordOf(kind);
  channel.fadeLength = channel.fadeLeft = FadeCount(fade);
  channel.fadeInFrom = channel.fadeOutFrom = channel.level;
  channel.tempo = tempo;
  channel.level = Corrected(volume, record.volume);
  if (channel.midi) {
    MidiSetMasterTempo(static_cast<float>(tempo * 0.01));
    if (startPosition != 0) {
      MidiStop();
      MidiPlay(channel.midiListNumber, startPosition, 0);
    }
  } else {
    if (kind == kBgm && startPosition != 0) {
      DxStopSound(channel.handle, 0);
      DxSetSoundPosition(startPosition, channel.handle);
      DxStartSound(channel.handle, 3, 0);
    }
    DxSetSoundFrequency(TempoFrequency(baseFrequency_[channel.handle], tempo), channel.handle);
  }
  record.fileValues[0] = channel.level;
  record.fileValues[1] = channel.tempo;
}

// --- Level and speed from outside ---------------------------------------------------------------

void SoundManager::ChangeMusicLevel(SoundKind kind, int level, LevelChange how) {
  if (kind != kBgm && kind != kBgs) return;
  MusicChannel& channel = Channel(kind);
  if (how == LevelChange::kShortFade) {
    if (channel.fadeLeft < 0) channel.fadeLeft = channel.fadeLength = 3;
  } else if (how == LevelChange::kNextUpdate || channel.fadeLeft < 0) {
    channel.fadeLength = 1;
    channel.fadeLeft = 0;
  }
  channel.fadeInFrom = channel.level;
  channel.level = level;
}

void SoundManager::SetMusicSpeed(SoundKind kind, int percent) {
  if (kind != kBgm && kind != kBgs) return;
  const MusicChannel& channel = Music(kind);
  if (channel.midi) MidiSetMasterTempo(static_cast<float>(percent * 0.01));
  // The platform's own frequency stands for anything that is not a rate.
  if (channel.handle != 0) DxSetSoundFrequency(TempoFrequency(BaseFrequency(channel.handle), percent), channel.handle);
}

// --- Fades --------------------------------------------------------------------------------------

void SoundManager::UpdateMusicFade(SoundKind kind) {
  MusicChannel& channel = Channel(kind);
  if (channel.fadeLeft == -1) return;
  const SystemState& st = gSystemState;
  const int divisor = std::max(1, gScreenFacts.frameDivisor);
  const int r = std::max(channel.fadeLeft, 0);
  const int L = std::max(channel.fadeLength, std::max(r, 1));
  auto platformVolume = [this](int level) { return TruncateToInt32(level * volumeFactor_); };
  auto midiFadeOut = [&] {
    MidiSetMasterVolume(MidiVolume((channel.fadeOutFrom - 110) * 1.27 - static_cast<double>(L - r) * 127 / L));
    if (r == 0) MidiStop();
  };
  if (kind == kBgm && st.currentBgmId == kSoundIdStop) {
    // The BGM stopped: only the outgoing sound fades, and a wave one is stopped at the end.
    if (channel.fadingMidi) {
      midiFadeOut();
    } else if (channel.fadingHandle != 0) {
      DxSetSoundVolume(platformVolume(OutLevel(r, L, channel.fadeOutFrom)), channel.fadingHandle);
      if (r == 0) DxStopSound(channel.fadingHandle, 0);
    }
  } else {
    if (channel.fadingMidi && !channel.midi) {
      midiFadeOut();
    } else if (!channel.fadingMidi) {
      if (channel.fadingHandle == channel.handle) channel.fadingHandle = 0;
      if (channel.fadingHandle != 0)
        DxSetSoundVolume(platformVolume(OutLevel(r, L, channel.fadeOutFrom)), channel.fadingHandle);
    }
    if (channel.midi) {
      if ((channel.level == 0 || st.bgmVolume == 0) && r == 0) {
        if (!gMusicSettings.midiPaused) {
          MidiPause();
          gMusicSettings.midiPaused = true;
        }
      } else {
        if (gMusicSettings.midiPaused && channel.level != 0) {
          gMusicSettings.midiPaused = false;
          MidiRestart();
        }
        MidiSetMasterVolume(MidiVolume((static_cast<double>(L - r) / L * channel.level +
                                        SaturateInt(static_cast<int64_t>(r) * channel.fadeInFrom / L) - 110) *
                                       1.27));
      }
    } else if (channel.handle != 0) {
      DxSetSoundVolume(platformVolume(InLevel(r, L, channel.level, channel.fadeInFrom)), channel.handle);
    }
  }
  if (r == 0 && channel.fadingHandle != 0) {
    const int outgoing = channel.fadingHandle;
    UnloadSoundHandle(kind, outgoing);
    channel.fadingHandle = 0;
    // A sound that only a file cache held keeps running at volume 0 otherwise.
    DeleteIfUnreferenced(outgoing);
  }
  channel.fadeLeft = channel.fadeLeft <= 0 ? -1 : std::max(channel.fadeLeft - divisor, 0);
}
