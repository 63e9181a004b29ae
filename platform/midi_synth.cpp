// FluidSynth as a pure synthesizer behind the MIDI player: no audio driver and no MIDI player of
// its own; the mixer's audio thread pulls its samples and sends it every message.
#include <fluidsynth.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/audio_mixer.h"
#include "platform/audio_voice.h"
#include "platform/midi_player.h"
#include "platform/system_services.h"

namespace platform {
namespace {

// Output level of the synth: General MIDI songs of many channels stay below full scale.
constexpr double kSynthGain = 0.4;

void LogFromSynth(int level, const char* message, void*) {
  const char* kind = level <= FLUID_ERR ? "error" : "warning";
  WriteStderr(std::string("MIDI synth ") + kind + ": " + (message != nullptr ? message : "") + "\n");
}

void RouteSynthLog() {
  static bool routed = false;
  if (routed) return;
  routed = true;
  fluid_set_log_function(FLUID_PANIC, LogFromSynth, nullptr);
  fluid_set_log_function(FLUID_ERR, LogFromSynth, nullptr);
  fluid_set_log_function(FLUID_WARN, LogFromSynth, nullptr);
  fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
  fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
}

bool FileReadable(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

class FluidSynthTarget final : public MidiSynthTarget {
 public:
  FluidSynthTarget(fluid_settings_t* settings, fluid_synth_t* synth, int rate)
      : settings_(settings), synth_(synth), rate_(rate) {}
  ~FluidSynthTarget() override {
    delete_fluid_synth(synth_);
    delete_fluid_settings(settings_);
  }

  void Send(uint8_t status, uint8_t data1, uint8_t data2) override {
    int channel = status & 0x0F;
    switch (status & 0xF0) {
      case 0x80: fluid_synth_noteoff(synth_, channel, data1); break;
      case 0x90: fluid_synth_noteon(synth_, channel, data1, data2); break;  // velocity 0 = off
      case 0xA0: fluid_synth_key_pressure(synth_, channel, data1, data2); break;
      case 0xB0: fluid_synth_cc(synth_, channel, data1, data2); break;
      case 0xC0: fluid_synth_program_change(synth_, channel, data1); break;
      case 0xD0: fluid_synth_channel_pressure(synth_, channel, data1); break;
      case 0xE0: fluid_synth_pitch_bend(synth_, channel, data1 | (data2 << 7)); break;
      default: break;
    }
  }

  void Render(float* out, int frames) override {
    fluid_synth_write_float(synth_, frames, out, 0, 2, out, 1, 2);
  }

  // The mixer's rate is fixed once its device is open; this follows a test's or a reopened
  // device's rate, so pitch and timing stay right.
  void SetRate(int rate) override {
    if (rate == rate_ || rate <= 0) return;
    rate_ = rate;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    fluid_synth_set_sample_rate(synth_, static_cast<float>(rate));
#pragma GCC diagnostic pop
  }

 private:
  fluid_settings_t* settings_;
  fluid_synth_t* synth_;
  int rate_;
};

}  // namespace

std::unique_ptr<MidiSynthTarget> CreateFluidSynth(const char* soundfontPath, int rate) {
  RouteSynthLog();
  if (soundfontPath == nullptr || !FileReadable(soundfontPath)) return nullptr;
  fluid_settings_t* settings = new_fluid_settings();
  if (settings == nullptr) return nullptr;
  if (rate <= 0) rate = 48000;
  fluid_settings_setnum(settings, "synth.sample-rate", rate);
  fluid_settings_setnum(settings, "synth.gain", kSynthGain);
  fluid_settings_setint(settings, "synth.cpu-cores", 1);
  // Only the audio thread touches the synth once it is made, so its own locking is not needed.
  fluid_settings_setint(settings, "synth.threadsafe-api", 0);
  fluid_synth_t* synth = new_fluid_synth(settings);
  if (synth == nullptr) {
    delete_fluid_settings(settings);
    return nullptr;
  }
  if (fluid_synth_sfload(synth, soundfontPath, 1) == FLUID_FAILED) {
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return nullptr;
  }
  return std::make_unique<FluidSynthTarget>(settings, synth, rate);
}

MidiPlayer* OpenMidiPlayer() {
  // Made once and kept for the life of the process, as the mixer may call it at any time.
  static MidiPlayer* player = nullptr;
  if (player != nullptr) return player;
  int rate = MixerOutputRate();
  std::unique_ptr<MidiSynthTarget> synth;
  const char* chosen = std::getenv("GRUX_SOUNDFONT");
  if (chosen != nullptr && chosen[0] != '\0') {
    synth = CreateFluidSynth(chosen, rate);
  } else {
    synth = CreateFluidSynth("/usr/share/sounds/sf2/default-GM.sf2", rate);
    if (synth == nullptr) synth = CreateFluidSynth("/usr/share/sounds/sf2/TimGM6mb.sf2", rate);
  }
  if (synth == nullptr) return nullptr;
  player = new MidiPlayer(std::move(synth));
  SetMixerExtraSource(&MidiPlayer::MixSource, player);
  // The mixer opens its device with the first wave sound; a game whose music is all MIDI needs it
  // as well.
  EnsureAudioDevice();
  return player;
}

}  // namespace platform
