// Placeholder until the table is filled: every key reads as itself.
#include "dict/message_dictionary.h"

std::atomic<int> gLanguage{0};

std::string LookupMessage(std::string_view key) { return std::string(key); }

std::u16string LookupMessageWide(std::string_view key) {
  std::u16string out;
  for (size_t i = 0; i < key.size();) {
    unsigned char c = static_cast<unsigned char>(key[i]);
    char32_t cp = c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) cp = c & (0x3F >> extra);
    ++i;
    for (int k = 0; k < extra && i < key.size(); ++k, ++i) cp = (cp << 6) | (key[i] & 0x3F);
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
