// The fixture of the tests that run the built Game headless on generated game folders: a small
// game's files, the run with its deadline and terminate signal, and what an orderly end leaves.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <filesystem>
#include <fstream>
#include <thread>

#include "data/archive_key_texts.h"
#include "tests/support/spawn_game.h"
#include "tests/support/test_deadline.h"
#include "tools/writers/archive_writer.h"
#include "tools/writers/basic_data_writer.h"
#include "tools/writers/common_event_writer.h"
#include "tools/writers/database_writer.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/map_writer.h"
#include "tools/writers/tile_set_writer.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The files of a small game: basic data, the three databases (the system database's type 7
// holds the start position), no common events, no tile sets.
std::vector<ArchiveInputFile> GameFiles(int framesPerSecond) {
  std::vector<ArchiveInputFile> files;
  BasicDataFile basic = DefaultBasicDataFile();
  basic.settings[4] = static_cast<int8_t>(framesPerSecond);
  files.push_back({"BasicData/Game.dat", WriteGameDat(basic)});
  Database system;
  for (int t = 0; t < 8; ++t) AddDatabaseType(system, std::string(1, static_cast<char>('a' + t)), {1, 1, 1}, t == 7 ? 1 : 2);
  system.types[7].entries[0].ints = {1, 3, 4};
  Database user;
  AddDatabaseType(user, "u", {1}, 1);
  Database changeable;
  AddDatabaseType(changeable, "c", {1}, 1);
  for (auto& [name, db] : {std::pair<const char*, const Database*>{"SysDataBase", &system},
                          {"DataBase", &user}, {"CDataBase", &changeable}}) {
    files.push_back({std::string("BasicData/") + name + ".dat", WriteDatabaseDat(*db)});
    files.push_back({std::string("BasicData/") + name + ".project", WriteDatabaseProject(*db)});
  }
  files.push_back({"BasicData/CommonEvent.dat", WriteCommonEventFile({})});
  files.push_back({"BasicData/TileSetData.dat", WriteTileSetFile({})});
  return files;
}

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
  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    Write(name, std::string(bytes.begin(), bytes.end()));
  }
  void MakeDataFolder(const std::string& folder = "Data", int framesPerSecond = 60) {
    for (const ArchiveInputFile& f : GameFiles(framesPerSecond)) WriteBytes(folder + "/" + f.path, f.bytes);
  }
  // `stripPrefix`: an archive that stands for that folder of the data ("BasicData/").
  void MakeArchive(const std::string& name, uint32_t kind, int framesPerSecond = 60,
                   const std::string& stripPrefix = "") {
    ArchivePackOptions options;
    options.kind = kind;
    options.keyText = BuildArchiveKindKeyText(kind == 0 ? 10 : kind == 300 ? 11 : 12);
    std::vector<ArchiveInputFile> files = GameFiles(framesPerSecond);
    for (ArchiveInputFile& f : files)
      if (f.path.rfind(stripPrefix, 0) == 0) f.path = f.path.substr(stripPrefix.size());
    WriteBytes(name, PackArchive(files, options));
  }

  // Starts Game; sends `endSignal` after `termAfterMs` (0: never) once `readyToEnd` (when given)
  // holds, and waits at most 20 s (60 s for `readyToEnd`, which a loaded machine reaches late).
  // The signal waits for the program's handler: before main a process cannot catch it.
  RunResult Run(std::vector<std::string> args, int termAfterMs, std::function<bool()> readyToEnd = nullptr) {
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
      if (termAfterMs > 0 && !termSent && elapsed >= termAfterMs && testsupport::CatchesSignal(pid, endSignal) &&
          (!readyToEnd || readyToEnd())) {
        ::kill(pid, endSignal);
        termSent = true;
      }
      // Only a hang: the endless auto-start's five million commands take minutes on a loaded machine.
      if (elapsed > std::chrono::duration_cast<std::chrono::milliseconds>(grux_test::HangDeadline(300)).count()) {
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

  void WriteFiles(const std::string& folder, const std::vector<ArchiveInputFile>& files) {
    for (const ArchiveInputFile& f : files) WriteBytes(folder + "/" + f.path, f.bytes);
  }
  // What every orderly end leaves: exit code 0, "Game.ini" starting with Start=0, no error log.
  void ExpectOrderlyEnd(const RunResult& r) {
    EXPECT_FALSE(r.signalled) << r.stderrText;
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(Read("Game.ini").rfind("Start=0\r\n", 0), 0u) << Read("Game.ini");
    EXPECT_FALSE(fs::exists(root / "Game_ErrorLog.txt")) << Read("Game_ErrorLog.txt");
  }

  fs::path root;
  int endSignal = SIGTERM;  // what Run sends
};

}  // namespace
