// A whole save in the layout of every version from 96 to the current one, as the writers make it:
// read and written again in the same version it is the same bytes, so no saved item is lost,
// moved or changed by the way the blocks walk their fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/save_image.h"
#include "data/database.h"
#include "data/save_files.h"
#include "data/save_stream.h"
#include "present/picture/picture_list.h"
#include "services/random.h"
#include "services/startup_facts.h"
#include "tests/app/save_test_databases.h"
#include "tests/support/filled_system_state.h"
#include "tests/support/temp_folder.h"
#include "tools/writers/database_writer.h"
#include "tools/writers/save_writer.h"

namespace {

constexpr int kOldestVersion = 96;

// The running game's random generator when the first file is written; every later write finds
// it moved on, as a game's would be, so what a read image writes can only be what it read.
constexpr uint32_t kFirstRandomState = 12345;
uint32_t gLiveRandomState = kFirstRandomState;

// A save file of `version`, as the writers make it, with the generator at `randomState`.
std::vector<uint8_t> WriteFile(SaveImage& image, int version, uint32_t randomState = ++gLiveRandomState) {
  GenerateRandom(2, randomState);
  return WriteSaveFileBytes(image, "Stone Game", 1, static_cast<int16_t>(version));
}

// Reads the body of such a file: every block, then the closing marker and nothing after it.
bool ReadFile(SaveImage& into, std::vector<uint8_t> file, int version) {
  UnsealSaveFile(file);
  SaveStream s;
  s.BeginRead(std::move(file));
  s.overrun = false;
  uint8_t byte = 0;
  for (size_t i = 0; i <= kSaveHeaderSize; ++i) s.ReadByte(byte);
  std::string title;
  int16_t saved = 0;
  if (!s.ReadShortText(title) || !s.ReadInt16(saved) || saved != version) return false;
  s.version = saved;
  return ReadSaveBody(into, s) && s.ReadByte(byte) && byte == kSaveMarker && !s.overrun && s.Remaining() == 0;
}

class SaveVersionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedRoot_ = gStartup.dataRoot;
    gStartup.dataRoot = folder_.path() + "/Data/";
    // Ten BGM and BGS rows of the database's own before the spare ones.
    ASSERT_TRUE(InstallSaveTestDatabases(gStartup.dataRoot, 20));
    image_.Reset();  // its variable sets sized by the database above
    image_.changeable = gChangeableDatabase;
    Fill(image_);
  }
  void TearDown() override {
    gChangeableDatabase = Database();
    gSystemDatabase = Database();
    gChangeableFieldClasses.clear();
    gChangeableFieldDefaults.clear();
    gStartup.dataRoot = savedRoot_;
  }

  // Every part holds values away from its fresh ones, each of a kind a read keeps as it is.
  static void Fill(SaveImage& image) {
    SystemState& s = image.system;
    s = testsupport::FilledSystemState();
    s.mapStateOption = 0;  // the tiles stay in the save
    // A read skips the frame-skip values, so a read and write again would not give the bytes back.
    s.frameSkipFactor = SystemState().frameSkipFactor;
    s.frameSkipMode = SystemState().frameSkipMode;

    image.variables.SetNumber(2000004, 12);
    image.variables.SetNumber(2000049, -5);
    image.variables.SetString(3000002, "note");

    GameMap& map = image.map;
    map.mapId = 2;
    map.mapData.header.width = 2;
    map.mapData.header.height = 2;
    for (std::vector<int32_t>& layer : map.mapData.tiles) layer = {500, 501, 502, 503};
    map.tileImageNames.assign(32, "");
    map.tileImageNames[0] = "base.png";
    map.tileImageNames[15] = "a15.png";
    map.tileImageNames[20] = "a20.png";
    map.viewX = 48;
    image.player.stepSize = 2;
    image.player.followerTrackX = {7};
    image.player.followerTrackY = {8};

    for (int number : {3, 8}) {
      PictureRecord p;
      p.number = number;
      p.fileName = "Picture/pic" + std::to_string(number) + ".png";
      p.x = 40 + number;
      p.y = 50;
      p.opacity = 200;
      p.angle = 30;
      p.colorR = 120;
      image.pictures.records.push_back(p);
    }
    image.pictures.RebuildIndex();
  }

  testsupport::TempFolder folder_{"grux_save_versions"};
  std::string savedRoot_;
  SaveImage image_;
};

TEST_F(SaveVersionsTest, ASaveOfEveryVersionReadAndWrittenAgainIsTheSameBytes) {
  for (int version = kOldestVersion; version <= SaveStream::kWriteVersion; ++version) {
    SCOPED_TRACE(version);
    // A save older than 115 takes its map's tile flags from the tile set when read, so the
    // comparison starts from the game as the version reads it.
    SaveImage first;
    ASSERT_TRUE(ReadFile(first, WriteFile(image_, version, kFirstRandomState), version));
    const std::vector<uint8_t> written = WriteFile(first, version);
    if (version >= 115) {
      EXPECT_EQ(written, WriteFile(image_, version, kFirstRandomState));
    }
    SaveImage back;
    ASSERT_TRUE(ReadFile(back, written, version));
    EXPECT_EQ(WriteFile(back, version), written);
    // What was read is what the current layout then holds: read once more, it is unchanged.
    const std::vector<uint8_t> current = WriteFile(back, SaveStream::kWriteVersion);
    SaveImage again;
    ASSERT_TRUE(ReadFile(again, current, SaveStream::kWriteVersion));
    EXPECT_EQ(WriteFile(again, SaveStream::kWriteVersion), current);
  }
}

}  // namespace
