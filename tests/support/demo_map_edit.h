// Edits of the demo's generated field map for the runs of Game that have no input: events left
// out, and the music box and piano (confirmed by the player in the demo) started by themselves.
#pragma once
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "data/event_command_code.h"
#include "data/map_data.h"
#include "services/startup_facts.h"
#include "tools/writers/demo_game_writer.h"
#include "tools/writers/map_writer.h"

namespace e2etest {

constexpr int kSoundShowcaseEvent = 4;  // the music box
constexpr int kMidiShowcaseEvent = 5;   // the piano

// Reads the demo's field map below `dataFolder`, lets `edit` change it and writes it back; false
// when the map cannot be read or written or `edit` returns false.
inline bool EditDemoMap(const std::filesystem::path& dataFolder, const std::function<bool(MapData&)>& edit) {
  const std::filesystem::path mapPath = dataFolder / demo::kFieldMapFile;
  MapData field;
  // The reader puts the data prefix before the name; an earlier test of the program may have set
  // one, and this path is whole.
  std::string prefix = std::exchange(gStartup.dataRoot, std::string());
  const bool read = LoadMapFile(field, mapPath.string());
  gStartup.dataRoot = std::move(prefix);
  if (!read || !edit(field)) return false;
  std::vector<uint8_t> bytes = WriteMapFile(field);
  std::ofstream out(mapPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Rewrites the demo's field map below `dataFolder` without the events of `ids`; false when the
// map cannot be read.
inline bool DropDemoMapEvents(const std::filesystem::path& dataFolder, const std::vector<int>& ids) {
  return EditDemoMap(dataFolder, [&](MapData& field) {
    std::erase_if(field.events, [&](const MapEventRecord& e) {
      return std::find(ids.begin(), ids.end(), e.id) != ids.end();
    });
    field.header.eventCount = static_cast<int32_t>(field.events.size());
    return true;
  });
}

// Rewrites the demo's field map below `dataFolder` so that the first page of the event named
// `name` starts by itself, for a run without a player to confirm it. False when the map cannot be
// read or has no such event.
inline bool StartDemoMapEventAtOnce(const std::filesystem::path& dataFolder, const std::string& name) {
  return EditDemoMap(dataFolder, [&](MapData& field) {
    bool found = false;
    for (MapEventRecord& e : field.events) {
      if (e.name != name || e.pages.empty()) continue;
      e.pages.front().conditions.triggerType = 1;  // automatic
      found = true;
    }
    return found;
  });
}

// Rewrites the demo's field map below `dataFolder` so that the first page of each event of `ids`
// starts by itself and erases its event at its end: each runs once, as soon as the field is
// entered, in the order of the ids (automatic pages start lowest id first). False when the map
// cannot be read or an event of `ids` is missing.
inline bool RunDemoMapEventsOnce(const std::filesystem::path& dataFolder, const std::vector<int>& ids) {
  return EditDemoMap(dataFolder, [&](MapData& field) {
    size_t found = 0;
    for (MapEventRecord& e : field.events) {
      if (std::find(ids.begin(), ids.end(), e.id) == ids.end() || e.pages.empty()) continue;
      EventPage& page = e.pages.front();
      page.conditions.triggerType = 1;  // automatic
      EventCommand erase;
      erase.args = {CommandCode::kEraseEvent, -1, 0};  // this event, at once
      // The page's list always closes with the end command; the erase goes just before it.
      page.commands.insert(page.commands.end() - 1, erase);
      page.commandCount = static_cast<int32_t>(page.commands.size());
      ++found;
    }
    return found == ids.size();
  });
}

}  // namespace e2etest
