// Face names to font files. Games name Windows faces, in full-width or half-width spelling; the
// alias table maps them to installed families (IPA for Japanese, Liberation for Western faces).
#include "platform/font_face.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <unordered_map>
#include <vector>

#include "platform/dx_graphics.h"

namespace platform::fonts {

namespace {

// The FreeType library, made on the first call to Library() and kept from then on; when
// initialisation fails it stays null, so each later call tries again.
FT_Library gLibrary = nullptr;
// Filled by AddPrivateFontFile and searched first by ResolveFace, so a font shipped in the game
// folder wins over the alias table and installed families.
std::map<std::string, FaceFile>* gPrivate = nullptr;            // folded family -> file
// Failures are cached as well: an entry whose path is empty records that fontconfig had no file
// for that codepoint, so the lookup is not repeated.
std::unordered_map<uint32_t, FaceFile>* gFallbackCache = nullptr;  // codepoint -> file
// Built on the first FixedFallbackCount call and holding only the listed families that are
// installed; ShutdownFaces frees it, so the next count rebuilds it.
std::vector<FaceFile>* gFixedFallbacks = nullptr;
bool gFilesHidden = false;

// ResolveFace compares a folded face name against `folded` and asks fontconfig for `family` in its
// place.
struct Alias {
  const char* folded;  // as FoldFaceName leaves it
  const char* family;
};
// Folded names: lower-case ASCII, full-width letters folded, blanks removed.
const Alias kAliases[] = {
    {"msgothic", "IPAGothic"},          {"ms\xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf", "IPAGothic"},
    {"mspgothic", "IPAPGothic"},        {"msp\xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf", "IPAPGothic"},
    {"msuigothic", "IPAPGothic"},       {"msmincho", "IPAMincho"},
    {"ms\xe6\x98\x8e\xe6\x9c\x9d", "IPAMincho"},
    {"mspmincho", "IPAPMincho"},        {"msp\xe6\x98\x8e\xe6\x9c\x9d", "IPAPMincho"},
    {"meiryo", "IPAPGothic"},           {"meiryoui", "IPAPGothic"},
    {"\xe3\x83\xa1\xe3\x82\xa4\xe3\x83\xaa\xe3\x82\xaa", "IPAPGothic"},
    {"yugothic", "IPAPGothic"},         {"\xe6\xb8\xb8\xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf", "IPAPGothic"},
    {"yumincho", "IPAPMincho"},         {"\xe6\xb8\xb8\xe6\x98\x8e\xe6\x9c\x9d", "IPAPMincho"},
    {"arial", "Liberation Sans"},       {"helvetica", "Liberation Sans"},
    {"tahoma", "Liberation Sans"},      {"verdana", "DejaVu Sans"},
    {"segoeui", "Liberation Sans"},     {"timesnewroman", "Liberation Serif"},
    {"times", "Liberation Serif"},      {"couriernew", "Liberation Mono"},
    {"courier", "Liberation Mono"},     {"consolas", "Liberation Mono"},
};

// Fontconfig returns its best font even when the family is missing. With exact, the file counts
// only when one of the match's family names folds to the same string as `family`: asking
// "Liberation Sans" folds to "liberationsans", the same as the matched family, so it passes.
// Without exact, any matched file is taken. `out` is written only on success.
bool MatchFamily(const std::string& family, FaceFile* out, bool exact) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(""));
  if (pattern == nullptr) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // Both substitution steps run before FcFontMatch so that the pattern carries the defaults
  // matching needs.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return false;
  bool ok = false;
  FcChar8* file = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    ok = !exact;
    std::string folded = FoldFaceName(family);
    FcChar8* name = nullptr;
    // The loop condition contains `exact`, so without it the family names are never read and `ok`
    // is already true.
    for (int i = 0; exact && FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
      if (FoldFaceName(reinterpret_cast<const char*>(name)) == folded) ok = true;
    }
    if (ok) {
      int index = 0;
      // The index selects a face inside a collection file; it stays 0 when the match has none.
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      out->path = reinterpret_cast<const char*>(file);
      out->index = index;
    }
  }
  // `file` points into `match`, so it is copied into out->path before `match` is destroyed.
  FcPatternDestroy(match);
  return ok;
}

}  // namespace

FT_Library Library() {
  if (gLibrary == nullptr && FT_Init_FreeType(&gLibrary) != 0) gLibrary = nullptr;
  return gLibrary;
}

// Worked example: "MS Gothic" and "ms_gothic" both fold to "msgothic", and "Times New-Roman" folds
// to "timesnewroman".
std::string FoldFaceName(const std::string& face) {
  std::string out;
  for (size_t i = 0; i < face.size();) {
    unsigned char c = static_cast<unsigned char>(face[i]);
    // Full-width ASCII U+FF01..U+FF5E (EF BC 81..EF BD 9E) and the ideographic space U+3000.
    if (c == 0xEF && i + 2 < face.size()) {
      unsigned char b1 = static_cast<unsigned char>(face[i + 1]), b2 = static_cast<unsigned char>(face[i + 2]);
      // Example: bytes EF BC A1 give 0xF000 | (0x3C << 6) | 0x21 = 0xFF21, which maps to 'A' and
      // is then lowered to 'a'.
      uint32_t cp = ((c & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
      if (cp >= 0xFF01 && cp <= 0xFF5E) {
        char ascii = static_cast<char>(cp - 0xFF01 + 0x21);
        if (ascii >= 'A' && ascii <= 'Z') ascii = static_cast<char>(ascii - 'A' + 'a');
        out.push_back(ascii);
        i += 3;
        continue;
      }
    }
    // The ideographic space is dropped, as ASCII blanks are below.
    if (c == 0xE3 && i + 2 < face.size() && static_cast<unsigned char>(face[i + 1]) == 0x80 &&
        static_cast<unsigned char>(face[i + 2]) == 0x80) {
      i += 3;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '_' || c == '-') {
      ++i;
      continue;
    }
    // Any other byte, including the bytes of other UTF-8 characters, is copied unchanged; only A-Z
    // is lowered.
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c));
    ++i;
  }
  return out;
}

// Order of lookup: private fonts, then the alias table, then an exact installed family. A name
// outside the alias table fails when no installed family matches it exactly, even where fontconfig
// would substitute.
bool ResolveFace(const std::string& face, FaceFile* out, bool installedOnly) {
  if (face.empty() || gFilesHidden) return false;
  std::string folded = FoldFaceName(face);
  if (gPrivate != nullptr) {
    auto it = gPrivate->find(folded);
    if (it != gPrivate->end()) {
      *out = it->second;
      return true;
    }
  }
  for (const Alias& alias : kAliases) {
    if (folded == alias.folded) {
      // The first alias row that matches decides the result; the plain lookup at the end is not
      // tried for an aliased name.
      return MatchFamily(alias.family, out, true) || (!installedOnly && MatchFamily(alias.family, out, false));
    }
  }
  // The unfolded name is passed on, since MatchFamily folds both sides itself.
  return MatchFamily(face, out, true);
}

int FixedFallbackCount() {
  if (gFixedFallbacks == nullptr) {
    gFixedFallbacks = new std::vector<FaceFile>();
    for (const char* family : {"IPAGothic", "Liberation Sans", "DejaVu Sans"}) {
      FaceFile file;
      if (MatchFamily(family, &file, true)) gFixedFallbacks->push_back(file);
    }
  }
  return static_cast<int>(gFixedFallbacks->size());
}

bool FixedFallback(int i, FaceFile* out) {
  // Calling FixedFallbackCount here builds the list when needed, so index 0 can be asked for
  // without counting first.
  if (gFilesHidden || i < 0 || i >= FixedFallbackCount()) return false;
  *out = (*gFixedFallbacks)[i];
  return true;
}

// The match is accepted only when its character set holds the codepoint, because fontconfig
// answers with some font even when none has the character.
bool FallbackFaceFor(uint32_t codepoint, FaceFile* out) {
  if (gFilesHidden) return false;
  if (gFallbackCache == nullptr) gFallbackCache = new std::unordered_map<uint32_t, FaceFile>();
  auto it = gFallbackCache->find(codepoint);
  if (it != gFallbackCache->end()) {
    *out = it->second;
    return !out->path.empty();
  }
  // `found` stays empty on every failure path, and that empty entry is what gets cached below.
  FaceFile found;
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* charset = FcCharSetCreate();
  if (pattern != nullptr && charset != nullptr) {
    FcCharSetAddChar(charset, codepoint);
    FcPatternAddCharSet(pattern, FC_CHARSET, charset);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match != nullptr) {
      FcCharSet* has = nullptr;
      FcChar8* file = nullptr;
      if (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar(has, codepoint) &&
          FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        found.path = reinterpret_cast<const char*>(file);
        int index = 0;
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        found.index = index;
      }
      FcPatternDestroy(match);
    }
  }
  // Freed whichever branch ran; either may be null when its creation failed.
  if (charset != nullptr) FcCharSetDestroy(charset);
  if (pattern != nullptr) FcPatternDestroy(pattern);
  (*gFallbackCache)[codepoint] = found;
  *out = found;
  return !found.path.empty();
}

void SetFontFilesHiddenForTests(bool hidden) { gFilesHidden = hidden; }

// The private-font map and the FreeType library are left as they are.
void ShutdownFaces() {
  delete gFallbackCache;
  gFallbackCache = nullptr;
  delete gFixedFallbacks;
  gFixedFallbacks = nullptr;
}

}  // namespace platform::fonts

namespace platform {

// Face 0 is opened first only to learn how many faces the file holds; each face is then opened in
// turn and registered under its folded family name, a later face with the same folded name
// replacing an earlier one. True only when at least one face had a family name.
bool AddPrivateFontFile(const char* path) {
  using namespace platform::fonts;
  if (path == nullptr || Library() == nullptr) return false;
  FT_Face face = nullptr;
  if (FT_New_Face(Library(), path, 0, &face) != 0) return false;
  long count = face->num_faces;
  FT_Done_Face(face);
  if (gPrivate == nullptr) gPrivate = new std::map<std::string, FaceFile>();
  bool any = false;
  // At most 64 faces of one file are registered.
  for (long i = 0; i < count && i < 64; ++i) {
    if (FT_New_Face(Library(), path, i, &face) != 0) continue;
    if (face->family_name != nullptr) {
      (*gPrivate)[FoldFaceName(face->family_name)] = FaceFile{path, static_cast<int>(i)};
      any = true;
    }
    FT_Done_Face(face);
  }
  // Also known to fontconfig, so that per-character fallback can find it.
  FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path));
  return any;
}

// The fallback caches are dropped too, since entries found through fontconfig may name the files
// just cleared from it.
void RemovePrivateFonts() {
  delete platform::fonts::gPrivate;
  platform::fonts::gPrivate = nullptr;
  FcConfigAppFontClear(nullptr);
  platform::fonts::ShutdownFaces();
}

}  // namespace platform
