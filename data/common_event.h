// The common events: numbered scripts any event can call, which can also start by themselves.
// Read from "BasicData/CommonEvent.dat" and extended by ".common" import files.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "data/event_command.h"

class DataFileCursor;

enum class CommonEventTrigger : uint8_t { CalledOnly = 0, AutoStart = 1, ParallelWhile = 2, ParallelAlways = 3 };

struct CommonEvent {
  CommonEvent() { InsertBlankCommand(0); }

  int32_t id = 0;
  std::string name;
  std::u16string nameWide;
  uint8_t trigger = 0x20;  // low nibble CommonEventTrigger, high nibble ConditionOperator
  int32_t conditionVariable = 2000000;
  int32_t conditionValue = 0;
  uint8_t settingByte1 = 0;
  uint8_t settingByte2 = 0;
  std::vector<EventCommand> commands;  // after reading, ends with the end command
  std::vector<uint8_t> extraBytes = std::vector<uint8_t>(1, 0);
  std::string memo;
  std::u16string memoWide;
  std::vector<std::string> labelTexts = std::vector<std::string>(11);
  std::vector<std::u16string> labelTextsWide = std::vector<std::u16string>(11);
  std::vector<uint8_t> kindBytes = std::vector<uint8_t>(10, 0);
  std::vector<std::vector<std::string>> textLists = std::vector<std::vector<std::string>>(10);
  std::vector<std::vector<std::u16string>> textListsWide;
  std::vector<std::vector<int32_t>> numberLists = std::vector<std::vector<int32_t>>(10);
  std::vector<int32_t> numbers = std::vector<int32_t>(5, 0);
  std::array<std::string, 100> selfSlotNames;
  std::array<std::u16string, 100> selfSlotNamesWide;
  int32_t extraNumber = 0;
  std::string extraText1;
  std::u16string extraText1Wide;
  int32_t resultSlot = -1;
  std::string extraText2;
  std::u16string extraText2Wide;

  CommonEventTrigger Trigger() const { return static_cast<CommonEventTrigger>(trigger & 0x0F); }
  int ConditionOperator() const { return trigger >> 4; }
  // Inserts one blank command (code 0) at the position (clamped into the list).
  void InsertBlankCommand(size_t position);
};

// The common events by id (position = id). A deque, so that growing the list (a ".common"
// import) never moves a record: references to records and their command lists stay valid.
class CommonEventList {
 public:
  CommonEventList() { EnsureOne(); }
  // Adds one default record with id 0 to an empty list.
  void EnsureOne();
  // Grows with default records or cuts to `count`, then renumbers every id to its position.
  void Resize(size_t count);
  size_t size() const { return events_.size(); }
  bool empty() const { return events_.empty(); }
  CommonEvent& operator[](size_t i) { return events_[i]; }
  const CommonEvent& operator[](size_t i) const { return events_[i]; }
  // Null for an id outside the list.
  CommonEvent* Find(int64_t id) { return id >= 0 && static_cast<uint64_t>(id) < events_.size() ? &events_[static_cast<size_t>(id)] : nullptr; }
  const CommonEvent* Find(int64_t id) const { return const_cast<CommonEventList*>(this)->Find(id); }

 private:
  std::deque<CommonEvent> events_;
};

extern CommonEventList gCommonEvents;
// Name to id; of equal names the higher id wins.
extern std::map<std::string, int32_t> gCommonEventIdsByName;
// ".common" file name as command 300 gave it -> first position of its events.
extern std::map<std::string, int32_t> gImportedCommonFiles;

// Reads gStartup.dataRoot + path (the one caller passes "BasicData/CommonEvent.dat") into gCommonEvents.
// A count below 0, above kMaxCommonEvents or beyond the bytes left makes the file malformed.
bool LoadCommonEvents(const std::string& path);
// Reads one record at the cursor; false when it is malformed.
bool ReadCommonEvent(CommonEvent& record, DataFileCursor& cursor);
// Reads a ".common" file (path relative to the executable folder, checked as a safe relative
// path) into gCommonEvents from `firstPosition` on. The number of events in the file, or -1 when
// the path is refused, the file cannot be opened, its magic is wrong or its count is malformed.
int32_t ImportCommonEventFile(const std::string& path, int32_t firstPosition);
// Rebuilds gCommonEventIdsByName from gCommonEvents.
void RebuildCommonEventNameIndex();

// The number a variable id stands for (VariableStore::GetNumber of the live store).
using CommonConditionReader = int32_t (*)(int32_t id);
bool TestCommonEventCondition(const CommonEvent& record, CommonConditionReader readNumber);

// Largest number of common events a file may hold or a ".common" import may reach (first
// position + count). A record takes several kilobytes in memory whatever its size in the file,
// so the bytes of a file alone do not bound the memory; scripts address ids below 10000.
constexpr int64_t kMaxCommonEvents = 100000;
// Smallest encoding of a record: start byte, id, trigger, two ints, two bytes, name, command
// count, one command, byte-list count, marker.
constexpr int64_t kMinCommonEventBytes = 1 + 4 + 1 + 4 + 4 + 1 + 1 + 4 + 4 + 4 + 4 + 1;
