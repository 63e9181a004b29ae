// Music, background sound and sound effects: loading by system-database row or by file name,
// playing, fades and the effect queue. Main thread only; the platform mixes on its own thread.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The system-database type of a kind is kind + 1. Scripts give the kind as a number: values
// outside the three kinds do nothing.
enum class SoundKind : int { kBgm = 0, kBgs = 1, kSe = 2 };

// Sound ids with a meaning of their own: scripts pass them, PlaySoundFile returns them.
// Play: stop the kind's sound. PlaySoundFile: the name was refused (so command 140 stops the sound).
inline constexpr int kSoundIdStop = -1;
// Command 140: leave the kind's sound as it is.
inline constexpr int kSoundIdKeep = -2;
// PlaySoundFile: the named file already plays and only its level and tempo moved, or
// "INITIALIZE" reset the manager; there is nothing to start.
inline constexpr int kSoundFileApplied = -10;

struct SoundEffectQueue {
  // Parallel sequences: the playing handle (the loaded effect, a duplicate, or -1 for a delayed
  // stop request), frames before the start (-1 once started) and the tag.
  std::vector<int> handle;
  std::vector<int> delay;
  std::vector<int> tag;
  size_t size() const { return handle.size(); }
  bool empty() const { return handle.empty(); }
  void clear() {
    handle.clear();
    delay.clear();
    tag.clear();
  }
  void push_back(int h, int d, int t) {
    handle.push_back(h);
    delay.push_back(d);
    tag.push_back(t);
  }
  void erase(size_t i) {
    handle.erase(handle.begin() + static_cast<std::ptrdiff_t>(i));
    delay.erase(delay.begin() + static_cast<std::ptrdiff_t>(i));
    tag.erase(tag.begin() + static_cast<std::ptrdiff_t>(i));
  }
};

// What plays on the BGM or the BGS and how its fade stands. The MIDI fields stay unset on the BGS.
struct MusicChannel {
  int handle = 0;         // the sound that plays (0: none, or a MIDI song)
  int fadingHandle = 0;   // the sound fading out behind it
  int fadeLeft = -1;      // counts left in the fade, -1 when none runs
  int fadeLength = -1;
  int level = 100;        // the level the fade leads to
  int tempo = 100;
  int fadeOutFrom = 0;    // the outgoing sound's level when the fade began
  int fadeInFrom = 0;     // the level the incoming sound starts its fade at
  bool midi = false;      // the music is the MIDI song `midiListNumber`
  bool fadingMidi = false;
  int midiListNumber = 0;
};

class SoundManager {
 public:
  static constexpr int kMaxLoadedEffects = 30;

  SoundManager() = default;
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;
  SoundManager(SoundManager&&) = default;
  SoundManager& operator=(SoundManager&&) = default;

  // Back to a new manager's state: every table, file cache, channel and the queue emptied. No
  // platform sound is deleted (the caller deletes them all itself).
  void Reinitialize();

  // --- Loading by database row ---
  int SizeLoadedTables();
  // The sound reset ("INITIALIZE", a reload of the game data): every sound deleted, the channels
  // silent, the row tables sized afresh.
  int Reset();
  bool LoadSoundById(SoundKind kind, int id);
  void UnloadSoundHandle(SoundKind kind, int handle);
  bool UnloadSound(SoundKind kind, int id);
  int ClearPlayingSe();
  void PreloadMidiFiles();
  int ReleaseSounds(bool all);
  int CountLoadedSounds() const;
  void ReadOggLoopTags(int handle, const std::vector<unsigned char>& image);

  // --- Playing ---
  void Play(SoundKind kind, int id, int fade, int startPosition, int tag);
  void StopSe(int tag);
  void UpdateFades();

  // How a new music level comes in: over a short fade of 3 counts, or complete at the next fade
  // update. A fade that runs already goes on towards the new level, except with kNextUpdate.
  enum class LevelChange { kShortFade, kNextUpdateUnlessFading, kNextUpdate };
  void ChangeMusicLevel(SoundKind kind, int level, LevelChange how);
  // The music's speed in percent of its own frequency (the MIDI tempo for a MIDI BGM).
  void SetMusicSpeed(SoundKind kind, int percent);

  // --- Sounds named by file ---
  void LoadSoundFile(SoundKind kind, int id, const std::string& name);
  // Row `id` names the file sound `name` (a saved one brought back after a load).
  void LoadSoundFileIntoRow(SoundKind kind, int id, const std::string& name);
  // A row id to play, kSoundIdStop or kSoundFileApplied.
  int PlaySoundFile(SoundKind kind, int fade, int loopStart, int volume, int tempo, int startPosition,
                    std::string name);
  // Deletes and forgets the cached handle of a path (gStartup.gameFolder + file name) in both caches.
  void ReleaseSoundByFileName(const std::string& path);

  // --- The sound lists' rows (BGM, BGS, SE by kind) ---
  // Each list's own rows, the system database's entries less their 10 spare rows (title
  // processing sets them), and the file sounds appended to the spare rows so far.
  int listBase[3] = {0, 0, 0};
  int listAppended[3] = {0, 0, 0};

  // --- What the manager holds ---
  // The BGM channel for kBgm, the BGS channel for any other kind.
  const MusicChannel& Music(SoundKind kind) const { return music_[kind == SoundKind::kBgm ? 0 : 1]; }
  // The handle a row has loaded (0: none).
  int LoadedHandle(SoundKind kind, int id) const;
  // The file sound cached for a path; kBgm and kBgs share one cache. 0: none.
  int CachedFileHandle(SoundKind kind, const std::string& path) const;
  size_t CachedFileCount(SoundKind kind) const { return fileCache_[CacheIndex(kind)].size(); }
  // A loaded handle's own frequency and its loop tags in samples; 0 when unknown.
  int BaseFrequency(int handle) const { return Find(baseFrequency_, handle); }
  int LoopStartSample(int handle) const { return Find(loopStartSample_, handle); }
  int LoopEndSample(int handle) const { return Find(loopEndSample_, handle); }
  const SoundEffectQueue& EffectQueue() const { return seQueue_; }
  // Plays of effects counted since the manager began, and the count at an effect's last play (0: never).
  uint64_t EffectPlays() const { return sePlayCounter_; }
  uint64_t EffectLastPlayed(int id) const;

 private:
  static size_t CacheIndex(SoundKind kind) { return kind == SoundKind::kSe ? 1 : 0; }
  static int Find(const std::map<int, int>& table, int handle) {
    auto it = table.find(handle);
    return it == table.end() ? 0 : it->second;
  }
  MusicChannel& Channel(SoundKind kind) { return music_[kind == SoundKind::kBgm ? 0 : 1]; }
  bool HandleReferenced(int handle) const;
  // Stops and deletes a handle that nothing names any more.
  void DeleteIfUnreferenced(int handle);
  void DeleteSoundHandle(int handle);
  void BoundLoadedEffects(int keepId);
  bool SetLoopStart(int handle, int loopField);
  // The frequency a row tempo asks of a loaded sound: 0 gives the sound's own rate (-1).
  int RowFrequency(int handle, int tempo) const;
  int SetTempo(int handle, int tempo);
  void PlayBgm(int id, int fade, int startPosition);
  void PlayBgs(int id, int fade, int startPosition);
  void PlaySe(int id, int delay, int tag);
  void UpdateEffectQueue();
  // Pieces the BGM and BGS share.
  void CutFadeShort(SoundKind kind);
  void StopMusic(SoundKind kind, int fade);
  void RecordUnloadedRow(SoundKind kind, int id, int fade);
  void SilenceMusic(SoundKind kind, int fade, int setting);
  void StartWaveRow(SoundKind kind, int id, int fade, int startPosition);
  void UpdateMusicFade(SoundKind kind);
  void RetuneSameFile(SoundKind kind, int fade, int volume, int tempo, int startPosition);

  std::map<int, int> handleById_[3];
  // Path (gStartup.gameFolder + file name) -> handle: [0] BGM and BGS, [1] SE.
  std::map<std::string, int> fileCache_[2];
  std::map<int, int> baseFrequency_;
  std::map<int, int> loopStartSample_;
  std::map<int, int> loopEndSample_;
  MusicChannel music_[2];  // BGM, BGS
  SoundEffectQueue seQueue_;
  std::vector<int> midiFlag_;
  int loadedSeCount_ = 0;
  bool midiFilesPreloaded_ = false;
  std::vector<int> supersededSe_;
  double volumeFactor_ = 2.5;
  // When each effect id was last played (a play counter), to choose which to unload when more
  // than kMaxLoadedEffects are loaded.
  std::map<int, uint64_t> seLastPlayed_;
  uint64_t sePlayCounter_ = 0;
};

extern SoundManager gSoundManager;

// What the music side keeps beside the saved record and the manager, not saved: the level each
// music kind was set to (its setting), the level of the last file played by name (a map's music
// restarts with it) and whether the MIDI output is paused. Title processing starts it afresh.
struct MusicSettings {
  int bgmSetting = 0;
  int bgsSetting = 0;
  int lastSoundFileVolume = 0;
  bool midiPaused = false;
};
extern MusicSettings gMusicSettings;

// Maps a MIDI attenuation value for the data's version.
int MapVolumeForDataVersion(int value);
// Plays system-database type 3 row `id` as an effect (tag -1), unless id < 0 or its file is empty.
void PlaySystemSe(int id);
