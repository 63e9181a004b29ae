// Command 260 opens web addresses through the desktop; tests put a recorder in its place.
#pragma once
#include <string>

// nullptr restores the desktop's opener.
void SetInternetShellOpenForTests(bool (*open)(const std::string& address));
