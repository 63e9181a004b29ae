// Writes map files and the event-script records shared with common events and saves.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/map_data.h"
#include "tools/writers/byte_writer.h"
#include "tools/writers/envelope_writer.h"

// A data-file text: converted to the legacy code page of gLegacyLocaleIndex when !utf8.
void WriteDataText(ByteWriter& out, std::string_view text, bool utf8);
// Writes bytes to a file, creating its folders; false on failure.
bool WriteGameDataBytes(const std::string& path, const std::vector<uint8_t>& bytes);

void WriteMoveCommand(ByteWriter& out, const MoveCommand& command);
void WriteMoveRoute(ByteWriter& out, const MoveRoute& route);
void WriteEventCommand(ByteWriter& out, const EventCommand& command, bool utf8);
void WriteEventPage(ByteWriter& out, const EventPage& page, bool utf8);
void WriteMapEventRecord(ByteWriter& out, const MapEventRecord& record, bool utf8);

struct MapFileOptions {
  char version = 'f';      // 'e' or 'f' (read alike)
  bool withTiles = true;   // false: the tile section is -1 and every cell reads 100000
  EnvelopeOptions envelope;  // Plain or Scrambled (a map file has no protected form)
};

// The whole map file. The header's event count and each record's page count and page command
// counts are taken from the lists as given.
std::vector<uint8_t> WriteMapFile(const MapData& map, const MapFileOptions& options = {});
