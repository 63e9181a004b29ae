/*
 * Gives SaveImage copy and move operations that relink each copy's variables to its own system
 * state, plus one table of save blocks walked in the same fixed order by the writer and both
 * readers. WriteSaveBody and ReadSaveBody move the blocks between a stream and an image.
 * ApplySaveBody first tears down the live game (sound, graphics, interpreters, state and
 * databases) and then reads the same blocks into the live globals. SaveManager keeps one image per
 * full path with a use counter. TrimCleanImages bounds that cache by dropping the least recently
 * used images whose path is not marked 1 in gPendingSaves.
 */
#include "app/save_image.h"

#include <utility>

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

// A member-wise copy would leave the variables linked to the other image's system state, so they
// are relinked in the body.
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
  // Guards self-assignment, where the member copies would work on the object's own parts.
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
  // The moved-in variables still point at the source's system state until they are relinked here.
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
  // Set explicitly after the fresh parts, so a reset image never counts as holding save data.
  system.systemValue24 = 0;
}

namespace {

// What a load into the running game carries from one block to a later step.
struct LiveLoad {
  bool noSavedTiles = false;  // the map's tiles were left to its file
};

// One saved part of the game: how the body writes it from an image, reads it into an image, and
// reads it into the running game.
struct SaveBlock {
  // Writes the block's part of the image into the stream.
  void (*write)(SaveImage& image, SaveStream& stream);
  // Reads the block into an image; false stops ReadSaveBody.
  bool (*read)(SaveImage& image, SaveStream& stream);
  // Reads the block into the live game; LiveLoad carries results to the steps after the loop.
  bool (*apply)(SaveStream& stream, LiveLoad& load);
};

// The body: the blocks in file order.
constexpr SaveBlock kSaveBlocks[] = {
    {[](SaveImage& image, SaveStream& s) { image.map.WriteState(s); },
     [](SaveImage& image, SaveStream& s) {
       // A cached image has no use for the tile flag; only the live load passes it on.
       bool noSavedTiles = false;
       return image.map.ReadState(s, false, &noSavedTiles);
     },
     [](SaveStream& s, LiveLoad& load) { return gGameMap.ReadState(s, true, &load.noSavedTiles); }},
    {[](SaveImage& image, SaveStream& s) { image.system.Write(s); },
     [](SaveImage& image, SaveStream& s) { return image.system.Read(s); },
     [](SaveStream& s, LiveLoad&) { return gSystemState.Read(s); }},
    {[](SaveImage& image, SaveStream& s) { image.variables.Write(s); },
     [](SaveImage& image, SaveStream& s) { return image.variables.Read(s, false); },
     [](SaveStream& s, LiveLoad&) {
       const bool ok = gVariables.Read(s, true);
       // The live variables are relinked to gSystemState, which the system block above just
       // replaced.
       gVariables.LinkSystemState(&gSystemState);
       return ok;
     }},
    {[](SaveImage& image, SaveStream& s) { image.player.WriteState(s); },
     [](SaveImage& image, SaveStream& s) { return image.player.ReadState(s); },
     [](SaveStream& s, LiveLoad&) { return gPlayer.ReadState(s); }},
    {[](SaveImage& image, SaveStream& s) { image.pictures.Write(s); },
     [](SaveImage& image, SaveStream& s) { return image.pictures.Read(s, false); },
     [](SaveStream& s, LiveLoad&) { return gPictureList.Read(s, true); }},
    {[](SaveImage& image, SaveStream& s) { image.changeable.WriteToSave(s); },
     [](SaveImage& image, SaveStream& s) { return ReadChangeableDatabase(image.changeable, s); },
     [](SaveStream& s, LiveLoad&) { return ReadChangeableDatabase(gChangeableDatabase, s); }},
    // The recording of the running game, whichever image is written.
    {[](SaveImage&, SaveStream& s) { WriteReplayBlock(s); },
     [](SaveImage& image, SaveStream& s) { return ReadReplayBlock(s, image.replay); },
     [](SaveStream& s, LiveLoad&) { return ReadReplayBlock(s, gReplay); }},
};

}  // namespace

void WriteSaveBody(SaveImage& image, SaveStream& stream) {
  for (const SaveBlock& block : kSaveBlocks) block.write(image, stream);
  // Set after the blocks are written, so the flag marks the cached image and does not affect the
  // bytes already in the stream.
  image.system.systemValue24 = 1;
}

bool ReadSaveBody(SaveImage& image, SaveStream& stream) {
  // The map and pictures start empty before reading; every other part is overwritten by its block.
  image.map = GameMap();
  image.pictures = PictureList();
  for (const SaveBlock& block : kSaveBlocks)
    if (!block.read(image, stream)) return false;
  return true;
}

bool ApplySaveBody(SaveStream& stream) {
  // The current music ids are kept before gSystemState is replaced, so that music can still be
  // unloaded below.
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
  SetFrameSkipMode(gGameSettings.frameSkip);
  gSoundManager.UnloadSound(SoundKind::kBgm, playingMusic[0]);
  gSoundManager.UnloadSound(SoundKind::kBgs, playingMusic[1]);
  gSoundManager.ClearPlayingSe();
  // The databases are reloaded from the game's files before the changeable database block reads
  // into them.
  LoadDatabases(false);
  BuildDatabaseIndexes();
  // No interpreter runs while the state is rebuilt; ApplyPendingLoad is called only between
  // interpreter turns.
  gRunningInterpreter = nullptr;

  LiveLoad load;
  bool ok = true;
  // Stops at the first block that fails, and the blocks after it are not read.
  for (const SaveBlock& block : kSaveBlocks)
    if (!(ok = block.apply(stream, load))) break;
  // What was read takes hold even after a damaged block, as far as it goes.
  gScreen.loadMapOnReload = load.noSavedTiles;
  LinkAllDatabases();
  gEventsNeedRefresh = true;
  // The player's chip settings become a single entry taken from the loaded party value.
  gPlayer.chipSettings.assign(1, static_cast<uint8_t>(gSystemState.partyValue));
  ApplyLoadedSystemState();
  if (!gStartup.testPlay) gFrameState.captionMode = -10;
  return ok;
}

SaveImage& SaveManager::Image(const std::string& path) {
  Entry& entry = images_[path];
  // Each access raises the counter, so lastUse orders images by recency: Image(a), Image(b),
  // Image(a) leaves a at 3 and b at 2. operator[] creates a fresh image for an unknown path.
  entry.lastUse = ++useCounter_;
  return entry.image;
}

void SaveManager::DropImage(const std::string& path) { images_.erase(path); }

void SaveManager::Clear() {
  images_.clear();
  validImages_.clear();
  missingFiles_.clear();
}

void SaveManager::ClearPending(const std::string& path) {
  auto it = gPendingSaves.find(path);
  // Set to 0 rather than erased; FlushNow skips such entries and drops them on its next swap.
  if (it != gPendingSaves.end()) it->second = 0;
}

// Each round counts the clean images and finds the oldest, drops one, and repeats. For example, 66
// clean images take two rounds and lose their two oldest. Pending images are neither counted nor
// dropped.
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
    // Validity goes with the image, so the next load reads the file again; missing-file knowledge
    // is kept.
    validImages_.erase(oldest->first);
    images_.erase(oldest);
  }
}

void MarkSavePending(const std::string& path) { gPendingSaves[path] = 1; }
