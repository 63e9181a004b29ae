// The byte stream a save body is written into and read from. Writing runs twice: a measuring
// pass that only advances the position (giving the size), then the writing pass into a buffer
// of that size plus slack. Items are little-endian and packed. Every read checks that the item
// fits in what is left; a short read sets the overrun flag and returns false.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class SaveStream {
 public:
  static constexpr int16_t kWriteVersion = 139;
  // Saves before this version wrote display codes in their old two-byte form.
  static constexpr int16_t kFirstCurrentCodesVersion = 125;

  // Starts the measuring pass at position 0.
  void BeginMeasure();
  // Starts the writing pass: a zero-filled buffer of the measured size plus 100 bytes.
  void BeginWrite();
  // Starts reading a whole file; the overrun flag is left as it is (the caller clears it).
  void BeginRead(std::vector<uint8_t> bytes);
  // Frees the buffer (it lives for one save or load only).
  void Release();

  void WriteByte(uint8_t v);
  void WriteInt16(int16_t v);
  void WriteInt32(int32_t v);
  void WriteDouble(double v);
  // Texts: a length (int32 long form, unsigned 16-bit short form) counting a terminating 0, the
  // bytes and the 0. A short-form text is cut to what its length can count. The exact form is an
  // int32 length and the bytes alone, no terminator.
  void WriteText(std::string_view text);
  void WriteShortText(std::string_view text);
  void WriteExactText(std::string_view text);

  bool ReadByte(uint8_t& out);
  bool ReadInt16(int16_t& out);
  bool ReadInt32(int32_t& out);
  bool ReadDouble(double& out);
  // Texts stop at their first 0 (the exact form takes all its bytes); a length of 0 or less reads
  // as empty. Texts of a legacy-coded save are converted to UTF-8. With `upgradeOldCodes`, a text
  // of a save older than kFirstCurrentCodesVersion has its old two-byte display codes rewritten
  // first, on the raw bytes, so that the conversion sees codes it can step over.
  bool ReadText(std::string& out, bool upgradeOldCodes = false);
  bool ReadShortText(std::string& out, bool upgradeOldCodes = false);
  bool ReadExactText(std::string& out);

  // True when `count` items of at least `minItemSize` bytes each fit in what is left; otherwise
  // the overrun flag is set. Readers call it before sizing a list by a count from the file.
  bool CheckCount(int64_t count, int64_t minItemSize);

  int64_t Position() const { return position_; }
  int64_t Size() const { return size_; }
  int64_t Remaining() const { return size_ - position_; }
  bool Measuring() const { return measuring_; }
  int32_t LastItemWidth() const { return lastItemWidth_; }
  // The buffer: while writing, the first Position() bytes are the body written so far.
  const std::vector<uint8_t>& Buffer() const { return buffer_; }

  bool overrun = false;
  int16_t version = kWriteVersion;  // the save-format version being written or read
  bool textIsUtf8 = true;           // while reading: the save's texts are UTF-8

 private:
  // Room for n more bytes; false (and nothing written) when the buffer would overflow.
  bool Put(const uint8_t* bytes, int64_t n);
  bool Take(int64_t n);
  bool ReadTextBytes(int64_t n, std::string& out, bool stopAtZero, bool upgradeOldCodes);

  std::vector<uint8_t> buffer_;
  int64_t position_ = 0;
  int64_t size_ = 0;
  bool measuring_ = false;
  int32_t lastItemWidth_ = 0;
};

// A record's saved items walked in file order, in one direction: each record describes its items
// once (a Sync function), each after the gate of the version it first appeared in, and the same
// walk writes the record or reads it. Writing puts every item (a stream that ran out of room marks
// itself overrun); reading stops at the first item that does not fit, so later fields keep their
// values, the stream is not read past the damage, and Ok() is false.
class SaveFields {
 public:
  static SaveFields Writing(SaveStream& stream, int version) { return SaveFields(stream, false, version); }
  static SaveFields Reading(SaveStream& stream) { return SaveFields(stream, true, stream.version); }

  bool Reading() const { return reading_; }
  // True when the save's version carries an item that first appeared in `version`.
  bool Since(int version) const { return version_ >= version; }
  bool Ok() const { return reading_ ? ok_ : !stream_.overrun; }
  // Reading: an item failed, so nothing more is read and a walk does nothing more.
  bool Stopped() const { return reading_ && !ok_; }

  void Byte(uint8_t& v);
  void Int16(int16_t& v);
  void Int32(int32_t& v);
  // Several int32 items in the order given.
  void Int32s(std::initializer_list<int32_t*> fields) {
    for (int32_t* v : fields) Int32(*v);
  }
  // Texts in the stream's forms; `upgradeOldCodes` as SaveStream::ReadText (reading only).
  void Text(std::string& v, bool upgradeOldCodes = false);
  void ShortText(std::string& v, bool upgradeOldCodes = false);
  void ExactText(std::string& v);
  // An item saved in another form than the record holds it: `written` is put, and a reader takes
  // the item into `read`.
  void Int32As(int32_t written, int32_t& read);
  // A wide value saved in 16 bits: written cut to them, read back as unsigned (0..65535).
  void UInt16(int& v);
  // An item of another layer's own form: `write(stream)` puts it, `read(stream)` takes it and
  // gives false at a shortage or damage.
  template <typename WriteFn, typename ReadFn>
  void Item(WriteFn write, ReadFn read) {
    if (!reading_) write(stream_);
    else if (ok_) Take(read(stream_));
  }
  // Reading: what was read is damage (a value no writer stores); the stream is marked overrun and
  // the walk stops there.
  void Refuse() {
    stream_.overrun = true;
    ok_ = false;
  }
  // A count of the items that follow, as int32: put as given; a reader checks it against the
  // bytes left (each item at least `minItemBytes`). False when a reader is to read no items.
  bool Count(int32_t& count, int64_t minItemBytes);
  bool Count(uint8_t& count, int64_t minItemBytes);  // a byte count
  // Reading: true when `count` items of at least `minItemBytes` each fit in what is left;
  // otherwise the stream is marked overrun and the walk stops. Writing: true.
  bool Fits(int64_t count, int64_t minItemBytes);
  // A list with its int32 count. A reader checks the count against the bytes left (each item at
  // least `minItemBytes`) before the list grows; it never shrinks, so entries past a shorter
  // saved list keep their values.
  template <typename Items, typename EachItem>
  void List(Items& list, int64_t minItemBytes, EachItem item) {
    int32_t count = static_cast<int32_t>(list.size());
    if (!Count(count, minItemBytes)) return;
    if (reading_ && list.size() < static_cast<size_t>(count)) list.resize(static_cast<size_t>(count));
    for (int32_t k = 0; k < count && (!reading_ || ok_); ++k) item(list[static_cast<size_t>(k)]);
  }
  // The same, but a reader makes the list exactly `count` fresh items before it reads them.
  template <typename Items, typename EachItem>
  void FreshList(Items& list, int64_t minItemBytes, EachItem item) {
    int32_t count = static_cast<int32_t>(list.size());
    if (!Count(count, minItemBytes)) return;
    if (reading_) list.assign(static_cast<size_t>(count), typename Items::value_type());
    for (int32_t k = 0; k < count && (!reading_ || ok_); ++k) item(list[static_cast<size_t>(k)]);
  }

 private:
  SaveFields(SaveStream& stream, bool reading, int version) : stream_(stream), reading_(reading), version_(version) {}
  // Reading: false once an item failed, and so for every later one.
  bool Take(bool read) { return ok_ = ok_ && read; }

  SaveStream& stream_;
  bool reading_;
  int version_;
  bool ok_ = true;
};

// Rewrites the two-byte codes of old save data (0x01, code byte, arguments) into the current
// form. Only for texts of old saves: a current text's class bytes would be read as code bytes.
std::string UpgradeLegacyTextCodes(std::string text);
