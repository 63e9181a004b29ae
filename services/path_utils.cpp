#include "services/path_utils.h"

#include <algorithm>

#include "services/text_utils.h"

namespace {
bool IsSeparator(char c) { return c == '/' || c == '\\'; }
}  // namespace

bool IsSafeRelativePath(std::string_view path, const PathRule& rule) {
  using DoubleDots = PathRule::DoubleDots;
  if (path.size() > rule.maxLength) return false;
  if (path.empty()) return !rule.nonEmpty;
  if (rule.utf8 && !IsValidUtf8(path)) return false;
  for (size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (c == 0 || c == ':') return false;
    if (rule.noControlBytes && (c < 0x20 || c == 0x7F)) return false;
    if (rule.noPercent && c == '%') return false;
    if (IsSeparator(path[i])) {
      if (i == 0 || rule.singleName) return false;
      if (rule.noDotBeforeSeparator && path[i - 1] == '.') return false;
    }
    if (c == '.' && i + 1 < path.size() && path[i + 1] == '.' &&
        (rule.doubleDots == DoubleDots::kAnywhere || (rule.doubleDots == DoubleDots::kAfterFirstChar && i > 0)))
      return false;
  }
  if (rule.noTrailingSeparator && IsSeparator(path.back())) return false;
  // Component by component: a bare ".." climbs out, while a name that only begins or ends with
  // two dots ("..x") stays inside.
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") return false;
    if (rule.noDotComponents && part == ".") return false;
    if (rule.noEmptyComponents && part.empty() && end != path.size()) return false;
    start = end + 1;
  }
  return true;
}

bool IsSafeRelativePath(const std::string& path, bool /*strict*/) {
  return IsSafeRelativePath(std::string_view(path), kScriptPathRule);
}

bool DownloadFolderFromText(const std::string& text, std::string* folder) {
  if (!IsSafeRelativePath(text, kScriptPathRule)) return false;
  if (!folder) return true;
  *folder = text;
  std::replace(folder->begin(), folder->end(), '\\', '/');
  return true;
}
