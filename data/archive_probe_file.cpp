/*
 * Gives the start-up probe a reader with few dependencies. ReadFileChunked reads a byte range of a
 * file through the platform calls. Probe uses it to fetch the 64-byte header for
 * ClassifyArchiveHeader. The class wraps a single ArchiveState, the only state it keeps, around
 * the archive reader's open, lookup and close functions.
 */
#include "data/archive_probe_file.h"

#include "platform/dx_file.h"

bool ReadFileChunked(const std::string& path, uint64_t offset, uint64_t size, std::vector<uint8_t>* out) {
  // Reads at most 1 GiB per call, so each size passed as size_t stays bounded even when the total
  // is a 64-bit value.
  constexpr uint64_t kChunk = uint64_t{1} << 30;
  int64_t total = platform::FileSize(path);
  // The range test subtracts instead of adding, so offset + size cannot wrap around.
  if (total < 0 || offset > static_cast<uint64_t>(total) || size > static_cast<uint64_t>(total) - offset)
    return false;
  out->clear();
  out->reserve(static_cast<size_t>(size));
  std::vector<uint8_t> chunk;
  for (uint64_t done = 0; done < size;) {
    uint64_t n = std::min(kChunk, size - done);
    if (!platform::ReadFileRange(path, offset + done, static_cast<size_t>(n), &chunk)) return false;
    out->insert(out->end(), chunk.begin(), chunk.end());
    done += n;
  }
  return true;
}

int ArchiveProbeFile::Probe(const std::string& path) {
  int64_t size = platform::FileSize(path);
  if (size < 0) return -1;
  // A file shorter than the header is not an archive: nothing is classified from missing bytes.
  if (size < static_cast<int64_t>(kArchiveHeaderSize)) return -2;
  std::vector<uint8_t> header;
  if (!ReadFileChunked(path, 0, kArchiveHeaderSize, &header)) return -1;
  return ClassifyArchiveHeader(header.data(), header.size());
}

bool ArchiveProbeFile::OpenImage(uint8_t* image, size_t size, const char* keyText) {
  // Closes any image opened earlier, re-encrypting it, before a new image is taken.
  Destroy();
  // Passes copy false and read-only false, so the image is decrypted in place and CloseArchive
  // later restores it.
  return OpenArchiveFromMemory(state_, image, size, false, false, keyText, std::string()) == 0;
}

bool ArchiveProbeFile::ReadFile(const std::string& innerPath, std::vector<uint8_t>* out) const {
  ArchiveEntryRef ref;
  // Fails when no image is open.
  return state_.inUse && FindArchiveFileEntry(state_, innerPath, &ref) && ArchiveFileInitialize(state_, ref, out);
}

// Resets the state without closing, so a decrypted image stays decrypted and the destructor no
// longer touches it.
void ArchiveProbeFile::ClearHandle() { state_ = ArchiveState(); }

void ArchiveProbeFile::Destroy() { CloseArchive(state_); }
