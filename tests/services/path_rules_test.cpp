// The one rule every relative path from game data, scripts, archives and addresses is checked
// by: what each kind of path accepts, and that nothing accepted names a place outside its folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/path_utils.h"

namespace {

using namespace std::string_literals;

// Where `path` lands when joined to a folder, read as the system reads it ("\" as "/", cut at a
// NUL): the number of components below the folder, or -1 once it climbs above it.
int DepthBelowFolder(const std::string& path) {
  std::string cut = path.substr(0, path.find('\0'));
  if (!cut.empty() && (cut[0] == '/' || cut[0] == '\\')) return -1;
  int depth = 0;
  size_t start = 0;
  while (start <= cut.size()) {
    size_t end = cut.find_first_of("/\\", start);
    if (end == std::string::npos) end = cut.size();
    const std::string part = cut.substr(start, end - start);
    if (part == "..") {
      if (--depth < 0) return -1;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return depth;
}

struct Case {
  std::string path;
  bool script, save, entry, name;
};

TEST(PathRule, EachKindOfPathKeepsWhatItAccepts) {
  const Case cases[] = {
      // path                    script save   entry  name
      {"save/a.txt",             true,  true,  true,  false},
      {"a\\b.txt",               true,  true,  true,  false},
      {"",                       true,  false, false, false},
      {"Save/",                  true,  false, true,  false},
      {"..",                     false, false, false, false},
      {"../a",                   false, false, false, false},
      {"..\\a",                  false, false, false, false},
      {"a/../b",                 false, false, false, false},
      {"a\\..\\b",               false, false, false, false},
      {"..x",                    true,  true,  true,  false},
      {"a..b",                   false, false, true,  false},
      {"./a",                    false, false, false, false},
      {"a./b",                   false, false, true,  false},
      {"a/.",                    true,  true,  false, false},
      {".",                      true,  true,  false, true},
      {"a//b",                   true,  true,  false, false},
      {"/etc/passwd",            false, false, false, false},
      {"\\x",                    false, false, false, false},
      {"//server",               false, false, false, false},
      {"C:/x",                   false, false, false, false},
      {"a:b",                    false, false, false, false},
      {"%TEMP%",                 false, false, true,  true},
      {"a\x01z",                 true,  true,  false, false},
      {"\xC3\xBC.txt",           true,  true,  true,  true},
      {"\xC3.txt",               true,  true,  false, true},
      {"file.zip",               true,  true,  true,  true},
      {std::string(2559, 'a'),   true,  true,  true,  true},
      {std::string(2560, 'a'),   true,  true,  true,  false},
      // The system names no path longer than 4,095 bytes.
      {std::string(4095, 'a'),   true,  true,  true,  false},
      {std::string(4096, 'a'),   false, false, true,  false},
      // A NUL cuts the path where the system reads it: "..\0x" names the folder above.
      {"..\0x"s,                 false, false, false, false},
      {"..\0/a.sav"s,            false, false, false, false},
      {"a\0b"s,                  false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.path.substr(0, 40)));
    EXPECT_EQ(IsSafeRelativePath(c.path, kScriptPathRule), c.script);
    EXPECT_EQ(IsSafeRelativePath(c.path, true), c.script);
    EXPECT_EQ(IsSafeRelativePath(c.path, false), c.script);
    EXPECT_EQ(IsSafeRelativePath(c.path, kSaveFileRule), c.save);
    EXPECT_EQ(IsSafeRelativePath(c.path, kArchiveEntryRule), c.entry);
    EXPECT_EQ(IsSafeRelativePath(c.path, kDownloadNameRule), c.name);
  }
}

// Every path of up to six characters over the bytes that matter: none that a rule accepts lands
// outside the folder it is joined to.
TEST(PathRule, NothingAcceptedLeavesTheFolder) {
  const char alphabet[] = {'a', '.', '/', '\\', ':', '%', '\0'};
  const PathRule rules[] = {kScriptPathRule, kSaveFileRule, kArchiveEntryRule, kDownloadNameRule};
  std::vector<std::string> level{""};
  int accepted = 0;
  for (int length = 0; length <= 6; ++length) {
    std::vector<std::string> next;
    for (const std::string& path : level) {
      for (const PathRule& rule : rules) {
        if (!IsSafeRelativePath(path, rule)) continue;
        ++accepted;
        EXPECT_GE(DepthBelowFolder(path), 0) << testing::PrintToString(path);
        EXPECT_EQ(path.find('\0'), std::string::npos) << testing::PrintToString(path);
      }
      if (length < 6)
        for (char c : alphabet) next.push_back(path + c);
    }
    level = std::move(next);
  }
  EXPECT_GT(accepted, 0);
}

TEST(PathRule, ADownloadFolderIsWorkedOutOnceForTheCommandAndTheWorker) {
  struct FolderCase {
    std::string text;
    const char* folder;  // nullptr: refused
  } cases[] = {
      {"", ""},
      {"dl/", "dl/"},
      {"save\\data.txt", "save/data.txt"},
      {"a\\b\\", "a/b/"},
      {"../x/", nullptr},
      {"C:/x/", nullptr},
      {"/tmp/", nullptr},
      {"..\0/"s, nullptr},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    std::string folder = "unchanged";
    EXPECT_EQ(DownloadFolderFromText(c.text, &folder), c.folder != nullptr);
    EXPECT_EQ(DownloadFolderFromText(c.text), c.folder != nullptr);
    EXPECT_EQ(folder, c.folder ? c.folder : "unchanged");
  }
}

}  // namespace
