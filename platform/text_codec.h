// Legacy Windows code pages through iconv (CP932 for Japanese, never SHIFT_JIS, so that 0x5C
// stays a backslash). Characters that cannot be converted become "?".
#pragma once
#include <string>
#include <string_view>

namespace platform {

// `codePage` is a Windows code page number (932, 936, 949, 950, 1250..1258). An unknown code
// page, or 65001, gives the bytes back unchanged.
std::string LegacyToUtf8(std::string_view bytes, int codePage);
std::string Utf8ToLegacy(std::string_view utf8, int codePage);

}  // namespace platform
