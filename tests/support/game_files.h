// The game's own files laid out in a test's executable folder (a stand-in for the running
// executable, basic data, a packed archive) and the names a script might give them: no write,
// copy, deletion or download by such a name may change them or add one beside them.
#pragma once
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "services/startup_facts.h"
#include "tests/support/read_file.h"

namespace testsupport {

// Each in a form the name test or the file layer's letter-case matching takes for the file.
inline const char* const kGameFileNames[] = {
    "Game",                                   // the executable
    "GAME",                                   // ... reached through the case-insensitive layer
    "Data/BasicData/CommonEvent.dat",
    "data/basicdata/game.dat",
    "DATA\\BASICDATA\\Game.project",
    "Ｄａｔａ/ＢａｓｉｃＤａｔａ/ＣｏｍｍｏｎＥｖｅｎｔ．ｄａｔ",  // full-width letters and stop
    "Data.grux",                              // the archive beside the executable
    "data.GRUX",
    "Data/BasicData.grux",                    // a new archive would stand in for its folder
};

// Names near them that stay writable.
inline const char* const kOrdinaryNames[] = {"Game.txt", "Save/game.dat", "Save/Data.grux.txt"};

// What the stand-ins hold: each longer than the smallest save, so that a load by its name would
// go on to read it (and set aside what it cannot read as a save).
inline const std::string kExecutableBytes = "\x7F" "ELF: the runtime's own executable";
inline const std::string kGameDatBytes = "the basic data of the game, Game.dat";

class GameFilesInFolder {
 public:
  // `exeFolder` ends in "/"; gStartup's executable and archive extension point into it.
  explicit GameFilesInFolder(const std::string& exeFolder)
      : folder_(exeFolder), savedExePath_(gStartup.exePath), savedExtension_(gStartup.archiveExtension) {
    for (const auto& [name, bytes] : std::map<std::string, std::string>{
             {"Game", kExecutableBytes},
             {"Data.grux", "an archive of the game's data folder"},
             {"Data/BasicData/Game.dat", kGameDatBytes},
             {"Data/BasicData/CommonEvent.dat", "the common events of the game"},
             {"Data/BasicData/Game.project", "the project file of the basic data"}}) {
      std::filesystem::create_directories(std::filesystem::path(folder_ + name).parent_path());
      std::ofstream(folder_ + name, std::ios::binary) << bytes;
    }
    gStartup.exePath = folder_ + "Game";
    gStartup.archiveExtension = ".grux";
  }
  ~GameFilesInFolder() {
    gStartup.exePath = savedExePath_;
    gStartup.archiveExtension = savedExtension_;
  }
  GameFilesInFolder(const GameFilesInFolder&) = delete;
  GameFilesInFolder& operator=(const GameFilesInFolder&) = delete;

  // Every file below the folder with its bytes, the error log left out.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_)) {
      const std::string name = std::filesystem::relative(entry.path(), folder_).string();
      if (entry.is_regular_file() && name != "Game_ErrorLog.txt") files[name] = ReadWholeFile(entry.path());
    }
    return files;
  }

 private:
  std::string folder_;
  std::string savedExePath_, savedExtension_;
};

}  // namespace testsupport
