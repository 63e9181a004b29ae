// Least body until sound lands: silence.
#include "present/sound/sound_manager.h"

SoundManager gSoundManager;

int SoundManager::Play(int, int, int, int, int) { return 0; }
void SoundManager::UpdateFades() {}
void SoundManager::StopSe(int) {}
void SoundManager::ReleaseSounds(int) {}
void SoundManager::SizeLoadedTables() {}
void SoundManager::Reset() {}
void SoundManager::LoadSoundFile(int, int) {}
