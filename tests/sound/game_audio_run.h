// The fixture of the runs of Game headless on the demo with SDL's disk audio driver: the demo's
// files, the run, and what the player heard, read back from the file the driver writes.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/sound/sound_test_support.h"
#include "tests/support/spawn_game.h"
#include "tests/support/test_deadline.h"
#include "tools/writers/demo_game_writer.h"

namespace soundtest {

constexpr int kOutRate = 48000;
constexpr int kWindow = kOutRate / 20;  // 50 ms
constexpr int kSecond = 20;             // windows

class SoundEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() /
           ("grux_sound_e2e_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    std::filesystem::copy_file(GRUX_BINARY_DIR "/Game", root / "Game");
    for (const ArchiveInputFile& f : BuildDemoGameFiles()) WriteData(f.path, f.bytes);
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  // Writes (or replaces) a file of the demo's "Data/" folder.
  void WriteData(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::path at = root / "Data" / path;
    std::filesystem::create_directories(at.parent_path());
    std::ofstream(at, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
  }

  // Runs Game with the disk audio driver until `done` (asked every 250 ms) holds or `maxMs` (a
  // deadline that only catches a hang, times GRUX_TEST_TIME_SCALE) have passed, then sends
  // SIGTERM; the exit code. `variables` are added to the run's own, and the
  // game's folder is its working folder.
  int Run(const std::function<bool()>& done, int maxMs, const std::vector<std::string>& variables = {}) {
    std::filesystem::remove(root / "audio.raw");  // a file of an earlier run is not this one's
    std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk",
                                    "SDL_DISKAUDIOFILE=" + (root / "audio.raw").string(), "LANG=C"};
    env.insert(env.end(), variables.begin(), variables.end());
    pid_t pid = testsupport::SpawnGame((root / "Game").string(), env, (root / "stderr.txt").string(), root.string());
    if (pid < 0) return -1;
    grux_test::WaitUntil(done, maxMs / 1000.0, std::chrono::milliseconds(250));
    ::kill(pid, SIGTERM);
    int status = 0;
    const bool ended = grux_test::WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 30,
                                            std::chrono::milliseconds(20));
    if (!ended || !WIFEXITED(status)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    return WEXITSTATUS(status);
  }

  // What the driver wrote so far (interleaved float stereo at 48 kHz).
  // In one read: it is asked for every 250 ms while the file grows by 384 KB a second.
  std::vector<float> Heard() {
    std::ifstream in(root / "audio.raw", std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    std::vector<float> stereo(size > 0 ? static_cast<size_t>(size) / sizeof(float) / 2 * 2 : 0);
    if (stereo.empty()) return stereo;
    in.seekg(0);
    in.read(reinterpret_cast<char*>(stereo.data()), static_cast<std::streamsize>(stereo.size() * sizeof(float)));
    stereo.resize(static_cast<size_t>(in.gcount()) / sizeof(float) / 2 * 2);
    return stereo;
  }

  std::filesystem::path root;
};

// The level of `tone` in 50 ms window `w` of the left channel.
struct Windows {
  explicit Windows(const std::vector<float>& s) : stereo(s), count(static_cast<int>(s.size() / 2) / kWindow) {}
  double operator()(int w, double tone) const {
    return ToneLevel(stereo.data() + static_cast<size_t>(w) * kWindow * 2, kWindow, 2, tone, kOutRate);
  }
  // The first window from `from` on where `test` holds; `count` when none.
  int Find(int from, const std::function<bool(int)>& test) const {
    for (int w = std::max(from, 0); w < count; ++w)
      if (test(w)) return w;
    return count;
  }
  const std::vector<float>& stereo;
  const int count;
};

}  // namespace soundtest
