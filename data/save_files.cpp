/*
 * Builds save-file paths, seals and unseals save bytes, checks their checksum and holds a
 * process-wide set of save hooks. A sealed file keeps a header of `kSaveHeaderSize` bytes: three
 * seed bytes, the checksum byte and fixed marks over random filler. Everything after the header is
 * scrambled with those seeds by `ScrambleDataFile`. `UnsealSaveFile` reads the seeds back from the
 * same header positions that `SealSaveFile` writes.
 */
#include "data/save_files.h"

#include "data/crt_random.h"
#include "data/data_file_envelope.h"
#include "platform/dx_file.h"
#include "services/path_utils.h"

namespace {
SaveHooks gSaveHooks;
}  // namespace

// Slot 0 takes the given name whole. Slots from 1 up add a number padded to two digits: "Save"
// with slot 3 gives "Save03.sav", and slot 123 gives "Save123.sav". The output is written only on
// success.
bool BuildSavePath(int slot, const std::string& prefixOrName, std::string* relative) {
  if (slot < 0) return false;
  std::string path = prefixOrName;
  if (slot >= 1) {
    std::string number = std::to_string(slot);
    if (number.size() < 2) number = "0" + number;
    path += number + ".sav";
  }
  // A load refuses them as well: a file it cannot read as a save is renamed aside.
  if (!IsSafeRelativePath(path, kSaveFileRule) || IsGameFile(path)) return false;
  *relative = path;
  return true;
}

void RemoveStaleSaveTemporaries(const std::string& exeFolder) {
  platform::RemoveStaleTemporaryFiles(exeFolder);
  platform::RemoveStaleTemporaryFiles(exeFolder + kSaveFolder);
}

void SealSaveFile(std::vector<uint8_t>& bytes, uint32_t timeSeed) {
  if (bytes.size() < kSaveHeaderSize) return;
  CrtRandom random(timeSeed);
  uint8_t seeds[3] = {0, 0, 0};
  // A second draw runs only when all three seeds came out zero, and even it can leave all three
  // zero.
  for (int round = 0; round < 2 && seeds[0] == 0 && seeds[1] == 0 && seeds[2] == 0; ++round)
    for (uint8_t& seed : seeds) seed = static_cast<uint8_t>(random.Next() >> 4);
  uint8_t checksum = 0;
  ScrambleDataFile(bytes, kSaveHeaderSize, bytes.size(), 3, seeds, -1, &checksum);
  // The header is filled with further draws from the same generator, then the seeds go to bytes 0,
  // 3 and 9 and the checksum to byte 2. Byte 8 is set to 0 and byte 6 to 'U'.
  for (size_t i = 0; i < kSaveHeaderSize; ++i) bytes[i] = static_cast<uint8_t>(random.Next() >> 8);
  bytes[0] = seeds[0];
  bytes[3] = seeds[1];
  bytes[9] = seeds[2];
  bytes[2] = checksum;
  bytes[8] = 0;
  bytes[6] = 'U';
}

void UnsealSaveFile(std::vector<uint8_t>& bytes) {
  if (bytes.size() < kSaveHeaderSize) return;
  const uint8_t seeds[3] = {bytes[0], bytes[3], bytes[9]};
  ScrambleDataFile(bytes, kSaveHeaderSize, bytes.size(), 3, seeds, 0, nullptr);
}

bool SaveChecksumMatches(const std::vector<uint8_t>& bytes, size_t end) {
  if (bytes.size() < kSaveHeaderSize) return false;
  // Three zero seed bytes pass without a sum.
  if (bytes[0] == 0 && bytes[3] == 0 && bytes[9] == 0) return true;
  uint8_t sum = 0;
  // A byte sum modulo 256 from the header up to `end`, bounded by the size; for example, 0x80 and
  // 0x90 sum to 0x10.
  for (size_t p = kSaveHeaderSize; p < end && p < bytes.size(); ++p) sum = static_cast<uint8_t>(sum + bytes[p]);
  return sum == bytes[2];
}

void SetSaveHooks(const SaveHooks& hooks) { gSaveHooks = hooks; }
const SaveHooks& CurrentSaveHooks() { return gSaveHooks; }

void FlushPendingSaves() {
  // With no flush hook set, nothing happens.
  if (gSaveHooks.flush) gSaveHooks.flush();
}
