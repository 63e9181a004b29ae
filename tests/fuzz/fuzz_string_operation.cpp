// The string operation's text walks over arbitrary bytes: removal and replacement always end,
// stay within their bounds, and give what the plain repeated search gives on texts without
// control codes; the character walk always moves forward and ends.
#include <cstdint>
#include <string>

#include "services/text_utils.h"
#include "interp/string_operation_internal.h"
#include "tests/fuzz/fuzz_text_seeds.h"

namespace {

std::string SearchAndRemoveEachTime(std::string text, const std::string& pattern) {
  for (int at; (at = FindInCodedText(text, pattern)) >= 0;) text.erase(static_cast<size_t>(at), pattern.size());
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteTextSeeds();
  return 0;
}

// First byte: the pattern's length (1..8); then the pattern; the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t patternLength = 1 + data[0] % 8;
  if (size < 1 + patternLength) return 0;
  std::string pattern(reinterpret_cast<const char*>(data + 1), patternLength);
  std::string text(reinterpret_cast<const char*>(data + 1 + patternLength), size - 1 - patternLength);

  std::string removed = RemoveEveryOccurrence(text, pattern);
  if (removed.size() > text.size()) __builtin_trap();
  bool plain = text.find('\x01') == std::string::npos && pattern.find('\x01') == std::string::npos;
  if (plain && text.size() <= 4096 && removed != SearchAndRemoveEachTime(text, pattern)) __builtin_trap();

  std::string replaced = text;
  if (!ReplaceEveryOccurrence(&replaced, pattern, "<>")) __builtin_trap();
  if (plain && replaced != ReplaceAll(text, pattern, "<>")) __builtin_trap();

  for (size_t pos = 0; pos < text.size();) {
    size_t n = StringCharacterLength(text, pos);
    if (n == 0) break;
    if (pos + n > text.size()) __builtin_trap();
    pos += n;
  }
  return 0;
}
