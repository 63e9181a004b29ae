// Finding font files for face names: private fonts of the game folder, the alias table of
// Windows face names, fontconfig, and per-character fallback faces.
#pragma once
#include <cstdint>
#include <string>

typedef struct FT_LibraryRec_* FT_Library;

namespace platform::fonts {

struct FaceFile {
  std::string path;
  int index = 0;
};

FT_Library Library();
// The font file of a face name; false when neither a private font, the alias table nor an
// installed family answers to it. With installedOnly an aliased face answers only when its
// target family is installed (no substitute).
bool ResolveFace(const std::string& face, FaceFile* out, bool installedOnly = false);
// Face names folded for comparison: full-width ASCII to half-width, lower case, no blanks.
std::string FoldFaceName(const std::string& face);
// A file with a glyph for `codepoint` (fontconfig's choice); false when none has it.
bool FallbackFaceFor(uint32_t codepoint, FaceFile* out);
// The fixed fallback order tried before asking fontconfig per character.
int FixedFallbackCount();
bool FixedFallback(int i, FaceFile* out);
void ShutdownFaces();
// Tests: while hidden, no face name, fallback or character finds a file, as on a system whose
// fontconfig knows no fonts.
void SetFontFilesHiddenForTests(bool hidden);

}  // namespace platform::fonts
