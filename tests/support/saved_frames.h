// The frames SDL's dummy video driver saves for a headless run of Game: every presented frame,
// as "SDL_window<id>-<number>.bmp" in the game's working folder. The tests read and delete them
// while the game runs, so that only a few (0.9 MB each) are on disk at a time.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// The variables of a headless run that saves every frame (for SpawnGame and RunGameUntil).
inline std::vector<std::string> FrameSavingVariables() {
  return {"SDL_VIDEODRIVER=dummy", "SDL_VIDEO_DUMMY_SAVE_FRAMES=1", "SDL_AUDIODRIVER=dummy", "LANG=C"};
}

// The saved frames in `folder` by number.
inline std::map<long, std::filesystem::path> SavedFrameFiles(const std::filesystem::path& folder) {
  std::map<long, std::filesystem::path> frames;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const size_t dash = name.rfind('-');
    if (name.rfind("SDL_window", 0) != 0 || dash == std::string::npos || entry.path().extension() != ".bmp") continue;
    frames[std::strtol(name.c_str() + dash + 1, nullptr, 10)] = entry.path();
  }
  return frames;
}

// Gives each saved frame in `folder` to `take` in order and deletes it; all of them, or all but
// the newest (the driver may still be writing it) unless `all`.
inline void TakeSavedFrames(const std::filesystem::path& folder, bool all,
                            const std::function<void(long, const std::filesystem::path&)>& take) {
  std::map<long, std::filesystem::path> frames = SavedFrameFiles(folder);
  if (!all && !frames.empty()) frames.erase(std::prev(frames.end()));
  for (const auto& [number, path] : frames) {
    take(number, path);
    std::filesystem::remove(path);
  }
}

}  // namespace testsupport
