// Conversions between texts that hold control codes and plain texts.
#pragma once
#include <string>

// Writes the argument-free codes back as their escapes and removes the class-5 codes, so that a
// parsed text can serve as a file name, an address or a line of a file. Classes 3, 4 and 6 stay.
std::string ConvertCodesToEscapes(std::string text);
// The same, and every line break becomes the two characters "\n".
std::string ConvertCodesAndNewlinesToEscapes(std::string text);
// Literal-backslash codes become plain backslashes; nothing else changes.
std::string RestoreBackslashCodes(std::string text);
