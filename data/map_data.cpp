/*
 * Loads a map file into `MapData`, keeps its tile layers, and tests event page conditions.
 * `LoadMapFile` checks the name, opens the file and clears the map. It then reads the envelope, a
 * version byte, the header, the tiles and the events, and each event reads its pages through
 * `ReadEventPage`. Every reader reads fields in file order and returns the cursor's failure state.
 * Any failure after the file opens clears the map again and shows the malformed-map message.
 * `TestPageConditions` resolves ids against the testing event and compares them through
 * `CompareCondition`, which common-event conditions share.
 */
#include "data/map_data.h"

#include <algorithm>

#include "services/startup_facts.h"
#include "data/data_file_cursor.h"
#include "data/data_file_envelope.h"
#include "dict/message_dictionary.h"
#include "platform/system_services.h"

namespace {

// Byte bound passed to every text read here: the header text, the page graphic file and the event
// name.
constexpr size_t kMapBoundedTextBytes = 511;

// Replaces only the first "%s" and returns the format unchanged when it has none; for example, "a
// %s b" with "x" gives "a x b".
std::string FormatWithText(const std::string& format, const std::string& text) {
  size_t at = format.find("%s");
  return at == std::string::npos ? format : format.substr(0, at) + text + format.substr(at + 2);
}

void ReportMalformedMap(const std::string& fileName) {
  platform::ShowMessageBox(
      FormatWithText(LookupMessage("エラー：マップデータ %s が破損しているか、\r\nマップファイル形式ではありません。"),
                     fileName),
      LookupMessage("マップ移動エラー"), platform::MessageBoxButtons::Ok);
}

// Ids of the self-variable and this-event ranges name the cells of the event that tests.
int32_t RemapToEvent(int32_t id, int32_t eventId, int32_t base) {
  // Keeps the id's last digit, adds ten cells per event and adds the range base. Id 1000003 for
  // event 12 with base 1000000 gives 3 + 120 + 1000000 = 1000123. The sum is taken unsigned, so a
  // large event id wraps instead of overflowing a signed value.
  uint32_t v = static_cast<uint32_t>(id % 10) + 10u * static_cast<uint32_t>(eventId) +
               static_cast<uint32_t>(base);
  return static_cast<int32_t>(v);
}

}  // namespace

void MapData::ResetTiles() {
  // Negative sizes count as 0, and the product is taken in 64 bits so that width x height cannot
  // overflow int32.
  int64_t cells = int64_t{std::max(header.width, 0)} * std::max(header.height, 0);
  for (auto& layer : tiles) layer.assign(static_cast<size_t>(cells), kEmptyTileId);
}

// The header returns to its 20 x 15 defaults while the layers become empty, so `GetTile` reads
// 100000 everywhere until `ResetTiles` runs.
void MapData::Clear() {
  header = MapHeader();
  header.text = LookupMessage("なし");
  for (auto& layer : tiles) {
    layer.clear();
    layer.shrink_to_fit();
  }
  events.clear();
}

int MapData::FindEvent(int32_t id) const {
  // Linear scan; after the stable sort in `LoadMapFile`, the first match is the earliest of equal
  // ids in file order.
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].id == id) return static_cast<int>(i);
  return -1;
}

bool MapData::InBounds(int32_t x, int32_t y) const {
  return x >= 0 && y >= 0 && x < header.width && y < header.height;
}

int32_t MapData::GetTile(int layer, int32_t x, int32_t y) const {
  if (layer < 0 || layer > 2 || !InBounds(x, y)) return kEmptyTileId;
  // Column by column: with height 15, cell (2, 3) is index 2 * 15 + 3 = 33. The size check below
  // covers layers not sized to the header, as after `Clear`.
  size_t index = static_cast<size_t>(x) * static_cast<size_t>(header.height) + static_cast<size_t>(y);
  return index < tiles[layer].size() ? tiles[layer][index] : kEmptyTileId;
}

void MapData::SetTile(int layer, int32_t x, int32_t y, int32_t id) {
  if (layer < 0 || layer > 2 || !InBounds(x, y)) return;
  size_t index = static_cast<size_t>(x) * static_cast<size_t>(header.height) + static_cast<size_t>(y);
  if (index < tiles[layer].size()) tiles[layer][index] = id;
}

bool ReadGrowOnlyBytes(std::vector<uint8_t>& list, DataFileCursor& cursor) {
  int32_t n = cursor.ReadInt32();
  if (cursor.Failed() || !cursor.CheckCount(n, 1)) return false;
  // The list grows to n but never shrinks. A three-byte list read with n = 1 rewrites entry 0 and
  // keeps entries 1 and 2.
  if (list.size() < static_cast<size_t>(n)) list.resize(static_cast<size_t>(n), 0);
  for (int32_t i = 0; i < n; ++i) list[static_cast<size_t>(i)] = cursor.ReadByte();
  return !cursor.Failed();
}

bool ReadMapHeader(MapHeader& header, DataFileCursor& cursor) {
  header.text = cursor.ReadString(kMapBoundedTextBytes);
  header.tileSetNumber = cursor.ReadInt32();
  header.width = cursor.ReadInt32();
  header.height = cursor.ReadInt32();
  header.eventCount = cursor.ReadInt32();
  return !cursor.Failed();
}

bool ReadPageGraphic(EventPage& page, DataFileCursor& cursor) {
  page.tileGraphicId = cursor.ReadInt32();
  page.graphicFile = cursor.ReadString(kMapBoundedTextBytes);
  page.direction = cursor.ReadByte();
  page.pattern = cursor.ReadByte();
  page.opacity = cursor.ReadByte();
  page.blend = cursor.ReadByte();
  return !cursor.Failed();
}

bool ReadPageConditions(PageConditions& conditions, DataFileCursor& cursor) {
  conditions.triggerType = cursor.ReadByte();
  for (auto& op : conditions.operators) op = cursor.ReadByte();
  for (auto& id : conditions.leftIds) id = cursor.ReadInt32();
  for (auto& value : conditions.rightOperands) value = cursor.ReadInt32();
  return !cursor.Failed();
}

bool ReadEventPage(EventPage& page, DataFileCursor& cursor) {
  // A leading byte that is read and dropped.
  cursor.ReadByte();
  if (!ReadPageGraphic(page, cursor) || !ReadPageConditions(page.conditions, cursor)) return false;
  // A route that fails leaves the rest of the page misaligned, so the page fails with it.
  if (!ReadMoveRoute(page.moveRoute, cursor)) return false;
  // Kept as stored; `ReadCommandList` validates it against the bytes left and terminates the list.
  page.commandCount = cursor.ReadInt32();
  if (cursor.Failed() || !ReadCommandList(page.commands, page.commandCount, cursor)) return false;
  if (!ReadGrowOnlyBytes(page.triggerBytes, cursor)) return false;
  // A trailing byte that is read and dropped.
  cursor.ReadByte();
  return !cursor.Failed();
}

bool ReadMapEventHead(MapEventRecord& record, DataFileCursor& cursor) {
  // A leading byte and an int32 that are read and dropped.
  cursor.ReadByte();
  cursor.ReadInt32();
  record.id = cursor.ReadInt32();
  record.name = cursor.ReadString(kMapBoundedTextBytes);
  record.x = cursor.ReadInt32();
  record.y = cursor.ReadInt32();
  record.pageCount = cursor.ReadInt32();
  if (cursor.Failed()) return false;
  return ReadGrowOnlyBytes(record.bytes, cursor);
}

bool ReadMapEventRecord(MapEventRecord& record, DataFileCursor& cursor) {
  if (!ReadMapEventHead(record, cursor)) return false;
  // The page count is checked against the bytes left before any page is appended.
  if (!cursor.CheckCount(record.pageCount, kMinEventPageBytes)) return false;
  // Page 0 is the default page read in place; with a count of 0 it stays as constructed.
  if (record.pages.empty()) record.pages.emplace_back();
  for (int32_t i = 0; i < record.pageCount; ++i) {
    // Each page after the first is appended as a default page and then read in place.
    if (i >= 1) record.pages.emplace_back();
    if (!ReadEventPage(record.pages[static_cast<size_t>(i)], cursor)) return false;
  }
  cursor.ReadByte();
  return !cursor.Failed();
}

bool LoadMapFile(MapData& map, const std::string& fileName) {
  if (fileName.empty()) {
    platform::ShowMessageBox(LookupMessage("マップファイル名が設定されていないマップに移動しようとしました。"),
                             LookupMessage("読み込みエラー"), platform::MessageBoxButtons::OkCancel);
    return false;
  }
  // The data root and the file name are joined as they stand, with no separator added.
  std::string path = gStartup.dataRoot + fileName;
  DataFileCursor cursor;
  if (!cursor.Open(path)) {
    platform::ShowMessageBox(FormatWithText(LookupMessage("マップファイル %s がありません"), path),
                             LookupMessage("読み込みエラー"), platform::MessageBoxButtons::OkCancel);
    return false;
  }
  // Cleared only once the file has opened, so a missing name or a missing file leaves the previous
  // map intact.
  map.Clear();
  auto fail = [&] {
    map.Clear();
    ReportMalformedMap(fileName);
    return false;
  };
  EnvelopeInfo info;
  if (!OpenEnvelope(cursor, HeaderForm::MapFile, 'M', &info)) return fail();
  cursor.ReadInt32();
  uint8_t version = cursor.ReadByte();
  // Only version bytes 'e' and 'f' are accepted.
  if (cursor.Failed() || (version != 'e' && version != 'f')) return fail();
  if (!ReadMapHeader(map.header, cursor)) return fail();

  // The size is checked before the layers are allocated: a map without cells would leave later
  // wrap-around and loops dividing by zero, and stored cells must fit in the bytes left.
  int64_t width = map.header.width, height = map.header.height;
  if (width < 1 || height < 1) return fail();
  int64_t cells = width * height;
  bool hasTiles = true;
  // Four 0xFF bytes in place of the tiles mark a file without tile data. With fewer than 4 bytes
  // left, the tile count check below decides.
  if (cursor.Remaining() >= 4) {
    size_t p = cursor.Position();
    const auto& b = cursor.Buffer();
    hasTiles = !(b[p] == 0xFF && b[p + 1] == 0xFF && b[p + 2] == 0xFF && b[p + 3] == 0xFF);
  }
  // Stored tiles cost 12 bytes per cell (three int32 layers), so a 20 x 15 map needs 3600 bytes
  // left. Without tile data, at most 1048576 cells are allowed.
  if (hasTiles ? !cursor.CheckCount(cells, 12) : cells > kMaxCellsWithoutTileData) return fail();
  map.ResetTiles();
  if (!hasTiles) {
    // Skips the marker; every cell keeps 100000.
    cursor.Skip(4);
  } else {
    // Layer 0 is read whole, then layer 1, then layer 2, each in the column order that `GetTile`
    // indexes.
    for (auto& layer : map.tiles)
      for (int32_t& id : layer) id = cursor.ReadInt32();
  }

  if (!cursor.CheckCount(map.header.eventCount, kMinMapEventBytes)) return fail();
  // The count was just checked, so the reserve is bounded by the file size.
  map.events.reserve(static_cast<size_t>(map.header.eventCount));
  for (int32_t i = 0; i < map.header.eventCount; ++i) {
    map.events.emplace_back();
    if (!ReadMapEventRecord(map.events.back(), cursor)) return fail();
  }
  // Ascending ids, equal ids in file order.
  std::stable_sort(map.events.begin(), map.events.end(),
                   [](const MapEventRecord& a, const MapEventRecord& b) { return a.id < b.id; });
  cursor.ReadByte();
  if (cursor.Failed()) return fail();
  // Its result is not used; the load succeeds once the events and the trailing byte are read.
  VerifyEnvelope(cursor, info, path);
  cursor.Release();
  return true;
}

bool CompareCondition(int op, int32_t left, int32_t right, int32_t bitsOperand) {
  switch (op) {
    case 0: return left > right;
    case 1: return left >= right;
    case 2: return left == right;
    case 3: return left <= right;
    case 4: return left < right;
    case 5: return left != right;
    // The bits test compares the masked value with the raw operand: left 11, right 3 and operand 3
    // give (11 & 3) == 3, which holds.
    case 6: return (left & right) == bitsOperand;
    default: return false;
  }
}

bool TestPageConditions(const PageConditions& conditions, int32_t eventId,
                        VariableNumberReader readNumber) {
  // The first unused condition (bit 0 clear) ends the test with success, so later conditions are
  // never checked; the default operator 0x20 is unused.
  for (int i = 0; i < 4; ++i) {
    uint8_t op = conditions.operators[i];
    if ((op & 1) == 0) return true;
    int32_t left = conditions.leftIds[i];
    // Event 7 turns left id 1100005 into 5 + 70 + 1000000 = 1000075, and left id 9190002 for event
    // 3 into 9100032. Right operands are remapped only from 1100000 up.
    if (left >= 1000000 && left <= 1199999) left = RemapToEvent(left, eventId, 1000000);
    else if (left >= 9190000 && left <= 9199999) left = RemapToEvent(left, eventId, 9100000);
    int32_t right = conditions.rightOperands[i];
    if (right >= 1100000 && right <= 1199999) right = RemapToEvent(right, eventId, 1000000);
    else if (right >= 9190000 && right <= 9199999) right = RemapToEvent(right, eventId, 9100000);
    // Without a reader, the resolved ids themselves are compared.
    int32_t a = readNumber ? readNumber(left) : left;
    int32_t b = readNumber ? readNumber(right) : right;
    // The comparison comes from the operator's high nibble, and the bits test takes the raw right
    // operand, never the read value.
    if (!CompareCondition(op >> 4, a, b, conditions.rightOperands[i])) return false;
  }
  return true;
}
