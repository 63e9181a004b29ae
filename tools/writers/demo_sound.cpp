// The demo's sounds beyond the WAV set: the looping Ogg Vorbis theme, the field's and the house's
// tunes, an Opus and an MP3 effect, a file sound named by script, and the music box that plays
// them when the player confirms it.
#include <algorithm>

#include "data/database.h"
#include "data/map_data.h"
#include "data/event_command_code.h"
#include "tools/writers/event_command_builder.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/sound_writer.h"

namespace demo {
namespace {

namespace Code = CommandCode;

constexpr int kThemeRate = 44100;

// Command 140: operation, kind, id and id source packed into args[1] as the command reads them.
int32_t SoundBits(int operation, int kind, int id, int source) {
  return operation | (kind << 4) | ((id & 0xFFFF) << 8) | (source << 24);
}

void AppendRow(Database& db, int type, const std::string& name, const std::string& file, int volume) {
  DatabaseType& t = db.types[static_cast<size_t>(type)];
  DataEntry entry = t.entries.front();
  std::fill(entry.ints.begin(), entry.ints.end(), 0);
  std::fill(entry.texts.begin(), entry.texts.end(), std::string());
  entry.texts[0] = file;
  entry.ints[0] = volume;
  t.entries.push_back(entry);
  db.definitions[static_cast<size_t>(type)].dataNames.push_back(name);
}

// Row `row` of type `type`, with empty rows before it where the type is shorter.
void SetRow(Database& db, int type, int row, const std::string& name, const std::string& file, int volume) {
  DatabaseType& t = db.types[static_cast<size_t>(type)];
  while (t.entries.size() <= static_cast<size_t>(row)) AppendRow(db, type, "", "", 0);
  t.entries[static_cast<size_t>(row)].texts[0] = file;
  t.entries[static_cast<size_t>(row)].ints[0] = volume;
  db.definitions[static_cast<size_t>(type)].dataNames[static_cast<size_t>(row)] = name;
}

template <size_t N>
std::vector<uint8_t> TuneWav(const double (&tune)[N], int noteFrames) {
  std::vector<ToneSegment> notes;
  for (double f : tune) notes.push_back({f, noteFrames});
  return EncodeAudio(AudioFormat::Wav, MakeTuneSamples(notes, 1, kMapMusicRate, 0.25f), 1, kMapMusicRate);
}

}  // namespace

void AddSoundRows(Database& db) {
  // BGM row 0: the theme becomes the Ogg Vorbis file with loop tags.
  db.types[1].entries[0].texts[0] = kThemeMusicOgg;
  // The maps' own tunes: a WAV without loop tags loops as a whole.
  SetRow(db, 1, kFieldMusicRow, "Field", kFieldMusic, kFieldMusicVolume);
  SetRow(db, 1, kHouseMusicRow, "House", kHouseMusic, kHouseMusicVolume);
  AppendRow(db, 3, "Chime", kChimeEffect, 90);
  AppendRow(db, 3, "Drum", kDrumEffect, 90);
}

MapEventRecord SoundShowcaseEvent(int id) {
  // Confirmed by the player: the theme from its start in place of the field's tune, once its body
  // loops the cursor effect (tags 0 and 3) and a file sound, then the theme fades out, the caption
  // goes and the field's tune fades back in.
  EventPage showcase;
  showcase.conditions.triggerType = 0;  // the confirm key, facing it
  showcase.graphicFile = kMusicBoxGraphic;
  MakeStandingObject(showcase);
  showcase.commands = {
      ShowCaptionPicture(kMusicBoxCaption, kCaptionX, kCaptionY, kMusicBoxCaptionText),
      Command({Code::kSound, SoundBits(0, 0, 0, 0), 0}),                         // BGM 0
      Command({Code::kWait, kShowcaseIntroWaitFrames}),
      // args[2] is an effect's delay in frames, args[7] its tag.
      Command({Code::kSound, SoundBits(0, 2, 0, 0), 0, 0, 0, 0, 0, 0}),          // the cursor effect, tag 0
      Command({Code::kSound, SoundBits(0, 2, 0, 0), 15, 0, 0, 0, 0, 3}),         // again on a duplicate, tag 3
      Command({Code::kSound, SoundBits(0, 2, 0, 2), 30, 0, 0, 0, 0, 0}, {kScriptedEffect + std::string("\n80\n120")}),
      Command({Code::kWait, kShowcaseWaitFrames}),
      Command({Code::kSound, SoundBits(0, 0, 0xFFFF, 0), kShowcaseFadeFrames}),  // the BGM fades out
      Command({Code::kWait, kShowcaseFadeFrames + kShowcaseSilenceFrames}),
      ErasePictures(kMusicBoxCaption, kMusicBoxCaption),
      Command({Code::kSound, SoundBits(0, 0, kFieldMusicRow, 0), kFieldMusicFadeInFrames}),
  };
  showcase.commands.push_back(MakeEndCommand());
  showcase.commandCount = static_cast<int32_t>(showcase.commands.size());
  MapEventRecord e;
  e.id = id;
  e.name = "Music box";
  e.x = kMusicBoxX;
  e.y = kMusicBoxY;
  e.pages = {showcase};
  e.pageCount = 1;
  return e;
}

void AddSoundFiles(std::vector<ArchiveInputFile>& files) {
  files.erase(std::remove_if(files.begin(), files.end(),
                             [](const ArchiveInputFile& f) { return f.path == kThemeMusic; }),
              files.end());
  // The intro (600 Hz) plays once; the body (750 Hz, whole cycles, so the seam is smooth) loops;
  // the tail behind the loop end (300 Hz) is never heard.
  std::vector<float> theme = MakeToneSamples(
      {{600, kThemeIntroFrames}, {750, kThemeBodyFrames}, {300, kThemeRate / 2}}, 2, kThemeRate, 0.3f);
  files.push_back({kThemeMusicOgg, EncodeAudio(AudioFormat::OggVorbis, theme, 2, kThemeRate,
                                               {{"LOOPSTART", std::to_string(kThemeIntroFrames)},
                                                {"LOOPLENGTH", std::to_string(kThemeBodyFrames)}})});
  files.push_back({kFieldMusic, TuneWav(kFieldTune, kFieldNoteFrames)});
  files.push_back({kHouseMusic, TuneWav(kHouseTune, kHouseNoteFrames)});
  files.push_back({kChimeEffect, EncodeAudio(AudioFormat::OggOpus, MakeToneSamples({{1320, 4800}}, 1, 48000, 0.3f),
                                             1, 48000)});
  files.push_back({kDrumEffect, EncodeAudio(AudioFormat::Mp3, MakeToneSamples({{180, 4410}}, 1, 22050, 0.4f),
                                            1, 22050)});
  files.push_back({kScriptedEffect, EncodeAudio(AudioFormat::OggVorbis,
                                                MakeToneSamples({{500, 11025}}, 1, 22050, 0.3f), 1, 22050)});
}

}  // namespace demo
