// The built-in message table: plain data, one entry per Japanese key.
#pragma once
#include <span>
#include <string_view>

struct MessageEntry {
  std::string_view key;      // the Japanese text, which is also the lookup key (UTF-8)
  std::string_view english;  // its English text, with the key's conversions in the same order
};

// Every entry, in no particular order; keys are unique.
std::span<const MessageEntry> MessageTable();
