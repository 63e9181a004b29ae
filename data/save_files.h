// Save files below the executable folder: their names, the envelope around a save body (header,
// seeds, checksum, scramble) and the entry points the scripts use. The saving and loading
// themselves work on the whole running game, so the shell installs them (SetSaveHooks); until
// then every entry point refuses and nothing is ever pending.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Save file layout: 20 header bytes, then the scrambled part from offset 20 on.
constexpr size_t kSaveHeaderSize = 20;
constexpr uint8_t kSaveMarker = 0x19;
// A save with fewer bytes cannot hold the marker, a title length and a version.
constexpr int64_t kMinSaveFileSize = 24;
// A save beyond this size is damage, not a game's state.
constexpr int64_t kMaxSaveFileSize = int64_t{256} << 20;
// The prefix of numbered save slots, and their folder.
inline constexpr const char* kSlotPrefix = "Save/SaveData";
inline constexpr const char* kSaveFolder = "Save/";

// The file a save names, relative to the executable folder: slot 1 and above the prefix with
// the number (at least two digits) and ".sav", slot 0 the name itself. False (and `relative`
// untouched) for a negative slot, an empty name, a name ending in a separator, any name that
// could leave the game folder, or one of the game's own files (IsGameFile).
bool BuildSavePath(int slot, const std::string& prefixOrName, std::string* relative);

// Removes the temporary files that saves and the settings file of a killed process left in the
// executable folder (a path ending in "/") and in its Save folder. At start-up and before a save.
void RemoveStaleSaveTemporaries(const std::string& exeFolder);

// Seals a produced file in place: seeds drawn from a generator seeded with `timeSeed`, the
// checksum of the plain bytes from offset 20, the scramble, and the header.
void SealSaveFile(std::vector<uint8_t>& bytes, uint32_t timeSeed);
// Undoes the scramble from offset 20 on. The caller checks the size first (kMinSaveFileSize).
void UnsealSaveFile(std::vector<uint8_t>& bytes);
// True when the file carries no seeds (nothing to check) or when the 8-bit sum of its plain
// bytes [20, end) equals the header's checksum.
bool SaveChecksumMatches(const std::vector<uint8_t>& bytes, size_t end);

// What a load does with a save that passed every check.
enum class LoadMode {
  kCacheOnly,  // into the save's cached image only (single values read from it)
  kApply,      // into the running game, at the frame's reload point
  kReplay,     // its input replay becomes the live one and the game returns to the title
};

// The save operations of the scripts and the frame loop.
struct SaveHooks {
  bool (*saveGame)(int slot, const std::string& name) = nullptr;
  bool (*loadGame)(int slot, LoadMode mode, const std::string& name) = nullptr;
  int32_t (*peekVariable)(int slot, int32_t id, const std::string& name) = nullptr;
  std::string (*peekString)(int slot, int32_t id, const std::string& name) = nullptr;
  void (*pokeVariable)(int slot, int32_t id, int32_t value, const std::string& name) = nullptr;
  void (*pokeString)(int slot, int32_t id, const std::string& value, const std::string& name) = nullptr;
  void (*flush)() = nullptr;
};
void SetSaveHooks(const SaveHooks& hooks);
const SaveHooks& CurrentSaveHooks();

// Writes the save files marked pending.
void FlushPendingSaves();
