/*
 * Reads zip archives through minizip, either from a file whose path goes through the path layer or
 * from a caller's block of bytes served by the in-memory callbacks below. OpenFile and OpenMemory
 * each close any earlier archive first. First and Next move minizip's cursor over the entries,
 * Current reports the entry under it, and OpenEntry, Read and CloseEntry stream that entry's
 * uncompressed bytes. entryOpen_ records whether an entry is open, so that Next, OpenEntry and
 * Close close it before they go on. For memory archives, memory_ is the stream record that minizip
 * passes back to every callback.
 */
#include "platform/zip_reader.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/path_layer.h"
#include "platform/dx_file.h"

namespace platform {
namespace {

using Memory = ZipReader::Memory;

// The opaque pointer is &memory_ (set in OpenMemory), so every later callback receives the Memory
// record as its stream; the name and mode are ignored.
voidpf ZCALLBACK MemoryOpen(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK MemoryRead(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* m = static_cast<Memory*>(stream);
  // Clamps to zero when position has passed size. Example: size 100, position 90, request 32 gives
  // left 10, so 10 bytes are copied.
  uint64_t left = m->position < m->size ? m->size - m->position : 0;
  uLong n = static_cast<uLong>(std::min<uint64_t>(left, size));
  if (n > 0) std::memcpy(buffer, m->data + m->position, n);
  m->position += n;
  return n;
}

// Writes are refused by reporting 0 bytes written.
uLong ZCALLBACK MemoryWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK MemoryTell(voidpf, voidpf stream) { return static_cast<Memory*>(stream)->position; }

long ZCALLBACK MemorySeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* m = static_cast<Memory*>(stream);
  uint64_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = m->position; break;
    case ZLIB_FILEFUNC_SEEK_END: base = m->size; break;
    default: return -1;
  }
  // Tests base + offset <= size without overflowing. Example: size 100, position 80, SEEK_CUR
  // offset 30 gives base 80 > 70, so -1 and the position is unchanged; seeking exactly to size is
  // allowed.
  if (offset > m->size || base > m->size - offset) return -1;
  m->position = base + offset;
  return 0;
}

// Nothing to release: the bytes stay the caller's.
int ZCALLBACK MemoryClose(voidpf, voidpf) { return 0; }
int ZCALLBACK MemoryError(voidpf, voidpf) { return 0; }

// Unix archivers keep the file mode in the high half of the external attributes.
constexpr unsigned kMadeByUnix = 3;
// POSIX file-type bits of st_mode; 0120000 is the symbolic-link type.
constexpr unsigned long kModeTypeMask = 0170000;
constexpr unsigned long kModeLink = 0120000;

}  // namespace

ZipReader::~ZipReader() { Close(); }

// A second call returns at once because archive_ is null after the first; an open entry is closed
// before the archive.
void ZipReader::Close() {
  if (!archive_) return;
  if (entryOpen_) unzCloseCurrentFile(archive_);
  entryOpen_ = false;
  unzClose(archive_);
  archive_ = nullptr;
}

bool ZipReader::OpenFile(const std::string& path) {
  Close();
  archive_ = unzOpen64(ResolvePath(path).c_str());
  return archive_ != nullptr;
}

bool ZipReader::OpenMemory(const void* data, size_t size) {
  Close();
  // Only a pointer to the bytes is kept, which is why they must outlive the reader.
  memory_ = Memory{static_cast<const unsigned char*>(data), size, 0};
  zlib_filefunc64_def functions{};
  functions.zopen64_file = MemoryOpen;
  functions.zread_file = MemoryRead;
  functions.zwrite_file = MemoryWrite;
  functions.ztell64_file = MemoryTell;
  functions.zseek64_file = MemorySeek;
  functions.zclose_file = MemoryClose;
  functions.zerror_file = MemoryError;
  functions.opaque = &memory_;
  // The name is never used, since MemoryOpen ignores it.
  archive_ = unzOpen2_64("", &functions);
  return archive_ != nullptr;
}

int ZipReader::First() {
  if (!archive_) return -1;
  int r = unzGoToFirstFile(archive_);
  return r == UNZ_OK ? 1 : r == UNZ_END_OF_LIST_OF_FILE ? 0 : -1;
}

int ZipReader::Next() {
  if (!archive_) return -1;
  if (entryOpen_) CloseEntry();
  int r = unzGoToNextFile(archive_);
  return r == UNZ_OK ? 1 : r == UNZ_END_OF_LIST_OF_FILE ? 0 : -1;
}

bool ZipReader::Current(ZipEntryInfo* out) {
  if (!archive_) return false;
  unz_file_info64 info{};
  // The first call only learns size_filename; the second fills a buffer one byte longer.
  if (unzGetCurrentFileInfo64(archive_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  std::vector<char> name(info.size_filename + 1);
  if (unzGetCurrentFileInfo64(archive_, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                              nullptr, 0) != UNZ_OK)
    return false;
  out->name.assign(name.data(), info.size_filename);
  out->utf8Name = (info.flag & (1u << 11)) != 0;
  // The high byte of version is the host that made the entry. Example: a Unix entry with mode
  // 0120777 in the high half of external_fa masks to 0120000, so isLink is true.
  out->isLink = (info.version >> 8) == kMadeByUnix && ((info.external_fa >> 16) & kModeTypeMask) == kModeLink;
  out->size = info.uncompressed_size;
  return true;
}

bool ZipReader::OpenEntry() {
  if (!archive_) return false;
  if (entryOpen_) CloseEntry();
  entryOpen_ = unzOpenCurrentFile(archive_) == UNZ_OK;
  return entryOpen_;
}

int64_t ZipReader::Read(void* buffer, size_t size) {
  if (!entryOpen_) return -1;
  // At most 1 MiB per call, so the length fits minizip's unsigned count and int result; callers
  // loop until 0.
  unsigned chunk = static_cast<unsigned>(std::min<size_t>(size, 1u << 20));
  int n = unzReadCurrentFile(archive_, buffer, chunk);
  return n < 0 ? -1 : n;
}

bool ZipReader::CloseEntry() {
  if (!entryOpen_) return false;
  // Cleared before closing, so the entry counts as closed even when the CRC check fails.
  entryOpen_ = false;
  return unzCloseCurrentFile(archive_) == UNZ_OK;
}

}  // namespace platform
