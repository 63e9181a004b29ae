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

// The demo's automatic page plays the theme, the cursor effect on tags 0 and 3 and a file sound,
// waits two seconds and fades the theme out over 60 frames.
TEST_F(SoundEndToEnd, TheDemoPlaysItsThemeEffectsAndFade) {
  ASSERT_EQ(Run(9000), 0);
  std::vector<float> heard = Heard();
  const int windows = static_cast<int>(heard.size() / 2) / kWindow;
  ASSERT_GT(windows, 60) << "the run was too short";
  auto level = [&](int w, double tone) {
    return soundtest::ToneLevel(heard.data() + static_cast<size_t>(w) * kWindow * 2, kWindow, 2, tone, kOutRate);
  };
  int first = 0;
  while (first < windows && level(first, 600) < 0.1) ++first;
  ASSERT_LT(first, windows) << "the intro never played";
  // About a second of the intro, then the body, with the music in every window up to the fade.
  int seam = first;
  while (seam < windows && level(seam, 600) > level(seam, 750)) ++seam;
  EXPECT_GE(seam - first, 18);
  EXPECT_LE(seam - first, 22);
  int fade = seam;
  while (fade < windows && level(fade, 750) > 0.1) ++fade;
  EXPECT_GE(fade - seam, 10) << "the body plays until the fade";
  for (int w = first; w < fade; ++w) ASSERT_GT(std::max(level(w, 600), level(w, 750)), 0.1) << "window " << w;
  bool effect = false;
  for (int w = seam; w < fade; ++w) effect = effect || level(w, 880) > 0.05;
  EXPECT_TRUE(effect) << "the cursor effect";
  // A second after the fade began nothing of the theme is left.
  ASSERT_LT(fade + 25, windows);
  for (int w = fade + 25; w < windows; ++w) {
    ASSERT_LT(level(w, 750), 0.005) << "window " << w;
    ASSERT_LT(level(w, 600), 0.005) << "window " << w;
  }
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
