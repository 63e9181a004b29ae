// Checks on paths that come from game data and scripts.
#pragma once
#include <string>

// False for a path that could leave the executable folder: a leading "/" or "\", ".." after the
// first character, any ".." component (with "/" or "\" as separator), ":", "%", ".\" or "./";
// in strict mode also "../" or "..\" anywhere. A name that merely begins with two dots and a
// letter ("..x") passes.
bool IsSafeRelativePath(const std::string& path, bool strict);
