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

class GameFilesInFolder {
 public:
  // `exeFolder` ends in "/"; gStartup's executable and archive extension point into it.
  explicit GameFilesInFolder(const std::string& exeFolder)
      : folder_(exeFolder), savedExePath_(gStartup.exePath), savedExtension_(gStartup.archiveExtension) {
    for (const auto& [name, bytes] : std::map<std::string, std::string>{
             {"Game", "\x7F" "ELF the runtime"},
             {"Data.grux", "an archive"},
             {"Data/BasicData/Game.dat", "basic data"},
             {"Data/BasicData/CommonEvent.dat", "common events"},
             {"Data/BasicData/Game.project", "project"}}) {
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
