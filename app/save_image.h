// A snapshot of every saved part of the game, the save body that holds one, and the cache of
// one snapshot per save file that lets single values be read from and written into saves.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "app/input_replay.h"
#include "data/database.h"
#include "interp/variable_store.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "present/picture/picture_list.h"
#include "state/system_state.h"

class SaveStream;

struct SaveImage {
  SaveImage();
  SaveImage(const SaveImage& other);
  SaveImage& operator=(const SaveImage& other);
  SaveImage& operator=(SaveImage&& other) noexcept;

  GameMap map;
  SystemState system;
  VariableStore variables;  // linked to `system`, never to the live state
  Game_Player player;
  PictureList pictures;
  Database changeable;
  InputReplay replay;

  // Every part constructed afresh; the save-data flag (system variable 24) 0.
  void Reset();
  int SaveDataFlag() const { return system.systemValue24; }
};

// The seven blocks in their fixed order; sets the image's save-data flag.
void WriteSaveBody(SaveImage& image, SaveStream& stream);
// Reads the seven blocks into the image's parts. False when a block ran short or was damaged
// (the stream's overrun flag); the parts then hold what was read so far.
bool ReadSaveBody(SaveImage& image, SaveStream& stream);
// Reads the seven blocks of a body that already passed every check into the running game: the
// map is set up from its file, the databases are loaded afresh, and the live effects of the
// loaded state take hold.
bool ApplySaveBody(SaveStream& stream);

// One image per save file path (the full path), with the flags of Part of the cache.
class SaveManager {
 public:
  // Images kept clean (neither pending nor in use) beyond this count are dropped, least
  // recently used first.
  static constexpr size_t kMaxCleanImages = 64;

  // The image of the path, made (constructed) when there is none.
  SaveImage& Image(const std::string& path);
  bool HasImage(const std::string& path) const { return images_.count(path) != 0; }
  void DropImage(const std::string& path);
  size_t ImageCount() const { return images_.size(); }

  std::map<std::string, uint8_t> validImages;
  std::map<std::string, uint8_t> missingFiles;
  std::string currentPath;

  // Drops images, valid images and missing files (not the pending saves).
  void Clear();
  void ClearPending(const std::string& path);
  // Drops the least recently used clean images while more than kMaxCleanImages are kept.
  void TrimCleanImages();

 private:
  struct Entry {
    SaveImage image;
    uint64_t lastUse = 0;
  };
  std::map<std::string, Entry> images_;
  uint64_t useCounter_ = 0;
};

extern SaveManager gSaveManager;
// 1 for a path whose image must still be written.
extern std::map<std::string, int32_t> gPendingSaves;

void MarkSavePending(const std::string& path);
