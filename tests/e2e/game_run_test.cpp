// Runs the built Game headless on generated game folders and checks what it leaves behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct RunResult {
  int exitCode = -1;
  bool signalled = false;
  std::string stderrText;
};

class GameRun : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("grux_e2e_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    fs::copy_file(GRUX_BINARY_DIR "/Game", root / "Game");
    fs::permissions(root / "Game", fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(root); }

  void Write(const std::string& name, const std::string& bytes) {
    fs::create_directories((root / name).parent_path());
    std::ofstream(root / name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(root / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void MakeDataFolder() { fs::create_directories(root / "Data/BasicData"); }

  // Starts Game; sends SIGTERM after `termAfterMs` (0: never) and waits at most 20 s.
  RunResult Run(std::vector<std::string> args, int termAfterMs) {
    RunResult result;
    std::string errPath = (root / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string exe = (root / "Game").string();
    std::vector<char*> argv{exe.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::setenv("LANG", "C", 1);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return result;
    auto start = std::chrono::steady_clock::now();
    bool termSent = false;
    int status = 0;
    for (;;) {
      pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      if (termAfterMs > 0 && !termSent && elapsed >= termAfterMs) {
        ::kill(pid, SIGTERM);
        termSent = true;
      }
      if (elapsed > 20000) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "Game did not end";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.signalled = WIFSIGNALED(status);
    result.stderrText = Read("stderr.txt");
    return result;
  }

  fs::path root;
};

TEST_F(GameRun, DataFolderRunsUntilTerminatedAndWritesSettings) {
  MakeDataFolder();
  Write("Game.ini", "SEandBGM=1\r\nFrameSkip=2\r\nProxy=host\nWindowModeFlag=zz\r\n");
  RunResult r = Run({}, 1500);
  EXPECT_FALSE(r.signalled) << r.stderrText;
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  std::string ini = Read("Game.ini");
  EXPECT_EQ(ini.rfind("Start=0\r\n", 0), 0u) << ini;
  EXPECT_NE(ini.find("SEandBGM=1"), std::string::npos) << ini;
  EXPECT_NE(ini.find("FrameSkip=2\r\n"), std::string::npos) << ini;  // written back at shutdown
  EXPECT_NE(ini.find("WindowModeFlag=1\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Proxy=host\r\n"), std::string::npos) << ini;
  EXPECT_FALSE(fs::exists(root / "Game_ErrorLog.txt"));
}

TEST_F(GameRun, OtherDataFolderAndTestPlay) {
  fs::create_directories(root / "Game2/BasicData");
  RunResult r = Run({"Test_Of_Main", "-f", "Game2", "Use_Debug_Window"}, 1200);
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_TRUE(fs::exists(root / "Game.ini"));
}

TEST_F(GameRun, MissingDataFolderEndsWithTheMessage) {
  RunResult r = Run({}, 0);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.stderrText.find("could not be found"), std::string::npos) << r.stderrText;
  EXPECT_NE(r.stderrText.find("/Data/"), std::string::npos);
}

TEST_F(GameRun, JunkArchiveEndsWithTheMessage) {
  Write("Data.grux", "this is not an archive");
  RunResult r = Run({}, 0);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.stderrText.find("too old"), std::string::npos) << r.stderrText;
}

TEST_F(GameRun, UnknownArchiveKindEndsWithTheMessage) {
  std::string header(64, '\0');
  header[0] = 'D';
  header[1] = 'X';
  header[2] = 8;
  header[46] = 5;
  Write("Data.grux", header);
  RunResult r = Run({}, 0);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.stderrText.find("Failed to load"), std::string::npos) << r.stderrText;
}

}  // namespace
