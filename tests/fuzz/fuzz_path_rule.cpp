// Fuzzes the relative-path check with every kind of path the program takes: whatever a rule
// accepts stays inside the folder it is joined to, read as the file layer reads it, and keeps
// each of the rule's own refusals.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/path_layer.h"
#include "services/path_utils.h"

namespace {

const std::string kRoot = "/grux_fuzz/game";

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Lead bytes with the continuation bytes they announce, nothing else above 0x7F.
bool WellFormedUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t follow;
    if (lead < 0x80) {
      follow = 0;
    } else if ((lead & 0xE0) == 0xC0) {
      follow = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      follow = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      follow = 3;
    } else {
      return false;
    }
    if (text.size() - i <= follow) return false;
    for (size_t k = 1; k <= follow; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += follow + 1;
  }
  return true;
}

// The checks every rule makes: the path names nothing outside the folder.
void CheckStaysInside(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) __builtin_trap();  // the system would cut it there
  if (path.find(':') != std::string_view::npos) __builtin_trap();   // a drive or a stream
  if (!path.empty() && IsSeparator(path.front())) __builtin_trap();
  // Joined and folded as the file layer does ("\" as "/", "." and ".." by text).
  const std::string joined = platform::NormalizePath(kRoot + "/" + std::string(path));
  if (!platform::FolderHolds(kRoot, joined)) __builtin_trap();
  // No component climbs above the folder on the way, even where a later one comes back down.
  int depth = 0;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == ".." && --depth < 0) __builtin_trap();
    if (!part.empty() && part != "." && part != "..") ++depth;
    start = end + 1;
  }
}

// The refusals that are the rule's own.
void CheckRefusals(std::string_view path, const PathRule& rule) {
  using DoubleDots = PathRule::DoubleDots;
  if (path.size() > rule.maxLength) __builtin_trap();
  if (rule.nonEmpty && path.empty()) __builtin_trap();
  if (rule.singleName && path.find_first_of("/\\") != std::string_view::npos) __builtin_trap();
  if (rule.noTrailingSeparator && !path.empty() && IsSeparator(path.back())) __builtin_trap();
  if (rule.noPercent && path.find('%') != std::string_view::npos) __builtin_trap();
  if (rule.doubleDots == DoubleDots::kAnywhere && path.find("..") != std::string_view::npos) __builtin_trap();
  if (rule.doubleDots == DoubleDots::kAfterFirstChar && path.find("..", 1) != std::string_view::npos) __builtin_trap();
  if (rule.noDotBeforeSeparator && (path.find("./") != std::string_view::npos || path.find(".\\") != std::string_view::npos))
    __builtin_trap();
  if (rule.utf8 && !WellFormedUtf8(path)) __builtin_trap();
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (rule.noDotComponents && part == ".") __builtin_trap();
    if (rule.noEmptyComponents && part.empty() && end != path.size()) __builtin_trap();
    start = end + 1;
  }
  for (char c : path) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (rule.noControlBytes && (byte < 0x20 || byte == 0x7F)) __builtin_trap();
  }
}

void WriteSeeds(const std::string& folder) {
  std::string deep;
  while (deep.size() < 4100) deep += "d/";
  const std::string seeds[] = {"save/a.txt", "a\\b.txt", "..x", "a..b/c", "./a", "a/./b", "%TEMP%/x",
                               "\xC3\xBC.txt", "\xC3.txt", "a//b/", std::string("..\0/x", 5), "C:/x",
                               "dl/\x01name", deep, deep.substr(0, 4094) + "x"};
  int n = 0;
  for (const std::string& seed : seeds)
    std::ofstream(folder + "/path_" + std::to_string(n++), std::ios::binary) << seed;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("GRUX_FUZZ_SEED_DIR")) WriteSeeds(folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const PathRule rules[] = {kScriptPathRule, kSaveFileRule, kArchiveEntryRule, kDownloadNameRule};
  for (const PathRule& rule : rules) {
    if (!IsSafeRelativePath(path, rule)) continue;
    CheckStaysInside(path);
    CheckRefusals(path, rule);
  }
  // The overload the script commands call answers as the script rule does.
  if (IsSafeRelativePath(std::string(path), true) != IsSafeRelativePath(path, kScriptPathRule)) __builtin_trap();
  return 0;
}
