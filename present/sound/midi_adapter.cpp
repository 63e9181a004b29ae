// No player is bound here: every operation is the unbound no-op.
#include "present/sound/midi_adapter.h"

int LoadMidiLibrary() { return 0; }
int MidiOpenDevice(int) { return kMidiUnavailable; }
int MidiAddListFromMemory(const void*, int64_t, int) { return kMidiUnavailable; }
void MidiDeleteListItem(int) {}
void MidiClearList() {}
int MidiPlay(int, int, int) { return kMidiUnavailable; }
void MidiStop() {}
void MidiPause() {}
void MidiRestart() {}
void MidiSetMasterTempo(float) {}
void MidiSetMasterVolume(int) {}
void MidiGetPlayerStatus(MidiPlayerStatus*) {}
int MidiGetSmfInformation(MidiSmfInformation*, int) { return kMidiUnavailable; }
