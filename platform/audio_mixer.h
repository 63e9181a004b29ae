// The software mixer behind the sound operations: voices of decoded or streamed sounds, mixed into
// interleaved stereo float at the device rate, plus one extra source (the MIDI synthesizer).
#pragma once

namespace platform {

// An extra source mixed into every output buffer after the voices (the MIDI synthesizer). Called on
// the audio thread, never allocates or waits: adds into `out` (interleaved stereo float, `frames`
// frames at `rate` Hz). Null removes it. Safe to call from the main thread at any time.
using MixerExtraSource = void (*)(float* out, int frames, int rate, void* user);
void SetMixerExtraSource(MixerExtraSource source, void* user);
// The output rate of the open device (48000, or what tests asked for).
int MixerOutputRate();
// Renders `frames` frames (the same function the audio callback calls); tests call it with no device.
void MixerRender(float* out, int frames);
// Publishes every sound change made on the main thread since the last commit, in one step. The
// frame's presentation calls it; MixerRender calls it itself while no device is open.
void MixerCommit();
// Tests: closes the device and renders only through MixerRender from now on, at `rate` Hz.
void MixerUseNoDevice(int rate);

}  // namespace platform
