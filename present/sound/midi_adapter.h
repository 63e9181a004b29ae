// The MIDI player as the sound manager, start-up, shutdown and the variable commands see it: songs
// registered under list numbers and played by the platform's sequencer and synth.
//
// Until LoadMidiLibrary has bound the player (a soundfont loaded and a synth made), every operation
// is a no-op: those with a result give kMidiUnavailable and leave their out record untouched. So
// callers never test for the player before a call. All operations run on the main thread.
#pragma once
#include <cstdint>

// Result of an operation that had nothing to act on: no player bound, or no song under the number.
constexpr int kMidiUnavailable = 15;

// The player's status record (20 bytes). Callers read only the play position.
struct MidiPlayerStatus {
  int32_t state = 0;         // 0 stopped (or ended), 1 playing, 2 paused
  int32_t listNumber = 0;    // the song playing or paused; 0 none
  int32_t positionMs = 0;    // position in the song in milliseconds (song time, tempo aside)
  int32_t tempoPercent = 0;  // master tempo x 100
  int32_t shift = 0;         // key shift of the song playing
  int PositionMs() const { return positionMs; }
};
static_assert(sizeof(MidiPlayerStatus) == 20, "the status record is 20 bytes");

// A registered song's information record (36 bytes). Callers read only the length.
struct MidiSmfInformation {
  int32_t format = 0;        // 0, 1 or 2 as the file says
  int32_t lengthMs = 0;      // length in milliseconds at the song's own tempo
  int32_t trackCount = 0;    // tracks read
  int32_t division = 0;      // the header's division word
  int32_t eventCount = 0;    // channel messages played
  int32_t reserved[4] = {0, 0, 0, 0};
  int LengthMs() const { return lengthMs; }
};
static_assert(sizeof(MidiSmfInformation) == 36, "the information record is 36 bytes");

// Binds the player: 0 when bound (also when it was bound before: nothing is loaded again), 1 when
// no soundfont loads or the synth cannot be made. The soundfont is the file named by
// GRUX_SOUNDFONT when that is set, else the system's General MIDI soundfont.
int LoadMidiLibrary();
// Devices -1 and -1100 (and any other) select the one synth. 0, or kMidiUnavailable.
int MidiOpenDevice(int device);
// Registers a copy of a Standard MIDI File image under listNumber (replacing the song it held).
// 0; kMidiUnavailable when unbound, or the image is null, empty or not a playable file (then
// nothing is registered and the number keeps the song it held).
int MidiAddListFromMemory(const void* image, int64_t size, int listNumber);
// Removes the song of a number (the song playing keeps playing: it is freed when replaced).
void MidiDeleteListItem(int listNumber);
void MidiClearList();
// Plays the song of listNumber from position (ms; at or beyond the song's length: at its end,
// from where it loops) with every key shifted by `shift` semitones except on the percussion
// channel. The song loops to its beginning at its end. 0, or kMidiUnavailable (nothing changes).
int MidiPlay(int listNumber, int position, int shift);
// Ends the song; every sounding note is released.
void MidiStop();
// Holds the song at its position, releasing the sounding notes; MidiRestart resumes it there.
void MidiPause();
void MidiRestart();
// Tempo factor (1.0 the song's own tempo), clamped to 0.01..100; NaN counts as 1.0.
void MidiSetMasterTempo(float factor);
// Attenuation a: amplitude ((a + 127) / 127)^2, a clamped to -127..0 (-127 silent, 0 full).
void MidiSetMasterVolume(int value);
void MidiGetPlayerStatus(MidiPlayerStatus* record);
// 0 and the record filled, or kMidiUnavailable with the record untouched.
int MidiGetSmfInformation(MidiSmfInformation* record, int listNumber);
