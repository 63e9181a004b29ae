/*
 * Loads the common-event table from the data file and from import files, keeps each record's id
 * equal to its position, indexes names and tests start conditions. LoadCommonEvents opens the
 * envelope, checks the version byte and count, resizes gCommonEvents, then hands each record to
 * ReadCommonEvent, which reads fixed fields and the command list, then optional sections each
 * gated by a marker byte. ImportCommonEventFile reads records from a magic-prefixed file into a
 * range of the same list. After a failed read, TerminateRecords gives every record of the range an
 * end command. The name index is a separate snapshot that only RebuildCommonEventNameIndex
 * refreshes.
 */
#include "data/common_event.h"

#include <algorithm>

#include "services/startup_facts.h"
#include "services/path_utils.h"
#include "data/data_file_cursor.h"
#include "data/data_file_envelope.h"
#include "data/map_data.h"
#include "dict/message_dictionary.h"
#include "platform/system_services.h"

CommonEventList gCommonEvents;
std::map<std::string, int32_t> gCommonEventIdsByName;
std::map<std::string, int32_t> gImportedCommonFiles;

namespace {

// Each optional record section is gated by the next value in the chain 0x8E, 0x8F, 0x90, 0x91,
// 0x92; finding the current stage's own value instead ends the record there as success.
constexpr uint8_t kMarker8E = 0x8E, kMarker8F = 0x8F, kMarker90 = 0x90, kMarker91 = 0x91,
                  kMarker92 = 0x92, kVersionC9 = 0xC9;
// The two accepted first words of an import file; the second selects UTF-8 text, the first legacy
// code-page text.
constexpr int32_t kMagicLegacy = 0x030C386C;
constexpr int32_t kMagicUtf8 = 0x030C386D;

void ShowVersionMismatch() {
  platform::ShowMessageBox(
      LookupMessage("コモンイベントファイルの読み込みに失敗しました。\r\nデータのバージョンが違う可能性があります、最新ツールでロードしてください。"),
      LookupMessage("読み込み失敗"), platform::MessageBoxButtons::Ok);
}

// A list that grows to `count` when shorter and never shrinks; false for a count the bytes left
// cannot hold.
template <class T>
bool GrowTo(std::vector<T>& list, int32_t count, DataFileCursor& cursor, int64_t minItemSize) {
  // The count is checked before resizing, so a count from a damaged file cannot allocate more
  // items than the remaining bytes could encode; e.g. 40 bytes left with minItemSize 4 allow at
  // most 10.
  if (cursor.Failed() || !cursor.CheckCount(count, minItemSize)) return false;
  // Never shrinks, so defaults set before the read survive a shorter count: labelTexts starts at
  // 11 entries, and a file count of 5 leaves entries 5 to 10 as they were.
  if (list.size() < static_cast<size_t>(count)) list.resize(static_cast<size_t>(count));
  return true;
}

enum class Marker { Fail, End, GoOn };

// A marker byte: 0 (or a truncated file) is malformed; `end` ends the record, `next` goes on;
// any other value reports the version mismatch and then goes on or ends as `otherGoesOn` says.
Marker ReadMarker(DataFileCursor& cursor, uint8_t end, uint8_t next, uint8_t next2, bool otherGoesOn) {
  uint8_t b = cursor.ReadByte();
  // A failed cursor returns 0, so truncation and an explicit zero byte are treated alike.
  if (cursor.Failed() || b == 0) return Marker::Fail;
  if (b == end) return Marker::End;
  if (b == next || b == next2) return Marker::GoOn;
  ShowVersionMismatch();
  return otherGoesOn ? Marker::GoOn : Marker::End;
}

// Records that a failed read left unread or half-read still end with the end command, so no
// script that calls them can run off its list.
void TerminateRecords(size_t first, size_t end) {
  // Also bounded by the list size, so an end past the current list does no harm.
  for (size_t i = first; i < end && i < gCommonEvents.size(); ++i) TerminateCommandList(gCommonEvents[i].commands);
}

}  // namespace

void CommonEvent::InsertBlankCommand(size_t position) {
  // Any position past the end appends.
  position = std::min(position, commands.size());
  commands.insert(commands.begin() + static_cast<std::ptrdiff_t>(position), EventCommand());
}

void CommonEventList::EnsureOne() {
  if (events_.empty()) events_.emplace_back();
}

void CommonEventList::Resize(size_t count) {
  events_.resize(count);
  // Renumbering after every resize keeps each id equal to its position.
  for (size_t i = 0; i < events_.size(); ++i) events_[i].id = static_cast<int32_t>(i);
}

bool ReadCommonEvent(CommonEvent& record, DataFileCursor& cursor) {
  // Lists are reset to their default lengths first: records are reused across loads and imports,
  // and GrowTo only grows, so a longer list from an earlier read would otherwise keep stale
  // entries.
  record.labelTexts.assign(11, std::string());
  record.kindBytes.assign(10, 0);
  record.textLists.assign(10, std::vector<std::string>());
  record.numberLists.assign(10, std::vector<int32_t>());
  record.numbers.assign(5, 0);

  uint8_t start = cursor.ReadByte();
  if (cursor.Failed() || start == 0) return false;
  // The stored id is read, but both callers overwrite it with the record's position afterwards.
  record.id = cursor.ReadInt32();
  record.trigger = cursor.ReadByte();
  record.conditionVariable = cursor.ReadInt32();
  record.conditionValue = cursor.ReadInt32();
  record.settingByte1 = cursor.ReadByte();
  record.settingByte2 = cursor.ReadByte();
  record.name = cursor.ReadString();
  int32_t n = cursor.ReadInt32();
  // A script needs at least one command to carry the end marker.
  if (cursor.Failed() || n < 1) return false;
  if (!ReadCommandList(record.commands, n, cursor)) return false;

  int32_t m = cursor.ReadInt32();
  if (!GrowTo(record.extraBytes, m, cursor, 1)) return false;
  for (int32_t i = 0; i < m; ++i) record.extraBytes[static_cast<size_t>(i)] = cursor.ReadByte();
  // The memo is present only when the byte list is non-empty.
  if (m >= 1) record.memo = cursor.ReadString();

  // First optional section: 0x8E ends the record as success, 0x8F or 0x90 go on, and any other
  // nonzero byte warns and still goes on; Fail returns false, End returns true.
  Marker marker = ReadMarker(cursor, kMarker8E, kMarker8F, kMarker90, true);
  if (marker != Marker::GoOn) return marker == Marker::End;

  int32_t k = cursor.ReadInt32();
  if (!GrowTo(record.labelTexts, k, cursor, 4)) return false;
  for (int32_t i = 0; i < k; ++i) record.labelTexts[static_cast<size_t>(i)] = cursor.ReadString();
  k = cursor.ReadInt32();
  if (!GrowTo(record.kindBytes, k, cursor, 1)) return false;
  for (int32_t i = 0; i < k; ++i) record.kindBytes[static_cast<size_t>(i)] = cursor.ReadByte();
  k = cursor.ReadInt32();
  if (!GrowTo(record.textLists, k, cursor, 4)) return false;
  for (int32_t i = 0; i < k; ++i) {
    auto& list = record.textLists[static_cast<size_t>(i)];
    int32_t j = cursor.ReadInt32();
    if (!GrowTo(list, j, cursor, 4)) return false;
    for (int32_t t = 0; t < j; ++t) list[static_cast<size_t>(t)] = cursor.ReadString();
  }
  k = cursor.ReadInt32();
  if (!GrowTo(record.numberLists, k, cursor, 4)) return false;
  for (int32_t i = 0; i < k; ++i) {
    auto& list = record.numberLists[static_cast<size_t>(i)];
    int32_t j = cursor.ReadInt32();
    if (!GrowTo(list, j, cursor, 4)) return false;
    for (int32_t t = 0; t < j; ++t) list[static_cast<size_t>(t)] = cursor.ReadInt32();
  }
  k = cursor.ReadInt32();
  if (!GrowTo(record.numbers, k, cursor, 4)) return false;
  for (int32_t i = 0; i < k; ++i) record.numbers[static_cast<size_t>(i)] = cursor.ReadInt32();

  // From here an unknown marker warns and ends the record, keeping what was read so far.
  marker = ReadMarker(cursor, kMarker8F, kMarker90, kMarker90, false);
  if (marker != Marker::GoOn) return marker == Marker::End;
  record.extraNumber = cursor.ReadInt32();
  // One string per slot of the fixed 100-entry array; the file holds no count for them.
  for (auto& slotName : record.selfSlotNames) slotName = cursor.ReadString();

  marker = ReadMarker(cursor, kMarker90, kMarker91, kMarker91, false);
  if (marker != Marker::GoOn) return marker == Marker::End;
  record.extraText1 = cursor.ReadString();

  marker = ReadMarker(cursor, kMarker91, kMarker92, kMarker92, false);
  if (marker != Marker::GoOn) return marker == Marker::End;
  record.extraText2 = cursor.ReadString();
  record.resultSlot = cursor.ReadInt32();
  // A wrong closing byte only warns; the record is still accepted.
  uint8_t closing = cursor.ReadByte();
  if (cursor.Failed()) return false;
  if (closing != kMarker92) ShowVersionMismatch();
  return true;
}

bool LoadCommonEvents(const std::string& path) {
  // Reading uses the data root, while the broken-file message names the game folder plus the path.
  std::string fullPath = gStartup.dataRoot + path;
  DataFileCursor cursor;
  if (!cursor.Open(fullPath)) {
    platform::ShowMessageBox(LookupMessage("コモンイベントデータの読み込みに失敗しました"),
                             LookupMessage("読み込みエラー"), platform::MessageBoxButtons::Ok);
    return false;
  }
  // Each malformed case shows this message with %s replaced by hand and returns false.
  auto broken = [&] {
    std::string format = LookupMessage("コモンイベントファイル \"%s\"が破損しています。");
    size_t at = format.find("%s");
    if (at != std::string::npos) format = format.substr(0, at) + gStartup.gameFolder + path + format.substr(at + 2);
    platform::ShowMessageBox(format, "Error", platform::MessageBoxButtons::Ok);
    return false;
  };
  EnvelopeInfo info;
  if (!OpenEnvelope(cursor, HeaderForm::DataFile, 'C', &info)) return broken();
  uint8_t version = cursor.ReadByte();
  if (cursor.Failed()) return broken();
  // An unknown version byte returns false without any message.
  if (version != kMarker8F && version != kMarker90 && version != kVersionC9) return false;
  int32_t count = cursor.ReadInt32();
  // Negative counts, counts above kMaxCommonEvents, or more records than Remaining() / 33 (the
  // minimum record size) are malformed; e.g. 330 bytes left allow at most 10 records.
  if (cursor.Failed() || count > kMaxCommonEvents || !cursor.CheckCount(count, kMinCommonEventBytes))
    return broken();
  // Resize also cuts records left beyond `count` by an earlier load and renumbers ids.
  gCommonEvents.Resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    CommonEvent& record = gCommonEvents[static_cast<size_t>(i)];
    bool ok = ReadCommonEvent(record, cursor);
    // The id is set from the position whether or not the read succeeded.
    record.id = i;
    if (!ok) {
      // The current record and all after it get an end command before the report; earlier records
      // were read fully.
      TerminateRecords(static_cast<size_t>(i), static_cast<size_t>(count));
      return broken();
    }
  }
  uint8_t trailing = cursor.ReadByte();
  if (cursor.Failed()) return broken();
  // An unexpected trailing byte returns false with no message and skips the checksum test.
  if (trailing != kMarker8F && trailing != kMarker90) return false;
  // Runs only after the whole body is read, because the sum covers everything up to the current
  // position; a mismatch ends the program.
  VerifyEnvelope(cursor, info, fullPath);
  return true;
}

int32_t ImportCommonEventFile(const std::string& path, int32_t firstPosition) {
  // Path and position are checked before any file access, so a refused call changes nothing.
  if (!IsSafeRelativePath(path, true) || firstPosition < 0) return -1;
  DataFileCursor cursor;
  if (!cursor.Open(gStartup.exeFolder + path)) return -1;
  // The bytes are read as stored: no descramble or checksum applies, only a magic word, a count
  // and the records.
  int32_t magic = cursor.ReadInt32();
  if (magic != kMagicLegacy && magic != kMagicUtf8) return -1;
  cursor.textIsUtf8 = magic == kMagicUtf8 ? 1 : 0;
  int32_t count = cursor.ReadInt32();
  if (cursor.Failed() || !cursor.CheckCount(count, kMinCommonEventBytes)) return -1;
  // Computed in 64 bits so first position plus count cannot overflow; e.g. firstPosition 500 and
  // count 20 give end 520, and the list grows only if it holds fewer than 520 records.
  int64_t end = int64_t{firstPosition} + count;
  if (end > kMaxCommonEvents) return -1;
  if (static_cast<size_t>(end) > gCommonEvents.size()) gCommonEvents.Resize(static_cast<size_t>(end));
  for (int32_t i = 0; i < count; ++i) {
    // Records already in the range are overwritten in place, not inserted.
    CommonEvent& record = gCommonEvents[static_cast<size_t>(firstPosition + i)];
    bool ok = ReadCommonEvent(record, cursor);
    record.id = firstPosition + i;
    // The bytes after a failed record are not a record boundary: parsing them would misread.
    if (!ok) break;
  }
  // Every record of the range gets the end command, whether all were read or the loop stopped;
  // records after a failed one keep what they held before.
  TerminateRecords(static_cast<size_t>(firstPosition), static_cast<size_t>(end));
  // The file's count is returned even when a record failed and the loop stopped early.
  return count;
}

void RebuildCommonEventNameIndex() {
  gCommonEventIdsByName.clear();
  for (size_t i = 0; i < gCommonEvents.size(); ++i)
    if (!gCommonEvents[i].name.empty()) gCommonEventIdsByName[gCommonEvents[i].name] = static_cast<int32_t>(i);
}

bool TestCommonEventCondition(const CommonEvent& record, CommonConditionReader readNumber) {
  int32_t v = record.conditionVariable;
  // Variable ids 1600000..1699999 are remapped per event: the last two digits stay and the event's
  // id goes above them; e.g. event 3 and 1600005 give 15000305.
  if (v >= 1600000 && v <= 1699999)
    v = static_cast<int32_t>(15000000u + static_cast<uint32_t>(record.id) * 100u + static_cast<uint32_t>(v % 100));
  // Without a reader the variable id itself is compared.
  int32_t left = readNumber ? readNumber(v) : v;
  int32_t right = record.conditionValue;
  // The operator is the trigger byte's high nibble; the default 0x20 gives operator 2 with trigger
  // CalledOnly.
  return CompareCondition(record.ConditionOperator(), left, right, right);
}
