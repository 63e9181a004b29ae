// Plain-file helpers: no-replace rename, atomic write, copy, folders.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dx_file.h"
#include "platform/path_layer.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class PlainFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(root_.empty()); }
  // root_ has no trailing slash, so the separator is added here.
  std::string At(const std::string& relative) const { return root_ + "/" + relative; }
  void Put(const std::string& relative, const std::string& text) {
    fs::create_directories(fs::path(At(relative)).parent_path());
    std::ofstream(At(relative), std::ios::binary) << text;
  }
  // A missing file reads as an empty string, so tests compare contents without checking existence
  // first.
  std::string Read(const std::string& relative) const {
    std::ifstream in(At(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Uses the layer's listing, so names come back in its case-insensitive order, which the final
  // expectations of the tests rely on.
  std::vector<std::string> Names(const std::string& relative = "") const {
    std::vector<std::string> names;
    for (const DxFindData& entry : platform::ListDirectory(At(relative))) names.push_back(entry.name);
    return names;
  }
  testsupport::TempFolder folder_{"grux_plain"};
  // Initialised after folder_, which is declared first.
  std::string root_ = folder_.path();
};

using RenameFunction = bool (*)(const std::string&, const std::string&);

TEST_F(PlainFileTest, RenameNeverReplacesAnExistingTarget) {
  struct Case {
    const char* name;
    bool targetExists;
    const char* targetGiven;  // how the caller spells the target
    bool sourceExists;
    bool expected;
  };
  const Case cases[] = {
      {"free target", false, "to.txt", true, true},
      {"existing target", true, "to.txt", true, false},
      {"existing target in another case", true, "TO.TXT", true, false},
      {"missing source", false, "to.txt", false, false},
  };
  // The system call with RENAME_NOREPLACE, and the link() path used where a file system refuses it.
  const std::pair<const char*, RenameFunction> functions[] = {
      {"RenameNoReplace", platform::RenameNoReplace},
      {"RenameNoReplaceByLink", platform::RenameNoReplaceByLink},
  };
  for (const auto& function : functions) {
    for (const Case& c : cases) {
      // The link() path works on paths as on disk; case resolution is the caller's.
      bool resolves = function.second == platform::RenameNoReplace;
      if (!resolves && std::string(c.targetGiven) != "to.txt") continue;
      SCOPED_TRACE(std::string(function.first) + ": " + c.name);
      std::error_code error;
      // Both files are cleared before each case. The error_code keeps removal of an absent file
      // from throwing.
      fs::remove(At("from.txt"), error);
      fs::remove(At("to.txt"), error);
      if (c.sourceExists) Put("from.txt", "new");
      if (c.targetExists) Put("to.txt", "old");
      bool done = function.second(At("from.txt"), At(c.targetGiven));
      EXPECT_EQ(done, c.expected);
      // On success the content has moved and the source is gone. On failure, whichever files
      // existed still hold their old text.
      if (c.expected) {
        EXPECT_EQ(Read("to.txt"), "new");
        EXPECT_FALSE(fs::exists(At("from.txt")));
      } else {
        if (c.targetExists) {
          EXPECT_EQ(Read("to.txt"), "old");
        }
        if (c.sourceExists) {
          EXPECT_EQ(Read("from.txt"), "new");
        }
      }
    }
  }
  // Folders move too, and never onto an existing one.
  fs::create_directories(At("dirA/inner"));
  fs::create_directories(At("dirB"));
  // dirB exists, spelled here as DIRB, so the move is refused.
  EXPECT_FALSE(platform::RenameNoReplace(At("dirA"), At("DIRB")));
  // DIRA resolves to dirA, and its inner folder moves along with it.
  EXPECT_TRUE(platform::RenameNoReplace(At("DIRA"), At("dirC")));
  EXPECT_TRUE(fs::is_directory(At("dirC/inner")));
}

TEST_F(PlainFileTest, AtomicWriteReplacesWholeOrLeavesTheOldFile) {
  ASSERT_TRUE(platform::WriteFileAtomic(At("save.sav"), "first", 5));
  EXPECT_EQ(Read("save.sav"), "first");
  ASSERT_TRUE(platform::WriteFileAtomic(At("SAVE.SAV"), "second!", 7));  // same file, other case
  EXPECT_EQ(Read("save.sav"), "second!");
  ASSERT_TRUE(platform::WriteFileAtomic(At("empty.txt"), nullptr, 0));
  const std::string longName(250, 'n');  // no room left in the name for a temporary suffix
  ASSERT_TRUE(platform::WriteFileAtomic(At(longName), "long", 4));
  EXPECT_EQ(Read(longName), "long");
  // Removed so it does not show in the final folder listing.
  ASSERT_TRUE(platform::DeleteFile(At(longName)));
  EXPECT_EQ(Read("empty.txt"), "");

  // Failures: the target's folder is missing, the target is a folder, the write itself fails.
  EXPECT_FALSE(platform::WriteFileAtomic(At("missing/save.sav"), "x", 1));
  fs::create_directories(At("folder"));
  // A folder as target fails and is left a folder.
  EXPECT_FALSE(platform::WriteFileAtomic(At("folder"), "x", 1));
  EXPECT_TRUE(fs::is_directory(At("folder")));

  // A file-size limit makes write() fail half-way (SIGXFSZ ignored, so it reports EFBIG).
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // A 4-byte limit lets the 24-byte text start but not finish.
  small.rlim_cur = 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool written = platform::WriteFileAtomic(At("save.sav"), "a much longer third text", 24);
  // The limit and signal handler are restored before any check. This ensures later writes run
  // without them.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  // The failed write left the last complete content, "second!", in place.
  EXPECT_EQ(Read("save.sav"), "second!");

  if (geteuid() != 0) {  // permissions do not stop root
    // Without write permission on the folder, the new content cannot be put in place. The
    // permission is restored right after the single call.
    fs::permissions(root_, fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_FALSE(platform::WriteFileAtomic(At("save.sav"), "fourth", 6));
    fs::permissions(root_, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(Read("save.sav"), "second!");
  }
  // No temporary file is left behind.
  EXPECT_EQ(Names(), (std::vector<std::string>{"empty.txt", "folder", "save.sav"}));
}

TEST_F(PlainFileTest, AtomicWritesKeepTheModeAndNeverShowAHalfWrittenFile) {
  Put("private.sav", "old");
  // The mode is set to 0600 so the check below can see that the replacement keeps it instead of
  // taking a default.
  fs::permissions(At("private.sav"), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(platform::WriteFileAtomic(At("private.sav"), "new", 3));
  EXPECT_EQ(fs::status(At("private.sav")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Read("private.sav"), "new");
  // A write that fails at any step leaves neither a temporary file nor a changed target.
  for (platform::AtomicWriteFault fault : {platform::AtomicWriteFault::kShortWrite, platform::AtomicWriteFault::kSync,
                                           platform::AtomicWriteFault::kRename}) {
    // The fault is injected for one call and reset to kNone before the checks. This keeps later
    // writes in this and other tests normal.
    platform::SetAtomicWriteFaultForTests(fault);
    EXPECT_FALSE(platform::WriteFileAtomic(At("private.sav"), "newer", 5));
    platform::SetAtomicWriteFaultForTests(platform::AtomicWriteFault::kNone);
    EXPECT_EQ(Read("private.sav"), "new");
    EXPECT_EQ(Names(), std::vector<std::string>{"private.sav"});
  }
}

TEST_F(PlainFileTest, StaleTemporaryFilesOfGoneProcessesAreRemovedAndNothingElse) {
  // The child exits at once and is reaped, so its pid names a process that is gone. _exit keeps
  // the child from running the test framework's shutdown.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  const std::string dead = std::to_string(child);
  const std::string own = std::to_string(getpid());
  // A process that runs (the test's parent) keeps its files.
  const std::string live = std::to_string(getppid());
  struct Case {
    std::string name;
    bool removed;
  };
  // Only ".<name>.tmp<pid>_<digits>" with a dead pid counts as stale. A missing dot, an empty
  // name, a missing pid or counter, or trailing text all keep the file, as do the own and live
  // pids.
  const Case cases[] = {
      {".save.sav.tmp" + dead + "_3", true},
      {".Game.ini.tmp" + dead + "_0", true},
      {"." + std::string(200, 'n') + ".tmp" + dead + "_12", true},
      {".save.sav.tmp" + own + "_3", false},
      {".save.sav.tmp" + live + "_3", false},
      {"save.sav.tmp" + dead + "_3", false},   // no leading dot
      {".tmp" + dead + "_3", false},           // no name before the mark
      {".save.sav.tmp" + dead + "_", false},
      {".save.sav.tmp" + dead, false},
      {".save.sav.tmp_3", false},
      {".save.sav.tmp" + dead + "_3x", false},
      {".save.sav.tmp" + dead + "_3.bak", false},
      {"save.sav", false},
  };
  for (const Case& c : cases) Put(c.name, "x");
  fs::create_directories(At(".folder.tmp" + dead + "_1"));
  fs::create_symlink(At("save.sav"), At(".link.tmp" + dead + "_1"));
  Put("Sub/.below.sav.tmp" + dead + "_1", "x");  // only the folder itself is cleaned

  // Exactly the three matching regular files go. The folder, the symlink and the file in Sub are
  // left, though their names fit.
  EXPECT_EQ(platform::RemoveStaleTemporaryFiles(root_ + "/"), 3);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(At(c.name)), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(At(".folder.tmp" + dead + "_1")));
  EXPECT_TRUE(fs::is_symlink(At(".link.tmp" + dead + "_1")));
  EXPECT_TRUE(fs::exists(At("Sub/.below.sav.tmp" + dead + "_1")));
  // A missing folder removes nothing and reports 0.
  EXPECT_EQ(platform::RemoveStaleTemporaryFiles(At("missing")), 0);
}

TEST_F(PlainFileTest, AppendCopyDeleteAndFolders) {
  ASSERT_TRUE(platform::AppendToFile(At("log.txt"), "a\r\n", 3));
  // The second append reaches the same file through another case and adds to it rather than
  // replacing it.
  ASSERT_TRUE(platform::AppendToFile(At("LOG.txt"), "b\r\n", 3));
  EXPECT_EQ(Read("log.txt"), "a\r\nb\r\n");
  // Appending does not create a missing folder.
  EXPECT_FALSE(platform::AppendToFile(At("missing/log.txt"), "a", 1));

  std::vector<unsigned char> bytes;
  ASSERT_TRUE(platform::ReadWholeFile(At("Log.TXT"), &bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "a\r\nb\r\n");
  EXPECT_FALSE(platform::ReadWholeFile(At("nothing.txt"), &bytes));
  // The vector held data from the previous read, so a failed read clears it.
  EXPECT_TRUE(bytes.empty());
  // A folder is not read as a file.
  EXPECT_FALSE(platform::ReadWholeFile(root_, &bytes));

  Put("copy.txt", "old");
  // With overwrite off, an existing target in any letter case is refused and untouched.
  EXPECT_FALSE(platform::CopyFile(At("log.txt"), At("COPY.txt"), false));
  EXPECT_EQ(Read("copy.txt"), "old");
  EXPECT_TRUE(platform::CopyFile(At("log.txt"), At("COPY.txt"), true));
  EXPECT_EQ(Read("copy.txt"), "a\r\nb\r\n");
  EXPECT_TRUE(platform::CopyFile(At("log.txt"), At("fresh.txt"), false));
  EXPECT_EQ(Read("fresh.txt"), "a\r\nb\r\n");
  // A failed copy leaves no target behind.
  EXPECT_FALSE(platform::CopyFile(At("nothing.txt"), At("other.txt"), true));
  EXPECT_FALSE(fs::exists(At("other.txt")));

  EXPECT_TRUE(platform::DeleteFile(At("FRESH.TXT")));
  // The file is already gone, so the second delete fails.
  EXPECT_FALSE(platform::DeleteFile(At("fresh.txt")));

  EXPECT_TRUE(platform::CreateDirectories(At("Save\\Slot/Deep")));
  EXPECT_TRUE(fs::is_directory(At("Save/Slot/Deep")));
  EXPECT_TRUE(platform::CreateDirectories(At("save/SLOT/deep/More/")));  // joins the existing folders
  EXPECT_TRUE(fs::is_directory(At("Save/Slot/Deep/More")));
  // Folders cannot be made below a file.
  EXPECT_FALSE(platform::CreateDirectories(At("log.txt/sub")));
  // DeleteFile does not remove folders.
  EXPECT_FALSE(platform::DeleteFile(At("Save")));
  Put("Save/Slot/file.sav", "x");
  EXPECT_FALSE(platform::DeleteDirectoryTree(At("log.txt")));  // a file is not a folder
  EXPECT_TRUE(fs::exists(At("log.txt")));
  // The whole non-empty tree goes, found through an upper-cased name.
  EXPECT_TRUE(platform::DeleteDirectoryTree(At("SAVE")));
  EXPECT_FALSE(fs::exists(At("Save")));
  EXPECT_FALSE(platform::DirectoryExists(At("save/slot")));
  // A folder that does not exist counts as deleted.
  EXPECT_TRUE(platform::DeleteDirectoryTree(At("never")));
}

}  // namespace
