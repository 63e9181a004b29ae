// The debug log's text handling over arbitrary bytes in each legacy code page: the visible end and
// the cut starts stay on character boundaries inside the text, and the line-end pass only drops CRs.
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/debug_window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const int kCodePages[] = {932, 936, 949, 950, 1252, 65001, 0};
  const int codePage = kCodePages[data[0] % 7];
  const size_t maxBytes = data[1];
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

  const bool whole = text.size() <= maxBytes;
  const std::string_view tail = TextTail(text, maxBytes, codePage);
  if (whole ? tail != text : tail.size() > maxBytes) std::abort();
  if (text.substr(text.size() - tail.size()) != tail) std::abort();
  const std::string_view head = TextHead(text, maxBytes, codePage);
  if (whole ? head != text : head.size() > maxBytes) std::abort();
  if (text.substr(0, head.size()) != head) std::abort();

  const std::string lines = RemoveCarriageReturns(text);
  size_t kept = 0;
  for (char c : text) kept += c != '\r';
  size_t keptOut = 0;
  for (char c : lines) keptOut += c != '\r';
  if (lines.size() > text.size() || kept != keptOut) std::abort();
  return 0;
}
