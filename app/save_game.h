// Saving the running game into a slot or a named file, loading a save (into the game, for a
// replay, or into its cached image), and single values read from and written into saves.
#pragma once
#include <cstdint>
#include <string>

#include "data/save_files.h"

class SaveStream;

bool SaveGame(int slot, const std::string& prefixOrName);
// Writes the cached image of the full path as a complete file, through a temporary file and a
// rename: a failure leaves the old file as it was, reports (with `report`) and gives false.
bool WriteSaveFile(bool report, const std::string& path);
void WriteSaveTitle(SaveStream& stream);
// The save is checked completely now. kApply: it goes into the running game at the frame's
// reload point (ApplyPendingLoad). kReplay: its input replay becomes the live one and the game
// returns to the title. kCacheOnly: into the cached image only, and a cached valid image or a
// file known to be missing answers without reading the file.
bool LoadGame(int slot, LoadMode mode, const std::string& prefixOrName);
// Reads the title block; another game's save or a newer one is renamed aside and reported.
bool CheckSaveTitle(SaveStream& stream, const std::string& path);

int32_t PeekSaveVariable(int slot, int32_t id, const std::string& prefixOrName);
std::string PeekSaveString(int slot, int32_t id, const std::string& prefixOrName);
void PokeSaveVariable(int slot, int32_t id, int32_t value, const std::string& prefixOrName);
void PokeSaveString(int slot, int32_t id, const std::string& value, const std::string& prefixOrName);

// True while a checked load waits for the reload point.
bool LoadPending();
// Puts a checked load into the running game; the frame loop calls it after the interpreters'
// turn, never while one runs.
void ApplyPendingLoad();

// Installs the save operations behind the data layer's entry points (start-up).
void InstallSaveHooks();
// Title processing: the pending saves are written, then the cache starts afresh.
void ResetSaveManager();
