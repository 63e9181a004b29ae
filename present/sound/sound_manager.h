// Music, background sound and sound effects: loading by system-database row or by file name,
// playing, fades and the effect queue. Main thread only; the platform mixes on its own thread.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// 0 BGM, 1 BGS, 2 SE; the system-database type of a kind is kind + 1.
using SoundKind = int;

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

struct SoundManager {
  std::map<int, int> handleById[3];
  std::map<int, int> baseFrequency;
  std::map<int, int> loopStartSample;
  std::map<int, int> loopEndSample;
  int fadingBgmHandle = 0;
  int bgmHandle = 0;
  int fadingBgsHandle = 0;
  int bgsHandle = 0;
  int bgmFadeLeft = -1, bgsFadeLeft = -1;
  int bgmFadeLength = -1, bgsFadeLength = -1;
  int bgmLevel = 100, bgsLevel = 100;
  int bgmTempo = 100, bgsTempo = 100;
  int bgmFadeOutFrom = 0, bgsFadeOutFrom = 0;
  int bgmFadeInFrom = 0, bgsFadeInFrom = 0;
  SoundEffectQueue seQueue;
  std::vector<int> midiFlag;
  bool bgmIsMidi = false;
  bool fadingBgmIsMidi = false;
  int loadedSeCount = 0;
  bool midiFilesPreloaded = false;
  int bgmMidiListNumber = 0;
  std::vector<int> supersededSe;
  double volumeFactor = 2.5;
  // When each effect id was last played (a play counter), to choose which to unload when more
  // than kMaxLoadedEffects are loaded.
  std::map<int, uint64_t> seLastPlayed;
  uint64_t sePlayCounter = 0;

  static constexpr int kMaxLoadedEffects = 30;

  SoundManager();
  ~SoundManager();
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;
  SoundManager(SoundManager&&) = default;
  SoundManager& operator=(SoundManager&&) = default;
  // Takes every field of `source` (maps and vectors moved).
  void MoveAssign(SoundManager&& source);

  // --- Loading by database row ---
  int SizeLoadedTables();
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

  // --- Sounds named by file ---
  void LoadSoundFile(SoundKind kind, int id, const std::string& name);
  int PlaySoundFile(SoundKind kind, int fade, int loopStart, int volume, int tempo, int startPosition,
                    std::string name);

 private:
  int HandleOf(SoundKind kind, int id) const;
  bool HandleReferenced(int handle) const;
  // Stops and deletes a handle that nothing names any more.
  void DeleteIfUnreferenced(int handle);
  void DeleteSoundHandle(int handle);
  void BoundLoadedEffects(int keepId);
  bool SetLoopStart(int handle, int loopField);
  int SetTempo(int handle, int tempo);
  void PlayBgm(int id, int fade, int startPosition);
  void PlayBgs(int id, int fade, int startPosition);
  void PlaySe(int id, int delay, int tag);
};

extern SoundManager gSoundManager;
// Path (gGameFolder + file name) -> handle: [0] BGM and BGS, [1] SE.
extern std::map<std::string, int> gSoundFileCache[2];

// Deletes and forgets the cached handle of a path in both caches.
void ReleaseSoundByFileName(const std::string& path);
// Maps a MIDI attenuation value for the data's version.
int MapVolumeForDataVersion(int value);
// Plays system-database type 3 row `id` as an effect (tag -1), unless id < 0 or its file is empty.
void PlaySystemSe(int id);
