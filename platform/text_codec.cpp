// Code-page conversion through glibc iconv. A descriptor carries conversion state and is not
// safe to share between threads, so each thread keeps its own, opened on first use.
#include "platform/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <utility>

namespace platform {
namespace {

// The iconv name of a Windows code page; nullptr when it is not one we convert.
const char* CodePageName(int codePage) {
  switch (codePage) {
    case 932: return "CP932";  // not SHIFT_JIS, which turns 0x5C into a yen sign
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    default: return nullptr;
  }
}

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

class ThreadConverters {
 public:
  ~ThreadConverters() {
    for (auto& entry : converters_) {
      if (entry.second != kNoConverter) iconv_close(entry.second);
    }
  }
  // toUtf8: legacy -> UTF-8, else UTF-8 -> legacy. kNoConverter when iconv lacks the page.
  iconv_t Get(int codePage, bool toUtf8) {
    auto key = std::make_pair(codePage, toUtf8);
    auto it = converters_.find(key);
    if (it != converters_.end()) return it->second;
    const char* name = CodePageName(codePage);
    iconv_t cd = name ? (toUtf8 ? iconv_open("UTF-8", name) : iconv_open(name, "UTF-8")) : kNoConverter;
    converters_.emplace(key, cd);
    return cd;
  }

 private:
  std::map<std::pair<int, bool>, iconv_t> converters_;
};

ThreadConverters& Converters() {
  thread_local ThreadConverters converters;
  return converters;
}

// Bytes of the UTF-8 character at the start of `p`: a lead byte and the continuation bytes
// that follow it (fewer when the character is cut short); 1 for a byte that starts none.
size_t Utf8CharLength(const char* p, size_t left) {
  unsigned char lead = static_cast<unsigned char>(p[0]);
  size_t n = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
  size_t k = 1;
  while (k < n && k < left && (static_cast<unsigned char>(p[k]) & 0xC0) == 0x80) ++k;
  return k;
}

// Converts piece by piece: what iconv cannot convert becomes "?" and the conversion goes on
// after it (one byte of legacy input, one character of UTF-8 input).
std::string Convert(iconv_t cd, std::string_view input, bool inputIsUtf8) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  out.reserve(input.size() + input.size() / 2);
  std::string in(input);
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char buffer[1024];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    int error = errno;
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    if (result != static_cast<size_t>(-1)) continue;
    if (error == E2BIG && outPtr != buffer) continue;
    size_t skip = inputIsUtf8 ? Utf8CharLength(inPtr, inLeft) : 1;
    out += '?';
    inPtr += skip;
    inLeft -= skip;
  }
  char* outPtr = buffer;
  size_t outLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);  // what a stateful page still holds
  out.append(buffer, static_cast<size_t>(outPtr - buffer));
  return out;
}

}  // namespace

std::string LegacyToUtf8(std::string_view bytes, int codePage) {
  if (bytes.empty()) return {};
  iconv_t cd = Converters().Get(codePage, true);
  if (cd == kNoConverter) return std::string(bytes);
  return Convert(cd, bytes, false);
}

std::string Utf8ToLegacy(std::string_view utf8, int codePage) {
  if (utf8.empty()) return {};
  iconv_t cd = Converters().Get(codePage, false);
  if (cd == kNoConverter) return std::string(utf8);
  return Convert(cd, utf8, true);
}

}  // namespace platform
