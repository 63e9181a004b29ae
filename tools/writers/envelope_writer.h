// Wraps a body in the data-file envelope: plain, scrambled or protected, with its checksum.
#pragma once
#include <cstdint>
#include <vector>

#include "data/data_file_envelope.h"

struct EnvelopeOptions {
  EnvelopeKind kind = EnvelopeKind::Plain;
  uint8_t seeds[3] = {0, 0, 0};  // all zero: no scramble and no checksum
  bool utf8 = true;
  char kindLetter = 'M';          // 'M' databases and tile sets, 'C' common events
  uint8_t protectionSeed = 0;     // the one counted byte of a protected file's protection block
  bool omitProtectionSeed = false;  // a damaged protected file: its block counts no byte
};

// Offset of the body in a file that WrapDataFile makes: the header, and a protected file's block.
size_t EnvelopeBodyStart(HeaderForm form, const EnvelopeOptions& options);

// A 10-byte-header file (databases, common events, tile sets) or, with GameDat, "Game.dat".
std::vector<uint8_t> WrapDataFile(const std::vector<uint8_t>& body, HeaderForm form,
                                  const EnvelopeOptions& options);
