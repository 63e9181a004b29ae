// Generates the demo game into the folder named on the command line: its data folder "Data/",
// or with --archive the packed "Data.grux" beside where Game will lie.
#include <cstdio>
#include <string>

#include "tools/writers/archive_writer.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/map_writer.h"

int main(int argc, char** argv) {
  std::string folder;
  bool archive = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--archive") {
      archive = true;
    } else if (folder.empty()) {
      folder = arg;
    } else {
      folder.clear();
      break;
    }
  }
  if (folder.empty()) {
    std::fprintf(stderr, "usage: make_demo_game [--archive] FOLDER\n");
    return 2;
  }
  if (folder.back() != '/') folder += '/';
  bool ok;
  if (archive) {
    ArchivePackOptions options;
    options.kind = 314;
    options.keyText = ArchiveKindKeyText(12);
    ok = WriteGameDataBytes(folder + "Data.grux", PackArchive(BuildDemoGameFiles(), options));
  } else {
    ok = WriteDemoGame(folder + "Data/");
  }
  if (!ok) std::fprintf(stderr, "make_demo_game: cannot write below %s\n", folder.c_str());
  return ok ? 0 : 1;
}
