// The archive-aware file operations: handles, the lookup hook, find.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dx_file.h"
#include "platform/handle_kinds.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// What the stand-in archive serves: "Arc/served.txt" and "Arc/Icon001.png" / "Arc/icon003.png".
std::string gServedPrefix;

// Matches the two spellings exactly, prefix included. Any other path or letter case is declined,
// so the layer falls back to the real file.
bool Served(const char* path) {
  std::string p = path;
  return p == gServedPrefix + "served.txt" || p == gServedPrefix + "SERVED.TXT";
}
// Returns 7, the length of "archive", for a served path, and -1 to decline so the layer asks the
// disk instead.
int64_t HookSize(const char* path) { return Served(path) ? 7 : -1; }
// Copies the seven letters of "archive" without the terminating zero, so a read through the handle
// yields exactly the string the tests expect.
bool HookLoad(const char* path, std::vector<unsigned char>* out) {
  if (!Served(path)) return false;
  const char text[] = "archive";
  out->assign(text, text + 7);
  return true;
}
// Answers only this exact pattern. Returning false for any other pattern leaves the search to the
// folder alone. The sizes 99 and 5 let a test tell archive entries from disk entries.
bool HookFind(const char* pattern, std::vector<DxFindData>* out) {
  if (std::string(pattern) != gServedPrefix + "icon*.png") return false;
  out->push_back({"Icon001.png", 99, false});
  out->push_back({"icon003.png", 5, false});
  return true;
}

class FileLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    // The hook compares whole paths, so its prefix must be this test's own temporary folder.
    gServedPrefix = root_;
  }
  // Tests install hooks that are locals of the test body, so every test ends with no hook set.
  void TearDown() override { DxSetFileLookupHook(nullptr); }
  void Put(const std::string& relative, const std::string& text) {
    fs::create_directories(fs::path(root_ + relative).parent_path());
    std::ofstream(root_ + relative, std::ios::binary) << text;
  }
  std::string ReadAll(const std::string& path) {
    int handle = DxFileOpen(path.c_str());
    if (handle == 0) return "<none>";
    std::string text(static_cast<size_t>(DxFileHandleSize(handle)), '\0');
    int64_t n = DxFileRead(text.data(), static_cast<int64_t>(text.size()), handle);
    DxDeleteHandle(handle);
    return n == static_cast<int64_t>(text.size()) ? text : "<short>";
  }
  // Walks one search from first to last and marks folders with a trailing "/". The guard stops
  // after 100 entries in case the search never ends. Closing twice checks that the second close of
  // the same search fails.
  std::vector<std::string> Find(const std::string& pattern) {
    std::vector<std::string> names;
    DxFindData data;
    int find = DxFindFirst(pattern.c_str(), &data);
    if (find < 0) return names;
    int guard = 0;
    do {
      names.push_back(data.name + (data.isDirectory ? "/" : ""));
    } while (DxFindNext(find, &data) == 0 && ++guard < 100);
    EXPECT_EQ(DxFindClose(find), 0);
    EXPECT_EQ(DxFindClose(find), -1);
    return names;
  }
  testsupport::TempFolder folder_{"grux_layer"};
  // Ends in "/" so relative names append directly. It relies on folder_ being declared, and so
  // constructed, first.
  std::string root_ = folder_.path() + "/";
};

TEST_F(FileLayerTest, HandlesReadInPiecesAndDieCleanly) {
  Put("Data/Map.mps", "0123456789");
  // Backslashes and a different letter case still reach Data/Map.mps.
  int handle = DxFileOpen((root_ + "data\\map.MPS").c_str());
  ASSERT_GT(handle, 0);
  EXPECT_EQ(DxFileSize((root_ + "DATA/map.mps").c_str()), 10);
  EXPECT_EQ(DxFileHandleSize(handle), 10);
  char buffer[8] = {};
  EXPECT_EQ(DxFileRead(buffer, 4, handle), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  // Asks for 8 bytes but only the 6 left after the first read come back. The next read at the end
  // returns 0.
  EXPECT_EQ(DxFileRead(buffer, 8, handle), 6);
  EXPECT_EQ(std::string(buffer, 6), "456789");
  EXPECT_EQ(DxFileRead(buffer, 8, handle), 0);
  // A null buffer or a negative count is refused with -1, and the handle stays usable.
  EXPECT_EQ(DxFileRead(nullptr, 8, handle), -1);
  EXPECT_EQ(DxFileRead(buffer, -1, handle), -1);

  EXPECT_EQ(DxDeleteHandle(handle), 0);
  EXPECT_EQ(DxDeleteHandle(handle), -1);  // harmless on a dead handle
  EXPECT_EQ(DxFileRead(buffer, 1, handle), -1);
  EXPECT_EQ(DxFileHandleSize(handle), -1);
  int again = DxFileOpen((root_ + "Data/Map.mps").c_str());
  EXPECT_GT(again, 0);
  EXPECT_NE(again, handle);  // numbers are not reused
  DxDeleteHandle(again);

  EXPECT_EQ(DxFileOpen((root_ + "Data/none.mps").c_str()), 0);
  // A folder cannot be opened as a file. It gives 0 here and a size of -1 below.
  EXPECT_EQ(DxFileOpen((root_ + "Data").c_str()), 0);
  EXPECT_EQ(DxFileOpen(nullptr), 0);
  EXPECT_EQ(DxFileSize((root_ + "Data/none.mps").c_str()), -1);
  EXPECT_EQ(DxFileSize((root_ + "Data").c_str()), -1);
}

TEST_F(FileLayerTest, HookServesFirstAndThePlainFileWhenItDeclines) {
  Put("served.txt", "plain!");
  Put("other.txt", "plain other");
  FileLookupHook hook;
  hook.Size = HookSize;
  hook.Load = HookLoad;
  hook.Find = HookFind;
  DxSetFileLookupHook(&hook);
  // The hook wins over the 6-byte disk file of the same name. Paths it declines fall through to
  // the disk, and nothing.txt exists in neither place.
  EXPECT_EQ(ReadAll(root_ + "served.txt"), "archive");
  EXPECT_EQ(DxFileSize((root_ + "served.txt").c_str()), 7);
  EXPECT_EQ(ReadAll(root_ + "other.txt"), "plain other");
  EXPECT_EQ(DxFileSize((root_ + "other.txt").c_str()), 11);
  EXPECT_EQ(ReadAll(root_ + "nothing.txt"), "<none>");

  DxSetFileLookupHook(nullptr);
  // With the hook removed, the disk's "plain!" is seen again.
  EXPECT_EQ(ReadAll(root_ + "served.txt"), "plain!");
  EXPECT_EQ(DxFileSize((root_ + "served.txt").c_str()), 6);
}

TEST_F(FileLayerTest, FindMatchesWildcardsAndMergesTheHook) {
  for (const char* name : {"icon001.png", "ICON002.PNG", "icon1000.png", "readme.txt"}) Put(name, "x");
  Put("Sub/Inner.txt", "x");
  struct Case {
    const char* pattern;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"icon???.png", {"icon001.png", "ICON002.PNG"}},
      {"ICON*.PNG", {"icon001.png", "ICON002.PNG", "icon1000.png"}},
      {"*.TXT", {"readme.txt"}},
      {"*", {"icon001.png", "ICON002.PNG", "icon1000.png", "readme.txt", "Sub/"}},
      {"*.*", {"icon001.png", "ICON002.PNG", "icon1000.png", "readme.txt", "Sub/"}},
      {"sub", {"Sub/"}},
      {"nothing*", {}},
      {"missing/*", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Find(root_ + c.pattern), c.expected) << c.pattern;
  }
  // A backslash and an upper-cased folder name still list what lies inside Sub.
  EXPECT_EQ(Find(root_ + "SUB\\*"), std::vector<std::string>{"Inner.txt"});

  FileLookupHook hook;
  hook.Find = HookFind;
  DxSetFileLookupHook(&hook);
  // The archive's entries come first for a name both hold; the folder's others join them.
  DxFindData data;
  // The folder's icon001.png is replaced by the archive's Icon001.png, whose size of 99 shows
  // where it came from. The full list below keeps case-insensitive name order across both sources.
  int find = DxFindFirst((root_ + "icon*.png").c_str(), &data);
  ASSERT_GE(find, 0);
  EXPECT_EQ(data.name, "Icon001.png");
  EXPECT_EQ(data.size, 99);
  DxFindClose(find);
  EXPECT_EQ(Find(root_ + "icon*.png"),
            (std::vector<std::string>{"Icon001.png", "ICON002.PNG", "icon003.png", "icon1000.png"}));
  EXPECT_EQ(DxFindFirst(nullptr, &data), -1);
  // An id that no search returned gives -1.
  EXPECT_EQ(DxFindNext(123456, &data), -1);
}

int gForwarded = 0;
// Records which handle it was asked to delete. Its 0 is what DxDeleteHandle is expected to pass
// back.
int MovieOwner(int handle) {
  gForwarded = handle;
  return 0;
}

TEST(FileLayerHandles, OtherKindsGoToTheirOwners) {
  using namespace platform;
  RegisterHandleDeleter(HandleKind::Movie, MovieOwner);  // registrations last for the process
  gForwarded = 0;
  // Builds a handle of the Movie kind, so deletion must go to MovieOwner rather than the file
  // layer.
  int movie = MakeHandle(HandleKind::Movie, 777);
  EXPECT_EQ(DxDeleteHandle(movie), 0);
  EXPECT_EQ(gForwarded, movie);
  EXPECT_EQ(DxDeleteHandle(MakeHandle(HandleKind::TextInput, 5)), -1);  // no owner registered
  EXPECT_EQ(DxDeleteHandle(MakeHandle(HandleKind::File, 0x0ABCDE)), -1);  // a dead file handle
  // Neither 0 nor -1 is a handle, and both are refused.
  EXPECT_EQ(DxDeleteHandle(0), -1);
  EXPECT_EQ(DxDeleteHandle(-1), -1);
}

}  // namespace
