// The path layer: case-insensitive resolution, separators, "..", listing order, the cache.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dx_file.h"
#include "platform/path_layer.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class PathLayerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(root_.empty()); }
  void Touch(const std::string& relative, const std::string& text = "x") {
    fs::path path = fs::path(root_) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  testsupport::TempFolder folder_{"grux_path"};
  std::string root_ = folder_.path();
};

TEST_F(PathLayerTest, ResolvesEachComponentIgnoringCase) {
  Touch("Data/BasicData/Game.dat");
  Touch("Dir/file.txt");
  Touch("\xEF\xBC\xA6\xEF\xBD\x95\xEF\xBD\x8C\xEF\xBD\x8C/\xEF\xBC\xA1\xEF\xBD\x82\xEF\xBD\x83.txt");  // "Ｆｕｌｌ/Ａｂｃ.txt"
  struct Case {
    const char* given;
    const char* expected;
  };
  const Case cases[] = {
      {"/Data/BasicData/Game.dat", "/Data/BasicData/Game.dat"},
      {"/data/basicdata/GAME.DAT", "/Data/BasicData/Game.dat"},
      {"\\Data\\basicDATA\\game.dat", "/Data/BasicData/Game.dat"},
      {"/data//./BasicData", "/Data/BasicData"},
      {"/DATA/basicdata/", "/Data/BasicData/"},
      {"/Data/../dir/FILE.TXT", "/Dir/file.txt"},
      {"/Data/BasicData/../../Dir/File.txt", "/Dir/file.txt"},
      // Full-width letters fold among themselves: "ｆＵＬＬ/ａＢＣ.TXT".
      {"/\xEF\xBD\x86\xEF\xBC\xB5\xEF\xBC\xAC\xEF\xBC\xAC/\xEF\xBD\x81\xEF\xBC\xA2\xEF\xBC\xA3.TXT",
       "/\xEF\xBC\xA6\xEF\xBD\x95\xEF\xBD\x8C\xEF\xBD\x8C/\xEF\xBC\xA1\xEF\xBD\x82\xEF\xBD\x83.txt"},
      // A full-width letter is not its ASCII twin.
      {"/Full/abc.txt", "/Full/abc.txt"},
      // From the first missing component on, the path is kept as given.
      {"/data/Missing/game.DAT", "/Data/Missing/game.DAT"},
      {"/data/basicdata/game.dat/more", "/Data/BasicData/Game.dat/more"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::ResolvePath(root_ + c.given), root_ + c.expected) << c.given;
  }
  EXPECT_TRUE(platform::FileExists(root_ + "/DATA/BASICDATA/GAME.DAT"));
  EXPECT_FALSE(platform::FileExists(root_ + "/DATA/BASICDATA"));
  EXPECT_TRUE(platform::DirectoryExists(root_ + "\\data\\basicdata"));
  EXPECT_FALSE(platform::DirectoryExists(root_ + "/data/nothing"));
}

TEST_F(PathLayerTest, RelativePathsResolveAgainstTheExecutableFolderNotTheCurrentDirectory) {
  const std::string& exe = platform::ExecutableFolder();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.front(), '/');
  EXPECT_EQ(exe.back(), '/');
  EXPECT_EQ(fs::path(exe) / "x", fs::read_symlink("/proc/self/exe").parent_path() / "x");

  std::string before = fs::current_path().string();
  ASSERT_EQ(chdir(root_.c_str()), 0);
  Touch("RelativeProbe.txt");
  std::string resolved = platform::ResolvePath("relativeprobe.txt");
  bool seen = platform::FileExists("RelativeProbe.txt");
  ASSERT_EQ(chdir(before.c_str()), 0);
  EXPECT_EQ(resolved, exe + "relativeprobe.txt");
  EXPECT_FALSE(seen);
  EXPECT_EQ(platform::ResolvePath("a\\b/../c"), exe + "a/c");
}

// The executable path comes from a link that may be longer than any fixed buffer.
TEST_F(PathLayerTest, LinksAreReadWholeHoweverLong) {
  for (size_t length : {size_t(1), size_t(255), size_t(256), size_t(1023), size_t(1025), size_t(4000)}) {
    std::string target = "/";
    while (target.size() < length) target += std::string(std::min<size_t>(length - target.size(), 200), 'd') + "/";
    target.resize(length);
    std::string link = root_ + "/link" + std::to_string(length);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << length;
    EXPECT_EQ(platform::ReadSymbolicLink(link), target) << length;
  }
  Touch("plain");
  EXPECT_EQ(platform::ReadSymbolicLink(root_ + "/plain"), "");
  EXPECT_EQ(platform::ReadSymbolicLink(root_ + "/missing"), "");
}

TEST_F(PathLayerTest, SeesEntriesCreatedAfterTheFolderWasIndexed) {
  Touch("Data/old.txt");
  EXPECT_EQ(platform::ResolvePath(root_ + "/data/new.txt"), root_ + "/Data/new.txt");
  // Created by this process: the helper drops the folder's index.
  ASSERT_TRUE(platform::WriteFileAtomic(root_ + "/Data/NEW.txt", "n", 1));
  EXPECT_EQ(platform::ResolvePath(root_ + "/data/new.txt"), root_ + "/Data/NEW.txt");
  // Created behind the layer's back, right after an index was built.
  EXPECT_EQ(platform::ResolvePath(root_ + "/data/other.txt"), root_ + "/Data/other.txt");
  Touch("Data/Other.TXT");
  EXPECT_EQ(platform::ResolvePath(root_ + "/data/other.txt"), root_ + "/Data/Other.TXT");
  // Renamed and deleted by this process.
  ASSERT_TRUE(platform::RenameNoReplace(root_ + "/data/other.txt", root_ + "/Data/Third.txt"));
  EXPECT_EQ(platform::ResolvePath(root_ + "/data/OTHER.txt"), root_ + "/Data/OTHER.txt");
  EXPECT_EQ(platform::ResolvePath(root_ + "/data/third.TXT"), root_ + "/Data/Third.txt");
  ASSERT_TRUE(platform::DeleteFile(root_ + "/data/third.TXT"));
  EXPECT_FALSE(platform::FileExists(root_ + "/data/third.TXT"));
}

// Folders are made in one walk down the path: existing ones are joined in any letter case (and
// through links), only the missing ones are made, and a path the system could not name is refused.
TEST_F(PathLayerTest, MakesEveryMissingFolderOfADeepPath) {
  Touch("Top/Mid/keep.txt");
  fs::create_directories(root_ + "/Real");
  ASSERT_EQ(symlink((root_ + "/Real").c_str(), (root_ + "/Link").c_str()), 0);
  // The listing of Top/Mid is cached before the folders are made.
  EXPECT_EQ(platform::ResolvePath(root_ + "/top/mid/N"), root_ + "/Top/Mid/N");

  std::string deep;
  for (int i = 0; i < 1000; ++i) deep += "/n";
  ASSERT_TRUE(platform::CreateDirectories(root_ + "/TOP/mid" + deep + "/"));
  EXPECT_TRUE(fs::is_directory(root_ + "/Top/Mid" + deep));
  std::string upper = deep;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return c == 'n' ? 'N' : c; });
  EXPECT_EQ(platform::ResolvePath(root_ + "/top/MID" + upper + "/f.txt"), root_ + "/Top/Mid" + deep + "/f.txt");
  EXPECT_TRUE(platform::CreateDirectories(root_ + "\\top\\MID" + upper));  // all there already
  EXPECT_TRUE(platform::CreateDirectories(root_ + "/link/Sub/"));
  EXPECT_TRUE(platform::CreateParentDirectories(root_ + "/top/Other/x/file.txt"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_ + "/Top/Mid")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"keep.txt", "n"}));
  EXPECT_TRUE(fs::is_directory(root_ + "/Real/Sub"));
  EXPECT_TRUE(fs::is_directory(root_ + "/Top/Other/x"));
  EXPECT_FALSE(fs::exists(root_ + "/Top/Other/x/file.txt"));
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 3);  // Top, Real, Link

  EXPECT_FALSE(platform::CreateDirectories(root_ + "/top/mid/KEEP.txt/sub"));  // a file in the way
  EXPECT_FALSE(fs::exists(root_ + "/Top/Mid/keep.txt/sub"));
  std::string overlong = root_ + "/Long";
  while (overlong.size() < 4096) overlong += "/x";
  EXPECT_FALSE(platform::CreateDirectories(overlong));
  EXPECT_FALSE(fs::exists(root_ + "/Long"));
}

TEST_F(PathLayerTest, ListsFoldersInCaseInsensitiveOrder) {
  // Windows compares upper-cased names, so "_" (0x5F) sorts after the letters.
  for (const char* name : {"b.txt", "A.txt", "a_b", "ab", "C", "_x", "10", "9",
                           "\xEF\xBC\xA2\xE5\x85\xA8"}) {  // "Ｂ全"
    Touch(name);
  }
  fs::create_directories(root_ + "/Sub");
  std::vector<std::string> names;
  for (const DxFindData& entry : platform::ListDirectory(root_)) names.push_back(entry.name);
  const std::vector<std::string> expected = {
      "10", "9", "A.txt", "ab", "a_b", "b.txt", "C", "Sub", "_x", "\xEF\xBC\xA2\xE5\x85\xA8"};
  EXPECT_EQ(names, expected);

  std::vector<DxFindData> entries = platform::ListDirectory(root_ + "/");
  ASSERT_EQ(entries.size(), expected.size());
  EXPECT_TRUE(entries[7].isDirectory);
  EXPECT_FALSE(entries[0].isDirectory);
  EXPECT_EQ(entries[0].size, 1);
  EXPECT_TRUE(platform::ListDirectory(root_ + "/missing").empty());
  EXPECT_TRUE(platform::ListDirectory(root_ + "/b.txt").empty());
}

// Guards folder removal: an empty or ".."-laden path that comes down to the game's own folder or
// one above it must be recognised.
TEST(PathLayerNames, FolderHoldsItselfAndWhatLiesBelow) {
  struct Case {
    const char* folder;
    const char* path;
    bool holds;
  };
  const Case cases[] = {
      {"/game", "/game", true},          {"/game/", "/game", true},       {"/game", "/game/", true},
      {"/game", "/game/Data/x", true},   {"/", "/game/", true},           {"/", "/", true},
      {"/game", "/gamer", false},        {"/game", "/gam", false},        {"/game/Data", "/game", false},
      {"/game", "/GAME/data", false},    {"/game", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::FolderHolds(c.folder, c.path), c.holds) << c.folder << " / " << c.path;
}

TEST(PathLayerNames, WildcardsMatchCaseInsensitively) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*", "anything", true},         {"*.*", "noext", true},
      {"icon???.png", "ICON001.PNG", true}, {"icon???.png", "icon1000.png", false},
      {"*.txt", "a.b.TXT", true},      {"*.txt", "a.txt.bak", false},
      {"a*b*c", "aXbYbZc", true},      {"a*b*c", "aXbYc.d", false},
      {"?", "\xE3\x81\x82", true},     // one character, three bytes
      {"??", "\xE3\x81\x82", false},   {"", "a", false},
      {"\xEF\xBD\x81*", "\xEF\xBC\xA1z", true},  // "ａ*" matches "Ａz"
      {"a", "\xEF\xBD\x81", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::WildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
  }
}

}  // namespace
