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

// The body's blocks, one per saved part, in their fixed order (one table in save_image.cpp: a
// new saved part is added there and to SaveImage). Writes them; sets the image's save-data flag.
void WriteSaveBody(SaveImage& image, SaveStream& stream);
// Reads the blocks into the image's parts. False when a block ran short or was damaged (the
// stream's overrun flag); the parts then hold what was read so far.
bool ReadSaveBody(SaveImage& image, SaveStream& stream);
// Reads the blocks of a body that already passed every check into the running game: the map is
// set up from its file, the databases are loaded afresh, and the live effects of the loaded
// state take hold.
bool ApplySaveBody(SaveStream& stream);

// The save cache: one image per save file path (the full path), and what is known of each path's
// file, so that single values read from a save do not read its file every time.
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

  // The path's image holds what its file holds (read from it or written to it, or made for a
  // file that was not there); an image that is not valid is read from the file again.
  bool ImageValid(const std::string& path) const { return Flag(validImages_, path); }
  void SetImageValid(const std::string& path, bool valid) { validImages_[path] = valid ? 1 : 0; }
  // The path's file was looked for and is not there: a load gives false without looking again.
  bool FileMissing(const std::string& path) const { return Flag(missingFiles_, path); }
  void SetFileMissing(const std::string& path, bool missing) { missingFiles_[path] = missing ? 1 : 0; }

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
  static bool Flag(const std::map<std::string, uint8_t>& flags, const std::string& path) {
    auto it = flags.find(path);
    return it != flags.end() && it->second == 1;
  }

  std::map<std::string, Entry> images_;
  std::map<std::string, uint8_t> validImages_;
  std::map<std::string, uint8_t> missingFiles_;
  uint64_t useCounter_ = 0;
};

extern SaveManager gSaveManager;
// 1 for a path whose image must still be written.
extern std::map<std::string, int32_t> gPendingSaves;

void MarkSavePending(const std::string& path);
