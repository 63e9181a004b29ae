// Music and sound effects, and the MIDI player.
#pragma once

struct SoundManager {
  int Play(int kind, int id, int fadeFrames, int startPosition, int seValue);
  void UpdateFades();
  void StopSe(int id);
  void ReleaseSounds(int all);
  void SizeLoadedTables();
  void Reset();
  int CountLoadedSounds() const { return 0; }
};

extern SoundManager gSoundManager;

// Non-zero when the MIDI library is missing.
int LoadMidiLibrary();
void MidiOpenDevice(int device);
void MidiClearList();
void MidiStop();
