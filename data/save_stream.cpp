#include "data/save_stream.h"

#include <algorithm>
#include <cstring>

#include "data/data_file_cursor.h"
#include "platform/text_codec.h"

namespace {

struct LegacyRow {
  unsigned char oldCode;
  unsigned char current[3];
};

constexpr LegacyRow kLegacyRows[] = {
    {0x01, {0x01, 0x02, 0x01}}, {0x02, {0x01, 0x06, 0x02}}, {0x11, {0x01, 0x04, 0x11}},
    {0x03, {0x01, 0x05, 0x03}}, {0x04, {0x01, 0x05, 0x04}}, {0x05, {0x01, 0x02, 0x05}},
    {0x06, {0x01, 0x02, 0x06}}, {0x07, {0x01, 0x03, 0x07}}, {0x09, {0x01, 0x02, 0x09}},
    {0x20, {0x01, 0x02, 0x20}}, {0x0b, {0x01, 0x02, 0x0b}}, {0x0c, {0x01, 0x06, 0x0c}},
    {0x0e, {0x01, 0x02, 0x0e}}, {0x0f, {0x01, 0x02, 0x0f}}, {0x10, {0x01, 0x02, 0x10}},
    {0x12, {0x01, 0x04, 0x12}}, {0x13, {0x01, 0x02, 0x13}}, {0x14, {0x01, 0x02, 0x14}},
    {0x15, {0x01, 0x02, 0x15}}, {0x16, {0x01, 0x05, 0x16}}, {0x17, {0x01, 0x02, 0x17}},
    {0x18, {0x01, 0x05, 0x18}}, {0x19, {0x01, 0x05, 0x19}}, {0x1a, {0x01, 0x02, 0x1a}},
    {0x1b, {0x01, 0x02, 0x1b}}, {0x1d, {0x01, 0x05, 0x1d}}, {0x1e, {0x01, 0x05, 0x1e}},
    // The old 0x1f was a backslash; the current 0x1f is another code.
    {0x1f, {0x01, 0x02, 0x01}},
};

// Legacy text that may carry control codes (0x01, a length byte L, then L - 1 more bytes):
// the plain runs are converted and the codes copied byte for byte. A length of 16 or more is
// not a control code, and the whole text is then converted as it stands.
std::string ConvertLegacySavedText(std::string_view text) {
  int codePage = LegacyCodePage();
  if (codePage == 0) return std::string(text);
  if (text.find('\x01') == std::string_view::npos) return platform::LegacyToUtf8(text, codePage);
  std::string out;
  size_t runStart = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\x01') {
      ++i;
      continue;
    }
    out += platform::LegacyToUtf8(text.substr(runStart, i - runStart), codePage);
    size_t length = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (length >= 16) return platform::LegacyToUtf8(text, codePage);
    size_t end = i + length + 1;
    if (end > text.size()) end = text.size();
    out.append(text.substr(i, end - i));
    i = end;
    runStart = i;
  }
  out += platform::LegacyToUtf8(text.substr(runStart), codePage);
  return out;
}

}  // namespace

std::string UpgradeLegacyTextCodes(std::string text) {
  if (text.find('\x01') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  size_t i = 0;
  while (i < text.size()) {
    const LegacyRow* row = nullptr;
    if (text[i] == '\x01' && i + 1 < text.size()) {
      for (const LegacyRow& r : kLegacyRows) {
        if (r.oldCode == static_cast<unsigned char>(text[i + 1])) {
          row = &r;
          break;
        }
      }
    }
    if (row == nullptr) {
      out.push_back(text[i++]);
      continue;
    }
    out.append(reinterpret_cast<const char*>(row->current), 3);
    // The argument bytes follow unchanged; a code cut at the end keeps what there is.
    size_t args = std::min<size_t>(row->current[1] - 2u, text.size() - (i + 2));
    out.append(text, i + 2, args);
    i += 2 + args;
  }
  return out;
}

void SaveStream::BeginMeasure() {
  buffer_.clear();
  position_ = 0;
  size_ = 0;
  measuring_ = true;
  version = kWriteVersion;
}

void SaveStream::BeginWrite() {
  int64_t measured = position_;
  buffer_.assign(static_cast<size_t>(measured + 100), 0);
  size_ = static_cast<int64_t>(buffer_.size());
  position_ = 0;
  measuring_ = false;
  version = kWriteVersion;
}

void SaveStream::BeginRead(std::vector<uint8_t> bytes) {
  buffer_ = std::move(bytes);
  size_ = static_cast<int64_t>(buffer_.size());
  position_ = 0;
  measuring_ = false;
}

void SaveStream::Release() {
  buffer_.clear();
  buffer_.shrink_to_fit();
  position_ = 0;
  size_ = 0;
  measuring_ = false;
}

bool SaveStream::Put(const uint8_t* bytes, int64_t n) {
  lastItemWidth_ = static_cast<int32_t>(n);
  if (measuring_) {
    position_ += n;
    return true;
  }
  // Both passes emit the same bytes, so this only fails when a writer broke that rule; the
  // stream then marks itself damaged rather than write past its buffer.
  if (n > size_ - position_) {
    overrun = true;
    return false;
  }
  if (n > 0) std::memcpy(buffer_.data() + position_, bytes, static_cast<size_t>(n));
  position_ += n;
  return true;
}

void SaveStream::WriteByte(uint8_t v) { Put(&v, 1); }

void SaveStream::WriteInt16(int16_t v) {
  uint16_t u = static_cast<uint16_t>(v);
  uint8_t b[2] = {static_cast<uint8_t>(u & 0xFF), static_cast<uint8_t>(u >> 8)};
  Put(b, 2);
}

void SaveStream::WriteInt32(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>((u >> (8 * i)) & 0xFF);
  Put(b, 4);
}

void SaveStream::WriteDouble(double v) {
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>((u >> (8 * i)) & 0xFF);
  Put(b, 8);
}

void SaveStream::WriteText(std::string_view text) {
  // A 32-bit length cannot count more; no game text comes near it.
  if (text.size() > 0x7FFFFFF0u) text = text.substr(0, 0x7FFFFFF0u);
  WriteInt32(static_cast<int32_t>(text.size() + 1));
  Put(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int64_t>(text.size()));
  WriteByte(0);
}

void SaveStream::WriteShortText(std::string_view text) {
  // The unsigned 16-bit length counts at most 65535 bytes with the 0; longer texts are cut at a
  // character boundary so the item stays readable.
  constexpr size_t kMaxBytes = 65534;
  if (text.size() > kMaxBytes) {
    size_t cut = kMaxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut);
  }
  WriteInt16(static_cast<int16_t>(static_cast<uint16_t>(text.size() + 1)));
  Put(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int64_t>(text.size()));
  WriteByte(0);
}

void SaveStream::WriteExactText(std::string_view text) {
  if (text.size() > 0x7FFFFFF0u) text = text.substr(0, 0x7FFFFFF0u);
  WriteInt32(static_cast<int32_t>(text.size()));
  Put(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int64_t>(text.size()));
}

bool SaveStream::Take(int64_t n) {
  lastItemWidth_ = static_cast<int32_t>(n);
  if (n < 0 || n > size_ - position_) {
    overrun = true;
    return false;
  }
  return true;
}

bool SaveStream::ReadByte(uint8_t& out) {
  if (!Take(1)) return false;
  out = buffer_[static_cast<size_t>(position_++)];
  return true;
}

bool SaveStream::ReadInt16(int16_t& out) {
  if (!Take(2)) return false;
  const uint8_t* p = buffer_.data() + position_;
  out = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
  position_ += 2;
  return true;
}

bool SaveStream::ReadInt32(int32_t& out) {
  if (!Take(4)) return false;
  const uint8_t* p = buffer_.data() + position_;
  uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | p[i];
  out = static_cast<int32_t>(u);
  position_ += 4;
  return true;
}

bool SaveStream::ReadDouble(double& out) {
  if (!Take(8)) return false;
  const uint8_t* p = buffer_.data() + position_;
  uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = (u << 8) | p[i];
  std::memcpy(&out, &u, sizeof out);
  position_ += 8;
  return true;
}

bool SaveStream::ReadTextBytes(int64_t n, std::string& out, bool stopAtZero, bool upgradeOldCodes) {
  // A length of 0 or less holds no bytes (not even the 0) and reads as an empty text.
  if (n <= 0) {
    out.clear();
    return true;
  }
  if (!Take(n)) return false;
  const char* start = reinterpret_cast<const char*>(buffer_.data() + position_);
  position_ += n;
  std::string_view text(start, stopAtZero ? strnlen(start, static_cast<size_t>(n)) : static_cast<size_t>(n));
  if (upgradeOldCodes && version < kFirstCurrentCodesVersion) {
    // Old codes are 0x01, code, arguments: read as a current code their second byte would be
    // taken for a length, so they are rewritten before the code-page conversion looks at them.
    std::string upgraded = UpgradeLegacyTextCodes(std::string(text));
    out = textIsUtf8 ? std::move(upgraded) : ConvertLegacySavedText(upgraded);
    return true;
  }
  out = textIsUtf8 ? std::string(text) : ConvertLegacySavedText(text);
  return true;
}

bool SaveStream::ReadText(std::string& out, bool upgradeOldCodes) {
  int32_t n = 0;
  if (!ReadInt32(n)) return false;
  return ReadTextBytes(n, out, true, upgradeOldCodes);
}

bool SaveStream::ReadShortText(std::string& out, bool upgradeOldCodes) {
  // The length is unsigned: texts of 32768 bytes and more are whole texts, not empty ones.
  int16_t n = 0;
  if (!ReadInt16(n)) return false;
  return ReadTextBytes(static_cast<uint16_t>(n), out, true, upgradeOldCodes);
}

bool SaveStream::ReadExactText(std::string& out) {
  int32_t n = 0;
  if (!ReadInt32(n)) return false;
  return ReadTextBytes(n, out, false, false);
}

bool SaveStream::CheckCount(int64_t count, int64_t minItemSize) {
  if (count < 0 || (minItemSize > 0 && count > Remaining() / minItemSize)) {
    overrun = true;
    return false;
  }
  return true;
}

void SaveFields::Byte(uint8_t& v) {
  if (!reading_) stream_.WriteByte(v);
  else if (ok_) Take(stream_.ReadByte(v));
}

void SaveFields::Int16(int16_t& v) {
  if (!reading_) stream_.WriteInt16(v);
  else if (ok_) Take(stream_.ReadInt16(v));
}

void SaveFields::Int32(int32_t& v) {
  if (!reading_) stream_.WriteInt32(v);
  else if (ok_) Take(stream_.ReadInt32(v));
}

void SaveFields::Text(std::string& v, bool upgradeOldCodes) {
  if (!reading_) stream_.WriteText(v);
  else if (ok_) Take(stream_.ReadText(v, upgradeOldCodes));
}

void SaveFields::ShortText(std::string& v, bool upgradeOldCodes) {
  if (!reading_) stream_.WriteShortText(v);
  else if (ok_) Take(stream_.ReadShortText(v, upgradeOldCodes));
}

void SaveFields::ExactText(std::string& v) {
  if (!reading_) stream_.WriteExactText(v);
  else if (ok_) Take(stream_.ReadExactText(v));
}

void SaveFields::Int32As(int32_t written, int32_t& read) {
  if (!reading_) stream_.WriteInt32(written);
  else if (ok_) Take(stream_.ReadInt32(read));
}

void SaveFields::UInt16(int& v) {
  int16_t saved = static_cast<int16_t>(v);
  Int16(saved);
  if (reading_ && ok_) v = static_cast<uint16_t>(saved);
}

bool SaveFields::Fits(int64_t count, int64_t minItemBytes) {
  if (!reading_) return true;
  if (ok_ && !stream_.CheckCount(count, minItemBytes)) ok_ = false;
  return ok_;
}

bool SaveFields::Count(int32_t& count, int64_t minItemBytes) {
  Int32(count);
  return Fits(count, minItemBytes);
}

bool SaveFields::Count(uint8_t& count, int64_t minItemBytes) {
  Byte(count);
  return Fits(count, minItemBytes);
}
