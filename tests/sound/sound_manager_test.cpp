// The sound manager over the real mixer: fades counted in frames, the effect queue and its tags,
// sounds named by file and the spare rows, and the reports of missing files.
#include "present/sound/sound_manager.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>

#include "services/startup_facts.h"
#include "app/settings_file.h"
#include "data/basic_data.h"
#include "data/database.h"
#include "dict/message_dictionary.h"
#include "interp/event_interpreter.h"
#include "platform/dx_file.h"
#include "platform/dx_graphics.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "interp/variable_store.h"
#include "present/text/window_hand_over.h"
#include "state/system_state.h"
#include "tests/sound/sound_test_support.h"
#include "tests/support/headless_window.h"
#include "tests/support/temp_folder.h"
#include "tools/writers/sound_writer.h"
#include "tests/support/scene_records.h"

namespace {

using enum SoundKind;

// Every test file is encoded at this rate, so 2 * kManagerRate is two seconds of sound,
// kManagerRate / 10 is 4410 frames, and the tempo checks compare frequencies against multiples of
// it.
[[maybe_unused]] constexpr int kManagerRate = 44100;  // clang counts its uses in constant expressions as none

// One database row of a sound type, as SetSoundType stores it: the file name as the entry's one
// text, then volume, tempo and loop as its three ints; a row given only a name, such as {""},
// keeps 0 for all three.
struct Row {
  std::string file;
  int volume = 0, tempo = 0, loop = 0;
};

// Rewrites the system database type at index type: its field kinds, one entry per row, then the
// spare rows. The index is unchecked, so type must be below the size of gSystemDatabase.types (4
// after SetUp).
void SetSoundType(int type, const std::vector<Row>& rows) {
  DatabaseType& t = gSystemDatabase.types[static_cast<size_t>(type)];
  t.fieldKinds = {2000, 1000, 1001, 1002};
  // Clearing first lets a second call, as in TempoSetsTheFrequency or the thirty-effects test,
  // replace the rows instead of appending, so the spare rows again sit right behind the defined
  // ones.
  t.entries.clear();
  for (const Row& r : rows) {
    DataEntry e;
    e.texts = {r.file};
    e.ints = {r.volume, r.tempo, r.loop};
    t.entries.push_back(e);
  }
  // Ten spare rows behind the defined ones, as loading adds them.
  for (int i = 0; i < 10; ++i) {
    DataEntry e;
    e.texts = {""};
    e.ints = {0, 0, 0};
    t.entries.push_back(e);
  }
}

// Points the startup folders at a temporary folder, writes constant-level WAV files there, builds
// types 1, 2 and 3 for BGM, BGS and SE, resets the shared global state and sets the manager's list
// bases. Each test then drives the global gSoundManager and reads the mixed output back through
// Level.
class SoundManagerTest : public soundtest::MixerFixture {
 protected:
  // BGM rows: 0 a (constant 0.5), 1 b (constant 0.25), 2 a missing file, 3 an empty name.
  static constexpr int kBgmBase = 4;
  // BGS has one defined row and SE three, so each base, like kBgmBase after the four BGM rows, is
  // the index of the first spare row SetSoundType appends; file registrations land there, as
  // ElevenRegistrationsReuseTheFirstSpareRow shows.
  static constexpr int kBgsBase = 1;
  static constexpr int kSeBase = 3;

  void SetUp() override {
    MixerFixture::SetUp();
    // Kept so TearDown can restore the startup folders, which are globals shared with other tests.
    saved_ = {gStartup.exeFolder, gStartup.gameFolder, gStartup.dataRoot};
    gStartup.exeFolder = folder_.path() + "/";
    gStartup.gameFolder = folder_.path() + "/Data/";
    gStartup.dataRoot = gStartup.gameFolder;
    // Constant levels let Level be compared against value times FullGain: a is two seconds at 0.5,
    // b two seconds at 0.25, f and w one second, s and x a tenth of a second.
    Write("BGM/a.wav", Constant(0.5f, 2 * kManagerRate));
    Write("BGM/b.wav", Constant(0.25f, 2 * kManagerRate));
    Write("BGM/f.wav", Constant(0.5f, kManagerRate));
    Write("BGS/w.wav", Constant(0.5f, kManagerRate));
    Write("SE/s.wav", Constant(0.5f, kManagerRate / 10));
    Write("SE/x.wav", Constant(0.5f, kManagerRate / 10));
    // A fresh database with four types; the tests read BGM rows as type 1 and SE rows as type 3
    // (GetString(1, ...), GetString(3, ...)).
    gSystemDatabase = Database();
    gSystemDatabase.kind = kSystemDb;
    gSystemDatabase.types.resize(4);
    gSystemDatabase.definitions.resize(4);
    // The BGM rows match the comment on kBgmBase; SE row 1 has volume 1 and row 2 volume 0, which
    // EffectVolumes relies on.
    SetSoundType(1, {{"BGM/a.wav", 100}, {"BGM/b.wav", 100}, {"BGM/missing.wav", 100}, {""}});
    SetSoundType(2, {{"BGS/w.wav", 100}});
    SetSoundType(3, {{"SE/s.wav", 100}, {"SE/s.wav", 1}, {"SE/x.wav", 0}});
    ResetSceneRecords();
    gWindowHandOver = WindowHandOver();
    gSystemState = SystemState();
    ResetMainInterpreter();
    // Mode 3 lets both music and effects play; SoundModeOneRecordsTheMusicWithoutPlayingIt
    // switches to 1 and 2, where one of them is held back.
    gGameSettings.seAndBgm = 3;
    // With divisor 1 each UpdateFades counts one frame; AFadeOutCountsFramesAtEachDivisor shows
    // divisor 2 reaching silence in about half as many updates.
    gScreenFacts.frameDivisor = 1;
    gBasicData.values.assign(20, 0);
    // MapVolumeForDataVersion reads values[15] as the data version; 300 is a version at which
    // volumes pass unchanged, as the {300, -110, -110} case shows.
    gBasicData.values[15] = 300;
    // Reinitialize clears whatever an earlier test left in the global manager; the list bases are
    // set after it, and SizeLoadedTables runs only once both the database and the bases are in
    // place.
    gSoundManager.Reinitialize();
    gSoundManager.listBase[0] = kBgmBase;
    gSoundManager.listBase[1] = kBgsBase;
    gSoundManager.listBase[2] = kSeBase;
    gSoundManager.SizeLoadedTables();
  }
  // Undoes SetUp in reverse: the manager forgets its sounds while the mixer fixture is still up,
  // the globals are restored, and the mixer goes down last.
  void TearDown() override {
    gSoundManager.Reinitialize();
    gStartup.exeFolder = saved_[0];
    gStartup.gameFolder = saved_[1];
    gStartup.dataRoot = saved_[2];
    gSystemDatabase = Database();
    gBasicData.values.clear();
    gScreenFacts.frameDivisor = 1;
    MixerFixture::TearDown();
  }

  // A mono WAV of frames samples, each equal to value, at kManagerRate.
  static std::vector<uint8_t> Constant(float value, int frames) {
    return EncodeAudio(AudioFormat::Wav, std::vector<float>(static_cast<size_t>(frames), value), 1, kManagerRate);
  }
  // Creates the parent folder (everything before the last '/') first; the ASSERT ends only this
  // helper, and the failure is recorded for the test.
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = gStartup.gameFolder + name;
    platform::CreateDirectories(path.substr(0, path.rfind('/')));
    ASSERT_TRUE(platform::WriteFileAtomic(path, bytes.data(), bytes.size()));
  }
  // The mixed level once a volume ramp has run out.
  float Level() {
    std::vector<float> out = Render(512);
    return out[2 * 511];
  }
  // Each call is one game frame for fades and for effect delays.
  void Updates(int n) {
    for (int i = 0; i < n; ++i) gSoundManager.UpdateFades();
  }
  // Platform gain for a level of 100 at the volume factor 2.5: (250 / 255)^2.
  static float FullGain() { return (250.0f / 255.0f) * (250.0f / 255.0f); }

  // Removed with the fixture; its path serves as both the exe folder and, with "/Data/", the game
  // folder.
  testsupport::TempFolder folder_;
  std::vector<std::string> saved_;
};

// A 60-frame fade started by Play with id -1 sets fadeLeft to 61. At divisor 1 the level stays
// above zero through update 61 and is silent on update 62; at divisor 2 it is silent on update 32,
// after 31 audible updates.
TEST_F(SoundManagerTest, AFadeOutCountsFramesAtEachDivisor) {
  struct Case {
    int divisor, silentOn;
  };
  for (Case c : {Case{1, 62}, Case{2, 32}}) {
    SCOPED_TRACE(c.divisor);
    // A new BGM with fade 0 is heard only after the second update, as
    // ANewBgmWithFadeZeroSwapsOnTheSecondUpdate shows.
    gSoundManager.Play(kBgm, 0, 0, 0, -1);
    Updates(2);
    const int handle = gSoundManager.Music(kBgm).handle;
    ASSERT_NE(handle, 0);
    EXPECT_NEAR(Level(), 0.5f * FullGain(), 1e-3);
    gScreenFacts.frameDivisor = c.divisor;
    gSoundManager.Play(kBgm, -1, 60, 0, -1);
    EXPECT_EQ(gSoundManager.Music(kBgm).fadeLeft, 61);
    for (int i = 1; i < c.silentOn; ++i) {
      gSoundManager.UpdateFades();
      ASSERT_GT(Level(), 0.0f) << "update " << i;
    }
    gSoundManager.UpdateFades();
    EXPECT_EQ(Level(), 0.0f);
    EXPECT_EQ(DxIsSoundPlaying(handle), 0);
    EXPECT_EQ(gSoundManager.LoadedHandle(kBgm, 0), 0);
    // Once the fade has run out, the platform no longer knows the handle (frequency -1), and the
    // manager has dropped its base frequency.
    EXPECT_EQ(DxGetSoundFrequency(handle), -1) << "the outgoing music is deleted";
    EXPECT_EQ(gSoundManager.BaseFrequency(handle), 0);
    // One more update returns fadeLeft to -1, so the next divisor case starts from an idle fade.
    gSoundManager.UpdateFades();
    EXPECT_EQ(gSoundManager.Music(kBgm).fadeLeft, -1);
    gScreenFacts.frameDivisor = 1;
  }
}

// The first update after Play keeps the old music at its level with the new one silent; the second
// switches to b.wav and deletes a.wav's sound. The id and file name are recorded in gSystemState.
TEST_F(SoundManagerTest, ANewBgmWithFadeZeroSwapsOnTheSecondUpdate) {
  gSoundManager.Play(kBgm, 0, 0, 0, -1);
  Updates(2);
  const int first = gSoundManager.Music(kBgm).handle;
  gSoundManager.Play(kBgm, 1, 0, 0, -1);
  gSoundManager.UpdateFades();
  EXPECT_NEAR(Level(), 0.5f * FullGain(), 1e-3) << "the previous music at its level, the new one silent";
  gSoundManager.UpdateFades();
  EXPECT_NEAR(Level(), 0.25f * FullGain(), 1e-3);
  EXPECT_EQ(DxIsSoundPlaying(first), 0);
  EXPECT_EQ(gSoundManager.LoadedHandle(kBgm, 0), 0);
  EXPECT_EQ(gSystemState.currentBgmId, 1);
  EXPECT_EQ(gSystemState.bgmFileName, "BGM/b.wav");
}

// -1 and INT_MIN both give a fade length of 1, the same as fade 0, so a start or a stop lands
// within two updates. INT_MAX is stored as the length itself, and one update later nothing is
// heard yet.
TEST_F(SoundManagerTest, ANegativeFadeCountsAsZero) {
  for (int fade : {-1, INT_MIN}) {
    gSoundManager.Play(kBgm, 0, fade, 0, -1);
    EXPECT_EQ(gSoundManager.Music(kBgm).fadeLength, 1);
    Updates(2);
    EXPECT_NEAR(Level(), 0.5f * FullGain(), 1e-3);
    gSoundManager.Play(kBgm, -1, fade, 0, -1);
    Updates(2);
    EXPECT_EQ(Level(), 0.0f);
  }
  gSoundManager.Play(kBgm, 0, INT_MAX, 0, -1);
  EXPECT_EQ(gSoundManager.Music(kBgm).fadeLength, INT_MAX);
  gSoundManager.UpdateFades();
  EXPECT_EQ(Level(), 0.0f);
}

// Level sums the overlapping voices: one voice at 0.5 gives 0.5 * FullGain, two overlapping
// duplicates give 1.0 * FullGain.
TEST_F(SoundManagerTest, EffectTagsRestartOrOverlap) {
  // Tag 0 plays on the loaded effect: a second start restarts it.
  gSoundManager.Play(kSe, 0, 0, 0, 0);
  gSoundManager.Play(kSe, 0, 0, 0, 0);
  gSoundManager.UpdateFades();
  EXPECT_NEAR(Level(), 0.5f * FullGain(), 1e-3);
  // StopSe(-1) silences the tag-0 effect right away, with no update in between.
  gSoundManager.StopSe(-1);
  EXPECT_EQ(Level(), 0.0f);
  // Any other tag plays on a duplicate: two plays overlap, StopSe(3) stops both.
  gSoundManager.Play(kSe, 0, 0, 0, 3);
  gSoundManager.Play(kSe, 0, 0, 0, 3);
  gSoundManager.UpdateFades();
  EXPECT_NEAR(Level(), 1.0f * FullGain(), 1e-3);
  // Row 2 (x.wav, volume 0) with tag 4 survives StopSe(3), which stops only tag-3 entries; the
  // queue keeps just this entry, heard at 0.5 * FullGain.
  gSoundManager.Play(kSe, 2, 0, 0, 4);
  gSoundManager.StopSe(3);
  gSoundManager.UpdateFades();
  EXPECT_NEAR(Level(), 0.5f * FullGain(), 1e-3);
  ASSERT_EQ(gSoundManager.EffectQueue().size(), 1u);
  EXPECT_EQ(gSoundManager.EffectQueue().tag[0], 4);
}

// Play with id -1 and a fade of 30 queues a stop for tag 7 beside the effect. After 30 updates
// both entries are still queued; the 31st update removes both and silences the effect.
TEST_F(SoundManagerTest, ADelayedStopEndsItsTagOnceTheDelayRanOut) {
  gSoundManager.Play(kSe, 0, 0, 0, 7);
  gSoundManager.Play(kSe, -1, 30, 0, 7);
  Updates(30);
  EXPECT_EQ(gSoundManager.EffectQueue().size(), 2u);
  gSoundManager.UpdateFades();
  EXPECT_TRUE(gSoundManager.EffectQueue().empty());
  EXPECT_EQ(Level(), 0.0f);
  // With no delay the stop is at once.
  gSoundManager.Play(kSe, 0, 0, 0, 7);
  gSoundManager.UpdateFades();
  gSoundManager.Play(kSe, -1, 0, 0, 7);
  EXPECT_TRUE(gSoundManager.EffectQueue().empty());
}

// The stop (tag 7) and the effect (tag 8) both fall due on the same update. Afterwards only the
// effect is left, with delay -1 marking an entry that has started, and it plays.
TEST_F(SoundManagerTest, AnEffectDueWithAStopRequestStillPlays) {
  gSoundManager.Play(kSe, -1, 5, 0, 7);
  gSoundManager.Play(kSe, 0, 5, 0, 8);
  Updates(6);
  ASSERT_EQ(gSoundManager.EffectQueue().size(), 1u);
  EXPECT_EQ(gSoundManager.EffectQueue().delay[0], -1);
  EXPECT_EQ(DxIsSoundPlaying(gSoundManager.EffectQueue().handle[0]), 1);
  EXPECT_GT(Level(), 0.0f);
}

// Tag 0 is played once at once, and once more queued with a 10-frame delay. When the first play
// ends, the entry still waiting keeps the loaded sound, so after ten more updates it plays on the
// same handle.
TEST_F(SoundManagerTest, ARetiredEffectStaysLoadedWhileAWaitingEntryHoldsIt) {
  gSoundManager.Play(kSe, 0, 0, 0, 0);
  gSoundManager.Play(kSe, 0, 10, 0, 0);
  gSoundManager.UpdateFades();
  // 1024 frames beyond the 4410-frame sound, so the first play has surely ended.
  Render(kManagerRate / 10 + 1024);  // the first play ends
  gSoundManager.UpdateFades();
  ASSERT_EQ(gSoundManager.EffectQueue().size(), 1u);
  const int handle = gSoundManager.LoadedHandle(kSe, 0);
  EXPECT_NE(handle, 0);
  Updates(10);
  EXPECT_EQ(DxIsSoundPlaying(handle), 1);
  EXPECT_GT(Level(), 0.0f);
  // Once it has played, the tag-0 effect is unloaded (it loads again on its next play).
  Render(kManagerRate / 10);
  gSoundManager.UpdateFades();
  EXPECT_TRUE(gSoundManager.EffectQueue().empty());
  EXPECT_EQ(gSoundManager.LoadedHandle(kSe, 0), 0);
}

// Volume 1 at seVolume 50 is tiny but above zero. At seVolume 200, row 2's volume 0 plays as 100
// and the level is 0.5 exactly, gain 1 with no FullGain factor. At seVolume 0 nothing is queued.
TEST_F(SoundManagerTest, EffectVolumes) {
  gSystemState.seVolume = 50;
  gSoundManager.Play(kSe, 1, 0, 0, 0);  // row volume 1
  gSoundManager.UpdateFades();
  float level = Level();
  EXPECT_GT(level, 0.0f) << "volume 1 at seVolume 50 plays at level 1, not 0";
  EXPECT_LT(level, 1e-4f);
  gSoundManager.StopSe(-1);
  // Corrections above 100 are clamped at the platform's scale.
  gSystemState.seVolume = 200;
  gSoundManager.Play(kSe, 2, 0, 0, 0);  // row volume 0 plays as 100
  gSoundManager.UpdateFades();
  EXPECT_NEAR(Level(), 0.5f, 1e-3);
  gSystemState.seVolume = 0;
  gSoundManager.StopSe(-1);
  gSoundManager.Play(kSe, 0, 0, 0, 0);
  EXPECT_TRUE(gSoundManager.EffectQueue().empty());
}

// In mode 1 the BGM id is recorded but nothing is loaded, while effects still play. In mode 2
// effects are not queued, and LoadSoundById reports success without loading anything.
TEST_F(SoundManagerTest, SoundModeOneRecordsTheMusicWithoutPlayingIt) {
  gGameSettings.seAndBgm = 1;
  gSoundManager.Play(kBgm, 1, 0, 0, -1);
  EXPECT_EQ(gSystemState.currentBgmId, 1);
  EXPECT_EQ(gSoundManager.CountLoadedSounds(), 0);
  gSoundManager.Play(kSe, 0, 0, 0, 0);
  gSoundManager.UpdateFades();
  EXPECT_GT(Level(), 0.0f);
  gGameSettings.seAndBgm = 2;
  gSoundManager.StopSe(-1);
  gSoundManager.Play(kSe, 0, 0, 0, 0);
  EXPECT_TRUE(gSoundManager.EffectQueue().empty());
  EXPECT_TRUE(gSoundManager.LoadSoundById(kSe, 1));
  EXPECT_EQ(gSoundManager.LoadedHandle(kSe, 1), 0);
}

// The same stop through the command's 16-bit id field is checked in
// PlaysPreloadsUnloadsAndReleases (Bits with id 0xFFFF).
TEST_F(SoundManagerTest, Id65535StopsLikeMinusOne) {
  gSoundManager.Play(kBgm, 0, 0, 0, -1);
  Updates(2);
  gSoundManager.Play(kBgm, 65535, 0, 0, -1);
  EXPECT_EQ(gSystemState.currentBgmId, -1);
  Updates(2);
  EXPECT_EQ(Level(), 0.0f);
}

// Kinds 3, -1, 4, 5 and 7 lie outside BGM, BGS and SE, and id 500 is past every table: no play is
// recorded or queued, loads and unloads return false, and PlaySoundFile returns -1.
TEST_F(SoundManagerTest, KindsAndIdsOutsideTheTablesDoNothing) {
  gSoundManager.Play(static_cast<SoundKind>(3), 0, 0, 0, 0);
  gSoundManager.Play(static_cast<SoundKind>(-1), 0, 0, 0, 0);
  gSoundManager.Play(kBgm, 500, 0, 0, -1);
  gSoundManager.Play(kSe, 500, 0, 0, 0);
  EXPECT_EQ(gSystemState.currentBgmId, -1);
  EXPECT_TRUE(gSoundManager.EffectQueue().empty());
  EXPECT_FALSE(gSoundManager.LoadSoundById(static_cast<SoundKind>(5), 0));
  EXPECT_FALSE(gSoundManager.UnloadSound(static_cast<SoundKind>(7), 0));
  EXPECT_EQ(gSoundManager.PlaySoundFile(static_cast<SoundKind>(4), 0, 0, 100, 100, 0, "SE/x.wav"), -1);
}

// Replaying the playing BGM from 0 keeps its position and resets bgmSetting to 100. The positions
// read as milliseconds: half a second rendered reads at least 490, and a start at 1500 plus 64
// frames (about 1.5 ms) reads 1501.
TEST_F(SoundManagerTest, TheSameBgmAgainOnlyRestartsAtAPosition) {
  gSoundManager.Play(kBgm, 0, 0, 0, -1);
  Updates(2);
  Render(kManagerRate / 2);
  gMusicSettings.bgmSetting = 7;
  gSoundManager.Play(kBgm, 0, 0, 0, -1);
  EXPECT_EQ(gMusicSettings.bgmSetting, 100);
  EXPECT_GE(DxGetSoundPosition(gSoundManager.Music(kBgm).handle), 490);
  gSoundManager.Play(kBgm, 0, 0, 1500, -1);
  Render(64);
  EXPECT_EQ(DxGetSoundPosition(gSoundManager.Music(kBgm).handle), 1501);
}

// Row tempo 200 doubles the frequency; -5 is taken as 100, the file's own rate. SetMusicSpeed then
// scales the same handle: INT_MAX ends at 16 times the rate, 50 at half, and -5 at the base rate
// again.
TEST_F(SoundManagerTest, TempoSetsTheFrequency) {
  SetSoundType(1, {{"BGM/a.wav", 100, 200}, {"BGM/b.wav", 100, -5}});
  gSoundManager.Play(kBgm, 0, 0, 0, -1);
  EXPECT_EQ(DxGetSoundFrequency(gSoundManager.Music(kBgm).handle), 2 * kManagerRate);
  EXPECT_EQ(gSoundManager.Music(kBgm).tempo, 200);
  gSoundManager.Play(kBgm, 1, 0, 0, -1);
  const int handle = gSoundManager.Music(kBgm).handle;
  EXPECT_EQ(DxGetSoundFrequency(handle), kManagerRate);
  EXPECT_EQ(gSoundManager.Music(kBgm).tempo, 100);
  // A speed setting (system variable 96) far past any rate is computed in 64 bits, saturated,
  // then clamped by the platform; 0 or below is the sound's own rate.
  gSoundManager.SetMusicSpeed(kBgm, INT_MAX);
  EXPECT_EQ(DxGetSoundFrequency(handle), 16 * kManagerRate);
  gSoundManager.SetMusicSpeed(kBgm, 50);
  EXPECT_EQ(DxGetSoundFrequency(handle), kManagerRate / 2);
  gSoundManager.SetMusicSpeed(kBgm, -5);
  EXPECT_EQ(DxGetSoundFrequency(handle), kManagerRate);
}

// At version 210 negative volumes are halved with truncation toward zero (-139 to -69, -12 to -6).
// At 211, -12 is kept and -139 becomes -125. At 300 -110 passes unchanged, and 5 is unchanged at
// both 210 and 211.
TEST_F(SoundManagerTest, MapVolumeForDataVersion) {
  struct Case {
    int version, in, out;
  };
  const Case cases[] = {{211, -139, -125}, {210, -139, -69}, {211, -12, -12}, {210, -12, -6},
                        {300, -110, -110}, {210, 5, 5},      {211, 5, 5}};
  for (const Case& c : cases) {
    gBasicData.values[15] = static_cast<int16_t>(c.version);
    EXPECT_EQ(MapVolumeForDataVersion(c.in), c.out) << c.version << " " << c.in;
  }
}

TEST_F(SoundManagerTest, ReadOggLoopTags) {
  // Builds a buffer of spaces with text at byte at. When the text runs past size, the buffer is
  // made long enough for it and then cut back to size, which the five-byte and cut-tag cases rely
  // on.
  auto image = [](size_t at, const std::string& text, size_t size = 1200) {
    std::vector<unsigned char> bytes(std::max(size, at + text.size()), ' ');
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    bytes.resize(size);
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    int start, end;  // 0: no entry
  };
  // The end is start plus length (44100 + 88200 = 132300). A tag is found only if its 'L' lies
  // before byte 1000. A missing digit or a missing tag gives 0, and twenty-digit values saturate
  // at INT_MAX.
  const Case cases[] = {
      {"both tags", image(40, "LOOPSTART=44100 LOOPLENGTH=88200"), 44100, 132300},
      {"L at byte 999", image(999, "LOOPSTART=77"), 77, 0},
      {"L at byte 1000", image(1000, "LOOPSTART=77"), 0, 0},
      {"no digit", image(10, "LOOPSTART=x"), 0, 0},
      {"a later tag wins", image(10, "LOOPSTART=5 LOOPSTART=7"), 7, 0},
      {"twenty digits", image(10, "LOOPSTART=12345678901234567890 LOOPLENGTH=99999999999999999999"), INT_MAX,
       INT_MAX},
      {"five bytes", image(0, "LOOPS", 5), 0, 0},
      {"tag cut at the end", image(0, "LOOPSTART=12", 12), 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh manager per case, so tags read in one case cannot show up in the next; slot 9 is the
    // one written and read back.
    SoundManager m;
    m.ReadOggLoopTags(9, c.bytes);
    EXPECT_EQ(m.LoopStartSample(9), c.start);
    EXPECT_EQ(m.LoopEndSample(9), c.end);
  }
}

// The first line is the file name and the next lines volume and tempo. A leading space or '+' is
// accepted, digits stop at the first non-digit ("12abc" gives 12), and a fourth line changes
// neither value. An empty first line, a one-character name with more lines, carriage returns
// alone, or an empty string are refused with -1.
TEST_F(SoundManagerTest, FileNamesWithTheirNumberLines) {
  struct Case {
    const char* name;
    int result, volume, tempo;
  };
  const Case cases[] = {
      {"BGM/f.wav\n80\n120", kBgmBase, 80, 120},
      {"BGM/f.wav\n -5", kBgmBase, -5, 100},
      {"BGM/f.wav\n12abc\n+7\n1000", kBgmBase, 12, 7},
      {"BGM/f.wav", kBgmBase, 100, 100},
      {"\nx", -1, 0, 0},
      {"a\nx", -1, 0, 0},
      {"\r\r", -1, 0, 0},
      {"", -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the BGM registration count so every case lands on kBgmBase, the first spare row.
    gSoundManager.listAppended[0] = 0;
    int id = gSoundManager.PlaySoundFile(kBgm, 0, 0, 100, 100, 0, c.name);
    EXPECT_EQ(id, c.result);
    if (id < 0) continue;
    EXPECT_EQ(gSystemDatabase.GetString(1, id, 0), "BGM/f.wav");
    EXPECT_EQ(gSystemDatabase.GetInt(1, id, 1), c.volume);
    EXPECT_EQ(gSystemDatabase.GetInt(1, id, 2), c.tempo);
    EXPECT_EQ(gMusicSettings.lastSoundFileVolume, c.volume);
    EXPECT_NE(gSoundManager.LoadedHandle(kBgm, id), 0);
  }
  // "a\n..." was refused, but a one-character name alone is a file name (missing here).
  gSoundManager.listAppended[0] = 0;
  // The row is registered, but the load fails and leaves the handle at 0.
  EXPECT_EQ(gSoundManager.PlaySoundFile(kBgm, 0, 0, 100, 100, 0, "a"), kBgmBase);
  EXPECT_EQ(gSoundManager.LoadedHandle(kBgm, kBgmBase), 0);
}

// Every registration lands on the next spare row and blanks the row used before it. The eleventh
// wraps back to kSeBase, and since the file is the same each time, only one file is cached.
TEST_F(SoundManagerTest, ElevenRegistrationsReuseTheFirstSpareRow) {
  std::vector<int> ids;
  for (int i = 0; i < 11; ++i) {
    ids.push_back(gSoundManager.PlaySoundFile(kSe, 0, 0, 100, 100, 0, "SE/x.wav"));
    // The row of the previous iteration, taken modulo 10 so that at i = 10 it is kSeBase + 9.
    int previous = kSeBase + (i + 9) % 10;
    if (i > 0) {
      EXPECT_EQ(gSystemDatabase.GetString(3, previous, 0), "") << i;
    }
  }
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ids[static_cast<size_t>(i)], kSeBase + i);
  EXPECT_EQ(ids[10], kSeBase);
  EXPECT_EQ(gSystemDatabase.GetString(3, kSeBase, 0), "SE/x.wav");
  EXPECT_EQ(gSoundManager.CachedFileCount(kSe), 1u);
  // A count of ten (a restored save) uses the row behind the spare ones and wraps to 1.
  gSoundManager.listAppended[2] = 10;
  EXPECT_EQ(gSoundManager.PlaySoundFile(kSe, 0, 0, 100, 100, 0, "SE/x.wav"), kSeBase + 10);
  EXPECT_EQ(gSoundManager.listAppended[2], 1);
}

// "INITIALIZE" as a name is not registered: it returns -10, silences BGM and BGS, clears their
// recorded ids and the BGM file cache, and leaves the fade idle.
TEST_F(SoundManagerTest, InitializeStopsTheMusicAndResets) {
  gSoundManager.Play(kBgm, 0, 0, 0, -1);
  int id = gSoundManager.PlaySoundFile(kBgs, 0, 0, 100, 100, 0, "BGS/w.wav");
  gSoundManager.Play(kBgs, id, 0, 0, -1);
  Updates(2);
  EXPECT_GT(Level(), 0.0f);
  EXPECT_EQ(gSoundManager.PlaySoundFile(kBgm, 0, 0, 100, 100, 0, "INITIALIZE"), -10);
  EXPECT_EQ(Level(), 0.0f);
  EXPECT_EQ(gSystemState.currentBgmId, -1);
  EXPECT_EQ(gSystemState.currentBgsId, -1);
  EXPECT_EQ(gSoundManager.CachedFileCount(kBgm), 0u);
  EXPECT_EQ(gSoundManager.Music(kBgm).fadeLeft, -1);
}

// Title processing deletes every platform sound itself; the manager's reset only forgets.
TEST_F(SoundManagerTest, ReinitializeForgetsEverythingAndDeletesNothing) {
  // After Reinitialize the manager's handles, cache, base frequencies, effect queue and play count
  // are empty, but the platform still reports the sound's 44100 Hz, so nothing was deleted.
  const int id = gSoundManager.PlaySoundFile(kBgm, 0, 0, 100, 100, 0, "BGM/f.wav");
  gSoundManager.Play(kBgm, id, 0, 0, -1);
  gSoundManager.Play(kSe, 0, 5, 0, 0);
  const int handle = gSoundManager.Music(kBgm).handle;
  ASSERT_NE(handle, 0);
  gSoundManager.Reinitialize();
  EXPECT_EQ(gSoundManager.Music(kBgm).handle, 0);
  EXPECT_EQ(gSoundManager.Music(kBgm).fadeLeft, -1);
  EXPECT_EQ(gSoundManager.LoadedHandle(kBgm, id), 0);
  EXPECT_EQ(gSoundManager.CachedFileCount(kBgm), 0u);
  EXPECT_EQ(gSoundManager.BaseFrequency(handle), 0);
  EXPECT_TRUE(gSoundManager.EffectQueue().empty());
  EXPECT_EQ(gSoundManager.EffectPlays(), 0u);
  EXPECT_EQ(DxGetSoundFrequency(handle), kManagerRate) << "the platform sound is still there";
}

// The name matches the playing row's file, so the handle stays and -10 is returned. Volume 50 and
// tempo 200 are applied, volume over a 30-frame fade (fadeLeft 31). After 32 updates level 50 at
// factor 2.5 is 125, giving 0.5 * (125/255)^2.
TEST_F(SoundManagerTest, TheSameFileAsTheCurrentBgmOnlyMovesVolumeAndTempo) {
  int id = gSoundManager.PlaySoundFile(kBgm, 30, 0, 100, 100, 0, "BGM/f.wav");
  ASSERT_EQ(id, kBgmBase);
  gSoundManager.Play(kBgm, id, 0, 0, -1);
  Updates(2);
  const int handle = gSoundManager.Music(kBgm).handle;
  EXPECT_EQ(gSoundManager.PlaySoundFile(kBgm, 30, 0, 40, 200, 0, "BGM/f.wav\n50\n200"), -10);
  EXPECT_EQ(gSoundManager.Music(kBgm).handle, handle);
  EXPECT_EQ(gSoundManager.Music(kBgm).fadeLeft, 31);
  EXPECT_EQ(gSoundManager.Music(kBgm).level, 50);
  EXPECT_EQ(gSoundManager.Music(kBgm).tempo, 200);
  EXPECT_EQ(DxGetSoundFrequency(handle), 2 * kManagerRate);
  EXPECT_EQ(gSystemState.bgmFileValues[0], 50);
  Updates(32);
  EXPECT_NEAR(Level(), 0.5f * (125.0f / 255) * (125.0f / 255), 1e-3);
}

// Three rounds check that each registered BGS, stopped with fade 0, is deleted from the platform
// and from the base frequency table once the stop has run.
TEST_F(SoundManagerTest, AFileBgsStoppedWithoutFadeLeavesNoVoice) {
  for (int round = 0; round < 3; ++round) {
    int id = gSoundManager.PlaySoundFile(kBgs, 0, 0, 100, 100, 0, "BGS/w.wav");
    ASSERT_GE(id, kBgsBase);
    gSoundManager.Play(kBgs, id, 0, 0, -1);
    Updates(2);
    const int handle = gSoundManager.Music(kBgs).handle;
    EXPECT_NEAR(Level(), 0.5f * FullGain(), 1e-3);
    gSoundManager.Play(kBgs, -1, 0, 0, -1);
    Updates(2);
    EXPECT_EQ(Level(), 0.0f);
    EXPECT_EQ(DxGetSoundFrequency(handle), -1) << "deleted once nothing names it";
    EXPECT_EQ(gSoundManager.BaseFrequency(handle), 0);
  }
}

// ReleaseSounds(false) keeps both musics in the fade (the old row 0 and the incoming row 1) and
// drops the preloaded effect; ReleaseSounds(true) drops everything and silences the mix.
TEST_F(SoundManagerTest, ReleasingKeepsTheMusicThatPlays) {
  gSoundManager.Play(kBgm, 0, 0, 0, -1);
  Updates(2);
  ASSERT_TRUE(gSoundManager.LoadSoundById(kSe, 0));
  gSoundManager.Play(kBgm, 1, 30, 0, -1);
  gSoundManager.ReleaseSounds(false);
  EXPECT_NE(gSoundManager.LoadedHandle(kBgm, 0), 0) << "the fading music keeps its handle";
  EXPECT_NE(gSoundManager.LoadedHandle(kBgm, 1), 0);
  EXPECT_EQ(gSoundManager.LoadedHandle(kSe, 0), 0);
  gSoundManager.ReleaseSounds(true);
  EXPECT_EQ(gSoundManager.CountLoadedSounds(), 0);
  EXPECT_EQ(Level(), 0.0f);
}

// 40 SE rows, with the base moved to 40 past them. Row 0 is played and queued, then rows 1 to 31
// are loaded: the count stops at kMaxLoadedEffects, the queued row 0 and the newest row 31 stay,
// and row 1, the oldest never played, is unloaded.
TEST_F(SoundManagerTest, MoreThanThirtyEffectsUnloadTheLeastRecentlyPlayed) {
  std::vector<Row> rows;
  for (int i = 0; i < 40; ++i) rows.push_back({"SE/s.wav", 100});
  SetSoundType(3, rows);
  gSoundManager.listBase[2] = 40;
  gSoundManager.Play(kSe, 0, 0, 0, 0);  // played and queued: kept
  for (int id = 1; id <= 31; ++id) ASSERT_TRUE(gSoundManager.LoadSoundById(kSe, id));
  EXPECT_EQ(gSoundManager.CountLoadedSounds(), SoundManager::kMaxLoadedEffects);
  EXPECT_NE(gSoundManager.LoadedHandle(kSe, 0), 0);
  EXPECT_NE(gSoundManager.LoadedHandle(kSe, 31), 0);
  EXPECT_EQ(gSoundManager.LoadedHandle(kSe, 1), 0) << "the oldest unplayed effect goes first";
}

// A parent-relative path, an absolute path and a drive-letter name each still take the first spare
// row, but nothing is loaded or cached for them.
TEST_F(SoundManagerTest, UnsafeNamesAreMissingFiles) {
  for (const char* name : {"../outside.wav", "/etc/passwd", "C:x.wav"}) {
    gSoundManager.listAppended[2] = 0;
    int id = gSoundManager.PlaySoundFile(kSe, 0, 0, 100, 100, 0, name);
    EXPECT_EQ(id, kSeBase) << name;
    EXPECT_EQ(gSoundManager.LoadedHandle(kSe, id), 0) << name;
  }
  EXPECT_EQ(gSoundManager.CachedFileCount(kSe), 0u);
}

// Reports go to the error log while the scene runs (the window is closing, so nothing waits).
class SoundReportTest : public SoundManagerTest {
 protected:
  // The quit message is pushed and pumped before the tests run, so the window is closing; the
  // scene state is then set to 1, which TakeLog sets again after each read.
  void SetUp() override {
    SoundManagerTest::SetUp();
    StartHeadlessWindow();
    PushQuit();
    DxPumpMessages();
    gScene.state = 1;
  }
  void TearDown() override {
    DxShutdownLibrary();
    ResetSceneRecords();
    gWindowHandOver = WindowHandOver();
    SoundManagerTest::TearDown();
  }
  // Reads the error log and deletes it, so each check sees only the reports written since the
  // previous call.
  std::string TakeLog() {
    std::ifstream in(gStartup.exeFolder + "Game_ErrorLog.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    platform::DeleteFile(gStartup.exeFolder + "Game_ErrorLog.txt");
    gScene.state = 1;
    return text;
  }
};

TEST_F(SoundReportTest, MissingFilesAndEmptyNamesAreReported) {
  EXPECT_FALSE(gSoundManager.LoadSoundById(kBgm, 2));
  std::string log = TakeLog();
  EXPECT_NE(log.find(LookupMessage("音声ファイル読み込みエラー")), std::string::npos);
  // A missing row file is reported with the data-root path, while the file sound further down is
  // reported with the game-folder path.
  EXPECT_NE(log.find(gStartup.dataRoot + "BGM/missing.wav"), std::string::npos) << log;
  EXPECT_FALSE(gSoundManager.LoadSoundById(kBgm, 3));
  log = TakeLog();
  std::string empty = LookupMessage("ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d のファイル名を読み込もうとしましたが空欄です。ファイル名を設定してください。");
  // Only the text before the first '%' is searched for, because the logged message has its format
  // arguments filled in.
  EXPECT_NE(log.find(empty.substr(0, empty.find('%'))), std::string::npos) << log;
  gSoundManager.PlaySoundFile(kSe, 0, 0, 100, 100, 0, "SE/none.wav");
  log = TakeLog();
  EXPECT_NE(log.find(gStartup.gameFolder + "SE/none.wav"), std::string::npos) << log;
  // A file sound named like an image is warned about, then loaded (here: not decodable, dropped).
  Write("SE/pic.png", Constant(0.1f, 100));
  gSoundManager.PlaySoundFile(kSe, 0, 0, 100, 100, 0, "SE/pic.png");
  log = TakeLog();
  std::string warn = LookupMessage("音声ファイル読み込みエラー　強制終了の可能性があります");
  EXPECT_NE(log.find(warn), std::string::npos) << log;
  EXPECT_NE(gSoundManager.CachedFileCount(kSe), 0u) << "a WAV named .png still loads";
}

TEST_F(SoundReportTest, ABgmRowWithNoSoundAfterLoadingIsReported) {
  gSoundManager.Play(kBgm, 0, 0, 0, -1);
  Updates(2);
  // Row kBgmBase + 3 is a spare row with an empty name: the play is reported, no BGM id is
  // recorded, and two updates later nothing is heard.
  gSoundManager.Play(kBgm, kBgmBase + 3, 0, 0, -1);  // a spare row nothing was registered for
  std::string log = TakeLog();
  EXPECT_NE(log.find(LookupMessage("サウンドデータを正常に読み込めませんでした")), std::string::npos) << log;
  EXPECT_EQ(gSystemState.currentBgmId, -1);
  Updates(2);
  EXPECT_EQ(Level(), 0.0f);
}

// Command 140 decodes its arguments and hands them to the manager.
class SoundCommandTest : public SoundManagerTest {
 protected:
  // Runs CmdSound on a fresh interpreter whose current command carries these args and strings;
  // args[0] is the command number, 140.
  void Run(std::vector<int32_t> args, std::vector<std::string> strings = {}) {
    EventCommand c;
    c.args = std::move(args);
    c.strings = std::move(strings);
    EventInterpreter in;
    in.currentCommand = &c;
    in.CmdSound();
  }
  // Packs the command's first argument: operation in the low bits, kind from bit 4, the id's low
  // 16 bits from bit 8, source from bit 24. Operation and kind are not masked, so the operation
  // must stay below 16. For example, Bits(1, 2, 2, 0) is 1 | 32 | 512 = 545.
  static int32_t Bits(int operation, int kind, int id, int source) {
    return operation | (kind << 4) | ((id & 0xFFFF) << 8) | (source << 24);
  }
};

// Operations 0 to 3 play, preload, unload and release. Source 0 takes the id from the packed bits,
// source 1 from args[3]; for SE, args[2] is the delay and args[7] the tag.
TEST_F(SoundCommandTest, PlaysPreloadsUnloadsAndReleases) {
  Run({140, Bits(0, 0, 1, 0), 0});
  EXPECT_EQ(gSystemState.currentBgmId, 1);
  Run({140, Bits(0, 0, 0, 1), 0, 0});  // the id from args[3]: 0
  EXPECT_EQ(gSystemState.currentBgmId, 0);
  Run({140, Bits(0, 2, 0, 0), 5, 0, 0, 0, 0, 3});  // SE with delay 5 and tag 3
  ASSERT_EQ(gSoundManager.EffectQueue().size(), 1u);
  EXPECT_EQ(gSoundManager.EffectQueue().delay[0], 5);
  EXPECT_EQ(gSoundManager.EffectQueue().tag[0], 3);
  Run({140, Bits(1, 2, 2, 0)});
  EXPECT_NE(gSoundManager.LoadedHandle(kSe, 2), 0);
  Run({140, Bits(2, 2, 0, 1), 0, -1});  // unload of id -1 from a variable: nothing
  EXPECT_NE(gSoundManager.LoadedHandle(kSe, 2), 0);
  Run({140, Bits(2, 2, 2, 0)});
  EXPECT_EQ(gSoundManager.LoadedHandle(kSe, 2), 0);
  Run({140, Bits(1, 2, 1, 0)});
  // Release drops the preloaded effect but keeps the BGM loaded by the first play.
  Run({140, Bits(3, 0, 0, 0)});
  EXPECT_EQ(gSoundManager.LoadedHandle(kSe, 1), 0);
  EXPECT_NE(gSoundManager.LoadedHandle(kBgm, 0), 0);
  Run({140, Bits(0, 0, 0xFFFF, 0), 0});  // id 65535 stops
  EXPECT_EQ(gSystemState.currentBgmId, -1);
}

TEST_F(SoundCommandTest, FileNamesRegisterAndPlay) {
  // Source 2 takes the file name and its number lines from strings[0] and plays the registered
  // spare row.
  Run({140, Bits(0, 0, 0, 2), 0, 0, 0, 0, 0, 0}, {"BGM/f.wav\n80\n120"});
  EXPECT_EQ(gSystemState.currentBgmId, kBgmBase);
  EXPECT_EQ(gSystemDatabase.GetInt(1, kBgmBase, 1), 80);
  EXPECT_EQ(gSoundManager.Music(kBgm).tempo, 120);
  // Volume and tempo 0 are taken as 100.
  Run({140, Bits(0, 1, 0, 2), 0, 0, 0, 0, 0, 0}, {"BGS/w.wav"});
  EXPECT_EQ(gSystemDatabase.GetInt(2, kBgsBase, 1), 100);
  EXPECT_EQ(gSystemState.currentBgsId, kBgsBase);
  // A refused name stops the kind's sound; "INITIALIZE" resets and plays nothing.
  Run({140, Bits(0, 0, 0, 2), 0}, {"\nx"});
  EXPECT_EQ(gSystemState.currentBgmId, -1);
  Run({140, Bits(0, 1, 0, 2), 0}, {"INITIALIZE"});
  EXPECT_EQ(gSystemState.currentBgsId, -1);
  EXPECT_EQ(gSoundManager.CachedFileCount(kBgm), 0u);
}

// Command 141 does nothing but write its report to the error log.
TEST_F(SoundReportTest, TheRetiredSpeechCommandReports) {
  EventCommand c;
  c.args = {141};
  EventInterpreter in;
  in.currentCommand = &c;
  in.CmdObsoleteVoice();
  std::string log = TakeLog();
  EXPECT_NE(log.find(LookupMessage("この処理は実行されません。")), std::string::npos) << log;
}

}  // namespace
