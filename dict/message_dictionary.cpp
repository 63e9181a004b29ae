#include "dict/message_dictionary.h"

#include <algorithm>
#include <vector>

#include "dict/message_table.h"

std::atomic<int> gLanguage{1};

namespace {

// Sorted view of the table, built once on first use (a function-local static is initialised
// exactly once even when the main thread and the download worker race to it). Immutable afterwards,
// so lookups need no lock; the language is read once per call, so a switch never tears a result.
const std::vector<const MessageEntry*>& SortedEntries() {
  static const std::vector<const MessageEntry*> sorted = [] {
    std::vector<const MessageEntry*> entries;
    std::span<const MessageEntry> table = MessageTable();
    entries.reserve(table.size());
    for (const MessageEntry& entry : table) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(),
              [](const MessageEntry* a, const MessageEntry* b) { return a->key < b->key; });
    return entries;
  }();
  return sorted;
}

// The text of the key in the current language, or the not-found text.
std::string_view Resolve(std::string_view key) {
  const int language = gLanguage.load(std::memory_order_acquire);
  if (language != 0 && language != 1) return kMessageNotFound;
  const std::vector<const MessageEntry*>& entries = SortedEntries();
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const MessageEntry* entry, std::string_view k) { return entry->key < k; });
  if (it == entries.end() || (*it)->key != key) return kMessageNotFound;
  return language == 0 ? (*it)->key : (*it)->english;
}

// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD (the table itself is well-formed).
std::u16string DecodeUtf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t cp = lead;
    if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      cp = lead & 0x07;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      cp = lead & 0x0F;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      cp = lead & 0x1F;
    } else if (lead >= 0x80) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool ok = j + extra <= text.size();
    for (int k = 0; ok && k < extra; ++k, ++j) {
      const unsigned char c = static_cast<unsigned char>(text[j]);
      if ((c & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok || (extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i = j;
  }
  return out;
}

}  // namespace

std::string LookupMessage(std::string_view key) { return std::string(Resolve(key)); }

std::u16string LookupMessageWide(std::string_view key) { return DecodeUtf8ToUtf16(Resolve(key)); }
