/*
 * Serializes common events. WriteCommonEventRecord writes the fixed fields, name, commands and
 * extra bytes, then a chain of version markers, each followed by the sections of that version;
 * recordVersion picks where the chain stops. WriteCommonEventFile puts a version byte, count,
 * records and trailing byte into a 'C' envelope. WriteCommonImportFile writes a magic, count and
 * records with no envelope.
 */
#include "tools/writers/common_event_writer.h"

#include "tools/writers/map_writer.h"

void WriteCommonEventRecord(ByteWriter& out, const CommonEvent& r, uint8_t recordVersion, bool utf8) {
  out.Byte(1);
  out.Int32(r.id);
  out.Byte(r.trigger);
  out.Int32(r.conditionVariable);
  out.Int32(r.conditionValue);
  out.Byte(r.settingByte1);
  out.Byte(r.settingByte2);
  WriteDataText(out, r.name, utf8);
  out.Int32(static_cast<int32_t>(r.commands.size()));
  for (const EventCommand& command : r.commands) WriteEventCommand(out, command, utf8);
  out.Int32(static_cast<int32_t>(r.extraBytes.size()));
  out.Raw(r.extraBytes);
  // The memo is present only when extra bytes are present.
  if (!r.extraBytes.empty()) WriteDataText(out, r.memo, utf8);
  if (recordVersion <= 0x8E) {
    out.Byte(0x8E);
    return;
  }
  // For recordVersion 0x91 the markers come out as 0x90, tables, 0x90, number and names, 0x91,
  // text, 0x91. For 0x8F they are 0x8F, tables, 0x8F.
  out.Byte(recordVersion == 0x8F ? 0x8F : 0x90);
  out.Int32(static_cast<int32_t>(r.labelTexts.size()));
  for (const auto& text : r.labelTexts) WriteDataText(out, text, utf8);
  out.Int32(static_cast<int32_t>(r.kindBytes.size()));
  out.Raw(r.kindBytes);
  out.Int32(static_cast<int32_t>(r.textLists.size()));
  for (const auto& list : r.textLists) {
    out.Int32(static_cast<int32_t>(list.size()));
    for (const auto& text : list) WriteDataText(out, text, utf8);
  }
  out.Int32(static_cast<int32_t>(r.numberLists.size()));
  for (const auto& list : r.numberLists) {
    out.Int32(static_cast<int32_t>(list.size()));
    for (int32_t v : list) out.Int32(v);
  }
  out.Int32(static_cast<int32_t>(r.numbers.size()));
  for (int32_t v : r.numbers) out.Int32(v);
  if (recordVersion == 0x8F) {
    out.Byte(0x8F);
    return;
  }
  out.Byte(0x90);
  out.Int32(r.extraNumber);
  // No count precedes these names; every element of selfSlotNames is written.
  for (const auto& text : r.selfSlotNames) WriteDataText(out, text, utf8);
  if (recordVersion == 0x90) {
    out.Byte(0x90);
    return;
  }
  out.Byte(0x91);
  WriteDataText(out, r.extraText1, utf8);
  if (recordVersion == 0x91) {
    out.Byte(0x91);
    return;
  }
  out.Byte(0x92);
  WriteDataText(out, r.extraText2, utf8);
  out.Int32(r.resultSlot);
  out.Byte(0x92);
}

std::vector<uint8_t> WriteCommonEventFile(const std::vector<CommonEvent>& events,
                                          const CommonEventFileOptions& options) {
  ByteWriter body;
  body.Byte(options.version);
  body.Int32(static_cast<int32_t>(events.size()));
  for (const CommonEvent& record : events)
    WriteCommonEventRecord(body, record, options.recordVersion, options.envelope.utf8);
  body.Byte(options.trailing);
  return WrapDataFile(body.bytes, HeaderForm::DataFile, options.envelope);
}

std::vector<uint8_t> WriteCommonImportFile(const std::vector<CommonEvent>& events, bool utf8,
                                           uint8_t recordVersion) {
  ByteWriter out;
  // The magic differs only in its low byte, by text encoding.
  out.Int32(utf8 ? 0x030C386D : 0x030C386C);
  out.Int32(static_cast<int32_t>(events.size()));
  for (const CommonEvent& record : events) WriteCommonEventRecord(out, record, recordVersion, utf8);
  return out.bytes;
}
