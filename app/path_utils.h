// Checks on paths that come from game data and scripts.
#pragma once
#include <string>

// False for a path that could leave the executable folder: a leading "/", "\", "//" or two
// backslashes, ".." after the first character, ":", "%", ".\" or "./"; in strict mode also
// "../" or "..\" anywhere, and any ".." component once "\" is read as "/". A name that merely
// begins with two dots and a letter ("..x") passes.
bool IsSafeRelativePath(const std::string& path, bool strict);
