// Writes "BasicData/CommonEvent.dat" and ".common" import files.
#pragma once
#include <cstdint>
#include <vector>

#include "data/common_event.h"
#include "tools/writers/byte_writer.h"
#include "tools/writers/envelope_writer.h"

// recordVersion selects how far the marker chain goes: 0x8E (ends after the memo), 0x8F (the
// editor tables), 0x90 (self-slot names), 0x91 (first extra text), 0x92 (everything).
void WriteCommonEventRecord(ByteWriter& out, const CommonEvent& record, uint8_t recordVersion, bool utf8);

struct CommonEventFileOptions {
  uint8_t version = 0x90;        // 0x8F, 0x90 or 0xC9
  uint8_t trailing = 0x90;       // 0x8F or 0x90
  uint8_t recordVersion = 0x92;
  EnvelopeOptions envelope = MakeCommonEnvelope();

  static EnvelopeOptions MakeCommonEnvelope() {
    EnvelopeOptions o;
    o.kindLetter = 'C';
    return o;
  }
};

std::vector<uint8_t> WriteCommonEventFile(const std::vector<CommonEvent>& events,
                                          const CommonEventFileOptions& options = {});
// A ".common" file: magic (UTF-8 or legacy texts), count, records; no header.
std::vector<uint8_t> WriteCommonImportFile(const std::vector<CommonEvent>& events, bool utf8 = true,
                                           uint8_t recordVersion = 0x92);
