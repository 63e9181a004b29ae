// The sound manager's MIDI paths over the bound player and the real mixer: a MIDI BGM's level
// through a fade-out, pausing at level 0, songs named by file, and MIDI rows that cannot play.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "services/startup_facts.h"
#include "app/settings_file.h"
#include "data/basic_data.h"
#include "data/database.h"
#include "dict/message_dictionary.h"
#include "platform/audio_mixer.h"
#include "platform/dx_file.h"
#include "platform/midi_player.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "interp/variable_store.h"
#include "present/text/window_hand_over.h"
#include "state/system_state.h"
#include "interp/event_interpreter.h"
#include "present/sound/midi_adapter.h"
#include "present/sound/sound_manager.h"
#include "tests/sound/sound_test_support.h"
#include "tests/support/headless_window.h"
#include "tests/support/temp_folder.h"
#include "tools/writers/smf_writer.h"
#include "tools/writers/sound_writer.h"
#include "tests/support/scene_records.h"

namespace {

using enum SoundKind;

constexpr int kRate = 48000;
constexpr int kFrameSamples = kRate / 60;  // one frame of 60 per second
constexpr double kA4 = 440.0;
constexpr int kBgmBase = 3;  // rows: 0 the organ song, 1 a wave, 2 a missing MIDI file

// An organ holding A4 for 20 s: steady enough to read levels off.
std::vector<uint8_t> OrganSong() {
  SmfTrack t;
  t.Program(0, 0, 19);
  t.NoteOn(0, 0, 69, 110);
  t.NoteOff(19200, 0, 69);
  t.End(0);
  return BuildSmf(0, 480, {t});
}

void SetBgmRows(const std::vector<std::string>& files) {
  gSystemDatabase = Database();
  gSystemDatabase.kind = kSystemDb;
  gSystemDatabase.types.resize(4);
  gSystemDatabase.definitions.resize(4);
  for (int type = 1; type <= 3; ++type) {
    DatabaseType& t = gSystemDatabase.types[static_cast<size_t>(type)];
    t.fieldKinds = {2000, 1000, 1001, 1002};
    t.entries.clear();
    std::vector<std::string> names = type == 1 ? files : std::vector<std::string>{};
    names.resize(names.size() + 10);  // the spare rows behind the defined ones
    for (const std::string& name : names) {
      DataEntry e;
      e.texts = {name};
      e.ints = {name.empty() ? 0 : 100, 0, 0};
      t.entries.push_back(e);
    }
  }
}

class MidiManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MixerUseNoDevice(kRate);
    ASSERT_EQ(LoadMidiLibrary(), 0);
    gStartup.midiEnabled = true;
    saved_ = {gStartup.exeFolder, gStartup.gameFolder, gStartup.dataRoot};
    gStartup.exeFolder = folder_.path() + "/";
    gStartup.gameFolder = folder_.path() + "/Data/";
    gStartup.dataRoot = gStartup.gameFolder;
    Write("BGM/organ.mid", OrganSong());
    Write("BGM/wave.wav", EncodeAudio(AudioFormat::Wav, std::vector<float>(kRate, 0.5f), 1, kRate));
    SetBgmRows({"BGM/organ.mid", "BGM/wave.wav", "BGM/missing.mid"});
    ResetSceneRecords();
    gWindowHandOver = WindowHandOver();
    gSystemState = SystemState();
    ResetMainInterpreter();
    gGameSettings.seAndBgm = 3;
    gScreenFacts.frameDivisor = 1;
    gBasicData.values.assign(20, 0);
    gBasicData.values[15] = 300;
    gSoundManager.Reinitialize();
    gSoundManager.listBase[0] = kBgmBase;
    gSoundManager.SizeLoadedTables();
    DxDeleteAllSounds(0);
  }
  void TearDown() override {
    gSoundManager.Reinitialize();
    MidiStop();
    MidiClearList();
    MidiSetMasterTempo(1.0f);
    MidiSetMasterVolume(0);
    DxDeleteAllSounds(0);
    gStartup.exeFolder = saved_[0];
    gStartup.gameFolder = saved_[1];
    gStartup.dataRoot = saved_[2];
    gSystemDatabase = Database();
    gBasicData.values.clear();
    gStartup.midiEnabled = false;
  }

  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = gStartup.gameFolder + name;
    platform::CreateDirectories(path.substr(0, path.rfind('/')));
    ASSERT_TRUE(platform::WriteFileAtomic(path, bytes.data(), bytes.size()));
  }
  // One frame: the manager's update, then a frame's worth of mixing. Gives the level of A4 in the
  // frame's last 512 samples (past the gain ramp at its start).
  double Frame() {
    gSoundManager.UpdateFades();
    std::vector<float> out(2 * kFrameSamples);
    platform::MixerRender(out.data(), kFrameSamples);
    return soundtest::ToneLevel(out.data() + 2 * (kFrameSamples - 512), 512, 2, kA4, kRate);
  }
  double Frames(int n) {
    double level = 0;
    for (int i = 0; i < n; ++i) level = Frame();
    return level;
  }
  static MidiPlayerStatus Status() {
    MidiPlayerStatus s;
    MidiGetPlayerStatus(&s);
    return s;
  }

  testsupport::TempFolder folder_;
  std::vector<std::string> saved_;
};

// A MIDI BGM starts at its level (attenuation -12 for level 100) and follows the manager's
// fade-out curve to silence, where it is stopped.
TEST_F(MidiManagerTest, AMidiBgmFollowsTheFadeOut) {
  gSoundManager.Play(kBgm, 0, 0, 0, -1);
  EXPECT_TRUE(gSoundManager.Music(kBgm).midi);
  EXPECT_EQ(Status().state, 1);
  double full = Frames(20);  // past the attack
  ASSERT_GT(full, 0.01);
  gSoundManager.Play(kBgm, -1, 60, 0, -1);
  const int L = 61;
  for (int r = L; r >= 0; --r) {
    double level = Frame();
    if (r == 45 || r == 30 || r == 15) {
      int attenuation = MapVolumeForDataVersion(static_cast<int>((100 - 110) * 1.27 - (L - r) * 127.0 / L));
      double expect = platform::MidiPlayer::AttenuationGain(attenuation) / platform::MidiPlayer::AttenuationGain(-12);
      EXPECT_NEAR(level / full, expect, 0.25 * expect + 0.01) << "frames left " << r;
    }
  }
  EXPECT_EQ(Status().state, 0);
  EXPECT_LT(Frames(60), full * 0.001);
}

// Started while the correction is 0, a MIDI song is paused at once and stays so; a later fade to
// a level resumes it where it was.
TEST_F(MidiManagerTest, AMidiBgmAtVolumeZeroIsPausedUntilAFadeGivesItALevel) {
  gSystemState.bgmVolume = 0;
  int id = gSoundManager.PlaySoundFile(kBgm, 0, 0, 100, 100, 0, "BGM/organ.mid");
  ASSERT_EQ(id, kBgmBase);
  gSoundManager.Play(kBgm, id, 0, 0, -1);
  EXPECT_EQ(Status().state, 2);
  EXPECT_TRUE(gMusicSettings.midiPaused);
  EXPECT_LT(Frames(30), 1e-4);
  EXPECT_EQ(Status().state, 2);
  EXPECT_EQ(Status().PositionMs(), 0);

  gSystemState.bgmVolume = 100;
  EXPECT_EQ(gSoundManager.PlaySoundFile(kBgm, 10, 0, 100, 100, 0, "BGM/organ.mid"), -10);
  double level = Frames(30);
  EXPECT_EQ(Status().state, 1);
  EXPECT_FALSE(gMusicSettings.midiPaused);
  EXPECT_GT(level, 0.01);
  EXPECT_NEAR(Status().PositionMs(), 30 * 1000 / 60, 20);
}

// Naming the song that plays by its file again gives -10 and moves only level and tempo: the song
// goes on from where it is; level 0 pauses it and a level resumes it there.
TEST_F(MidiManagerTest, TheSameMidiFileByNameOnlyChangesLevelAndTempo) {
  int id = gSoundManager.PlaySoundFile(kBgm, 0, 0, 100, 100, 0, "BGM/organ.mid");
  gSoundManager.Play(kBgm, id, 0, 0, -1);
  double full = Frames(30);
  int position = Status().PositionMs();
  EXPECT_GT(position, 400);

  EXPECT_EQ(gSoundManager.PlaySoundFile(kBgm, 0, 0, 0, 150, 0, "BGM/organ.mid"), -10);
  EXPECT_EQ(Status().tempoPercent, 150);
  Frames(2);
  EXPECT_EQ(Status().state, 2);
  position = Status().PositionMs();
  EXPECT_LT(Frames(30), full * 0.01);
  EXPECT_EQ(Status().PositionMs(), position);

  EXPECT_EQ(gSoundManager.PlaySoundFile(kBgm, 0, 0, 100, 150, 0, "BGM/organ.mid"), -10);
  Frames(1);
  EXPECT_EQ(Status().state, 1);
  EXPECT_EQ(gSoundManager.Music(kBgm).level, 100);
  EXPECT_EQ(Status().listNumber, id + 1);
  Frames(29);
  // Half a second of frames at tempo 1.5 after the resume.
  EXPECT_NEAR(Status().PositionMs(), position + 750, 30);
}

// Reports are shown while the scene runs; the window is closing, so the overlay only writes the
// error log and does not wait.
class MidiManagerReportTest : public MidiManagerTest {
 protected:
  void SetUp() override {
    MidiManagerTest::SetUp();
    StartHeadlessWindow();
    PushQuit();
    DxPumpMessages();
    gScene.state = 1;
  }
  void TearDown() override {
    DxShutdownLibrary();
    MidiManagerTest::TearDown();
  }
};

// A MIDI row whose file was missing at preloading, or any MIDI row while MIDI is not usable,
// changes the current id only: the wave music before it goes on as it was, no fade starts.
TEST_F(MidiManagerReportTest, MidiRowsThatCannotPlayChangeOnlyTheCurrentId) {
  gSoundManager.Play(kBgm, 1, 0, 0, -1);
  std::ifstream in(gStartup.exeFolder + "Game_ErrorLog.txt", std::ios::binary);
  std::string log((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(log.find(LookupMessage("MIDI読み込みエラー")), std::string::npos) << log;
  EXPECT_NE(log.find("BGM/missing.mid"), std::string::npos) << log;
  Frames(2);
  const int wave = gSoundManager.Music(kBgm).handle;
  ASSERT_NE(wave, 0);
  struct Case {
    int id;
    bool midiEnabled;
  } cases[] = {{2, true}, {0, false}};
  for (const Case& c : cases) {
    gStartup.midiEnabled = c.midiEnabled;
    gSoundManager.Play(kBgm, c.id, 30, 0, -1);
    EXPECT_EQ(gSystemState.currentBgmId, c.id);
    EXPECT_EQ(gSoundManager.Music(kBgm).handle, wave);
    EXPECT_EQ(gSoundManager.Music(kBgm).fadeLeft, -1);
    EXPECT_FALSE(gSoundManager.Music(kBgm).midi);
    EXPECT_EQ(Status().state, 0);
    gSoundManager.Play(kBgm, 1, 0, 0, -1);  // back to the wave row for the next case
    Frames(2);
  }
}

}  // namespace
