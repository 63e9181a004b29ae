// Sound operations: sounds loaded from file images in memory, played by the platform mixer.
// Handles carry HandleKind::Sound and are deleted through DxDeleteImage / DxDeleteHandle. Calls on
// unknown or deleted handles do nothing (-1; DxIsSoundPlaying 0). Changes reach the mixer together
// when the frame is presented, so a start and a volume set in one frame are heard as one.
#pragma once
#include <cstdint>

// Volume curve for DxSetSoundVolume's 0..255: 0 gain (v / 255)^2; 1 (older data, whose volumes
// are percent x 1.0) gain (min(v, 100) / 100)^2.
int DxSelectVolumeCurve(int curve);
// How the next loads keep their data: 0 and 1 decode the whole sound at load (up to ten minutes;
// longer sounds stay compressed), 2 and 3 keep the file image and decode while playing.
int DxSetSoundHoldMode(int mode);
// Accepted and kept; the hold mode alone decides how the data is kept.
int DxSetSoundLoadOption(int option);
// A sound from a file image (Ogg Vorbis, Ogg Opus, WAV, AIFF, FLAC or MP3, told by content);
// `bufferCount` is accepted. The image is copied. -1 when the image is no playable sound.
int DxLoadSound(const void* fileImage, int64_t size, int bufferCount = 3, int unused = -1);
// A sound read through the file layer, always decoded while playing. -1 on failure.
int DxLoadMusicStream(const char* path);
// A second handle on the same data with its own position and settings; -1 on failure.
int DxCloneSound(int handle, int unused = 1);
// type 3 loops, any other plays once (both in the background); fromTop 1 starts at the beginning,
// 0 where the sound was stopped or the position set last (a playing sound then goes on).
int DxStartSound(int handle, int type, int fromTop);
int DxStopSound(int handle, int unused = 0);
// 1 while playing (as seen by the game: started and not yet reported ended), else 0.
int DxIsSoundPlaying(int handle);
// 0..255 (clamped); a change ramps over 256 output frames.
int DxSetSoundVolume(int volume, int handle);
// Playback rate in Hz (the sound's own rate until one is set).
int DxGetSoundFrequency(int handle);
// Hz; 0 or below (and -1) the sound's own rate; clamped to 100 Hz .. 16 x the output rate.
int DxSetSoundFrequency(int frequency, int handle);
// Position in milliseconds of the sound's own rate: where the next start from the position begins,
// and a seek when playing.
int DxSetSoundPosition(int ms, int handle);
int DxGetSoundPosition(int handle);
// Length in milliseconds (-1 when a streamed sound's length is unknown).
int DxGetSoundLength(int handle);
// Loop start in milliseconds or in source samples, loop end in source samples (0: the end).
int DxSetSoundLoopStartTime(int ms, int handle);
int DxSetSoundLoopStartSample(int sample, int handle);
int DxSetSoundLoopRange(int endSample, int handle);
// Deletes every sound; the argument is accepted.
int DxDeleteAllSounds(int keepSystem);
