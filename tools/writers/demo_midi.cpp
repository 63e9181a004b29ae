// The demo's MIDI music: a small Standard MIDI File, a BGM row naming it, and a piano that, when
// the player confirms it, plays the song by file name, pauses it (the same name at volume 0) and
// resumes it (at 100), switches to the wave theme, plays the MIDI row and fades it out; then the
// field's own tune fades back in, as after the music box.
#include "data/database.h"
#include "data/map_data.h"
#include "data/event_command_code.h"
#include "tools/writers/event_command_builder.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/smf_writer.h"

namespace demo {
namespace {

namespace Code = CommandCode;

// Command 140, play: operation 0 and kind 0 (BGM) in the low byte, the row in bits 8-23, the id
// source in bits 24-27 (0 the row given, 2 the file name in strings[0]).
constexpr int32_t kBgmByName = 2 << 24;
constexpr int32_t BgmRow(int row) { return (row & 0xFFFF) << 8; }
constexpr int32_t kStopBgm = BgmRow(0xFFFF);

// Command 140 by file name: fade, start position, volume, tempo (0 read as 100), loop start.
EventCommand PlayByName(const std::string& name, int fade) {
  return Command({Code::kSound, kBgmByName, fade, 0, 0, 100, 100, 0}, {name});
}

}  // namespace

void AddMidiRows(Database& db) {
  DatabaseType& bgm = db.types[1];
  DataEntry row = bgm.entries.front();
  row.texts[0] = kMidiSong;
  row.ints = {100, 100, 0};  // volume, tempo, shift
  bgm.entries.push_back(row);
  db.definitions[1].dataNames.push_back("Demo song (MIDI)");
}

MapEventRecord MidiShowcaseEvent(int id) {
  EventPage showcase;
  showcase.conditions.triggerType = 0;  // the confirm key, facing it
  showcase.graphicFile = kPianoGraphic;
  MakeStandingObject(showcase);
  showcase.commands = {
      ShowCaptionPicture(kPianoCaption, kCaptionX, kCaptionY, kPianoCaptionText),
      PlayByName(kMidiSong, 0),
      Command({Code::kWait, kMidiPlayFrames}),
      PlayByName(std::string(kMidiSong) + "\n0", 0),  // the same song at volume 0: it pauses
      Command({Code::kWait, kMidiPauseFrames}),
      PlayByName(std::string(kMidiSong) + "\n100", 0),  // and resumes where it was
      Command({Code::kWait, kMidiPlayFrames}),
      Command({Code::kSound, BgmRow(0), 0}),  // the wave theme
      Command({Code::kWait, kMidiPauseFrames}),
      Command({Code::kSound, BgmRow(kMidiSongRow), 0}),
      Command({Code::kWait, kMidiPlayFrames}),
      Command({Code::kSound, kStopBgm, kMidiFadeFrames}),
      Command({Code::kWait, kMidiFadeFrames + 20}),
      ErasePictures(kPianoCaption, kPianoCaption),
      Command({Code::kSound, BgmRow(kFieldMusicRow), kFieldMusicFadeInFrames}),  // the field's tune again
      MakeEndCommand(),
  };
  showcase.commandCount = static_cast<int32_t>(showcase.commands.size());
  MapEventRecord e;
  e.id = id;
  e.name = "Piano";
  e.x = kPianoX;
  e.y = kPianoY;
  e.pages = {showcase};
  e.pageCount = 1;
  return e;
}

void AddMidiFiles(std::vector<ArchiveInputFile>& files) { files.push_back({kMidiSong, BuildDemoSong()}); }

}  // namespace demo
