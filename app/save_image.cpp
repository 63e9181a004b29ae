#include "app/save_image.h"

#include <utility>
#include <vector>

#include "data/save_stream.h"
#include "data/save_files.h"
#include "interp/common_event_slot.h"
#include "interp/event_interpreter.h"
#include "platform/dx_graphics.h"
#include "present/picture/graphics_cache.h"
#include "present/screen/screen_object.h"
#include "present/screen/system_state_apply.h"
#include "present/sound/sound_manager.h"
#include "services/frame_state.h"
#include "services/game_settings.h"
#include "services/startup_facts.h"

SaveManager gSaveManager;
std::map<std::string, int32_t> gPendingSaves;

SaveImage::SaveImage() { variables.LinkSystemState(&system); Reset(); }

SaveImage::SaveImage(const SaveImage& other)
    : map(other.map),
      system{other.system},
      variables(other.variables),
      player(other.player),
      pictures(other.pictures),
      changeable(other.changeable),
      replay(other.replay) {
  variables.LinkSystemState(&system);
}

SaveImage& SaveImage::operator=(const SaveImage& other) {
  if (this == &other) return *this;
  map = other.map;
  system = other.system;
  variables.Assign(other.variables);
  player = other.player;
  pictures = other.pictures;
  changeable = other.changeable;
  replay = other.replay;
  variables.LinkSystemState(&system);
  return *this;
}

SaveImage& SaveImage::operator=(SaveImage&& other) noexcept {
  if (this == &other) return *this;
  map = std::move(other.map);
  system = std::move(other.system);
  variables = std::move(other.variables);
  player = std::move(other.player);
  pictures = std::move(other.pictures);
  changeable = std::move(other.changeable);
  replay = std::move(other.replay);
  variables.LinkSystemState(&system);
  return *this;
}

void SaveImage::Reset() {
  map = GameMap();
  system = SystemState();
  variables = VariableStore();
  variables.LinkSystemState(&system);
  player = Game_Player();
  pictures = PictureList();
  changeable = Database();
  replay = InputReplay();
  system.systemValue24 = 0;
}

namespace {

// The picture blocks read and write the shared stream: this save's stream stands in for it
// for the length of the call, so a save or load never shares its buffer with another.
template <typename F>
bool OnSharedStream(SaveStream& stream, F&& f) {
  std::swap(stream, gSaveStream);
  const bool ok = f();
  std::swap(stream, gSaveStream);
  return ok;
}

}  // namespace

void WriteSaveBody(SaveImage& image, SaveStream& stream) {
  image.map.WriteState(stream);
  image.system.Write(stream);
  image.variables.Write(stream);
  image.player.WriteState(stream);
  OnSharedStream(stream, [&] { return image.pictures.Write(); });
  image.changeable.WriteToSave(stream);
  WriteReplayBlock(stream);
  image.system.systemValue24 = 1;
}

bool ReadSaveBody(SaveImage& image, SaveStream& stream) {
  image.map = GameMap();
  image.pictures = PictureList();
  bool noSavedTiles = false;
  return image.map.ReadState(stream, false, &noSavedTiles) && image.system.Read(stream) &&
         image.variables.Read(stream, false) && image.player.ReadState(stream) &&
         OnSharedStream(stream, [&] { return image.pictures.Read(false); }) &&
         ReadChangeableDatabase(image.changeable, stream) && ReadReplayBlock(stream, image.replay);
}

bool ApplySaveBody(SaveStream& stream) {
  const int playingMusic[2] = {gSystemState.currentBgmId, gSystemState.currentBgsId};
  gSoundManager.Play(SoundKind::kBgm, kSoundIdStop, 0, 0, 0);
  gSoundManager.Play(SoundKind::kBgs, kSoundIdStop, 0, 0, 0);
  ReleaseAllGraphics();
  DxDeleteAllImages(0);
  gScreen.CreateCaptureGraphs();
  gScreen.reloadPending = true;
  gCommonEventSlots.clear();
  gGameMap.Reset();
  DropOpenTextInput();
  gSystemState = SystemState();
  ResetMainInterpreter();
  gVariables = VariableStore();
  gVariables.LinkSystemState(&gSystemState);
  gPlayer = Game_Player();
  gChangeableDatabase = Database();
  gPictureList.Clear(true);
  SetFrameSkipMode(gFrameSkip);
  gSoundManager.UnloadSound(SoundKind::kBgm, playingMusic[0]);
  gSoundManager.UnloadSound(SoundKind::kBgs, playingMusic[1]);
  gSoundManager.ClearPlayingSe();
  LoadDatabases(false);
  BuildDatabaseIndexes();
  gRunningInterpreter = nullptr;

  bool noSavedTiles = false;
  bool ok = gGameMap.ReadState(stream, true, &noSavedTiles) && gSystemState.Read(stream);
  ok = ok && gVariables.Read(stream, true);
  gVariables.LinkSystemState(&gSystemState);
  ok = ok && gPlayer.ReadState(stream) && OnSharedStream(stream, [&] { return gPictureList.Read(true); }) &&
       ReadChangeableDatabase(gChangeableDatabase, stream);
  gScreen.loadMapOnReload = noSavedTiles;
  LinkAllDatabases();
  gEventsNeedRefresh = true;
  gPlayer.chipSettings.assign(1, static_cast<uint8_t>(gSystemState.partyValue));
  ApplyLoadedSystemState();
  if (!gTestPlay) gCaptionMode = -10;
  return ok && ReadReplayBlock(stream, gReplay);
}

SaveImage& SaveManager::Image(const std::string& path) {
  Entry& entry = images_[path];
  entry.lastUse = ++useCounter_;
  return entry.image;
}

void SaveManager::DropImage(const std::string& path) { images_.erase(path); }

void SaveManager::Clear() {
  images_.clear();
  validImages.clear();
  missingFiles.clear();
}

void SaveManager::ClearPending(const std::string& path) {
  auto it = gPendingSaves.find(path);
  if (it != gPendingSaves.end()) it->second = 0;
}

void SaveManager::TrimCleanImages() {
  while (true) {
    size_t clean = 0;
    auto oldest = images_.end();
    for (auto it = images_.begin(); it != images_.end(); ++it) {
      auto pending = gPendingSaves.find(it->first);
      if (pending != gPendingSaves.end() && pending->second == 1) continue;
      ++clean;
      if (oldest == images_.end() || it->second.lastUse < oldest->second.lastUse) oldest = it;
    }
    if (clean <= kMaxCleanImages) return;
    validImages.erase(oldest->first);
    images_.erase(oldest);
  }
}

void MarkSavePending(const std::string& path) { gPendingSaves[path] = 1; }
