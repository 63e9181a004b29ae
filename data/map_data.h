// A map file: its header, three tile layers and its events with their pages, page conditions,
// graphics, move routes and scripts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/event_command.h"

class DataFileCursor;

// The value of a map cell that the file does not fill.
constexpr int32_t kEmptyTileId = 100000;

struct MapHeader {
  std::string text;  // "なし" after MapData::Clear; kept, not used by the runtime
  int32_t tileSetNumber = 0;
  int32_t width = 20;
  int32_t height = 15;
  int32_t eventCount = 0;
};

// Up to four variable conditions of a page. Operator byte: bit 0 used, high nibble comparison.
struct PageConditions {
  uint8_t triggerType = 0;
  uint8_t operators[4] = {0x20, 0x20, 0x20, 0x20};
  int32_t leftIds[4] = {0, 0, 0, 0};
  int32_t rightOperands[4] = {0, 0, 0, 0};
};

struct EventPage {
  int32_t tileGraphicId = -1;
  std::string graphicFile;
  uint8_t direction = 2;
  uint8_t pattern = 1;
  uint8_t opacity = 255;
  uint8_t blend = 0;
  PageConditions conditions;
  MoveRoute moveRoute;
  int32_t commandCount = 0;  // as stored in the file
  // Always ends with the end command, also on a page the file gave no script.
  std::vector<EventCommand> commands = std::vector<EventCommand>(1, MakeEndCommand());
  std::vector<uint8_t> triggerBytes = std::vector<uint8_t>(3, 0);  // grow-only
};

struct MapEventRecord {
  int32_t id = -1;
  std::string name;
  int32_t x = 0;
  int32_t y = 0;
  int32_t pageCount = 1;        // as stored in the file
  std::vector<uint8_t> bytes;   // grow-only, kept without meaning
  std::vector<EventPage> pages = std::vector<EventPage>(1);
};

struct MapData {
  MapHeader header;
  // Layer l holds width x height ids, column by column: index x * height + y.
  std::vector<int32_t> tiles[3];
  std::vector<MapEventRecord> events;  // ascending id; equal ids in file order

  // Sizes the layers to the header's width and height, every cell 100000.
  void ResetTiles();
  void Clear();
  // Index of the first event with the id, or -1.
  int FindEvent(int32_t id) const;
  // Cell reads and writes outside the map or on an unsized layer read 100000 and write nothing.
  int32_t GetTile(int layer, int32_t x, int32_t y) const;
  void SetTile(int layer, int32_t x, int32_t y, int32_t id);
  bool InBounds(int32_t x, int32_t y) const;
};

// Largest map without tile data in its file (its cells are filled, not read, so the file's
// size gives no bound).
constexpr int64_t kMaxCellsWithoutTileData = int64_t{1} << 20;

// Reads gStartup.dataRoot + fileName. false after a message box on a missing or malformed file; a
// checksum mismatch is reported as a damaged file (which ends the program).
bool LoadMapFile(MapData& map, const std::string& fileName);

// Readers at the cursor, each false on a malformed record.
bool ReadMapHeader(MapHeader& header, DataFileCursor& cursor);
bool ReadMapEventHead(MapEventRecord& record, DataFileCursor& cursor);
bool ReadMapEventRecord(MapEventRecord& record, DataFileCursor& cursor);
bool ReadPageGraphic(EventPage& page, DataFileCursor& cursor);
bool ReadPageConditions(PageConditions& conditions, DataFileCursor& cursor);
bool ReadEventPage(EventPage& page, DataFileCursor& cursor);
// Reads a grow-only byte list: int32 n, then n bytes into entries 0..n-1 (the list never shrinks).
bool ReadGrowOnlyBytes(std::vector<uint8_t>& list, DataFileCursor& cursor);

// The number a variable id stands for (VariableStore::GetNumber of the live store).
using VariableNumberReader = int32_t (*)(int32_t id);
// True when every used condition of the page holds for map event `eventId`.
bool TestPageConditions(const PageConditions& conditions, int32_t eventId,
                        VariableNumberReader readNumber);
// The comparison shared by page and common-event conditions: 0 >, 1 >=, 2 ==, 3 <=, 4 <, 5 !=,
// 6 (left AND right) == bitsOperand; other operators never hold.
bool CompareCondition(int op, int32_t left, int32_t right, int32_t bitsOperand);

// Smallest encodings, for count checks before a list grows.
constexpr int64_t kMinEventPageBytes = 1 + 4 + 4 + 4 + 37 + 10 + 4 + 4 + 1;
constexpr int64_t kMinMapEventBytes = 1 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 1;
