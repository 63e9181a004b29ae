// Game headless on the demo with SDL's disk audio driver: what the player hears, read back from
// the file the driver writes, and the report of a missing music file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "dict/message_dictionary.h"
#include "tests/sound/sound_test_support.h"
#include "tools/writers/demo_game_writer.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kOutRate = 48000;
constexpr int kWindow = kOutRate / 20;  // 50 ms

class SoundEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("grux_sound_e2e_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    fs::copy_file(GRUX_BINARY_DIR "/Game", root / "Game");
    for (const ArchiveInputFile& f : BuildDemoGameFiles()) {
      fs::path path = root / "Data" / f.path;
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.bytes.data()),
                                                 static_cast<std::streamsize>(f.bytes.size()));
    }
  }
  void TearDown() override { fs::remove_all(root); }

  // Runs Game with the disk audio driver until SIGTERM after `ms`; the exit code.
  int Run(int ms) {
    std::string exe = (root / "Game").string();
    std::string audio = "SDL_DISKAUDIOFILE=" + (root / "audio.raw").string();
    std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk", audio, "LANG=C"};
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      if (v.rfind("SDL_", 0) != 0 && v.rfind("LANG=", 0) != 0) env.push_back(v);
    }
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    char* argv[] = {exe.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 1000 && ::waitpid(pid, &status, WNOHANG) != pid; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!WIFEXITED(status)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    return WEXITSTATUS(status);
  }

  // The left channel of what the driver wrote (interleaved float stereo at 48 kHz).
  std::vector<float> Heard() {
    std::ifstream in(root / "audio.raw", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<float> stereo(bytes.size() / sizeof(float));
    std::memcpy(stereo.data(), bytes.data(), stereo.size() * sizeof(float));
    return stereo;
  }

  fs::path root;
};

TEST_F(SoundEndToEnd, TheThemePlaysItsIntroOnceThenLoopsItsBody) {
  ASSERT_EQ(Run(4500), 0);
  std::vector<float> heard = Heard();
  const int frames = static_cast<int>(heard.size() / 2);
  ASSERT_GT(frames, kOutRate * 3 / 2) << "the run was too short to hear the seam";
  // One tone per 50 ms window: silence until the music starts, then the 600 Hz intro for a
  // second, then the 750 Hz body, with no silent window at the seam.
  std::vector<double> tones;
  for (int at = 0; at + kWindow <= frames; at += kWindow)
    tones.push_back(soundtest::DominantTone(heard.data() + static_cast<size_t>(at) * 2, kWindow, kOutRate,
                                            {300, 500, 600, 750, 880}));
  size_t first = 0;
  while (first < tones.size() && tones[first] == 0) ++first;
  ASSERT_LT(first, tones.size());
  size_t i = first;
  while (i < tones.size() && tones[i] == 600) ++i;
  EXPECT_GE(i - first, 18u) << "about a second of the intro";
  EXPECT_LE(i - first, 21u);
  ASSERT_LT(i + 5, tones.size());
  for (; i < tones.size(); ++i) ASSERT_EQ(tones[i], 750) << "window " << i;
}

TEST_F(SoundEndToEnd, AMissingMusicFileIsReportedInTheErrorLog) {
  fs::remove(root / "Data" / demo::kThemeMusicOgg);
  EXPECT_EQ(Run(2500), 0);
  std::ifstream in(root / "Game_ErrorLog.txt", std::ios::binary);
  std::string log((std::istreambuf_iterator<char>(in)), {});
  // The three lines of the report in whichever language the game chose, then the separator.
  bool found = false;
  for (int language : {0, 1}) {
    gLanguage = language;
    std::string title = LookupMessage("音声ファイル読み込みエラー");
    std::string missing = LookupMessage("ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d:%s が見つかりません");
    std::string head = missing.substr(0, missing.find('%'));
    size_t at = log.find(title + "\n");
    if (at == std::string::npos) at = log.find(title + "\r\n");
    if (at == std::string::npos) continue;
    found = log.find(head, at) != std::string::npos && log.find("Data/BGM/demo_theme.ogg", at) != std::string::npos &&
            log.find("--------------------", at) != std::string::npos;
    if (found) break;
  }
  EXPECT_TRUE(found) << log;
}

}  // namespace
