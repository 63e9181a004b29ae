/*
 * Converts text between UTF-8, UTF-16 and legacy code pages, works on texts that carry 0x01-led
 * control codes, and provides formatting, encoding, clipboard and file helpers. Most Convert
 * functions return references into per-thread rings of ten slots, so a result stays valid only
 * until the tenth later call of the same function on that thread. Legacy conversions take the code
 * page from the digits after the locale's dot and treat code page 0 or 65001 as UTF-8.
 * ControlCodeLength measures each control code for ConvertLegacyCodedToUtf8, FindInCodedText and
 * StripControlCodes.
 */
#include "services/text_utils.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <climits>

#include "services/startup_facts.h"
#include "services/error_report.h"
#include "dict/message_dictionary.h"
#include "platform/dx_file.h"
#include "platform/dx_movie.h"
#include "platform/system_services.h"
#include "platform/text_codec.h"

namespace {

// One ring of ten results per function and thread: the download worker converts texts too, and
// a ring shared between threads would let one thread overwrite the other's result.
struct WideRingA {};
struct NarrowRingA {};
struct WideRingB {};
struct NarrowRingB {};
struct NarrowRingC {};
struct NarrowRingD {};
struct NarrowRingE {};
template <typename Tag, typename T>
T& NextTaggedSlot() {
  // Each distinct Tag gets its own ring and index per thread; the index advances before use, so
  // the first call fills slot 1 and the eleventh overwrites it.
  thread_local std::array<T, 10> ring;
  thread_local size_t index = 0;
  index = (index + 1) % ring.size();
  return ring[index];
}

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 character at text[i]; advances i. Malformed input gives U+FFFD per byte.
char32_t DecodeUtf8(std::string_view text, size_t& i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  int extra = 0;
  char32_t cp = 0;
  if (c < 0x80) {
    ++i;
    return c;
  } else if (c >= 0xC2 && c <= 0xDF) {
    extra = 1;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3;
    cp = c & 0x07;
  } else {
    ++i;
    return kReplacement;
  }
  // The whole sequence must fit: with three bytes left at i, a lead needing two more passes, one
  // needing three does not.
  if (i + extra >= text.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k <= extra; ++k) {
    unsigned char d = static_cast<unsigned char>(text[i + k]);
    if ((d & 0xC0) != 0x80) {
      // Only the lead byte is consumed on a bad continuation, so the next byte is decoded on its
      // own.
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  // Overlong forms, surrogates and values above U+10FFFF are refused.
  if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += extra + 1;
  return cp;
}


std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = DecodeUtf8(utf8, i);
    // Characters above U+FFFF become surrogate pairs: U+1F600 gives 0xD83D then 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size() * 3);
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::string LegacyBytesToUtf8(std::string_view locale, std::string_view bytes) {
  // UTF-8 input is round-tripped through UTF-16 so malformed bytes come out as U+FFFD; other code
  // pages go to the platform converter.
  int codePage = CodePageOfLocale(locale);
  // Code page 0 is the system's own, which is UTF-8 on this platform.
  if (codePage == 0 || codePage == 65001) return Utf16ToUtf8(Utf8ToUtf16(bytes));
  return platform::LegacyToUtf8(bytes, codePage);
}

std::string Utf8ToLegacyBytes(std::string_view locale, std::string_view utf8) {
  int codePage = CodePageOfLocale(locale);
  // In this direction UTF-8 passes through unchanged, malformed bytes included.
  if (codePage == 0 || codePage == 65001) return std::string(utf8);
  return platform::Utf8ToLegacy(utf8, codePage);
}

std::string NormalizeFolder(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

size_t ControlCodeLength(std::string_view text, size_t pos) {
  // pos is taken to be at a 0x01; the next byte is the offset of the code's last byte, 2..6.
  // Returns 0 when the text ends first, 1 when that byte is outside 2..6, else offset plus one: 01
  // 03 09 x is 4 bytes.
  if (pos + 1 >= text.size()) return 0;
  size_t last = static_cast<unsigned char>(text[pos + 1]);
  if (last < 2 || last > 6) return 1;
  return pos + last < text.size() ? last + 1 : 0;
}

size_t Utf8CharLength(std::string_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  unsigned char c = static_cast<unsigned char>(text[pos]);
  // Continuation bytes and F8..FF count as one byte, and the length is clipped to what remains, so
  // a walk always advances.
  size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF8 ? 4 : 1;
  return std::min(n, text.size() - pos);
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

int CodePageOfLocale(std::string_view locale) {
  size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return 0;
  int cp = 0;
  // Only digits right after the dot count: "ja_JP.932" gives 932, "C.UTF-8" gives 0, and a number
  // past 100000 gives 0.
  for (size_t i = dot + 1; i < locale.size() && locale[i] >= '0' && locale[i] <= '9'; ++i) {
    cp = cp * 10 + (locale[i] - '0');
    if (cp > 100000) return 0;
  }
  return cp;
}

const std::u16string& ConvertUtf8ToWide(std::string_view utf8) {
  auto& slot = NextTaggedSlot<WideRingA, std::u16string>();
  slot = Utf8ToUtf16(utf8);
  return slot;
}

const std::string& ConvertWideToUtf8(std::u16string_view wide) {
  auto& slot = NextTaggedSlot<NarrowRingA, std::string>();
  slot = Utf16ToUtf8(wide);
  return slot;
}

const std::u16string& ConvertLegacyToWide(std::string_view locale, std::string_view bytes) {
  auto& slot = NextTaggedSlot<WideRingB, std::u16string>();
  slot = Utf8ToUtf16(LegacyBytesToUtf8(locale, bytes));
  return slot;
}

const std::string& ConvertWideToLegacy(std::string_view locale, std::u16string_view wide) {
  // A leading byte-order mark is dropped only when text follows it.
  if (wide.size() >= 2 && (wide[0] == 0xFEFF || wide[0] == 0xFFFE)) wide.remove_prefix(1);
  auto& slot = NextTaggedSlot<NarrowRingB, std::string>();
  slot = Utf8ToLegacyBytes(locale, Utf16ToUtf8(wide));
  return slot;
}

const std::string& ConvertUtf8ToLegacy(std::string_view locale, std::string_view utf8) {
  auto& slot = NextTaggedSlot<NarrowRingC, std::string>();
  slot = Utf8ToLegacyBytes(locale, utf8);
  return slot;
}

std::string ConvertLegacyToUtf8(std::string_view locale, std::string_view bytes, size_t* lengthOut) {
  auto& slot = NextTaggedSlot<NarrowRingD, std::string>();
  // Empty input skips the conversion; lengthOut receives the UTF-8 byte count.
  slot = bytes.empty() ? std::string() : LegacyBytesToUtf8(locale, bytes);
  if (lengthOut) *lengthOut = slot.size();
  return slot;
}

std::string ConvertLegacyCodedToUtf8(std::string_view locale, std::string_view bytes) {
  auto& slot = NextTaggedSlot<NarrowRingE, std::string>();
  // Without any 0x01 the text is one plain run.
  if (bytes.find('\x01') == std::string_view::npos) {
    slot = ConvertLegacyToUtf8(locale, bytes);
    return slot;
  }
  std::string out;
  size_t runStart = 0;
  size_t pos = 0;
  while (pos < bytes.size()) {
    if (bytes[pos] != '\x01') {
      ++pos;
      continue;
    }
    // The plain run before each 0x01 is converted on its own, so code bytes never pass through the
    // code page.
    out += ConvertLegacyToUtf8(locale, bytes.substr(runStart, pos - runStart));
    // A byte of 16 or more after 0x01 means the text is not coded: everything, runs already
    // converted included, is redone as one plain conversion.
    if (pos + 1 < bytes.size() && static_cast<unsigned char>(bytes[pos + 1]) >= 16) {
      slot = ConvertLegacyToUtf8(locale, bytes);
      return slot;
    }
    size_t length = ControlCodeLength(bytes, pos);
    if (length == 0) {  // a code cut short: the rest is plain text
      runStart = pos;
      break;
    }
    if (length == 1) {  // no code: the 0x01 stays a byte of the text around it
      out += ConvertLegacyToUtf8(locale, bytes.substr(pos, 1));
      runStart = ++pos;
      continue;
    }
    // A code's bytes are copied verbatim.
    out.append(bytes.substr(pos, length));
    pos += length;
    runStart = pos;
  }
  // The last run, or everything from a cut-short code, is converted as plain text.
  out += ConvertLegacyToUtf8(locale, bytes.substr(runStart));
  slot = out;
  return slot;
}

int FindInCodedText(std::string_view text, std::string_view pattern, int start) {
  // An empty pattern or a start past the end finds nothing; a negative start searches from 0.
  if (pattern.empty()) return -1;
  if (start < 0) start = 0;
  if (static_cast<size_t>(start) > text.size()) return -1;
  // Patterns of four bytes or more are searched as plain bytes, codes included.
  if (pattern.size() > 3) {
    size_t at = text.find(pattern, static_cast<size_t>(start));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
  }
  // Shorter patterns skip whole control codes so a match never starts inside one; a pattern that
  // itself starts with 0x01 is matched byte by byte.
  bool skipCodes = pattern[0] != '\x01';
  size_t pos = static_cast<size_t>(start);
  while (pos + pattern.size() <= text.size()) {
    if (skipCodes && text[pos] == '\x01') {
      size_t length = ControlCodeLength(text, pos);
      if (length == 0) {
        skipCodes = false;  // a code cut short: the rest is plain text
      } else if (length > 1) {
        pos += length;
        continue;
      }
    }
    if (text.compare(pos, pattern.size(), pattern) == 0) return static_cast<int>(pos);
    ++pos;
  }
  return -1;
}

std::string StripControlCodes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] != '\x01') {
      out.push_back(text[pos++]);
      continue;
    }
    size_t length = ControlCodeLength(text, pos);
    if (length == 0) {  // cut short: the rest is plain text
      out.append(text.substr(pos));
      break;
    }
    if (length == 1) {  // no code: a plain byte
      out.push_back(text[pos++]);
      continue;
    }
    // The code byte follows the length byte: code 1 leaves a backslash, code 9 keeps the text up
    // to the next comma and drops the rest through ']', codes 23 and 34 drop everything through
    // ']', and any other code leaves nothing.
    unsigned char code = static_cast<unsigned char>(text[pos + 2]);
    pos += length;
    if (code == 1) {
      out.push_back('\\');
    } else if (code == 9) {
      size_t comma = text.find(',', pos);
      // Without a comma the rest of the text is kept as is.
      if (comma == std::string_view::npos) {
        out.append(text.substr(pos));
        break;
      }
      out.append(text.substr(pos, comma - pos));
      size_t close = text.find(']', comma);
      pos = close == std::string_view::npos ? text.size() : close + 1;
    } else if (code == 23 || code == 34) {
      size_t close = text.find(']', pos);
      pos = close == std::string_view::npos ? text.size() : close + 1;
    }
  }
  return out;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // An empty pattern would match everywhere without advancing, so the text comes back unchanged.
  if (from.empty()) return text;
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Scanning resumes after the inserted text, so it is never matched again: ReplaceAll("aa",
    // "a", "aa") gives "aaaa".
    pos += to.size();
  }
  return text;
}

std::u16string ReplaceAllWide(std::u16string text, std::u16string_view from, std::u16string_view to) {
  if (from.empty()) return text;
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::u16string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
  return text;
}

std::string FormatInt(int n) { return std::to_string(n); }

std::string FormatText(std::string_view format, std::initializer_list<std::string> args) {
  std::string out;
  out.reserve(format.size() + 32);
  auto next = args.begin();
  // Arguments are used in order; a specifier with none left prints nothing, and extra arguments
  // are ignored.
  auto take = [&]() {
    if (next != args.end()) out += *next++;
  };
  for (size_t i = 0; i < format.size(); ++i) {
    // A '%' at the very end is copied as it is.
    if (format[i] != '%' || i + 1 >= format.size()) {
      out.push_back(format[i]);
      continue;
    }
    std::string_view rest = format.substr(i + 1);
    if (rest[0] == '%') {
      out.push_back('%');
      ++i;
    } else if (rest[0] == 'd' || rest[0] == 'i' || rest[0] == 's') {
      take();
      ++i;
    } else if (rest.substr(0, 4) == "I64d") {
      take();
      i += 4;
    } else if (rest.substr(0, 3) == "lld") {
      take();
      i += 3;
    } else {
      // An unknown specifier keeps its '%', and the character after it is copied on the next pass.
      out.push_back('%');
    }
  }
  return out;
}

std::string EncodeBase64(const void* bytes, size_t count) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  std::string out;
  if (count == 0 || p == nullptr) return out;
  out.reserve((count + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  // One leftover byte gives two characters and "==", two give three and "=": "M" encodes as
  // "TQ==".
  if (i < count) {
    uint32_t v = uint32_t{p[i]} << 16;
    if (i + 1 < count) v |= uint32_t{p[i + 1]} << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(i + 1 < count ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string EncodeUrl(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Letters, digits and & * - . = _ pass; space becomes '+', any other byte %XX in upper-case
    // hex, so "/" gives "%2F".
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '&' ||
        c == '*' || c == '-' || c == '.' || c == '=' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  auto cont = [&](size_t k) {
    return k < text.size() && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80;
  };
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
    } else if ((c & 0xE0) == 0xC0 && cont(i + 1)) {
      i += 2;
    } else if ((c & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
      i += 3;
    } else if ((c & 0xF8) == 0xF0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

int CountDisplayColumns(std::string_view utf8) {
  int columns = 0;
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    size_t length;
    // Printable ASCII counts one column; control bytes and bytes that cannot lead a sequence count
    // none.
    if (c >= 0x20 && c <= 0x7E) {
      ++columns;
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
    } else {
      ++i;
      continue;
    }
    // A sequence cut short counts two columns and ends the count.
    if (i + length > utf8.size()) {  // cut short by the end of the text
      columns += 2;
      break;
    }
    unsigned char b1 = static_cast<unsigned char>(utf8[i + 1]);
    unsigned char b2 = length >= 3 ? static_cast<unsigned char>(utf8[i + 2]) : 0;
    // EF BD A6 through EF BF 9F are U+FF66..U+FFDF, which count one column; every other multibyte
    // character counts two, its continuation bytes unchecked.
    bool halfWidth = length == 3 && c == 0xEF &&
                     ((b1 == 0xBD && b2 >= 0xA6 && b2 <= 0xBF) || (b1 == 0xBE && b2 >= 0x80 && b2 <= 0xBF) ||
                      (b1 == 0xBF && b2 >= 0x80 && b2 <= 0x9F));
    columns += halfWidth ? 1 : 2;
    i += length;
  }
  return columns;
}

bool IsMovieFileName(std::string_view name) { return platform::IsMovieFileExtension(name); }

int ConvertChipNumber(int n) {
  // 0..7 stay, 8 and up gain 24 (8 gives 32) unless that would overflow, and -11..-34 map to 8..31
  // by -3 - n; any other value is reported and gives 0.
  if (n >= 0 && n <= 7) return n;
  if (n >= 8) return n > INT_MAX - 24 ? n : n + 24;
  if (n >= -34 && n <= -11) return -3 - n;
  std::string detail = LookupMessage("変換しようとしたチップ番号 [%d]");
  ShowErrorOverlay(true, LookupMessage("チップ番号変換に失敗しました、開発者に連絡してください"),
                   ReplaceAll(detail, "%d", FormatInt(n)), DescribeProcessingPoint());
  return 0;
}

bool SetClipboardText(const std::string& utf8) {
  // An empty text is refused without touching the clipboard.
  if (utf8.empty()) return false;
  return platform::SetClipboardText(utf8);
}

// Returns a copy of the ring slot, so the result outlives later conversions.
std::u16string GetClipboardText() { return ConvertUtf8ToWide(platform::GetClipboardText()); }

std::string GetExeFolder() {
  std::string folder = platform::ExecutableFolder();
  for (char& c : folder)
    if (c == '\\') c = '/';
  // An empty folder from the platform gives "/".
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

std::u16string GetExeFolderWide() { return ConvertUtf8ToWide(GetExeFolder()); }

std::string CreateDirectoryPath(const std::string& relativePath, const std::string& baseFolder) {
  // Every ".." is removed outright and backslashes become "/" before the folders are collected.
  std::string relative = ReplaceAll(ReplaceAll(relativePath, "\\", "/"), "..", "");
  std::string base = ReplaceAll(baseFolder, "//", "/");
  if (!base.empty() && base.back() != '/') base.push_back('/');
  // A name under two bytes makes no folder and comes back as given.
  if (relative.size() < 2) return relative;
  // The folders are made in one call: the file layer then resolves the path once and makes each
  // missing folder once, where a call per folder cost the cube of the depth.
  std::string folders = base;
  size_t partStart = 0;
  size_t slash;
  while ((slash = relative.find('/', partStart)) != std::string::npos) {
    // Empty components are skipped: "a//b/c.png" makes base plus "a/b/".
    if (slash > partStart) folders.append(relative, partStart, slash - partStart + 1);
    partStart = slash + 1;
  }
  if (folders.size() > base.size()) platform::CreateDirectories(folders);
  size_t last = relative.rfind('/');
  // Returns the part after the last "/": "img/sub/x.png" under base "Data" makes "Data/img/sub/"
  // and gives "x.png"; a path ending in "/" gives an empty name.
  return last == std::string::npos ? relative : relative.substr(last + 1);
}

int CopyOrDeleteFolderTree(const std::string& sourceFolder, const std::string& targetFolder) {
  if (sourceFolder.empty() || targetFolder.empty()) return 0;
  std::string source = NormalizeFolder(sourceFolder);
  std::string target = NormalizeFolder(targetFolder);
  if (!platform::DirectoryExists(source)) return 0;
  // A target at or below the source would be walked while it grows; both are compared as the
  // absolute paths they stand for.
  std::string lowerSource = LowerAscii(NormalizeFolder(platform::ResolvePath(source)));
  std::string lowerTarget = LowerAscii(NormalizeFolder(platform::ResolvePath(target)));
  // Compared with ASCII case folded; the '/' check keeps "data/ab" from counting as below
  // "data/a", while "data/a/b" is refused.
  if (lowerTarget == lowerSource ||
      (lowerTarget.size() > lowerSource.size() &&
       lowerTarget.compare(0, lowerSource.size(), lowerSource) == 0 &&
       (lowerSource.back() == '/' || lowerTarget[lowerSource.size()] == '/')))
    return 0;
  if (!platform::CreateDirectories(target)) return 0;
  for (const DxFindData& entry : platform::ListDirectory(source)) {
    // Names beginning with "." are neither moved nor descended into, "." and ".." included.
    if (entry.name.empty() || entry.name[0] == '.') continue;
    std::string from = source + "/" + entry.name;
    std::string to = target + "/" + entry.name;
    if (entry.isDirectory) {
      // A failure anywhere returns 0 at once; entries moved before it stay moved.
      if (CopyOrDeleteFolderTree(from, to) == 0) return 0;
      // Only an emptied folder goes: the entries that stay behind (names beginning with ".")
      // keep their folder.
      if (platform::ListDirectory(from).empty()) platform::DeleteDirectoryTree(from);
    } else {
      // Each file is copied and then its source deleted, so the tree is moved; the top source
      // folder itself stays.
      if (!platform::CopyFile(from, to, true)) return 0;
      platform::DeleteFile(from);
    }
  }
  return 1;
}

bool WriteTextFile(const std::string& text, const std::string& path) {
  // On failure a message box shows the looked-up text with the path in place of %s, and false is
  // returned.
  if (platform::WriteFileAtomic(path, text.data(), text.size())) return true;
  std::string message =
      ReplaceAll(LookupMessage("%sに書き込めませんでした。\r\nアクセス権限などをご確認下さい。"), "%s", path);
  platform::ShowMessageBox(message, LookupMessage("書き込みエラー"));
  return false;
}
