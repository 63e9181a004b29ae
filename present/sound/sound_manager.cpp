/*
 * Keeps the BGM, BGS and effect sounds, loaded either by system-database row into handleById_ or
 * by file path into fileCache_, and drives them through the platform's Dx calls. PlaySoundFile
 * ties a file sound to one of the spare rows after listBase, so both paths end in a row handle
 * that Play can use. Effects go into the parallel queue seQueue_, which UpdateFades advances on
 * each call along with the music fades. One handle can be named by channels, rows, caches, the
 * queue and supersededSe_ at once, so shared handles are deleted only after HandleReferenced finds
 * no name left.
 */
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
#include "present/sound/sound_rows.h"

// The manager instance that the rest of the program reaches through the header's extern
// declaration.
SoundManager gSoundManager;
MusicSettings gMusicSettings;

using namespace sound_rows;

namespace {

// Used as the key passed to LookupMessage for the title of load-error overlays.
constexpr const char* kLoadError = "音声ファイル読み込みエラー";

// That the last five characters contain a four-character text: it begins at the fifth or fourth
// position from the end.
bool TailHas(const std::string& s, const char* text) {
  // Without this guard, s.size() - 5 would wrap around and compare would throw. For "x.mid" (size
  // 5) the match is at offset 1, and for "a.mid?" (size 6) it is at offset 1 from the fifth-last
  // position.
  if (s.size() < 5) return false;
  return s.compare(s.size() - 5, 4, text) == 0 || s.compare(s.size() - 4, 4, text) == 0;
}
// Only all-lowercase and all-uppercase extensions count, so ".Mid" is not MIDI here.
bool TailIsMidi(const std::string& s) { return TailHas(s, ".mid") || TailHas(s, ".MID"); }

// Reads a whole opened file and closes it; false when its size is 0 or less or a read falls short.
bool ReadOpenedFile(int file, std::vector<unsigned char>* out) {
  int64_t size = DxFileHandleSize(file);
  // Sizes above INT32_MAX are refused like empty files, so the vector never grows past that.
  bool ok = size > 0 && size <= INT32_MAX;
  if (ok) {
    out->resize(static_cast<size_t>(size));
    ok = DxFileRead(out->data(), size, file) == size;
  }
  // The handle is released on every path, so callers must not close it again.
  DxDeleteHandle(file);
  // A failed read leaves out empty rather than partly filled.
  if (!ok) out->clear();
  return ok;
}

// Music streams while it plays; effects are decoded whole at load.
void SetLoadModeFor(SoundKind kind) {
  // Every kind other than kSe takes the first pair of settings. Callers set the mode right before
  // DxLoadSound so that a load uses the mode of the kind being loaded.
  if (kind != kSe) {
    DxSetSoundLoadOption(0);
    DxSetSoundHoldMode(2);
  } else {
    DxSetSoundLoadOption(1);
    DxSetSoundHoldMode(0);
  }
}

}  // namespace

// --- Construction -------------------------------------------------------------------------------

void SoundManager::Reinitialize() { *this = SoundManager(); }

// midiFlag_ gets one zero entry per BGM row plus 20 spare entries. volumeFactor_ goes back to 2.5,
// the value UpdateFades picks for data versions above 210.
int SoundManager::SizeLoadedTables() {
  midiFlag_.assign(static_cast<size_t>(TypeCount(kBgm)) + 20, 0);
  volumeFactor_ = 2.5;
  return 1;
}

int SoundManager::Reset() {
  midiFlag_.assign(static_cast<size_t>(TypeCount(kBgm)) + 20, 0);
  // Sounds are deleted before the channels drop their handles, so no channel names a deleted
  // handle for long.
  ReleaseSounds(true);
  for (MusicChannel& channel : music_) {
    channel.handle = channel.fadingHandle = 0;
    channel.fadeLeft = channel.fadeLength = -1;
    channel.level = channel.tempo = 100;
    channel.midi = false;
  }
  midiFilesPreloaded_ = false;
  loadedSeCount_ = 0;
  fileCache_[0].clear();
  fileCache_[1].clear();
  seQueue_.clear();
  supersededSe_.clear();
  return 1;
}

// --- Handles ------------------------------------------------------------------------------------

int SoundManager::LoadedHandle(SoundKind kind, int id) const {
  // An invalid kind and an id never loaded both give 0, the same as an unloaded row.
  if (!ValidKind(kind)) return 0;
  auto it = handleById_[Index(kind)].find(id);
  return it == handleById_[Index(kind)].end() ? 0 : it->second;
}

// kBgm and kBgs look in fileCache_[0], and kSe looks in fileCache_[1] (see CacheIndex).
int SoundManager::CachedFileHandle(SoundKind kind, const std::string& path) const {
  if (!ValidKind(kind)) return 0;
  const auto& cache = fileCache_[CacheIndex(kind)];
  auto it = cache.find(path);
  return it == cache.end() ? 0 : it->second;
}

// An effect that was never played gives 0, which ranks it oldest in BoundLoadedEffects.
uint64_t SoundManager::EffectLastPlayed(int id) const {
  auto it = seLastPlayed_.find(id);
  return it == seLastPlayed_.end() ? 0 : it->second;
}

// Searches every place that can name a handle. A caller must clear its own entry first, or the
// handle still counts as referenced.
bool SoundManager::HandleReferenced(int handle) const {
  for (const MusicChannel& channel : music_)
    if (handle == channel.handle || handle == channel.fadingHandle) return true;
  for (const auto& table : handleById_)
    for (const auto& [id, h] : table)
      if (h == handle) return true;
  for (const auto& cache : fileCache_)
    for (const auto& [path, h] : cache)
      if (h == handle) return true;
  if (std::find(seQueue_.handle.begin(), seQueue_.handle.end(), handle) != seQueue_.handle.end()) return true;
  return std::find(supersededSe_.begin(), supersededSe_.end(), handle) != supersededSe_.end();
}

void SoundManager::DeleteSoundHandle(int handle) {
  // Zero and negative values, such as none or -1 from a failed load, are ignored. Rows, caches and
  // the queue are not touched here; callers clear those entries themselves.
  if (handle <= 0) return;
  DxStopSound(handle, 0);
  DxDeleteImage(handle, 0);
  baseFrequency_.erase(handle);
  loopStartSample_.erase(handle);
  loopEndSample_.erase(handle);
}

void SoundManager::DeleteIfUnreferenced(int handle) {
  if (handle <= 0 || HandleReferenced(handle)) return;
  DeleteSoundHandle(handle);
}

// --- Loading by database row --------------------------------------------------------------------

bool SoundManager::LoadSoundById(SoundKind kind, int id) {
  // The stop id loads nothing and counts as success.
  if (id == kSoundIdStop) return true;
  if (!ValidKind(kind) || id < 0 || id >= TypeCount(kind)) return false;
  // Disabled output is not a failure: nothing is loaded and the call succeeds.
  if (kind != kSe ? !MusicEnabled() : !EffectsEnabled()) return true;
  // A BGM row flagged 1 is a MIDI song handled through the MIDI list, so no platform sound is made
  // for it.
  if (kind == kBgm && id < static_cast<int>(midiFlag_.size()) && midiFlag_[static_cast<size_t>(id)] == 1) return false;
  // Rows from listBase on are the spare rows that PlaySoundFile fills from the file cache, so they
  // are not loaded by name here.
  if (id >= listBase[Index(kind)]) return true;
  SetLoadModeFor(kind);
  if (LoadedHandle(kind, id) != 0) return true;
  // The database type number is used only in the error messages.
  const int type = Index(kind) + 1;
  const std::string name = RowName(kind, id);
  const std::string path = gStartup.dataRoot + name;
  // A name that IsSafeRelativePath refuses is reported like a missing file.
  int file = IsSafeRelativePath(name, false) ? DxFileOpen(path.c_str(), 0) : 0;
  if (file <= 0) {
    // An empty row name gets its own message that asks for a file name; otherwise the full path is
    // shown.
    if (name.empty()) {
      ShowErrorOverlay(true, LookupMessage(kLoadError),
             FormatText(LookupMessage("ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d のファイル名を読み込もうとしましたが空欄です。ファイル名を設定してください。"),
                        {FormatInt(type), FormatInt(id)}),
             DescribeProcessingPoint());
    } else {
      ShowErrorOverlay(true, LookupMessage(kLoadError),
             FormatText(LookupMessage("ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d:%s が見つかりません"), {FormatInt(type), FormatInt(id), path}),
             DescribeProcessingPoint());
    }
    return false;
  }
  std::vector<unsigned char> image;
  // ReadOpenedFile has closed the file whether or not the read worked.
  if (!ReadOpenedFile(file, &image)) return false;
  // Unlike TailIsMidi, ".mid" anywhere in the name counts here, so "a.midi.ogg" is refused too.
  if (kind == kBgs && (name.find(".mid") != std::string::npos || name.find(".MID") != std::string::npos)) {
    ShowErrorOverlay(true, LookupMessage("音声ファイル読み込みエラー  BGSにMIDIが設定されています"), name, DescribeProcessingPoint());
    return false;
  }
  if (kind == kSe && (name.find(".mid") != std::string::npos || name.find(".MID") != std::string::npos)) {
    ShowErrorOverlay(true, LookupMessage("音声ファイル読み込みエラー　SEにMIDIが設定されています"), name, DescribeProcessingPoint());
    return false;
  }
  int handle = DxLoadSound(image.data(), static_cast<int64_t>(image.size()), 3, -1);
  // On a failed load the row stays unloaded and no side table is written.
  if (handle == -1) return false;
  handleById_[Index(kind)][id] = handle;
  // The sound's own frequency is kept per handle so that later frequency changes can be measured
  // from it.
  baseFrequency_[handle] = DxGetSoundFrequency(handle);
  if (kind != kSe) {
    // Music reads its loop tags, while each effect counts towards the loaded-effect limit and
    // protects its own id from eviction.
    ReadOggLoopTags(handle, image);
  } else {
    ++loadedSeCount_;
    BoundLoadedEffects(id);
  }
  return true;
}

// Above kMaxLoadedEffects loaded effects, the least recently played one that no queue entry
// holds is unloaded (never the one just loaded).
void SoundManager::BoundLoadedEffects(int keepId) {
  // The running count can drift, so it is recounted from the table before any eviction. Only
  // nonzero handles of rows below listBase count.
  if (loadedSeCount_ <= kMaxLoadedEffects) return;
  const int base = listBase[Index(kSe)];
  int loaded = 0;
  for (const auto& [id, h] : handleById_[Index(kSe)])
    if (h != 0 && id < base) ++loaded;
  loadedSeCount_ = loaded;
  while (loadedSeCount_ > kMaxLoadedEffects) {
    // Each round picks the smallest last-play count. The map is walked in id order and only a
    // strictly smaller count replaces the pick, so ties keep the lowest id. For example, with ids
    // 3 (count 0), 5 (7) and 8 (2), id 3 goes first, then id 8.
    int victim = -1;
    uint64_t oldest = UINT64_MAX;
    for (const auto& [id, h] : handleById_[Index(kSe)]) {
      if (h == 0 || id == keepId || id >= base) continue;
      if (std::find(seQueue_.handle.begin(), seQueue_.handle.end(), h) != seQueue_.handle.end()) continue;
      const uint64_t when = EffectLastPlayed(id);
      if (when < oldest) {
        oldest = when;
        victim = id;
      }
    }
    // When every candidate is protected (kept, queued or a spare row), the count stays above the
    // limit, and the next effect load tries again.
    if (victim < 0) return;
    UnloadSound(kSe, victim);
    --loadedSeCount_;
  }
}

void SoundManager::ReadOggLoopTags(int handle, const std::vector<unsigned char>& image) {
  const size_t n = image.size();
  // Only the first 1000 bytes are searched. The tags are found as plain text at any position, and
  // a later tag of the same name overrides an earlier one.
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
    // Bounds are checked against the whole image, so a tag that starts inside the scan window but
    // ends past it still matches.
    return at + len <= n && std::equal(text, text + len, image.begin() + static_cast<std::ptrdiff_t>(at));
  };
  int64_t start = 0, length = 0;
  for (size_t i = 0; i < scan; ++i) {
    if (image[i] != 'L') continue;
    if (matches(i, "LOOPSTART=", 10)) start = digits(i + 10);
    else if (matches(i, "LOOPLENGTH=", 11)) length = digits(i + 11);
  }
  if (start != 0) loopStartSample_[handle] = static_cast<int>(start);
  // The end is start + length, saturated at INT_MAX. For example, LOOPSTART=44100 and
  // LOOPLENGTH=88200 give an end of 132300. With a length only, the end equals the length and no
  // start is stored.
  if (length != 0) loopEndSample_[handle] = static_cast<int>(std::min<int64_t>(start + length, INT_MAX));
}

void SoundManager::PreloadMidiFiles() {
  if (midiFlag_.empty()) SizeLoadedTables();
  // Walks only the list's own BGM rows. Each MIDI-named row is flagged in midiFlag_ (1 found, -1
  // missing), and its file goes to the MIDI list as number row + 1.
  const int defined = std::min(listBase[Index(kBgm)], TypeCount(kBgm));
  for (int i = 0; i < defined; ++i) {
    const std::string name = RowName(kBgm, i);
    const std::string path = gStartup.gameFolder + name;
    // The extension test uses the game-folder path, while the file is opened below the data root;
    // both paths end in the same name.
    if (!TailIsMidi(path)) continue;
    if (static_cast<size_t>(i) >= midiFlag_.size()) midiFlag_.resize(static_cast<size_t>(i) + 1, 0);
    int file = IsSafeRelativePath(name, false) ? DxFileOpen((gStartup.dataRoot + name).c_str(), 0) : 0;
    if (file <= 0) {
      ShowErrorOverlay(true, LookupMessage("MIDI読み込みエラー"),
             FormatText(LookupMessage("[初期化]MIDIファイル Type%d-%d:%s が見つかりません\n"), {"1", FormatInt(i), name}),
             "");
      // LoadSoundById refuses only rows flagged 1, so a -1 row later falls through to an ordinary
      // load attempt.
      midiFlag_[static_cast<size_t>(i)] = -1;
      continue;
    }
    if (gStartup.midiEnabled) {
      std::vector<unsigned char> image;
      if (ReadOpenedFile(file, &image)) MidiAddListFromMemory(image.data(), static_cast<int64_t>(image.size()), i + 1);
    } else {
      DxDeleteHandle(file);
    }
    // The row is flagged even with MIDI disabled, so it is never loaded as a platform sound.
    midiFlag_[static_cast<size_t>(i)] = 1;
  }
  // Play preloads only while this is false; Reset clears it, so the next play preloads again.
  midiFilesPreloaded_ = true;
}

void SoundManager::UnloadSoundHandle(SoundKind kind, int handle) {
  if (handle == 0 || !ValidKind(kind)) return;
  // The handle the kind's channel plays now is refused; effects have no such guard.
  if (kind != kSe && handle == Music(kind).handle) return;
  const int count = TypeCount(kind);
  for (auto& [id, h] : handleById_[Index(kind)]) {
    // A row naming the handle deletes it outright and only the first such row is cleared; ids past
    // TypeCount are skipped.
    if (id >= count || h != handle) continue;
    h = 0;
    DeleteSoundHandle(handle);
    break;
  }
  auto& cache = fileCache_[CacheIndex(kind)];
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
  // Handles that either music channel plays are refused, whatever the kind.
  if (id < 0 || !ValidKind(kind)) return false;
  const int handle = LoadedHandle(kind, id);
  if (handle == 0 || handle == Music(kBgm).handle || handle == Music(kBgs).handle) return false;
  DeleteSoundHandle(handle);
  handleById_[Index(kind)][id] = 0;
  // For a spare row the file's cache entry goes too; a different handle cached for the path is
  // deleted only once nothing names it.
  if (id >= listBase[Index(kind)]) {
    auto& cache = fileCache_[CacheIndex(kind)];
    // The key is rebuilt from the row's current name, so a row renamed since it was loaded misses
    // its old entry.
    auto it = cache.find(gStartup.gameFolder + RowName(kind, id));
    if (it != cache.end()) {
      int cached = it->second;
      cache.erase(it);
      if (cached != handle) DeleteIfUnreferenced(cached);
    }
  }
  return true;
}

int SoundManager::ClearPlayingSe() {
  // Drops every queue entry without stopping any sound.
  seQueue_.clear();
  return 1;
}

int SoundManager::ReleaseSounds(bool all) {
  for (SoundKind kind : {kBgm, kBgs, kSe}) {
    const int count = TypeCount(kind);
    for (auto& [id, h] : handleById_[Index(kind)]) {
      if (id >= count || h == 0) continue;
      const int handle = h;
      // With all false, a handle survives if it is playing, queued as an effect, or held by either
      // channel.
      if (!all) {
        if (DxIsSoundPlaying(handle) != 0) continue;
        if (kind == kSe && std::find(seQueue_.handle.begin(), seQueue_.handle.end(), handle) != seQueue_.handle.end())
          continue;
        // The current and fading music keep their handles even while silent.
        if (std::any_of(std::begin(music_), std::end(music_), [handle](const MusicChannel& channel) {
              return handle == channel.handle || handle == channel.fadingHandle;
            }))
          continue;
      }
      DeleteSoundHandle(handle);
      h = 0;
      auto& cache = fileCache_[CacheIndex(kind)];
      // Every cache entry naming the handle is erased, not only the first, so no path keeps a
      // deleted handle.
      for (auto it = cache.begin(); it != cache.end();) it = it->second == handle ? cache.erase(it) : std::next(it);
    }
  }
  if (all) {
    DxDeleteAllSounds(0);
    fileCache_[0].clear();
    fileCache_[1].clear();
    baseFrequency_.clear();
    loopStartSample_.clear();
    loopEndSample_.clear();
  }
  return 1;
}

// Only rows below TypeCount with a nonzero handle count; file sounds that only the cache names do
// not.
int SoundManager::CountLoadedSounds() const {
  int n = 0;
  for (SoundKind kind : {kBgm, kBgs, kSe}) {
    const int count = TypeCount(kind);
    for (const auto& [id, h] : handleById_[Index(kind)])
      if (id < count && h != 0) ++n;
  }
  return n;
}

// --- Playing ------------------------------------------------------------------------------------

void SoundManager::Play(SoundKind kind, int id, int fade, int startPosition, int tag) {
  if (!ValidKind(kind)) return;
  if (kind != kSe && !MusicEnabled()) {
    // With music disabled the requested id, including the stop id, is still recorded as the kind's
    // current id; lower ids such as kSoundIdKeep are not.
    if (id >= kSoundIdStop) RecordOf(kind).currentId = id;
    return;
  }
  if (kind == kSe && !EffectsEnabled()) return;
  // 65535 is treated the same as the stop id.
  if (id == 65535) id = kSoundIdStop;
  if (id >= TypeCount(kind)) return;  // no such row
  if (!midiFilesPreloaded_) PreloadMidiFiles();
  if (kind == kBgm) PlayBgm(id, fade, startPosition);
  else if (kind == kBgs) PlayBgs(id, fade, startPosition);
  else PlaySe(id, fade, tag);
}

void SoundManager::PlaySe(int id, int delay, int tag) {
  const int seVolume = gSystemState.seVolume;
  // A zero or negative SE volume skips plays and stop requests alike.
  if (seVolume <= 0) return;
  if (id >= 0) LoadSoundById(kSe, id);
  if (id == kSoundIdStop) {
    // A delayed stop waits in the queue as handle -1 until its delay runs out in
    // UpdateEffectQueue.
    if (delay == 0) StopSe(tag);
    else seQueue_.push_back(-1, delay, tag);
    return;
  }
  if (id < 0) return;
  // The play is counted before the handle is checked, so a failed load still refreshes the id's
  // eviction rank.
  seLastPlayed_[id] = ++sePlayCounter_;
  const int loaded = LoadedHandle(kSe, id);
  int handle = loaded;
  // A nonzero tag plays a duplicate, so several copies can sound at once and a tag can stop them.
  // Tag 0 plays the loaded sound itself.
  if (tag != 0) {
    handle = DxCloneSound(loaded, 1);
    if (handle == -1) return;
  }
  seQueue_.push_back(handle, delay, tag);
  const int v = RowInt(kSe, id, 1);
  // A row volume of 0 means 100; any other value is corrected by the SE setting and kept at least
  // 1. The result is then scaled, so a level of 80 with a factor of 2.5 sets 200.
  int level = v != 0 ? std::max(Corrected(v, seVolume), 1) : Corrected(100, seVolume);
  DxSetSoundVolume(TruncateToInt32(level * volumeFactor_), handle);
  // The tempo comes from the row's field 2 and is measured against the loaded sound, even when a
  // duplicate plays.
  DxSetSoundFrequency(RowFrequency(loaded, RowInt(kSe, id, 2)), handle);
}

void SoundManager::StopSe(int tag) {
  for (size_t i = 0; i < seQueue_.size();) {
    // Tag -1 takes every entry, and any other tag takes only entries with that tag.
    if (tag != -1 && seQueue_.tag[i] != tag) {
      ++i;
      continue;
    }
    const int handle = seQueue_.handle[i];
    const int entryTag = seQueue_.tag[i];
    // erase shifts the later entries down, so i already points at the next one.
    seQueue_.erase(i);
    if (handle == -1) continue;
    DxStopSound(handle, 0);
    // Duplicates are deleted, while the loaded sound is only stopped.
    if (entryTag != 0) DxDeleteImage(handle, 0);
  }
  if (tag == 0 || tag == -1) {
    const int count = TypeCount(kSe);
    for (const auto& [id, h] : handleById_[Index(kSe)])
      if (id < count && h != 0) DxStopSound(h, 0);
    std::vector<int> superseded;
    // supersededSe_ is emptied before the checks, otherwise HandleReferenced would find each
    // handle there and delete none.
    superseded.swap(supersededSe_);
    for (int h : superseded) {
      if (DxIsSoundPlaying(h) != 0) DxStopSound(h, 0);
      DeleteIfUnreferenced(h);
    }
  }
}

void SoundManager::UpdateFades() {
  volumeFactor_ = gBasicData.DataVersion() > 210 ? 2.5 : 1.0;
  UpdateMusicFade(kBgm);
  UpdateMusicFade(kBgs);
  // The music fades are updated before the effect queue.
  UpdateEffectQueue();
}

void SoundManager::UpdateEffectQueue() {
  // The divisor has a floor of 1, so delays always count down.
  const int divisor = std::max(1, gScreenFacts.frameDivisor);
  // Start pass: due effects start; a due stop request stops its tag and the pass goes on.
  for (size_t i = 0; i < seQueue_.size();) {
    if (seQueue_.delay[i] != 0) {
      ++i;
      continue;
    }
    if (seQueue_.handle[i] == -1) {
      const int tag = seQueue_.tag[i];
      size_t removedBefore = 0;
      for (size_t j = 0; j < i; ++j)
        if (tag == -1 || seQueue_.tag[j] == tag) ++removedBefore;
      StopSe(tag);
      i -= removedBefore;
      continue;
    }
    // The second pass sets this entry's delay to -1 right away, so each entry starts only once. A
    // delay of 5 with divisor 2 runs 5, 3, 1, 0, then starts.
    DxStartSound(seQueue_.handle[i], 1, 1);
    ++i;
  }
  // Retire and count-down pass.
  for (size_t i = 0; i < seQueue_.size();) {
    const int handle = seQueue_.handle[i];
    // A started entry is retired once its sound has stopped playing, at the earliest on the next
    // call.
    if (seQueue_.delay[i] < 0 && DxIsSoundPlaying(handle) == 0) {
      const int tag = seQueue_.tag[i];
      seQueue_.erase(i);
      if (tag != 0) {
        DxDeleteImage(handle, 0);
      } else if (std::find(seQueue_.handle.begin(), seQueue_.handle.end(), handle) == seQueue_.handle.end()) {
        // The effect played on the loaded sound is unloaded, unless another entry still holds it.
        UnloadSoundHandle(kSe, handle);
      }
      continue;
    }
    int& d = seQueue_.delay[i];
    d = d <= 0 ? -1 : std::max(d - divisor, 0);
    ++i;
  }
}

int MapVolumeForDataVersion(int v) {
  // Above version 210, values below -110 move half their distance back towards -110: -130 gives
  // -120, and -131 gives -121 because the division truncates. Otherwise negatives are halved, so
  // -50 gives -25.
  if (gBasicData.DataVersion() > 210) return v < -110 ? v - (v + 110) / 2 : v;
  return v <= 0 ? v / 2 : v;
}

void PlaySystemSe(int id) {
  if (id < 0 || RowName(kSe, id).empty()) return;
  // Tag -1 is nonzero, so PlaySe plays a duplicate of the loaded effect.
  gSoundManager.Play(kSe, id, 0, 0, -1);
}

// --- Sounds named by file -----------------------------------------------------------------------

void SoundManager::ReleaseSoundByFileName(const std::string& path) {
  // Both caches are searched, so a path cached as music and as effect loses both entries.
  for (auto& cache : fileCache_) {
    auto it = cache.find(path);
    if (it == cache.end()) continue;
    DxDeleteImage(it->second, 0);
    baseFrequency_.erase(it->second);
    loopStartSample_.erase(it->second);
    loopEndSample_.erase(it->second);
    cache.erase(it);
  }
}

void SoundManager::LoadSoundFile(SoundKind kind, int id, const std::string& name) {
  if (!ValidKind(kind) || id < 0) return;
  const std::string path = gStartup.gameFolder + name;
  // A MIDI name only flags a BGM row and goes on to read the file. A wave name clears the flag and
  // ends here if the path is cached, and so does a cached effect.
  if (kind != kSe) {
    if (TailIsMidi(path)) {
      if (kind == kBgm) {
        if (static_cast<size_t>(id) >= midiFlag_.size()) midiFlag_.resize(static_cast<size_t>(id) + 1, 0);
        midiFlag_[static_cast<size_t>(id)] = 1;
      }
    } else {
      if (kind == kBgm && static_cast<size_t>(id) < midiFlag_.size()) midiFlag_[static_cast<size_t>(id)] = 0;
      // A cached path is not reloaded; PlaySoundFile drops the entry first when a start position
      // is given.
      if (fileCache_[0].count(path)) return;
    }
  } else if (fileCache_[1].count(path)) {
    return;
  }
  for (const char* image : {".png", ".PNG", ".jpg", ".JPG"}) {
    // This only warns, and loading goes on after the first image extension found anywhere in the
    // path.
    if (path.find(image) == std::string::npos) continue;
    ShowErrorOverlay(true, LookupMessage("音声ファイル読み込みエラー　強制終了の可能性があります"),
           FormatText(LookupMessage("ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」は画像ファイルの可能性があります"), {path}), DescribeProcessingPoint());
    break;
  }
  // The game-folder path stays the cache key; the file itself is opened below the data root.
  int file = IsSafeRelativePath(name, false) ? DxFileOpen((gStartup.dataRoot + name).c_str(), 0) : 0;
  if (file <= 0) {
    // An empty path shows no overlay.
    if (!path.empty())
      ShowErrorOverlay(true, LookupMessage(kLoadError), FormatText(LookupMessage("ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」が見つかりません\n"), {path}), "");
    return;
  }
  std::vector<unsigned char> image;
  if (!ReadOpenedFile(file, &image)) return;
  SetLoadModeFor(kind);
  if (kind == kBgm) {
    // A flagged BGM goes to the MIDI list as number id + 1 and gets no platform sound or cache
    // entry. A wave BGM removes any MIDI entry with that number.
    if (static_cast<size_t>(id) < midiFlag_.size() && midiFlag_[static_cast<size_t>(id)] == 1) {
      MidiAddListFromMemory(image.data(), static_cast<int64_t>(image.size()), id + 1);
      return;
    }
    MidiDeleteListItem(id + 1);
  }
  int handle = DxLoadSound(image.data(), static_cast<int64_t>(image.size()), 3, -1);
  if (handle == -1) return;
  fileCache_[CacheIndex(kind)][path] = handle;
  baseFrequency_[handle] = DxGetSoundFrequency(handle);
  // Only BGM reads loop tags here; BGS file sounds get none, unlike rows loaded by id.
  if (kind == kBgm) ReadOggLoopTags(handle, image);
}

void SoundManager::LoadSoundFileIntoRow(SoundKind kind, int id, const std::string& name) {
  if (!ValidKind(kind) || id < 0) return;
  LoadSoundFile(kind, id, name);
  // The row gets 0 when the load failed or the file went to the MIDI list.
  handleById_[Index(kind)][id] = CachedFileHandle(kind, gStartup.gameFolder + name);
}

namespace {

// A decimal integer as the C library reads it: leading blanks, a sign, digits up to the first
// other character; 0 without digits. Saturates instead of overflowing.
int ReadLineNumber(const std::string& line) {
  // Examples: "  -42abc" gives -42 and "x" gives 0. The cap is INT_MAX + 1 so that a negative
  // value can reach INT_MIN.
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\v' || line[i] == '\f')) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  int64_t value = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    value = std::min<int64_t>(value * 10 + (line[i] - '0'), int64_t{INT_MAX} + 1);
    ++i;
  }
  return SaturateInt(negative ? -value : value);
}

}  // namespace

int SoundManager::PlaySoundFile(SoundKind kind, int fade, int loopStart, int volume, int tempo, int startPosition,
                                std::string name) {
  if (!ValidKind(kind)) return kSoundIdStop;
  // Both music kinds are stopped before the reset deletes their sounds.
  if (name == "INITIALIZE") {
    Play(kBgm, kSoundIdStop, 0, 0, -1);
    Play(kBgs, kSoundIdStop, 0, 0, -1);
    Reset();
    return kSoundFileApplied;
  }
  const int type = Index(kind) + 1;
  // The volume is recorded even when the name is refused later.
  gMusicSettings.lastSoundFileVolume = volume;
  int& appended = listAppended[Index(kind)];
  // A value outside 0..10 starts again at 0. The slot is the spare row at listBase + appended.
  if (appended < 0 || appended > 10) appended = 0;
  const int slot = listBase[Index(kind)] + appended;
  if (slot < 0) return kSoundIdStop;
  // The database grows to fit the slot; if it still does not fit, the name is refused.
  if (TypeCount(kind) <= slot) gSystemDatabase.ResizeType(type, slot + 1);
  if (TypeCount(kind) <= slot) return kSoundIdStop;
  std::erase(name, '\r');
  if (name.empty()) return kSoundIdStop;
  const size_t firstBreak = name.find('\n');
  // A name whose first line is empty or one character long is refused.
  if (firstBreak == 0 || firstBreak == 1) return kSoundIdStop;
  std::vector<std::string> lines;
  size_t from = 0;
  // The name splits into at most four lines: file, volume, tempo, loop start. The fourth keeps any
  // further breaks. "bgm.ogg\n80\n120" gives volume 80 and tempo 120, and the loop start comes
  // from the argument.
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
    gMusicSettings.lastSoundFileVolume = volume;
  }
  if (lines.size() > 2) tempo = ReadLineNumber(lines[2]);
  if (lines.size() > 3) loopStart = ReadLineNumber(lines[3]);
  const std::string path = gStartup.gameFolder + fileName;
  // A nonzero start position forces a fresh load by dropping the cached handle.
  if (startPosition != 0) ReleaseSoundByFileName(path);
  LoadSoundFile(kind, slot, fileName);
  const int handle = CachedFileHandle(kind, path);
  if (kind != kSe) {
    const MusicChannel& channel = Music(kind);
    // A MIDI BGM is the same song by its file name. The BGS counts as the same also when the file
    // gave no sound and none plays.
    const bool same = kind == kBgs             ? handle == channel.handle
                      : channel.midi           ? fileName == gSystemState.bgmFileName
                                               : handle != 0 && handle == channel.handle;
    if (same) {
      // The row, the database and appended stay unchanged here.
      RetuneSameFile(kind, fade, volume, tempo, startPosition);
      return kSoundFileApplied;
    }
    handleById_[Index(kind)][slot] = handle;
  } else {
    // An effect still playing from the slot's previous handle is kept in supersededSe_, so StopSe
    // can stop it and delete it later.
    const int held = LoadedHandle(kSe, slot);
    if (held != 0 && DxIsSoundPlaying(held) != 0 &&
        std::find(supersededSe_.begin(), supersededSe_.end(), held) == supersededSe_.end())
      supersededSe_.push_back(held);
    handleById_[Index(kSe)][slot] = handle;
  }
  gSystemDatabase.SetString(type, slot, 0, lines[0]);
  gSystemDatabase.SetInt(type, slot, 1, volume);
  gSystemDatabase.SetInt(type, slot, 2, tempo);
  // Only music rows store the loop start.
  if (kind != kSe) gSystemDatabase.SetInt(type, slot, 3, loopStart);
  // This is the spare row used by the call before: (appended + 9) % 10 is appended - 1 wrapped, so
  // appended 0 gives 9. Blanking its name leaves a named row only for the latest file sound.
  const int previous = listBase[Index(kind)] + (appended + 9) % 10;
  if (previous != slot && previous < TypeCount(kind)) gSystemDatabase.SetString(type, previous, 0, "");
  appended = (appended + 1) % 10;
  return slot;
}
