#include "services/path_utils.h"

bool IsSafeRelativePath(const std::string& path, bool strict) {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return false;
  if (path.find("..", 1) != std::string::npos) return false;
  for (const char* bad : {":", "%", ".\\", "./"})
    if (path.find(bad) != std::string::npos) return false;
  // Component by component with both separators: a bare ".." climbs out in either mode, while a
  // name that only begins with two dots ("..x") stays inside.
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  if (!strict) return true;
  return path.find("../") == std::string::npos && path.find("..\\") == std::string::npos;
}
