/*
 * Serialises maps and their event scripts into the data-file layout. WriteMapFile writes a body of
 * header fields, three tile layers and the event records, then passes it to WrapDataFile with the
 * map-file header. Each record nests pages, each page a move route and a command list, and each
 * command its arguments, texts and at most one move route. All texts go through WriteDataText, so
 * the envelope's utf8 flag decides their encoding everywhere, and every count is taken from a
 * vector's size.
 */
#include "tools/writers/map_writer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "data/data_file_cursor.h"
#include "platform/text_codec.h"

void WriteDataText(ByteWriter& out, std::string_view text, bool utf8) {
  // When utf8 is set or no legacy code page is selected (0), the UTF-8 bytes are written
  // unchanged.
  if (utf8 || LegacyCodePage() == 0) {
    out.String(text);
    return;
  }
  out.String(platform::Utf8ToLegacy(text, LegacyCodePage()));
}

bool WriteGameDataBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  std::filesystem::path p(path);
  // A directory error is held in ec and not reported here; it shows up only as the open or the
  // write failing below.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

void WriteMoveCommand(ByteWriter& out, const MoveCommand& command) {
  // The counts are single bytes: longer lists and texts are cut as in a save.
  size_t argCount = std::min(command.args.size(), MoveCommand::kMaxSavedArgs);
  out.Byte(command.code);
  out.Byte(static_cast<uint8_t>(argCount));
  for (size_t i = 0; i < argCount; ++i) out.Int32(command.args[i]);
  // Length byte with the terminating NUL counted; the text is never converted.
  std::string_view text = std::string_view(command.text).substr(0, MoveCommand::kMaxSavedTextBytes);
  // Example: the text "ab" is written as length byte 3, then 'a', 'b' and a 0.
  out.Byte(static_cast<uint8_t>(text.size() + 1));
  out.Raw(text);
  out.Byte(0);
}

void WriteMoveRoute(ByteWriter& out, const MoveRoute& route) {
  // The route bytes go out in the order 1, 2, 3, 0, 4, 5 rather than as stored: bytes[0], which
  // holds the route kind, lands fourth, and a reader must map them back.
  for (int index : {1, 2, 3, 0, 4, 5}) out.Byte(route.bytes[index]);
  out.Int32(static_cast<int32_t>(route.commands.size()));
  for (const MoveCommand& command : route.commands) WriteMoveCommand(out, command);
}

void WriteEventCommand(ByteWriter& out, const EventCommand& command, bool utf8) {
  // The argument and string counts are single bytes, so the cast keeps only a count's low 8 bits.
  out.Byte(static_cast<uint8_t>(command.args.size()));
  for (int32_t arg : command.args) out.Int32(arg);
  out.Byte(static_cast<uint8_t>(command.indent));
  out.Byte(static_cast<uint8_t>(command.strings.size()));
  for (const std::string& text : command.strings) WriteDataText(out, text, utf8);
  // A flag byte of 0 or 1, then only the first move route; further routes in the vector are not
  // written.
  out.Byte(command.moveRoutes.empty() ? 0 : 1);
  if (!command.moveRoutes.empty()) WriteMoveRoute(out, command.moveRoutes[0]);
}

void WriteEventPage(ByteWriter& out, const EventPage& page, bool utf8) {
  out.Byte(0);
  out.Int32(page.tileGraphicId);
  WriteDataText(out, page.graphicFile, utf8);
  out.Byte(page.direction);
  out.Byte(page.pattern);
  out.Byte(page.opacity);
  out.Byte(page.blend);
  const PageConditions& c = page.conditions;
  out.Byte(c.triggerType);
  // Each condition array is written whole at its declared size: all operators, then all left ids,
  // then all right operands, not one condition at a time.
  for (uint8_t op : c.operators) out.Byte(op);
  for (int32_t id : c.leftIds) out.Int32(id);
  for (int32_t value : c.rightOperands) out.Int32(value);
  WriteMoveRoute(out, page.moveRoute);
  out.Int32(static_cast<int32_t>(page.commands.size()));
  for (const EventCommand& command : page.commands) WriteEventCommand(out, command, utf8);
  out.Int32(static_cast<int32_t>(page.triggerBytes.size()));
  out.Raw(page.triggerBytes);
  out.Byte(0);
}

void WriteMapEventRecord(ByteWriter& out, const MapEventRecord& record, bool utf8) {
  out.Byte(0);
  out.Int32(0);
  out.Int32(record.id);
  WriteDataText(out, record.name, utf8);
  out.Int32(record.x);
  out.Int32(record.y);
  out.Int32(static_cast<int32_t>(record.pages.size()));
  // The page count comes from pages.size(); the record's pageCount field is not written.
  out.Int32(static_cast<int32_t>(record.bytes.size()));
  out.Raw(record.bytes);
  for (const EventPage& page : record.pages) WriteEventPage(out, page, utf8);
  out.Byte(0);
}

std::vector<uint8_t> WriteMapFile(const MapData& map, const MapFileOptions& options) {
  bool utf8 = options.envelope.utf8;
  ByteWriter body;
  body.Int32(0);
  body.Byte(static_cast<uint8_t>(options.version));
  WriteDataText(body, map.header.text, utf8);
  body.Int32(map.header.tileSetNumber);
  body.Int32(map.header.width);
  body.Int32(map.header.height);
  body.Int32(static_cast<int32_t>(map.events.size()));
  // Without tiles, a single -1 stands in place of all three layers.
  if (!options.withTiles) {
    body.Int32(-1);
  } else {
    // The cell count is computed in 64 bits so that width times height cannot overflow int. Cells
    // beyond a layer's vector are written as kEmptyTileId: a 2 x 2 map whose layer holds 3 ids
    // writes kEmptyTileId as its fourth cell.
    int64_t cells = int64_t{map.header.width} * map.header.height;
    for (int layer = 0; layer < 3; ++layer)
      for (int64_t i = 0; i < cells; ++i)
        body.Int32(static_cast<size_t>(i) < map.tiles[layer].size() ? map.tiles[layer][static_cast<size_t>(i)]
                                                                   : kEmptyTileId);
  }
  for (const MapEventRecord& record : map.events) WriteMapEventRecord(body, record, utf8);
  body.Byte(0);
  // The map form of the envelope is used, so its options must be Plain or Scrambled, as
  // MapFileOptions notes.
  return WrapDataFile(body.bytes, HeaderForm::MapFile, options.envelope);
}
