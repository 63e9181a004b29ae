#include "present/sound/sound_manager.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "services/startup_facts.h"
#include "services/error_report.h"
#include "services/path_utils.h"
#include "services/game_settings.h"
#include "services/text_utils.h"
#include "data/basic_data.h"
#include "data/database.h"
#include "dict/message_dictionary.h"
#include "platform/dx.h"
#include "present/screen/screen_object.h"
#include "state/system_state.h"
#include "present/sound/midi_adapter.h"

// The caches are defined first so that they outlive the manager at exit.
std::map<std::string, int> gSoundFileCache[2];
SoundManager gSoundManager;

namespace {

constexpr const char* kLoadError = "音声ファイル読み込みエラー";

bool ValidKind(SoundKind kind) { return kind >= 0 && kind <= 2; }

int DataVersion() { return static_cast<int16_t>(gBasicData.Value(15)); }

int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// trunc(x), saturated to int (NaN gives 0).
int TruncToInt(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return INT_MAX;
  if (x <= -2147483648.0) return INT_MIN;
  return static_cast<int>(x);
}

// Fade lengths in frames: a negative fade counts as 0; the count is fade + 1.
int FadeCount(int fade) {
  if (fade < 0) return 1;
  return fade == INT_MAX ? INT_MAX : fade + 1;
}

// baseFrequency x tempo / 100 in 64 bits; 0 or below asks for the sound's own rate (-1).
int TempoFrequency(int base, int tempo) {
  int64_t f = static_cast<int64_t>(base) * tempo / 100;
  return f <= 0 ? -1 : ClampToInt(f);
}

// value x correction / 100 in 64 bits.
int Corrected(int value, int correction) {
  return ClampToInt(static_cast<int64_t>(value) * correction / 100);
}

int SoundMode() { return gSEandBGM; }
bool MusicEnabled() { return SoundMode() == 2 || SoundMode() == 3; }
bool EffectsEnabled() { return SoundMode() == 1 || SoundMode() == 3; }

int TypeCount(SoundKind kind) { return std::max(0, gSystemDatabase.GetDataCount(kind + 1)); }

std::string RowName(SoundKind kind, int id) { return gSystemDatabase.GetString(kind + 1, id, 0); }
int RowInt(SoundKind kind, int id, int field) { return gSystemDatabase.GetInt(kind + 1, id, field); }

// That the last five characters contain a four-character text: it begins at the fifth or fourth
// position from the end.
bool TailHas(const std::string& s, const char* text) {
  if (s.size() < 5) return false;
  return s.compare(s.size() - 5, 4, text) == 0 || s.compare(s.size() - 4, 4, text) == 0;
}
bool TailIsMidi(const std::string& s) { return TailHas(s, ".mid") || TailHas(s, ".MID"); }

// Reads a whole opened file and closes it; false when its size is 0 or less or a read falls short.
bool ReadOpenedFile(int file, std::vector<unsigned char>* out) {
  int64_t size = DxFileHandleSize(file);
  bool ok = size > 0 && size <= INT32_MAX;
  if (ok) {
    out->resize(static_cast<size_t>(size));
    ok = DxFileRead(out->data(), size, file) == size;
  }
  DxDeleteHandle(file);
  if (!ok) out->clear();
  return ok;
}

void Report(const std::string& line1, const std::string& line2, const std::string& line3) {
  ShowErrorOverlay(true, line1, line2, line3);
}

int MidiVolume(double value) { return MapVolumeForDataVersion(TruncToInt(value)); }

}  // namespace

// --- Construction -------------------------------------------------------------------------------

SoundManager::SoundManager() {
  gSoundFileCache[0].clear();
  gSoundFileCache[1].clear();
}

SoundManager::~SoundManager() {
  DxDeleteAllSounds(0);
  seQueue.clear();
  gSoundFileCache[0].clear();
  gSoundFileCache[1].clear();
}

void SoundManager::MoveAssign(SoundManager&& source) { *this = std::move(source); }

int SoundManager::SizeLoadedTables() {
  midiFlag.assign(static_cast<size_t>(TypeCount(0)) + 20, 0);
  volumeFactor = 2.5;
  return 1;
}

int SoundManager::Reset() {
  midiFlag.assign(static_cast<size_t>(TypeCount(0)) + 20, 0);
  ReleaseSounds(true);
  fadingBgmHandle = bgmHandle = fadingBgsHandle = bgsHandle = 0;
  bgmFadeLeft = bgsFadeLeft = bgmFadeLength = bgsFadeLength = -1;
  bgmLevel = bgsLevel = bgmTempo = bgsTempo = 100;
  midiFilesPreloaded = false;
  bgmIsMidi = false;
  loadedSeCount = 0;
  gSoundFileCache[0].clear();
  gSoundFileCache[1].clear();
  seQueue.clear();
  supersededSe.clear();
  return 1;
}

// --- Handles ------------------------------------------------------------------------------------

int SoundManager::HandleOf(SoundKind kind, int id) const {
  if (!ValidKind(kind)) return 0;
  auto it = handleById[kind].find(id);
  return it == handleById[kind].end() ? 0 : it->second;
}

bool SoundManager::HandleReferenced(int handle) const {
  if (handle == bgmHandle || handle == fadingBgmHandle || handle == bgsHandle || handle == fadingBgsHandle)
    return true;
  for (const auto& table : handleById)
    for (const auto& [id, h] : table)
      if (h == handle) return true;
  for (const auto& cache : gSoundFileCache)
    for (const auto& [path, h] : cache)
      if (h == handle) return true;
  if (std::find(seQueue.handle.begin(), seQueue.handle.end(), handle) != seQueue.handle.end()) return true;
  return std::find(supersededSe.begin(), supersededSe.end(), handle) != supersededSe.end();
}

void SoundManager::DeleteSoundHandle(int handle) {
  if (handle <= 0) return;
  DxStopSound(handle, 0);
  DxDeleteImage(handle, 0);
  baseFrequency.erase(handle);
  loopStartSample.erase(handle);
  loopEndSample.erase(handle);
}

void SoundManager::DeleteIfUnreferenced(int handle) {
  if (handle <= 0 || HandleReferenced(handle)) return;
  DeleteSoundHandle(handle);
}

// --- Loading by database row --------------------------------------------------------------------

bool SoundManager::LoadSoundById(SoundKind kind, int id) {
  if (id == -1) return true;
  if (!ValidKind(kind) || id < 0 || id >= TypeCount(kind)) return false;
  if (kind <= 1 ? !MusicEnabled() : !EffectsEnabled()) return true;
  if (kind == 0 && id < static_cast<int>(midiFlag.size()) && midiFlag[static_cast<size_t>(id)] == 1) return false;
  if (id >= gScreen.soundBaseCounts[kind]) return true;
  if (kind <= 1) {
    DxSetSoundLoadOption(0);
    DxSetSoundHoldMode(2);
  } else {
    DxSetSoundLoadOption(1);
    DxSetSoundHoldMode(0);
  }
  if (HandleOf(kind, id) != 0) return true;
  const int type = kind + 1;
  const std::string name = RowName(kind, id);
  const std::string path = gDataRoot + name;
  int file = IsSafeRelativePath(name, false) ? DxFileOpen(path.c_str(), 0) : 0;
  if (file <= 0) {
    if (name.empty()) {
      Report(LookupMessage(kLoadError),
             FormatText(LookupMessage("ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d のファイル名を読み込もうとしましたが空欄です。ファイル名を設定してください。"),
                        {FormatInt(type), FormatInt(id)}),
             DescribeProcessingPoint());
    } else {
      Report(LookupMessage(kLoadError),
             FormatText(LookupMessage("ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d:%s が見つかりません"), {FormatInt(type), FormatInt(id), path}),
             DescribeProcessingPoint());
    }
    return false;
  }
  std::vector<unsigned char> image;
  if (!ReadOpenedFile(file, &image)) return false;
  if (kind == 1 && (name.find(".mid") != std::string::npos || name.find(".MID") != std::string::npos)) {
    Report(LookupMessage("音声ファイル読み込みエラー  BGSにMIDIが設定されています"), name, DescribeProcessingPoint());
    return false;
  }
  if (kind == 2 && (name.find(".mid") != std::string::npos || name.find(".MID") != std::string::npos)) {
    Report(LookupMessage("音声ファイル読み込みエラー　SEにMIDIが設定されています"), name, DescribeProcessingPoint());
    return false;
  }
  int handle = DxLoadSound(image.data(), static_cast<int64_t>(image.size()), 3, -1);
  if (handle == -1) return false;
  handleById[kind][id] = handle;
  baseFrequency[handle] = DxGetSoundFrequency(handle);
  if (kind <= 1) {
    ReadOggLoopTags(handle, image);
  } else {
    ++loadedSeCount;
    BoundLoadedEffects(id);
  }
  return true;
}

// Above kMaxLoadedEffects loaded effects, the least recently played one that no queue entry
// holds is unloaded (never the one just loaded).
void SoundManager::BoundLoadedEffects(int keepId) {
  if (loadedSeCount <= kMaxLoadedEffects) return;
  int loaded = 0;
  for (const auto& [id, h] : handleById[2])
    if (h != 0 && id < gScreen.soundBaseCounts[2]) ++loaded;
  loadedSeCount = loaded;
  while (loadedSeCount > kMaxLoadedEffects) {
    int victim = -1;
    uint64_t oldest = UINT64_MAX;
    for (const auto& [id, h] : handleById[2]) {
      if (h == 0 || id == keepId || id >= gScreen.soundBaseCounts[2]) continue;
      if (std::find(seQueue.handle.begin(), seQueue.handle.end(), h) != seQueue.handle.end()) continue;
      auto it = seLastPlayed.find(id);
      uint64_t when = it == seLastPlayed.end() ? 0 : it->second;
      if (when < oldest) {
        oldest = when;
        victim = id;
      }
    }
    if (victim < 0) return;
    UnloadSound(2, victim);
    --loadedSeCount;
  }
}

void SoundManager::ReadOggLoopTags(int handle, const std::vector<unsigned char>& image) {
  const size_t n = image.size();
  const size_t scan = std::min<size_t>(n, 1000);
  // Digits are read in 64 bits and capped at INT_MAX.
  auto digits = [&](size_t at) {
    int64_t value = 0;
    while (at < n && image[at] >= '0' && image[at] <= '9') {
      value = std::min<int64_t>(value * 10 + (image[at] - '0'), INT_MAX);
      ++at;
    }
    return value;
  };
  auto matches = [&](size_t at, const char* text, size_t len) {
    return at + len <= n && std::equal(text, text + len, image.begin() + static_cast<std::ptrdiff_t>(at));
  };
  int64_t start = 0, length = 0;
  for (size_t i = 0; i < scan; ++i) {
    if (image[i] != 'L') continue;
    if (matches(i, "LOOPSTART=", 10)) start = digits(i + 10);
    else if (matches(i, "LOOPLENGTH=", 11)) length = digits(i + 11);
  }
  if (start != 0) loopStartSample[handle] = static_cast<int>(start);
  if (length != 0) loopEndSample[handle] = static_cast<int>(std::min<int64_t>(start + length, INT_MAX));
}

void SoundManager::PreloadMidiFiles() {
  if (midiFlag.empty()) SizeLoadedTables();
  const int defined = std::min(gScreen.soundBaseCounts[0], TypeCount(0));
  for (int i = 0; i < defined; ++i) {
    const std::string name = RowName(0, i);
    const std::string path = gGameFolder + name;
    if (!TailIsMidi(path)) continue;
    if (static_cast<size_t>(i) >= midiFlag.size()) midiFlag.resize(static_cast<size_t>(i) + 1, 0);
    int file = IsSafeRelativePath(name, false) ? DxFileOpen((gDataRoot + name).c_str(), 0) : 0;
    if (file <= 0) {
      Report(LookupMessage("MIDI読み込みエラー"),
             FormatText(LookupMessage("[初期化]MIDIファイル Type%d-%d:%s が見つかりません\n"), {"1", FormatInt(i), name}),
             "");
      midiFlag[static_cast<size_t>(i)] = -1;
      continue;
    }
    if (gMidiEnabled) {
      std::vector<unsigned char> image;
      if (ReadOpenedFile(file, &image)) MidiAddListFromMemory(image.data(), static_cast<int64_t>(image.size()), i + 1);
    } else {
      DxDeleteHandle(file);
    }
    midiFlag[static_cast<size_t>(i)] = 1;
  }
  midiFilesPreloaded = true;
}

void SoundManager::UnloadSoundHandle(SoundKind kind, int handle) {
  if (handle == 0 || !ValidKind(kind)) return;
  if (kind == 0 && handle == bgmHandle) return;
  if (kind == 1 && handle == bgsHandle) return;
  const int count = TypeCount(kind);
  for (auto& [id, h] : handleById[kind]) {
    if (id >= count || h != handle) continue;
    h = 0;
    DeleteSoundHandle(handle);
    break;
  }
  auto& cache = gSoundFileCache[kind / 2];
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->second == handle) {
      cache.erase(it);
      break;
    }
  }
  // A handle only the cache named (a file sound whose row was cleared) is deleted once nothing
  // else names it.
  DeleteIfUnreferenced(handle);
}

bool SoundManager::UnloadSound(SoundKind kind, int id) {
  if (id < 0 || !ValidKind(kind)) return false;
  const int handle = HandleOf(kind, id);
  if (handle == 0 || handle == bgmHandle || handle == bgsHandle) return false;
  DeleteSoundHandle(handle);
  handleById[kind][id] = 0;
  if (id >= gScreen.soundBaseCounts[kind]) {
    auto& cache = gSoundFileCache[kind / 2];
    auto it = cache.find(gGameFolder + RowName(kind, id));
    if (it != cache.end()) {
      int cached = it->second;
      cache.erase(it);
      if (cached != handle) DeleteIfUnreferenced(cached);
    }
  }
  return true;
}

int SoundManager::ClearPlayingSe() {
  seQueue.clear();
  return 1;
}

int SoundManager::ReleaseSounds(bool all) {
  for (int kind = 0; kind < 3; ++kind) {
    const int count = TypeCount(kind);
    for (auto& [id, h] : handleById[kind]) {
      if (id >= count || h == 0) continue;
      const int handle = h;
      if (!all) {
        if (DxIsSoundPlaying(handle) != 0) continue;
        if (kind == 2 && std::find(seQueue.handle.begin(), seQueue.handle.end(), handle) != seQueue.handle.end()) continue;
        // The current and fading music keep their handles even while silent.
        if (handle == bgmHandle || handle == fadingBgmHandle || handle == bgsHandle || handle == fadingBgsHandle) continue;
      }
      DeleteSoundHandle(handle);
      h = 0;
      auto& cache = gSoundFileCache[kind / 2];
      for (auto it = cache.begin(); it != cache.end();) it = it->second == handle ? cache.erase(it) : std::next(it);
    }
  }
  if (all) {
    DxDeleteAllSounds(0);
    gSoundFileCache[0].clear();
    gSoundFileCache[1].clear();
    baseFrequency.clear();
    loopStartSample.clear();
    loopEndSample.clear();
  }
  return 1;
}

int SoundManager::CountLoadedSounds() const {
  int n = 0;
  for (int kind = 0; kind < 3; ++kind) {
    const int count = TypeCount(kind);
    for (const auto& [id, h] : handleById[kind])
      if (id < count && h != 0) ++n;
  }
  return n;
}

// --- Playing ------------------------------------------------------------------------------------

// The loop start of a row: its field 3 in milliseconds, else the file's "LOOPSTART=" sample, else
// 0. True when the file's tags decide the loop (field 3 is 0).
bool SoundManager::SetLoopStart(int handle, int loopField) {
  if (loopField != 0) {
    DxSetSoundLoopStartTime(loopField, handle);
    return false;
  }
  auto ls = loopStartSample.find(handle);
  if (ls != loopStartSample.end() && ls->second != 0) DxSetSoundLoopStartSample(ls->second, handle);
  else DxSetSoundLoopStartTime(0, handle);
  return true;
}

// A row tempo other than 0 plays at baseFrequency x tempo / 100; 0 at the sound's own rate (100).
int SoundManager::SetTempo(int handle, int tempo) {
  auto base = baseFrequency.find(handle);
  DxSetSoundFrequency(tempo != 0 ? TempoFrequency(base == baseFrequency.end() ? 0 : base->second, tempo) : -1, handle);
  return tempo != 0 ? tempo : 100;
}

void SoundManager::Play(SoundKind kind, int id, int fade, int startPosition, int tag) {
  if (!ValidKind(kind)) return;
  if (kind <= 1 && !MusicEnabled()) {
    if (id >= -1) (kind == 0 ? gSystemState.currentBgmId : gSystemState.currentBgsId) = id;
    return;
  }
  if (kind == 2 && !EffectsEnabled()) return;
  if (id == 65535) id = -1;
  if (id >= TypeCount(kind)) return;  // no such row
  if (!midiFilesPreloaded) PreloadMidiFiles();
  if (kind == 0) PlayBgm(id, fade, startPosition);
  else if (kind == 1) PlayBgs(id, fade, startPosition);
  else PlaySe(id, fade, tag);
}

void SoundManager::PlayBgm(int id, int fade, int startPosition) {
  SystemState& st = gSystemState;
  if (id == st.currentBgmId) {
    if (id < 0) return;
    if (startPosition != 0) {
      if (bgmIsMidi) {
        MidiStop();
        MidiPlay(bgmMidiListNumber, startPosition, 0);
      } else {
        DxStopSound(bgmHandle, 0);
        DxSetSoundPosition(startPosition, bgmHandle);
        DxStartSound(bgmHandle, 3, 0);
      }
    }
    int v = RowInt(0, id, 1);
    gScreen.bgmSetting = v == 0 ? 100 : v;
    return;
  }
  if (fadingBgmHandle != 0 && fadingBgmHandle != HandleOf(0, id < 0 ? -1 : id)) {
    DxSetSoundVolume(0, fadingBgmHandle);
    UnloadSoundHandle(0, fadingBgmHandle);
    // Cut short: the outgoing music is gone unless something still names it.
    int cut = fadingBgmHandle;
    fadingBgmHandle = 0;
    DeleteIfUnreferenced(cut);
  }
  if (fadingBgmIsMidi && !bgmIsMidi) {
    MidiStop();
    DxSleepPumping(1);
  }
  fadingBgmIsMidi = bgmIsMidi;
  fadingBgmHandle = bgmHandle;
  if (id == -1) {
    bgmFadeOutFrom = bgmLevel;
    bgmIsMidi = false;
    bgmLevel = 0;
    if (fade == 0 && st.currentBgmId >= 0) {
      if (st.currentBgmId < gScreen.soundBaseCounts[0]) DeleteSoundHandle(bgmHandle);
      baseFrequency.erase(bgmHandle);
      handleById[0][st.currentBgmId] = 0;
    }
    st.currentBgmId = -1;
    bgmHandle = 0;
    bgmFadeLeft = bgmFadeLength = FadeCount(fade);
    bgmFadeInFrom = 0;
    st.bgmFileName.clear();
    return;
  }
  st.currentBgmId = id;
  if (id < 0) return;
  const int rowMidi = id < static_cast<int>(midiFlag.size()) ? midiFlag[static_cast<size_t>(id)] : 0;
  if (rowMidi == 1) {
    if (!gMidiEnabled) return;
    bgmFadeOutFrom = bgmLevel;
    bgmIsMidi = true;
    bgmHandle = 0;
    MidiSetMasterVolume(-127);
    int t = RowInt(0, id, 2);
    bgmTempo = t == 0 ? 100 : t;
    MidiSetMasterTempo(static_cast<float>(bgmTempo * 0.01));
    int v = RowInt(0, id, 1);
    if (v == 0) v = 100;
    bgmLevel = Corrected(v, st.bgmVolume);
    gScreen.bgmSetting = v;
    bgmFadeInFrom = 0;
    bgmFadeLeft = bgmFadeLength = FadeCount(fade);
    int shift = std::clamp(RowInt(0, id, 3), -24, 24);
    bgmMidiListNumber = id + 1;
    MidiPlay(id + 1, startPosition, shift);
    if (bgmLevel == 0) {
      MidiPause();
      gScreen.midiPaused = true;
    } else {
      gScreen.midiPaused = false;
    }
    st.bgmFileName = RowName(0, id);
    st.bgmFileValues[0] = v;
    st.bgmFileValues[1] = bgmTempo;
    st.bgmFileValues[2] = 0;
    return;
  }
  if (rowMidi != 0) return;
  bgmIsMidi = false;
  // The outgoing music forgets its file-cache entry (so that file loads afresh when named again);
  // with the BGS kind nothing is deleted, so its fade goes on.
  if (fadingBgmHandle != 0) UnloadSoundHandle(1, fadingBgmHandle);
  if (!LoadSoundById(0, id)) {
    bgmFadeLeft = bgmFadeLength = FadeCount(fade);
    bgmLevel = RowInt(0, id, 1);
    st.bgmFileValues[0] = bgmLevel;
    st.bgmFileValues[1] = bgmTempo;
    st.bgmFileValues[2] = RowInt(0, id, 3);
    return;
  }
  if (HandleOf(0, id) == 0) {
    Report(LookupMessage("サウンドデータを正常に読み込めませんでした"), RowName(0, id), "");
    st.currentBgmId = -1;
    bgmFadeOutFrom = bgmLevel;
    bgmLevel = 0;
    bgmHandle = 0;
    bgmFadeInFrom = 0;
    gScreen.bgmSetting = 0;
    st.bgmFileName.clear();
    // The music before fades out as for a stop; without a fade it would play on unowned.
    bgmFadeLeft = bgmFadeLength = FadeCount(fade);
    return;
  }
  bgmHandle = HandleOf(0, id);
  bgmFadeOutFrom = bgmLevel;
  int v = RowInt(0, id, 1);
  if (v == 0) v = 100;
  bgmLevel = Corrected(v, st.bgmVolume);
  gScreen.bgmSetting = v;
  bgmFadeInFrom = 0;
  bgmFadeLeft = bgmFadeLength = FadeCount(fade);
  const int loopField = RowInt(0, id, 3);
  if (SetLoopStart(bgmHandle, loopField)) {
    auto le = loopEndSample.find(bgmHandle);
    if (le != loopEndSample.end() && le->second != 0) DxSetSoundLoopRange(le->second, bgmHandle);
  }
  const int t = RowInt(0, id, 2);
  bgmTempo = SetTempo(bgmHandle, t > 0 ? t : 0);
  if (fadingBgmHandle != bgmHandle) DxSetSoundVolume(0, bgmHandle);
  if (startPosition >= 1) {
    DxSetSoundPosition(startPosition, bgmHandle);
    DxStartSound(bgmHandle, 3, 0);
  } else if (fadingBgmHandle != bgmHandle) {
    DxStartSound(bgmHandle, 3, 1);
  }
  st.bgmFileName = RowName(0, id);
  st.bgmFileValues[0] = v;
  st.bgmFileValues[1] = bgmTempo;
  st.bgmFileValues[2] = loopField;
}

void SoundManager::PlayBgs(int id, int fade, int startPosition) {
  SystemState& st = gSystemState;
  if (id == st.currentBgsId) return;
  if (fadingBgsHandle != 0 && (id == -1 || (id >= 0 && HandleOf(1, id) != 0 && HandleOf(1, id) != fadingBgsHandle))) {
    DxSetSoundVolume(0, fadingBgsHandle);
    UnloadSoundHandle(1, fadingBgsHandle);
    int cut = fadingBgsHandle;
    fadingBgsHandle = 0;
    DeleteIfUnreferenced(cut);
  }
  fadingBgsHandle = bgsHandle;
  auto resetToNone = [&] {
    st.currentBgsId = -1;
    bgsFadeOutFrom = bgsLevel;
    bgsLevel = 0;
    bgsHandle = 0;
    bgsFadeLeft = bgsFadeLength = FadeCount(fade);
    bgsFadeInFrom = 0;
    gScreen.bgsSetting = st.bgsFileValues[0];
    st.bgsFileName.clear();
  };
  if (id == -1) {
    bgsFadeOutFrom = bgsLevel;
    bgsLevel = 0;
    if (fade == 0 && st.currentBgsId >= 0) {
      if (st.currentBgsId < gScreen.soundBaseCounts[1]) DeleteSoundHandle(bgsHandle);
      handleById[1][st.currentBgsId] = 0;
    }
    st.currentBgsId = -1;
    bgsHandle = 0;
    bgsFadeLeft = bgsFadeLength = FadeCount(fade);
    bgsFadeInFrom = 0;
    st.bgsFileName.clear();
    return;
  }
  if (id < -1) {
    resetToNone();
    return;
  }
  if (!LoadSoundById(1, id)) {
    bgsFadeLeft = bgsFadeLength = FadeCount(fade);
    bgsLevel = RowInt(1, id, 1);
    st.bgsFileValues[0] = bgsLevel;
    st.bgsFileValues[1] = bgsTempo;
    st.bgsFileValues[2] = RowInt(1, id, 3);
    return;
  }
  if (HandleOf(1, id) == 0) {
    resetToNone();
    return;
  }
  st.currentBgsId = id;
  bgsHandle = HandleOf(1, id);
  bgsFadeOutFrom = bgsLevel;
  int v = RowInt(1, id, 1);
  if (v == 0) v = 100;
  bgsFadeInFrom = 0;
  bgsLevel = std::max(Corrected(v, st.bgsVolume), 1);
  bgsFadeLeft = bgsFadeLength = FadeCount(fade);
  gScreen.bgsSetting = v;
  const int loopField = RowInt(1, id, 3);
  SetLoopStart(bgsHandle, loopField);
  bgsTempo = SetTempo(bgsHandle, RowInt(1, id, 2));
  if (startPosition >= 1) {
    DxSetSoundPosition(startPosition, bgsHandle);
    DxStartSound(bgsHandle, 3, 0);
  } else {
    DxStartSound(bgsHandle, 3, 1);
  }
  DxSetSoundVolume(0, bgsHandle);
  st.bgsFileName = RowName(1, id);
  st.bgsFileValues[0] = RowInt(1, id, 1);
  st.bgsFileValues[1] = bgsTempo;
  st.bgsFileValues[2] = loopField;
}

void SoundManager::PlaySe(int id, int delay, int tag) {
  const int seVolume = gSystemState.seVolume;
  if (seVolume <= 0) return;
  if (id >= 0) LoadSoundById(2, id);
  if (id == -1) {
    if (delay == 0) StopSe(tag);
    else seQueue.push_back(-1, delay, tag);
    return;
  }
  if (id < 0) return;
  seLastPlayed[id] = ++sePlayCounter;
  const int loaded = HandleOf(2, id);
  int handle = loaded;
  if (tag != 0) {
    handle = DxCloneSound(loaded, 1);
    if (handle == -1) return;
  }
  seQueue.push_back(handle, delay, tag);
  const int v = RowInt(2, id, 1);
  int level = v != 0 ? std::max(Corrected(v, seVolume), 1) : Corrected(100, seVolume);
  DxSetSoundVolume(TruncToInt(level * volumeFactor), handle);
  const int t = RowInt(2, id, 2);
  auto base = baseFrequency.find(loaded);
  DxSetSoundFrequency(t != 0 ? TempoFrequency(base == baseFrequency.end() ? 0 : base->second, t) : -1, handle);
}

void SoundManager::StopSe(int tag) {
  for (size_t i = 0; i < seQueue.size();) {
    if (tag != -1 && seQueue.tag[i] != tag) {
      ++i;
      continue;
    }
    const int handle = seQueue.handle[i];
    const int entryTag = seQueue.tag[i];
    seQueue.erase(i);
    if (handle == -1) continue;
    DxStopSound(handle, 0);
    if (entryTag != 0) DxDeleteImage(handle, 0);
  }
  if (tag == 0 || tag == -1) {
    const int count = TypeCount(2);
    for (const auto& [id, h] : handleById[2])
      if (id < count && h != 0) DxStopSound(h, 0);
    std::vector<int> superseded;
    superseded.swap(supersededSe);
    for (int h : superseded) {
      if (DxIsSoundPlaying(h) != 0) DxStopSound(h, 0);
      DeleteIfUnreferenced(h);
    }
  }
}

void SoundManager::UpdateFades() {
  const SystemState& st = gSystemState;
  volumeFactor = DataVersion() > 210 ? 2.5 : 1.0;
  const int divisor = std::max(1, gFrameDivisor);
  auto outLevel = [](int r, int L, int from) { return TruncToInt(static_cast<double>(r) / L * from); };
  auto inLevel = [](int r, int L, int level, int from) {
    return TruncToInt(static_cast<double>(L - r) / L * level) + ClampToInt(static_cast<int64_t>(r) * from / L);
  };
  auto platformVolume = [this](int level) { return TruncToInt(level * volumeFactor); };
  auto countDown = [divisor](int& left) { left = left <= 0 ? -1 : std::max(left - divisor, 0); };

  if (bgmFadeLeft != -1) {
    const int r = std::max(bgmFadeLeft, 0);
    const int L = std::max(bgmFadeLength, std::max(r, 1));
    auto midiFadeOut = [&] {
      MidiSetMasterVolume(MidiVolume((bgmFadeOutFrom - 110) * 1.27 - static_cast<double>(L - r) * 127 / L));
      if (r == 0) MidiStop();
    };
    if (st.currentBgmId == -1) {
      if (fadingBgmIsMidi) {
        midiFadeOut();
      } else if (fadingBgmHandle != 0) {
        DxSetSoundVolume(platformVolume(outLevel(r, L, bgmFadeOutFrom)), fadingBgmHandle);
        if (r == 0) DxStopSound(fadingBgmHandle, 0);
      }
    } else {
      if (fadingBgmIsMidi && !bgmIsMidi) {
        midiFadeOut();
      } else if (!fadingBgmIsMidi) {
        if (fadingBgmHandle == bgmHandle) fadingBgmHandle = 0;
        if (fadingBgmHandle != 0) DxSetSoundVolume(platformVolume(outLevel(r, L, bgmFadeOutFrom)), fadingBgmHandle);
      }
      if (bgmIsMidi) {
        if ((bgmLevel == 0 || st.bgmVolume == 0) && r == 0) {
          if (!gScreen.midiPaused) {
            MidiPause();
            gScreen.midiPaused = true;
          }
        } else {
          if (gScreen.midiPaused && bgmLevel != 0) {
            gScreen.midiPaused = false;
            MidiRestart();
          }
          MidiSetMasterVolume(MidiVolume(
              (static_cast<double>(L - r) / L * bgmLevel + ClampToInt(static_cast<int64_t>(r) * bgmFadeInFrom / L) - 110) * 1.27));
        }
      } else if (bgmHandle != 0) {
        DxSetSoundVolume(platformVolume(inLevel(r, L, bgmLevel, bgmFadeInFrom)), bgmHandle);
      }
    }
    if (r == 0 && fadingBgmHandle != 0) {
      const int outgoing = fadingBgmHandle;
      UnloadSoundHandle(0, outgoing);
      fadingBgmHandle = 0;
      DeleteIfUnreferenced(outgoing);
    }
    countDown(bgmFadeLeft);
  }

  if (bgsFadeLeft != -1) {
    const int r = std::max(bgsFadeLeft, 0);
    const int L = std::max(bgsFadeLength, std::max(r, 1));
    if (fadingBgsHandle == bgsHandle) fadingBgsHandle = 0;
    if (fadingBgsHandle != 0) DxSetSoundVolume(platformVolume(outLevel(r, L, bgsFadeOutFrom)), fadingBgsHandle);
    if (bgsHandle != 0) DxSetSoundVolume(platformVolume(inLevel(r, L, bgsLevel, bgsFadeInFrom)), bgsHandle);
    if (r == 0 && fadingBgsHandle != 0) {
      const int outgoing = fadingBgsHandle;
      UnloadSoundHandle(1, outgoing);
      fadingBgsHandle = 0;
      // A BGS that only a file cache held keeps running at volume 0 otherwise.
      DeleteIfUnreferenced(outgoing);
    }
    countDown(bgsFadeLeft);
  }

  // Start pass: due effects start; a due stop request stops its tag and the pass goes on.
  for (size_t i = 0; i < seQueue.size();) {
    if (seQueue.delay[i] != 0) {
      ++i;
      continue;
    }
    if (seQueue.handle[i] == -1) {
      const int tag = seQueue.tag[i];
      size_t removedBefore = 0;
      for (size_t j = 0; j < i; ++j)
        if (tag == -1 || seQueue.tag[j] == tag) ++removedBefore;
      StopSe(tag);
      i -= removedBefore;
      continue;
    }
    DxStartSound(seQueue.handle[i], 1, 1);
    ++i;
  }
  // Retire and count-down pass.
  for (size_t i = 0; i < seQueue.size();) {
    const int handle = seQueue.handle[i];
    if (seQueue.delay[i] < 0 && DxIsSoundPlaying(handle) == 0) {
      const int tag = seQueue.tag[i];
      seQueue.erase(i);
      if (tag != 0) {
        DxDeleteImage(handle, 0);
      } else if (std::find(seQueue.handle.begin(), seQueue.handle.end(), handle) == seQueue.handle.end()) {
        // The effect played on the loaded sound is unloaded, unless another entry still holds it.
        UnloadSoundHandle(2, handle);
      }
      continue;
    }
    int& d = seQueue.delay[i];
    d = d <= 0 ? -1 : std::max(d - divisor, 0);
    ++i;
  }
}

int MapVolumeForDataVersion(int v) {
  if (DataVersion() > 210) return v < -110 ? v - (v + 110) / 2 : v;
  return v <= 0 ? v / 2 : v;
}

void PlaySystemSe(int id) {
  if (id < 0 || RowName(2, id).empty()) return;
  gSoundManager.Play(2, id, 0, 0, -1);
}

// --- Sounds named by file -----------------------------------------------------------------------

void ReleaseSoundByFileName(const std::string& path) {
  for (auto& cache : gSoundFileCache) {
    auto it = cache.find(path);
    if (it == cache.end()) continue;
    DxDeleteImage(it->second, 0);
    gSoundManager.baseFrequency.erase(it->second);
    gSoundManager.loopStartSample.erase(it->second);
    gSoundManager.loopEndSample.erase(it->second);
    cache.erase(it);
  }
}

void SoundManager::LoadSoundFile(SoundKind kind, int id, const std::string& name) {
  if (!ValidKind(kind) || id < 0) return;
  const std::string path = gGameFolder + name;
  if (kind <= 1) {
    if (TailIsMidi(path)) {
      if (kind == 0) {
        if (static_cast<size_t>(id) >= midiFlag.size()) midiFlag.resize(static_cast<size_t>(id) + 1, 0);
        midiFlag[static_cast<size_t>(id)] = 1;
      }
    } else {
      if (kind == 0 && static_cast<size_t>(id) < midiFlag.size()) midiFlag[static_cast<size_t>(id)] = 0;
      if (gSoundFileCache[0].count(path)) return;
    }
  } else if (gSoundFileCache[1].count(path)) {
    return;
  }
  for (const char* image : {".png", ".PNG", ".jpg", ".JPG"}) {
    if (path.find(image) == std::string::npos) continue;
    Report(LookupMessage("音声ファイル読み込みエラー　強制終了の可能性があります"),
           FormatText(LookupMessage("ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」は画像ファイルの可能性があります"), {path}), DescribeProcessingPoint());
    break;
  }
  // The game-folder path stays the cache key; the file itself is opened below the data root.
  int file = IsSafeRelativePath(name, false) ? DxFileOpen((gDataRoot + name).c_str(), 0) : 0;
  if (file <= 0) {
    if (!path.empty())
      Report(LookupMessage(kLoadError), FormatText(LookupMessage("ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」が見つかりません\n"), {path}), "");
    return;
  }
  std::vector<unsigned char> image;
  if (!ReadOpenedFile(file, &image)) return;
  if (kind <= 1) {
    DxSetSoundLoadOption(0);
    DxSetSoundHoldMode(2);
  } else {
    DxSetSoundLoadOption(1);
    DxSetSoundHoldMode(0);
  }
  if (kind == 0) {
    if (static_cast<size_t>(id) < midiFlag.size() && midiFlag[static_cast<size_t>(id)] == 1) {
      MidiAddListFromMemory(image.data(), static_cast<int64_t>(image.size()), id + 1);
      return;
    }
    MidiDeleteListItem(id + 1);
  }
  int handle = DxLoadSound(image.data(), static_cast<int64_t>(image.size()), 3, -1);
  if (handle == -1) return;
  gSoundFileCache[kind / 2][path] = handle;
  baseFrequency[handle] = DxGetSoundFrequency(handle);
  if (kind == 0) ReadOggLoopTags(handle, image);
}

namespace {

// A decimal integer as the C library reads it: leading blanks, a sign, digits up to the first
// other character; 0 without digits. Saturates instead of overflowing.
int ReadLineNumber(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\v' || line[i] == '\f')) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  int64_t value = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    value = std::min<int64_t>(value * 10 + (line[i] - '0'), int64_t{INT_MAX} + 1);
    ++i;
  }
  return ClampToInt(negative ? -value : value);
}

}  // namespace

int SoundManager::PlaySoundFile(SoundKind kind, int fade, int loopStart, int volume, int tempo, int startPosition,
                                std::string name) {
  if (!ValidKind(kind)) return -1;
  SystemState& st = gSystemState;
  if (name == "INITIALIZE") {
    Play(0, -1, 0, 0, -1);
    Play(1, -1, 0, 0, -1);
    Reset();
    return -10;
  }
  gScreen.lastSoundFileVolume = volume;
  int& appended = gScreen.soundListAppended[kind];
  if (appended < 0 || appended > 10) appended = 0;
  const int slot = gScreen.soundBaseCounts[kind] + appended;
  if (slot < 0) return -1;
  if (TypeCount(kind) <= slot) gSystemDatabase.ResizeType(kind + 1, slot + 1);
  if (TypeCount(kind) <= slot) return -1;
  std::erase(name, '\r');
  if (name.empty()) return -1;
  const size_t firstBreak = name.find('\n');
  if (firstBreak == 0 || firstBreak == 1) return -1;
  std::vector<std::string> lines;
  size_t from = 0;
  while (lines.size() < 3) {
    size_t at = name.find('\n', from);
    if (at == std::string::npos) break;
    lines.push_back(name.substr(from, at - from));
    from = at + 1;
  }
  lines.push_back(name.substr(from));
  const std::string fileName = lines[0];
  if (lines.size() > 1) {
    volume = ReadLineNumber(lines[1]);
    gScreen.lastSoundFileVolume = volume;
  }
  if (lines.size() > 2) tempo = ReadLineNumber(lines[2]);
  if (lines.size() > 3) loopStart = ReadLineNumber(lines[3]);
  const std::string path = gGameFolder + fileName;
  if (startPosition != 0) ReleaseSoundByFileName(path);
  LoadSoundFile(kind, slot, fileName);
  auto cached = gSoundFileCache[kind / 2].find(path);
  const int handle = cached == gSoundFileCache[kind / 2].end() ? 0 : cached->second;
  if (kind == 0) {
    const bool same = bgmIsMidi ? fileName == st.bgmFileName : (handle != 0 && handle == bgmHandle);
    if (same) {
      bgmFadeLength = bgmFadeLeft = FadeCount(fade);
      bgmFadeInFrom = bgmFadeOutFrom = bgmLevel;
      bgmTempo = tempo;
      bgmLevel = Corrected(volume, st.bgmVolume);
      if (bgmIsMidi) {
        MidiSetMasterTempo(static_cast<float>(tempo * 0.01));
        if (startPosition != 0) {
          MidiStop();
          MidiPlay(bgmMidiListNumber, startPosition, 0);
        }
      } else {
        if (startPosition != 0) {
          DxStopSound(bgmHandle, 0);
          DxSetSoundPosition(startPosition, bgmHandle);
          DxStartSound(bgmHandle, 3, 0);
        }
        DxSetSoundFrequency(TempoFrequency(baseFrequency[bgmHandle], tempo), bgmHandle);
      }
      st.bgmFileValues[0] = bgmLevel;
      st.bgmFileValues[1] = bgmTempo;
      return -10;
    }
    handleById[0][slot] = handle;
  } else if (kind == 1) {
    if (handle == bgsHandle) {
      bgsFadeLength = bgsFadeLeft = FadeCount(fade);
      bgsFadeInFrom = bgsFadeOutFrom = bgsLevel;
      bgsTempo = tempo;
      bgsLevel = Corrected(volume, st.bgsVolume);
      DxSetSoundFrequency(TempoFrequency(baseFrequency[bgsHandle], tempo), bgsHandle);
      st.bgsFileValues[0] = bgsLevel;
      st.bgsFileValues[1] = bgsTempo;
      return -10;
    }
    handleById[1][slot] = handle;
  } else {
    const int held = HandleOf(2, slot);
    if (held != 0 && DxIsSoundPlaying(held) != 0 &&
        std::find(supersededSe.begin(), supersededSe.end(), held) == supersededSe.end())
      supersededSe.push_back(held);
    handleById[2][slot] = handle;
  }
  gSystemDatabase.SetString(kind + 1, slot, 0, lines[0]);
  gSystemDatabase.SetInt(kind + 1, slot, 1, volume);
  gSystemDatabase.SetInt(kind + 1, slot, 2, tempo);
  if (kind <= 1) gSystemDatabase.SetInt(kind + 1, slot, 3, loopStart);
  const int previous = gScreen.soundBaseCounts[kind] + (appended + 9) % 10;
  if (previous != slot && previous < TypeCount(kind)) gSystemDatabase.SetString(kind + 1, previous, 0, "");
  appended = (appended + 1) % 10;
  return slot;
}
