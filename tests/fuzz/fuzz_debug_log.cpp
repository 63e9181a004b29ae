// The debug log's text handling over arbitrary bytes in each legacy code page: the visible end and
// the cut starts stay on character boundaries inside the text, the line-end pass only drops CRs,
// and the window's wrapped rows give back the text, each row starting at a character.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/debug_window.h"
#include "platform/back_buffer.h"
#include "platform/dx_graphics.h"
#include "services/text_utils.h"

namespace {
int gWrapFont = -1;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::GraphicsStart(64, 64);
  gWrapFont = DxNewFont("", 12, -1, kDxFontPlain);
  return 0;
}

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

  // Rows are views of the text in order: between two lines lies one LF; within a line a row
  // starts where the last one ended, at a character start, and holds something. The window
  // wraps at most 2000 bytes.
  const std::string_view shown = text.substr(0, 2000);
  const std::vector<std::string_view> rows = WrapLogRows(shown, gWrapFont, 1 + data[1] % 200);
  size_t at = 0;
  std::string_view line;
  size_t charAt = 0;  // in `line`
  for (size_t i = 0; i < rows.size(); ++i) {
    const size_t start = static_cast<size_t>(rows[i].data() - shown.data());
    const bool newLine = i == 0 || (start == at + 1 && shown[at] == '\n');
    if (newLine) {
      if (start != (i == 0 ? 0 : at + 1)) std::abort();
      line = shown.substr(start, shown.find('\n', start) - start);
      charAt = 0;
    } else {
      if (start != at || rows[i].empty()) std::abort();
      const size_t offset = start - static_cast<size_t>(line.data() - shown.data());
      while (charAt < offset) charAt += Utf8CharLength(line, charAt);
      if (charAt != offset) std::abort();
    }
    if (rows[i].find('\n') != std::string_view::npos) std::abort();
    at = start + rows[i].size();
  }
  if (!shown.empty() && at + (shown.back() == '\n' ? 1 : 0) != shown.size()) std::abort();
  return 0;
}
