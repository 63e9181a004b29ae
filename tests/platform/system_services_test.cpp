// Process services and system facts (the window-side services are tested with the window code).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "platform/system_services.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Exercises the platform's process services: which language the locale variables choose, memory
// and disk figures, the kept command line, exiting and restarting the process, and opening a
// document with the desktop handler. ScopedEnv records one environment variable's value when built
// and, when destroyed, puts it back or removes it if it was unset, so each test that sets LC_ALL,
// LANG or PATH leaves the environment as it found it. The death tests run their exit and restart
// calls in a child through EXPECT_EXIT, and the parent then checks what the child left on disk.
class ScopedEnv {
 public:
  explicit ScopedEnv(const char* name) : name_(name) {
    // The optional tells unset from set-but-empty: a variable that held an empty string is
    // restored as empty, not removed.
    if (const char* value = std::getenv(name)) old_ = value;
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // A null value unsets the variable, which the language cases use to stand for an absent
  // variable.
  void Set(const char* value) {
    if (value) {
      setenv(name_, value, 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

using testsupport::TempFolder;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SystemServices, LanguageFollowsTheLocaleVariablesInOrder) {
  // All three are saved before the loop, since every case sets or unsets each of them and the last
  // case leaves them all unset.
  ScopedEnv all("LC_ALL"), messages("LC_MESSAGES"), lang("LANG");
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    bool japanese;
  };
  // The first set, non-empty variable decides: in the first row LC_ALL's ja outweighs two en
  // values, in the second LC_ALL's en outweighs two ja values.
  const Case cases[] = {
      {"ja_JP.UTF-8", "en_US.UTF-8", "en_US.UTF-8", true},
      {"en_US.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8", false},
      {"", "ja_JP.UTF-8", "en_US", true},  // an empty value counts as unset
      {nullptr, "C", "ja_JP.UTF-8", false},
      {nullptr, nullptr, "ja_JP.eucJP", true},
      {nullptr, nullptr, "ja", true},
      {nullptr, nullptr, "jam", true},  // only the first two letters are looked at
      {nullptr, nullptr, "en_GB", false},
      {nullptr, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    all.Set(c.lcAll);
    messages.Set(c.lcMessages);
    lang.Set(c.lang);
    EXPECT_EQ(platform::SystemLanguageIsJapanese(), c.japanese)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

TEST(SystemServices, MemoryAndDiskFigures) {
  EXPECT_GT(platform::AvailableMemoryBytes(), 0);
  EXPECT_GT(platform::AvailableMemoryMiB(), 0);
  // This program holds at least its own code and the sanitizers' tables.
  const int32_t resident = platform::ProcessResidentMiB();
  EXPECT_GT(resident, 0);
  EXPECT_LT(resident, 1 << 20);
  TempFolder folder;
  int64_t free = platform::FreeDiskBytes(folder.path());
  EXPECT_GT(free, 0);
  // A file yet to be written is measured on the folder that will hold it.
  EXPECT_GT(platform::FreeDiskBytes(folder.path() + "/not/yet/there.sav"), 0);
}

TEST(SystemServices, KeepsTheCommandLine) {
  char program[] = "Game";
  char first[] = "-f";
  char second[] = "MyData";
  char* argv[] = {program, first, second, nullptr};
  // argv[0] is the program and is left out; with a count of 1 the list is empty even though argv
  // still holds the other strings.
  platform::SetCommandLine(3, argv);
  EXPECT_EQ(platform::CommandLineArguments(), (std::vector<std::string>{"-f", "MyData"}));
  platform::SetCommandLine(1, argv);
  EXPECT_TRUE(platform::CommandLineArguments().empty());
}

TEST(SystemServicesDeathTest, ExitNowFlushesStdioAndEndsWithTheCode) {
  TempFolder folder;
  std::string path = folder.path() + "/buffered.txt";
  // The child leaves "kept" in an unflushed stdio buffer and never closes the file, so it reaches
  // disk only if ExitProcessNow flushes stdio first; the parent reads it back after the child
  // ends.
  EXPECT_EXIT(
      {
        FILE* file = std::fopen(path.c_str(), "w");
        std::fputs("kept", file);  // still in the stdio buffer
        platform::WriteStderr("going down\n");
        platform::ExitProcessNow(7);
      },
      ::testing::ExitedWithCode(7), "going down");
  EXPECT_EQ(ReadText(path), "kept");
}

TEST(SystemServicesDeathTest, RestartRunsTheProgramAgainWithTheSameArguments) {
  // The restarted test program lists no test and writes its report where the arguments say.
  TempFolder folder;
  std::string report = folder.path() + "/report.xml";
  std::string output = "--gtest_output=xml:" + report;
  std::string filter = "--gtest_filter=NoSuchSuite.NoSuchTest";
  // The filter names no existing test, so the re-executed binary runs nothing, exits 0 and writes
  // only the XML report, whose existence shows the restart used the arguments set here.
  auto restart = [&output, &filter] {
    char program[] = "test_platform";
    char* argv[] = {program, output.data(), filter.data(), nullptr};
    platform::SetCommandLine(3, argv);
    platform::RestartProgram();
  };
  EXPECT_EXIT(restart(), ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(fs::exists(report));
}

TEST(SystemServicesDeathTest, AnExecHookThatReturnsEndsTheRestartAsFailed) {
  auto restart = [] {
    char program[] = "Game";
    char* argv[] = {program, nullptr};
    platform::SetCommandLine(1, argv);
    // This hook does nothing and returns, so exec never replaces the process; RestartProgram must
    // then exit with code 1 and its message on stderr.
    platform::SetExecHook([](const std::string&, const std::vector<std::string>&) {});
    platform::RestartProgram();
  };
  EXPECT_EXIT(restart(), ::testing::ExitedWithCode(1), "Restart failed");
}

TEST(SystemServices, ShellOpenStartsTheHandlerWithoutWaitingOrLeavingAZombie) {
  TempFolder folder;
  std::string marker = folder.path() + "/opened.txt";
  std::string script = folder.path() + "/xdg-open";
  // A script named xdg-open, found first on PATH, writes its first argument to a .part file and
  // renames it, so the marker appears only once complete and the poll never reads half a file.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << marker << ".part\"\nmv \""
                        << marker << ".part\" \"" << marker << "\"\n";
  fs::permissions(script, fs::perms::owner_all);

  ScopedEnv path("PATH");
  path.Set((folder.path() + ":/usr/bin:/bin").c_str());
  EXPECT_TRUE(platform::ShellOpen("https://example.invalid/a b"));
  // Up to 500 polls of 10 ms, about five seconds, because ShellOpen returns without waiting for
  // the handler.
  for (int i = 0; i < 500 && !fs::exists(marker); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(ReadText(marker), "https://example.invalid/a b");
  int status = 0;
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);  // nothing of ours is left to reap
  EXPECT_EQ(errno, ECHILD);

  // With PATH holding only the folder and the script removed, no handler can be found and
  // ShellOpen must report false.
  path.Set(folder.path().c_str());
  fs::remove(script);
  EXPECT_FALSE(platform::ShellOpen("file.txt"));
}

}  // namespace
