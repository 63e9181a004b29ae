// The demo game reads back through the runtime's readers, and its data agrees with itself: the
// start lies on a walkable cell of a map larger than the screen, and every file it names exists.
#include "tools/writers/demo_game_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>

#include "services/startup_facts.h"
#include "data/basic_data.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/map_data.h"
#include "data/tile_set.h"
#include "platform/audio_decoder.h"
#include "platform/audio_voice.h"
#include "platform/movie_decoder.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_folder.h"
#include "tools/writers/movie_writer.h"

namespace fs = std::filesystem;

namespace {

class DemoGame : public testing::Test {
 protected:
  void SetUp() override {
    // A folder of its own: the tests of this fixture run side by side in separate processes.
    root = folder.path();
    ASSERT_FALSE(folder.path().empty());
    ASSERT_TRUE(WriteDemoGame(root.string() + "/Data/"));
    savedExe = gStartup.exeFolder;
    gStartup.exeFolder = root.string() + "/";
    gStartup.dataRoot = gStartup.exeFolder + "Data/";
    for (const ArchiveInputFile& f : BuildDemoGameFiles()) files.insert(f.path);
  }
  void TearDown() override {
    gStartup.exeFolder = savedExe;
    gStartup.dataRoot = gStartup.exeFolder + gStartup.gameFolder;
  }

  testsupport::TempFolder folder{"grux_demo"};
  fs::path root;
  std::string savedExe;
  std::set<std::string> files;
};

TEST_F(DemoGame, ReadsBackAndAgreesWithItself) {
  ASSERT_TRUE(LoadBasicData(gStartup.dataRoot + "BasicData/Game.dat", true));
  LoadDatabases(false);
  ASSERT_TRUE(LoadCommonEvents("BasicData/CommonEvent.dat"));
  ASSERT_TRUE(LoadTileSets(gTileSets));
  EXPECT_EQ(gBasicData.Text(0), demo::kTitle);

  // The start position names the field map, which is larger than the screen.
  int mapId = gSystemDatabase.GetInt(7, 0, 0);
  int startX = gSystemDatabase.GetInt(7, 0, 1), startY = gSystemDatabase.GetInt(7, 0, 2);
  MapData map;
  ASSERT_TRUE(LoadMapFile(map, gSystemDatabase.GetString(0, mapId, 0)));
  EXPECT_GT(map.header.width * demo::kTileSize, gBasicData.Value(16));
  EXPECT_GT(map.header.height * demo::kTileSize, gBasicData.Value(17));
  EXPECT_FALSE(map.events.empty());
  ASSERT_TRUE(map.InBounds(startX, startY));

  // Every tile names a chip of the base image or an autotile with an image; the start cell is
  // no wall on any layer.
  const TileSet* tiles = gTileSets.Find(map.header.tileSetNumber);
  ASSERT_NE(tiles, nullptr);
  auto settingIndex = [](int32_t id) { return id >= 100000 ? id / 100000 - 1 : id + 32; };
  for (int layer = 0; layer < 3; ++layer)
    for (int32_t x = 0; x < map.header.width; ++x)
      for (int32_t y = 0; y < map.header.height; ++y) {
        int32_t id = map.GetTile(layer, x, y);
        if (id == kEmptyTileId) continue;
        if (id >= 100000) {
          ASSERT_FALSE(tiles->images[static_cast<size_t>(id / 100000 - 1)].empty()) << id;
          for (int32_t digits = id % 10000; digits > 0; digits /= 10) ASSERT_LE(digits % 10, 4) << id;
        } else {
          ASSERT_LT(id, demo::kChipCount) << id;
        }
        ASSERT_LT(static_cast<size_t>(settingIndex(id)), tiles->IndexCount()) << id;
      }
  for (int layer = 0; layer < 3; ++layer)
    EXPECT_NE(tiles->Flags(settingIndex(map.GetTile(layer, startX, startY))) & 0xF, 0xFu) << layer;

  // Every file the data names is part of the game.
  std::vector<std::string> named = {gBasicData.Text(7), gBasicData.Text(9), gBasicData.Text(10)};
  for (const std::string& image : tiles->images)
    if (!image.empty()) named.push_back(image);
  for (const MapEventRecord& event : map.events)
    for (const EventPage& page : event.pages)
      if (!page.graphicFile.empty()) named.push_back(page.graphicFile);
  for (int type : {1, 2, 3, 9, 10, 11})
    for (int data = 0; data < gSystemDatabase.GetDataCount(type); ++data) {
      std::string file = gSystemDatabase.GetString(type, data, 0);
      if (!file.empty()) named.push_back(file);
    }
  for (const std::string& name : named) EXPECT_TRUE(files.count(name)) << name;
}

// The level a player hears a sound at: the RMS of its samples from `from` to `to`, times the gain
// it plays at.
double HeardLevel(const std::vector<float>& samples, size_t from, size_t to, double gain) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
  return to > from ? gain * std::sqrt(sum / double(to - from)) : 0;
}

void KeepMovieSound(const float* stereo, int frames, void* user) {
  auto* kept = static_cast<std::vector<float>*>(user);
  kept->insert(kept->end(), stereo, stereo + static_cast<size_t>(frames) * 2);
}

// The movie at the second easel plays at full volume; the theme (the music box) at its BGM row's
// volume, which the sound layer hands the mixer as 2.5 times the percentage (the demo's data
// version), on the mixer's default curve. The tone is heard within a few dB of the theme, not far
// above everything else the demo plays.
TEST_F(DemoGame, TheMoviesToneIsHeardNearTheThemesLevel) {
  Database system;
  ASSERT_TRUE(LoadDatabaseFiles(system, "BasicData/SysDataBase"));
  const std::string themeFile = testsupport::ReadWholeFile(root / "Data" / system.GetString(1, 0, 0));
  const int themeVolume = system.GetInt(1, 0, 1);
  ASSERT_FALSE(themeFile.empty());
  std::unique_ptr<platform::AudioDecoder> theme =
      platform::OpenAudioDecoder(std::make_shared<const std::vector<unsigned char>>(themeFile.begin(), themeFile.end()));
  ASSERT_TRUE(theme);
  // The intro and the looped body: the tail behind the loop is never heard.
  std::vector<float> themeSamples(static_cast<size_t>(demo::kThemeIntroFrames + demo::kThemeBodyFrames) *
                                  static_cast<size_t>(theme->channels()));
  size_t read = 0;
  while (read < themeSamples.size()) {
    const int want = static_cast<int>((themeSamples.size() - read) / static_cast<size_t>(theme->channels()));
    const int frames = theme->Read(themeSamples.data() + read, want);
    if (frames <= 0) break;
    read += static_cast<size_t>(frames) * static_cast<size_t>(theme->channels());
  }
  ASSERT_EQ(read, themeSamples.size());

  const std::string movieFile = testsupport::ReadWholeFile(root / "Data" / kDemoLoopMovie);
  std::unique_ptr<platform::MovieDecoder> movie = platform::MovieDecoder::OpenMemory(
      reinterpret_cast<const uint8_t*>(movieFile.data()), movieFile.size(), true);
  ASSERT_TRUE(movie);
  std::vector<float> tone;
  movie->SetAudioOutput(44100, KeepMovieSound, &tone);
  while (movie->NextSound()) {}
  ASSERT_GT(tone.size(), 44100u);  // over half a second of stereo sound

  const double themeLevel = HeardLevel(themeSamples, 0, themeSamples.size(), platform::GainForVolume(themeVolume * 5 / 2));
  // The middle of the tone: the encoder's silent start and its last packet left out.
  const double toneLevel = HeardLevel(tone, tone.size() / 10, tone.size() * 9 / 10, 1.0);
  std::printf("heard RMS: theme %.3f (file %.3f at volume %d), movie tone %.3f\n", themeLevel,
              HeardLevel(themeSamples, 0, themeSamples.size(), 1.0), themeVolume, toneLevel);
  ASSERT_GT(themeLevel, 0.01);
  EXPECT_NEAR(20 * std::log10(toneLevel / themeLevel), 0.0, 2.0) << "dB of the tone over the theme";
}

}  // namespace

#include "interp/event_interpreter.h"
#include "interp/variable_store.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "present/sound/sound_manager.h"
#include "present/text/window_hand_over.h"
#include "map/game_map.h"
#include "tests/support/scene_records.h"

namespace {

// The start-up event starts by itself, greets through "Greeting" called by name, and then no
// longer holds its start condition.
TEST_F(DemoGame, StartUpGreetsByNameOnce) {
  ASSERT_TRUE(LoadCommonEvents("BasicData/CommonEvent.dat"));
  RebuildCommonEventNameIndex();
  gVariables = VariableStore();
  ResetSceneRecords();
  gTransferRequest = TransferRequest();
  gWindowHandOver = WindowHandOver();
  gScene.state = 1;
  const CommonEvent* startUp = nullptr;
  for (size_t i = 0; i < gCommonEvents.size(); ++i)
    if (gCommonEvents[i].Trigger() == CommonEventTrigger::AutoStart) startUp = &gCommonEvents[i];
  ASSERT_NE(startUp, nullptr);
  auto holds = [&] { return TestCommonEventCondition(*startUp, [](int32_t id) { return gVariables.GetNumber(id); }); };
  EXPECT_TRUE(holds());

  EventInterpreter interpreter;
  interpreter.Start(&startUp->commands, -1, startUp->id);
  interpreter.RunFrame();
  EXPECT_NE(gWindowHandOver.pendingMessageText.find("Hello, traveller!"), std::string::npos) << gWindowHandOver.pendingMessageText;
  ASSERT_EQ(interpreter.children.size(), 1u);
  EXPECT_EQ(interpreter.children[0].commonEventId, gCommonEventIdsByName.at("Greeting"));
  // The player closes the message; the run ends and the condition no longer holds.
  gWindowHandOver.ReleaseMessageWait();
  gWindowHandOver.pendingMessageText.clear();
  interpreter.RunFrame();
  EXPECT_FALSE(interpreter.IsRunning());
  EXPECT_FALSE(holds());
  ResetSceneRecords();
  gTransferRequest = TransferRequest();
  gWindowHandOver = WindowHandOver();
}

}  // namespace
