// The envelope shared by data files and saves: header forms, the scramble with its checksum,
// and what happens to a file whose checksum fails.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/data_file_cursor.h"

enum class EnvelopeKind { Plain, Protected, Scrambled };

// Which header a file carries.
enum class HeaderForm {
  DataFile,  // 10 bytes: databases' ".dat", common events, tile sets (seeds at 0, 3, 9)
  GameDat,   // 10 bytes: "Game.dat" (seeds at 0, 8, 6; text flag at 9; never checked)
  MapFile,   // 20 bytes: map files (seeds at 0, 3, 9; text flag at 16; no protected form)
};

// Scrambles, descrambles (mode 0 with three seeds), verifies (mode >= 1) or sums and scrambles
// (mode < 0, the sum stored in *checksum) bytes [start, end) of the buffer. Returns false only
// when a verification fails; the caller then reports the damaged file.
bool ScrambleDataFile(std::vector<unsigned char>& buffer, size_t start, size_t end, int seedCount,
                      const uint8_t* seeds, int mode, uint8_t* checksum);

struct EnvelopeInfo {
  EnvelopeKind kind = EnvelopeKind::Plain;
  HeaderForm form = HeaderForm::DataFile;
  uint8_t seeds[3] = {0, 0, 0};
  uint8_t checksum = 0;
  int protectionSeed = -1;  // first counted byte of a protected file's protection block, -1 when none
  size_t headerSize = 10;
};

// Steps 2 and 3 of every load: reads the header, decides the kind (by `kindLetter`, 'M' or 'C'),
// descrambles the body, skips a protected file's protection block, sets the cursor's text flag and
// leaves the cursor at the body. false when the file is too short for its header or block.
bool OpenEnvelope(DataFileCursor& cursor, HeaderForm form, char kindLetter, EnvelopeInfo* info);

// The checksum test after the body was read (the sum covers the header's end up to the current
// position). A file with three zero seeds is not checked, nor "Game.dat". On a mismatch the file
// is reported as damaged: this does not return.
void VerifyEnvelope(const DataFileCursor& cursor, const EnvelopeInfo& info, const std::string& path);
// Same test without the consequences: true when the sum matches or no check applies.
bool EnvelopeChecksumMatches(const DataFileCursor& cursor, const EnvelopeInfo& info);

// Renames `path` to path + ".broken", appending "x" while that name is taken (a bounded number of
// tries); never replaces a file. Returns the new name, or "" when no rename succeeded.
std::string RenameAsBroken(const std::string& path, const std::string& suffix = ".broken");

// Shows a damaged-data message on the error overlay with the pending saves flushed, and on
// stderr. While the overlay is silent (start-up, a reload) the saves are flushed and the message
// written to the error log here, so a failure there is never silent.
void ReportDataFileDamage(const std::string& message);

// Renames the file aside, reports the damage message as above, and ends the program at once
// with exit code 1.
[[noreturn]] void ReportDamagedDataFile(const std::string& path);
