// The MIDI player as the sound manager, start-up, shutdown and the variable commands see it: songs
// registered under list numbers. Until a player is bound every operation is a no-op: those with a
// result give kMidiUnavailable and leave their out record untouched, so callers never test for
// the player before a call. All operations run on the main thread.
#pragma once
#include <cstdint>

// Result of an operation that had nothing to act on.
constexpr int kMidiUnavailable = 15;

// The player's status record (20 bytes). Callers read only the play position.
struct MidiPlayerStatus {
  int32_t state = 0;
  int32_t listNumber = 0;
  int32_t positionMs = 0;
  int32_t tempoPercent = 0;
  int32_t shift = 0;
  int PositionMs() const { return positionMs; }
};
static_assert(sizeof(MidiPlayerStatus) == 20, "the status record is 20 bytes");

// A registered song's information record (36 bytes). Callers read only the length.
struct MidiSmfInformation {
  int32_t format = 0;
  int32_t lengthMs = 0;
  int32_t trackCount = 0;
  int32_t division = 0;
  int32_t eventCount = 0;
  int32_t reserved[4] = {0, 0, 0, 0};
  int LengthMs() const { return lengthMs; }
};
static_assert(sizeof(MidiSmfInformation) == 36, "the information record is 36 bytes");

// 0 when bound (or bound before), 1 when no player can be bound. (Unbound here: 0, as before.)
int LoadMidiLibrary();
int MidiOpenDevice(int device);
int MidiAddListFromMemory(const void* image, int64_t size, int listNumber);
void MidiDeleteListItem(int listNumber);
void MidiClearList();
int MidiPlay(int listNumber, int position, int shift);
void MidiStop();
void MidiPause();
void MidiRestart();
void MidiSetMasterTempo(float factor);
void MidiSetMasterVolume(int value);
void MidiGetPlayerStatus(MidiPlayerStatus* record);
int MidiGetSmfInformation(MidiSmfInformation* record, int listNumber);
