// The end-to-end runs of the demo that need its start map without some events: the sound and MIDI
// showcases are automatic pages that hold every other automatic start for seconds.
#pragma once
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "data/map_data.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/map_writer.h"

namespace e2etest {

constexpr int kSoundShowcaseEvent = 4;
constexpr int kMidiShowcaseEvent = 5;

// Rewrites the demo's field map below `dataFolder` without the events of `ids`; false when the
// map cannot be read.
inline bool DropDemoMapEvents(const std::filesystem::path& dataFolder, const std::vector<int>& ids) {
  const std::filesystem::path mapPath = dataFolder / demo::kFieldMapFile;
  MapData field;
  if (!LoadMapFile(field, mapPath.string())) return false;
  std::erase_if(field.events, [&](const MapEventRecord& e) {
    return std::find(ids.begin(), ids.end(), e.id) != ids.end();
  });
  field.header.eventCount = static_cast<int32_t>(field.events.size());
  std::vector<uint8_t> bytes = WriteMapFile(field);
  std::ofstream out(mapPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace e2etest
