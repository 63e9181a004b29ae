// Music and sound effects, and the MIDI player.
#pragma once
#include <string>

#include "present/sound/midi_adapter.h"

struct SoundManager {
  // The BGM (0) and BGS (1) playing: id (-1 none; -100 none for the reload path; -3 played by
  // file name), file name and the three saved numbers of each.
  int playingId[2] = {-1, -1};
  std::string playingFile[2];
  int savedNumbers[2][3] = {{0, 0, 0}, {0, 0, 0}};

  int Play(int kind, int id, int fadeFrames, int startPosition, int seValue);
  void UpdateFades();
  void StopSe(int id);
  void ReleaseSounds(int all);
  void SizeLoadedTables();
  void Reset();
  void LoadSoundFile(int kind, int id);
  int CountLoadedSounds() const { return 0; }
};

extern SoundManager gSoundManager;
