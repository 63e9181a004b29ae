// Every key text of the game's archives in one place: the three archive kinds, the key-file
// format and its locator. Archives packed with other key texts cannot be opened.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The key text of an archive kind by the start-up probe's result (10, 11, 12 for kinds 0, 300,
// 314); empty for any other result. Built at run time; the text is never stored whole.
std::string BuildArchiveKindKeyText(int probeResult);

// The key file: a 16-byte header (seed, extension index 0..7, key length <= 128) and a body whose
// bytes 16..303 are scrambled with the runtime's generator seeded with the header's seed byte.
// After descrambling, the byte at kKeyFileCheckOffset holds kKeyFileCheckValue and the key text's
// bytes lie at 32, 34, 36, ...
constexpr size_t kKeyFileHeaderSize = 16;
constexpr size_t kKeyFileSize = 304;
constexpr size_t kKeyFileCheckOffset = 21;
constexpr uint8_t kKeyFileCheckValue = 0x6B;
constexpr size_t kKeyFileTextStart = 32;
constexpr size_t kKeyFileTextMax = 128;

extern const char* const kKeyFileNames[5];
extern const char* const kKeyFileExtensions[8];

// Finds the key file in the data folder (where 0) or the executable folder (where -1) and returns
// its key text; empty when there is none or it fails its check. Sets *extension (with its dot)
// to the archive extension the file selects.
std::string LocateArchiveKeyFile(int where, std::string* extension);
