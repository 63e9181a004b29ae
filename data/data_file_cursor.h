// The one reader of every data file: the whole file in one buffer and a read position.
// Every read is bounds-checked: an item that would cross the end reads as 0 (or ""), leaves the
// position at the end and sets the failed flag, which the loader tests to refuse the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class DataFileCursor {
 public:
  DataFileCursor() = default;
  explicit DataFileCursor(std::vector<unsigned char> bytes) : buffer_(std::move(bytes)) {}

  // Reads the whole file through the archive-aware file layer. false when it is missing or the
  // read comes back short; the cursor is then empty.
  bool Open(const std::string& path);
  void Assign(std::vector<unsigned char> bytes);
  void Release();

  uint8_t ReadByte();
  int8_t ReadSignedByte() { return static_cast<int8_t>(ReadByte()); }
  int16_t ReadInt16();
  int32_t ReadInt32();
  // int32 length n (the terminating NUL counted), then n bytes; the text up to the first NUL,
  // converted from the legacy code page when the text flag is 0. `limit` > 0 cuts the UTF-8
  // result to at most `limit` bytes at a character boundary (bounded texts).
  std::string ReadString(size_t limit = 0);
  // The raw bytes of a string item, without conversion.
  std::string ReadRawString();
  void Skip(int64_t n);

  // True when a count of items, each at least `minItemSize` bytes, can fit in what is left;
  // otherwise the failed flag is set. Call it before growing a list by a count from the file.
  bool CheckCount(int64_t count, int64_t minItemSize);

  bool Failed() const { return failed_; }
  void SetFailed() { failed_ = true; }
  size_t Position() const { return position_; }
  void SetPosition(size_t p);
  size_t Size() const { return buffer_.size(); }
  size_t Remaining() const { return buffer_.size() - position_; }
  bool AtEnd() const { return position_ >= buffer_.size(); }
  std::vector<unsigned char>& Buffer() { return buffer_; }
  const std::vector<unsigned char>& Buffer() const { return buffer_; }

  // 1 when strings are UTF-8, 0 when they are in the legacy code page.
  int textIsUtf8 = 1;

 private:
  bool Take(size_t n);  // true when n bytes are left; otherwise marks the cursor failed

  std::vector<unsigned char> buffer_;
  size_t position_ = 0;
  bool failed_ = false;
};

// The ten locale names whose code pages legacy strings use, and the index the basic data sets.
extern const char* const gLocaleNames[10];
extern int gLegacyLocaleIndex;
// The Windows code page of gLocaleNames[gLegacyLocaleIndex]; 0 when the entry names none
// (indexes outside 0..9 are clamped into the table first).
int LegacyCodePage();
// The locale string of gLegacyLocaleIndex, the index clamped into the table as above.
const char* LegacyLocale();
// The locale string of gLegacyLocaleIndex; "" (the system's code page) for an index outside 0..9.
const char* LegacyLocaleOrSystem();
