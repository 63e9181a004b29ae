#include "services/path_utils.h"

#include <algorithm>

#include "platform/dx_file.h"
#include "services/startup_facts.h"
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

namespace {

// Upper case with full-width Latin letters and signs taken as their ASCII forms, as a name test
// sees a path that a case-insensitive file system might match.
std::string FoldForNameTest(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 == 0xEF && i + 2 < text.size()) {
      auto b1 = static_cast<unsigned char>(text[i + 1]);
      auto b2 = static_cast<unsigned char>(text[i + 2]);
      unsigned cp = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
      if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && cp >= 0xFF01 && cp <= 0xFF5E) {
        char ascii = static_cast<char>(cp - 0xFEE0);
        out.push_back(ascii >= 'a' && ascii <= 'z' ? static_cast<char>(ascii - 'a' + 'A') : ascii);
        i += 2;
        continue;
      }
    }
    char c = text[i];
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return out;
}

bool NamesGameDataFile(const std::string& folded) {
  bool inBasicData = folded.find("BASICDATA\\") != std::string::npos || folded.find("BASICDATA/") != std::string::npos;
  return inBasicData && (folded.find(".DAT") != std::string::npos || folded.find(".PROJECT") != std::string::npos);
}

// The game file a path names by its text alone.
GameFile GameFileByName(std::string_view path) {
  const std::string folded = FoldForNameTest(path);
  if (NamesGameDataFile(folded)) return GameFile::kBasicData;
  const std::string extension = FoldForNameTest(gStartup.archiveExtension);
  if (!extension.empty() && folded.size() >= extension.size() &&
      folded.compare(folded.size() - extension.size(), extension.size(), extension) == 0)
    return GameFile::kArchive;
  return GameFile::kNone;
}

}  // namespace

GameFile GameFileAt(const std::string& path) {
  const bool absolute = !path.empty() && path[0] == '/';
  const std::string full = absolute ? path : gStartup.exeFolder + path;
  std::string_view written = path;
  if (absolute && written.compare(0, gStartup.exeFolder.size(), gStartup.exeFolder) == 0)
    written.remove_prefix(gStartup.exeFolder.size());
  GameFile named = GameFileByName(written);
  if (named != GameFile::kNone) return named;
  // The file layer matches each folder and name in any letter case: the file a write would
  // reach decides as well ("game" is the executable "Game" where no "game" exists).
  const std::string resolved = platform::ResolvePath(full);
  if (!gStartup.exePath.empty() &&
      (resolved == platform::ResolvePath(gStartup.exePath) || platform::SameFileOnDisk(resolved, gStartup.exePath)))
    return GameFile::kExecutable;
  const std::string base = platform::ResolvePath(gStartup.exeFolder);
  std::string_view tail = resolved;
  if (tail.compare(0, base.size(), base) == 0) tail.remove_prefix(base.size());
  return GameFileByName(tail);
}
