// Game headless on the demo with SDL's dummy video driver saving every presented frame: the
// pictures page's states appear in the frames in order. Frames are read and deleted while the game
// runs, so that at most a few of them (0.9 MB each) are on disk at a time.
#include <fcntl.h>
#include <gtest/gtest.h>

#include "tests/support/spawn_game.h"
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <map>
#include <thread>

#include "tests/e2e/demo_map_edit.h"
#include "tools/writers/demo_game_writer.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// What one frame shows of the pictures page.
struct FrameState {
  bool shown = false;   // the quadrants unturned at (320, 240)
  bool turned = false;  // the quadrants turned a quarter at (480, 240), with the square and the window
  bool gone = false;    // picture 1 erased, the square and the window still there
};

// A saved frame: an uncompressed BMP of 24 or 32 bits per pixel, read in place.
class Frame {
 public:
  explicit Frame(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    bytes_.resize(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
    if (!in) bytes_.clear();
    if (bytes_.size() < 54 || bytes_[0] != 'B' || bytes_[1] != 'M') return;
    offset_ = U32(10);
    width_ = static_cast<int32_t>(U32(18));
    const int32_t height = static_cast<int32_t>(U32(22));
    bytesPerPixel_ = (U32(28) & 0xFFFF) / 8;
    bottomUp_ = height > 0;
    height_ = height < 0 ? -height : height;
    stride_ = (static_cast<size_t>(width_) * bytesPerPixel_ + 3) / 4 * 4;
    valid_ = (bytesPerPixel_ == 3 || bytesPerPixel_ == 4) && width_ >= 640 && height_ >= 480 &&
             offset_ + stride_ * static_cast<size_t>(height_) <= bytes_.size();
  }
  bool Valid() const { return valid_; }
  uint32_t Pixel(int x, int y) const {
    const size_t row = static_cast<size_t>(bottomUp_ ? height_ - 1 - y : y);
    const size_t at = offset_ + row * stride_ + static_cast<size_t>(x) * bytesPerPixel_;
    auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes_[at + i])); };
    return byte(2) << 16 | byte(1) << 8 | byte(0);
  }
  std::array<uint32_t, 4> Around(int x, int y, int d) const {
    return {Pixel(x - d, y - d), Pixel(x + d, y - d), Pixel(x - d, y + d), Pixel(x + d, y + d)};
  }

 private:
  uint32_t U32(size_t at) const {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes_[at + i])) << (8 * i);
    return v;
  }
  std::string bytes_;
  size_t offset_ = 0, stride_ = 0, bytesPerPixel_ = 0;
  int32_t width_ = 0, height_ = 0;
  bool bottomUp_ = true, valid_ = false;
};

constexpr uint32_t Colour(int quadrant) { return demo::kQuadrantColours[quadrant] & 0xFFFFFFu; }

FrameState Classify(const Frame& f) {
  auto quadrant = [](uint32_t c) {
    for (int q = 0; q < 4; ++q)
      if (c == Colour(q)) return true;
    return false;
  };
  const uint32_t square = f.Pixel(demo::kSquareX + 32, demo::kSquareY + 16);
  const bool squareShown = (square >> 16) >= 200 && ((square >> 8) & 0xFF) <= 40 && (square & 0xFF) <= 40;
  const uint32_t window = f.Pixel(demo::kWindowX + 100, demo::kWindowY + 40);
  const uint32_t beside = f.Pixel(demo::kWindowX - 20, demo::kWindowY + 40);
  const bool windowShown = window != beside;
  FrameState s;
  s.shown = f.Around(320, 240, 32) == std::array<uint32_t, 4>{Colour(0), Colour(1), Colour(2), Colour(3)};
  s.turned = squareShown && windowShown &&
             f.Around(480, 240, 48) == std::array<uint32_t, 4>{Colour(2), Colour(0), Colour(3), Colour(1)};
  bool any = false;
  for (uint32_t c : f.Around(480, 240, 48)) any = any || quadrant(c);
  for (uint32_t c : f.Around(320, 240, 32)) any = any || quadrant(c);
  s.gone = squareShown && windowShown && !any;
  return s;
}

class DemoFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("grux_frames_e2e_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    fs::copy_file(GRUX_BINARY_DIR "/Game", root / "Game");
    for (const ArchiveInputFile& f : BuildDemoGameFiles()) {
      fs::path path = root / "Data" / f.path;
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.bytes.data()),
                                                 static_cast<std::streamsize>(f.bytes.size()));
    }
    // Without the sound showcases (seconds long) the pictures page runs at once.
    ASSERT_TRUE(e2etest::DropDemoMapEvents(root / "Data", {e2etest::kSoundShowcaseEvent, e2etest::kMidiShowcaseEvent}));
  }
  void TearDown() override { fs::remove_all(root); }

  // The saved frames by number ("SDL_window<id>-<number>.bmp").
  std::map<long, fs::path> SavedFrames() {
    std::map<long, fs::path> frames;
    for (const auto& entry : fs::directory_iterator(root)) {
      std::string name = entry.path().filename().string();
      size_t dash = name.rfind('-');
      if (name.rfind("SDL_window", 0) != 0 || dash == std::string::npos || entry.path().extension() != ".bmp")
        continue;
      frames[std::strtol(name.c_str() + dash + 1, nullptr, 10)] = entry.path();
    }
    return frames;
  }

  // Reads and deletes the saved frames, all but the newest unless `all` (it may be half written).
  void TakeFrames(bool all) {
    std::map<long, fs::path> frames = SavedFrames();
    if (!all && !frames.empty()) frames.erase(std::prev(frames.end()));
    for (const auto& [number, path] : frames) {
      {
        Frame frame(path);
        if (frame.Valid()) {
          FrameState s = Classify(frame);
          if (s.shown && firstShown < 0) firstShown = number;
          if (s.turned && firstTurned < 0) firstTurned = number;
          if (s.gone && firstTurned >= 0 && firstGone < 0) firstGone = number;
          ++framesRead;
        }
      }
      fs::remove(path);
    }
  }

  fs::path root;
  long firstShown = -1, firstTurned = -1, firstGone = -1;
  int framesRead = 0;
};

TEST_F(DemoFrames, SavedFramesShowThePicturesPageInOrder) {
  // The dummy driver saves into the working folder.
  const pid_t pid = testsupport::SpawnGame(
      (root / "Game").string(), {"SDL_VIDEODRIVER=dummy", "SDL_VIDEO_DUMMY_SAVE_FRAMES=1", "SDL_AUDIODRIVER=dummy", "LANG=C"},
      "", root.string());
  ASSERT_GT(pid, 0);
  const auto start = std::chrono::steady_clock::now();
  while (firstGone < 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(90)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    TakeFrames(false);
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 1000 && ::waitpid(pid, &status, WNOHANG) != pid; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!WIFEXITED(status)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  TakeFrames(true);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_GT(framesRead, 0) << "no frame was saved";
  ASSERT_GE(firstShown, 0) << "the quadrants never showed at the centre";
  ASSERT_GT(firstTurned, firstShown) << "then turned at (480, 240) beside the square and the window";
  ASSERT_GT(firstGone, firstTurned) << "then picture 1 erased";
}

}  // namespace
