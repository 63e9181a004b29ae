// Writes "Game.dat": settings, texts, values, the scattered hidden text and the format byte.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/writers/envelope_writer.h"

struct BasicDataFile {
  std::vector<int8_t> settings;
  std::vector<std::string> texts;  // stored bytes as given (UTF-8, or legacy bytes)
  std::vector<int16_t> values;
  std::string hiddenText;          // text entry 2, stored scattered through two offset tables
  uint8_t formatByte = 0xC2;
};

// The defaults of the runtime's record as a file's content (35 settings, 13 texts, 22 values).
BasicDataFile DefaultBasicDataFile();

// The whole file. Game.dat keeps its seeds at offsets 0, 8, 6 and carries no checksum.
std::vector<uint8_t> WriteGameDat(const BasicDataFile& data, const EnvelopeOptions& options = {});
