/*
 * Implements the bounds-checked byte reader and the locale table it uses to convert legacy text.
 * Open loads a whole file into the buffer; every read then goes through Take, which on a short
 * read moves to the end and sets the failed flag, so all later reads also return 0 or "" and a
 * loader can test Failed once after a run of reads. ReadString layers code-page conversion and
 * UTF-8 cutting on ReadRawString.
 */
#include "data/data_file_cursor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/dx_file.h"
#include "platform/text_codec.h"

const char* const gLocaleNames[10] = {
    "jpn_jpn.932", "jpn_jpn.932", "KOR_KOR.949", "cht_hkg.950", "chs_chn.936",
    "ENU_USA.1252", "DEU_DEU.1252", "", "", ""};
int gLegacyLocaleIndex = 1;

int LegacyCodePage() {
  int index = gLegacyLocaleIndex;
  if (index < 0) index = 0;
  if (index > 9) index = 9;
  // The code page is the number after the dot, e.g. "ENU_USA.1252" gives 1252; the empty entries
  // have no dot and give 0.
  const char* dot = std::strchr(gLocaleNames[index], '.');
  return dot ? std::atoi(dot + 1) : 0;
}

const char* LegacyLocale() { return gLocaleNames[std::clamp(gLegacyLocaleIndex, 0, 9)]; }

const char* LegacyLocaleOrSystem() {
  return gLegacyLocaleIndex >= 0 && gLegacyLocaleIndex < 10 ? gLocaleNames[gLegacyLocaleIndex] : "";
}

bool DataFileCursor::Open(const std::string& path) {
  // Releasing first means a failed open leaves an empty cursor, not the previous file.
  Release();
  int handle = DxFileOpen(path.c_str(), 0);
  if (handle == 0) return false;
  // The size comes from the opened handle: by path it could resolve elsewhere (archive vs folder).
  int64_t size = DxFileHandleSize(handle);
  bool ok = size >= 0;
  if (ok) {
    buffer_.assign(static_cast<size_t>(size), 0);
    // A zero-size file skips the read and opens as an empty buffer.
    ok = size == 0 || DxFileRead(buffer_.data(), size, handle) == size;
  }
  DxDeleteHandle(handle);
  if (!ok) Release();
  return ok;
}

void DataFileCursor::Assign(std::vector<unsigned char> bytes) {
  buffer_ = std::move(bytes);
  position_ = 0;
  failed_ = false;
}

void DataFileCursor::Release() {
  buffer_.clear();
  buffer_.shrink_to_fit();
  position_ = 0;
  failed_ = false;
}

bool DataFileCursor::Take(size_t n) {
  if (n <= Remaining()) return true;
  // With the position at the end, every later Take of one or more bytes fails too, so failure
  // lasts until Assign or Release.
  position_ = buffer_.size();
  failed_ = true;
  return false;
}

uint8_t DataFileCursor::ReadByte() {
  if (!Take(1)) return 0;
  return buffer_[position_++];
}

int16_t DataFileCursor::ReadInt16() {
  if (!Take(2)) return 0;
  uint16_t v = static_cast<uint16_t>(buffer_[position_] | (buffer_[position_ + 1] << 8));
  position_ += 2;
  return static_cast<int16_t>(v);
}

int32_t DataFileCursor::ReadInt32() {
  if (!Take(4)) return 0;
  uint32_t v = 0;
  // Little-endian: bytes 01 02 00 00 read as 0x0201, i.e. 513.
  for (int i = 3; i >= 0; --i) v = (v << 8) | buffer_[position_ + i];
  position_ += 4;
  return static_cast<int32_t>(v);
}

std::string DataFileCursor::ReadRawString() {
  int32_t n = ReadInt32();
  if (n < 0) failed_ = true;  // no writer stores a negative length: the file is damaged
  if (failed_ || n <= 0) return {};
  if (!Take(static_cast<size_t>(n))) return {};
  const char* start = reinterpret_cast<const char*>(buffer_.data() + position_);
  position_ += static_cast<size_t>(n);
  // The length counts the terminating NUL, and strnlen stops at the first NUL within the n bytes:
  // n = 4 with "ab\0\0" gives "ab", while bytes with no NUL are kept whole.
  size_t len = strnlen(start, static_cast<size_t>(n));
  return std::string(start, len);
}

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
static void CutUtf8(std::string& text, size_t limit) {
  if (text.size() <= limit) return;
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
}

std::string DataFileCursor::ReadString(size_t limit) {
  std::string text = ReadRawString();
  if (!textIsUtf8 && !text.empty()) {
    int codePage = LegacyCodePage();
    // Conversion comes before the cut, so `limit` counts UTF-8 bytes; a code page of 0 leaves the
    // raw bytes.
    if (codePage != 0) text = platform::LegacyToUtf8(text, codePage);
  }
  if (limit > 0) CutUtf8(text, limit);
  return text;
}

void DataFileCursor::Skip(int64_t n) {
  if (n <= 0) return;
  if (!Take(static_cast<size_t>(n))) return;
  position_ += static_cast<size_t>(n);
}

bool DataFileCursor::CheckCount(int64_t count, int64_t minItemSize) {
  // Dividing Remaining by the item size avoids overflow in count times size; e.g. 100 bytes left
  // and size 4 allow a count up to 25.
  if (count < 0 || (minItemSize > 0 && count > static_cast<int64_t>(Remaining()) / minItemSize)) {
    failed_ = true;
    return false;
  }
  return true;
}

void DataFileCursor::SetPosition(size_t p) {
  // A position past the end is clamped to the end and marks the cursor failed.
  if (p > buffer_.size()) {
    p = buffer_.size();
    failed_ = true;
  }
  position_ = p;
}
