/*
 * Forwards the MIDI commands to one platform player bound by LoadMidiLibrary and kept in
 * gMidiPlayer. Every other function tests that pointer first, so while it is null each call does
 * nothing or returns kMidiUnavailable, leaving any record as it was. The player's true or false
 * results become 0 or kMidiUnavailable.
 */
#include "present/sound/midi_adapter.h"
#include "services/safe_arithmetic.h"

#include <algorithm>
#include <climits>

#include "platform/midi_player.h"

namespace {

// The bound player, null until LoadMidiLibrary succeeds; never released (the mixer holds it).
platform::MidiPlayer* gMidiPlayer = nullptr;


}  // namespace

int LoadMidiLibrary() {
  // A second call keeps the first player and reports success without opening another.
  if (gMidiPlayer != nullptr) return 0;
  gMidiPlayer = platform::OpenMidiPlayer();
  return gMidiPlayer != nullptr ? 0 : 1;
}

int MidiOpenDevice(int) { return gMidiPlayer != nullptr ? 0 : kMidiUnavailable; }

int MidiAddListFromMemory(const void* image, int64_t size, int listNumber) {
  // A size of zero or below is refused before the cast to size_t, where a negative would turn
  // huge.
  if (gMidiPlayer == nullptr || image == nullptr || size <= 0) return kMidiUnavailable;
  bool added = gMidiPlayer->AddSong(listNumber, static_cast<const uint8_t*>(image), static_cast<size_t>(size));
  return added ? 0 : kMidiUnavailable;
}

void MidiDeleteListItem(int listNumber) {
  if (gMidiPlayer != nullptr) gMidiPlayer->DeleteSong(listNumber);
}

void MidiClearList() {
  if (gMidiPlayer != nullptr) gMidiPlayer->ClearSongs();
}

int MidiPlay(int listNumber, int position, int shift) {
  if (gMidiPlayer == nullptr) return kMidiUnavailable;
  return gMidiPlayer->Play(listNumber, position, shift) ? 0 : kMidiUnavailable;
}

void MidiStop() {
  if (gMidiPlayer != nullptr) gMidiPlayer->Stop();
}

void MidiPause() {
  if (gMidiPlayer != nullptr) gMidiPlayer->Pause();
}

void MidiRestart() {
  if (gMidiPlayer != nullptr) gMidiPlayer->Restart();
}

void MidiSetMasterTempo(float factor) {
  if (gMidiPlayer != nullptr) gMidiPlayer->SetTempo(factor);
}

void MidiSetMasterVolume(int value) {
  if (gMidiPlayer != nullptr) gMidiPlayer->SetAttenuation(value);
}

void MidiGetPlayerStatus(MidiPlayerStatus* record) {
  if (gMidiPlayer == nullptr || record == nullptr) return;
  platform::MidiPlayer::Status s = gMidiPlayer->GetStatus();
  record->state = s.state == platform::MidiSequencer::State::kPlaying  ? 1
                  : s.state == platform::MidiSequencer::State::kPaused ? 2
                                                                        : 0;
  record->listNumber = s.list;
  record->positionMs = SaturateInt(s.positionMs);
  // Rounds the tempo factor to a whole percent: 0.996 gives 99.6 + 0.5, truncated to 100.
  record->tempoPercent = static_cast<int32_t>(s.tempo * 100.0 + 0.5);
  record->shift = s.shift;
}

int MidiGetSmfInformation(MidiSmfInformation* record, int listNumber) {
  if (gMidiPlayer == nullptr || record == nullptr) return kMidiUnavailable;
  std::shared_ptr<const platform::MidiSong> song = gMidiPlayer->FindSong(listNumber);
  if (song == nullptr) return kMidiUnavailable;
  *record = MidiSmfInformation{};
  record->format = song->format;
  // Microseconds truncate to milliseconds, so 1,234,567 gives 1234.
  record->lengthMs = SaturateInt(song->lengthUs / 1000);
  record->trackCount = song->trackCount;
  record->division = song->division;
  record->eventCount = SaturateInt(static_cast<int64_t>(song->events.size()));
  return 0;
}
