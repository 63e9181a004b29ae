// The system operation's map-setting text over arbitrary bytes: the image list never grows past
// entry 65536, its five vectors keep one length, stored entries count at least 1 frame of 1, every
// stored name stays inside the game folder, and a text without "=>" changes nothing.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "interp/event_interpreter.h"
#include "present/screen/screen_object.h"
#include "services/shell_requests.h"
#include "interp/variable_store.h"
#include "present/sound/sound_manager.h"
#include "services/path_utils.h"
#include "state/system_state.h"
#include "tests/fuzz/fuzz_game_folder.h"
#include "tests/support/scene_records.h"

namespace {

void WriteSeeds(const std::string& dir) {
  const char* seeds[] = {"tiles/a.png=>5,1,2/0,0", "a.png=>65535,-4,7/3,9,x", "RESET", "x=>2147483647",
                         "../a.png=>3", "=>", "a=>b=>1,2", "\\v[1].png=>\\v[2],1/2"};
  int n = 0;
  for (const char* seed : seeds) std::ofstream(dir + "/text_" + std::to_string(n++), std::ios::binary) << seed;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartFuzzGameFolder("image_list_text", WriteSeeds);
  return 0;
}

// First byte: whether the list starts with an entry; the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  ResetSceneRecords();
  gScene.state = 0;  // reports are dropped outside a running scene
  TileImageList& list = gSystemState.tileImageList;
  list = TileImageList();
  if (data[0] & 1) list.Store(3, "kept.png", 1, 2, 3, 4);
  const TileImageList before = list;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  EventCommand command;
  command.args = {10001, 20};
  command.strings = {text};
  EventInterpreter run;
  run.currentCommand = &command;
  run.CmdSystemOperation();

  if (list.names.size() > 65537) __builtin_trap();
  for (const std::vector<int>* v : {&list.offsetX, &list.offsetY, &list.frameCounts, &list.frameDurations})
    if (v->size() != list.names.size()) __builtin_trap();
  // Entries between stored ones are empty: no name, zeros (read as 1 frame of 1 map frame).
  for (size_t k = 0; k < list.names.size(); ++k) {
    if (list.names[k].empty()) continue;
    if (list.frameCounts[k] < 1 || list.frameDurations[k] < 1) __builtin_trap();
    if (!IsSafeRelativePath(list.names[k], true)) __builtin_trap();
  }
  // The command reads the text with its escapes and code bytes expanded, so "=>" and "RESET" may
  // be formed from characters the raw text holds apart.
  const bool mayStore = text.find('=') != std::string::npos && text.find('>') != std::string::npos;
  const bool mayReset = text.find('R') != std::string::npos;
  if (!mayStore && !mayReset && list.names != before.names) __builtin_trap();
  if (gScreen.tileSetReloadRequested && !mayStore) __builtin_trap();
  return 0;
}
