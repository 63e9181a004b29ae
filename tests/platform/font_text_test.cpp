// Fonts: installed-face checks through the alias table, text drawing with an edge, widths,
// per-glyph fallback, grey bitmap fonts of a game and the UTF-8 character length.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/font_builtin.h"
#include "platform/font_face.h"
#include "tests/platform/graphics_test_support.h"

namespace {

TEST(FontFaceTest, WindowsFaceNamesMapToInstalledFamilies) {
  for (const char* face : {"\xef\xbc\xad\xef\xbc\xb3 \xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf",  // full-width MS Gothic
                           "MS Gothic", "\xef\xbc\xad\xef\xbc\xb3 \xef\xbc\xb0\xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf",
                           "MS UI Gothic", "\xef\xbc\xad\xef\xbc\xb3 \xe6\x98\x8e\xe6\x9c\x9d", "Meiryo",
                           "\xe3\x83\xa1\xe3\x82\xa4\xe3\x83\xaa\xe3\x82\xaa", "Arial", "Times New Roman", "Courier New",
                           "IPAGothic", "Liberation Sans"}) {
    EXPECT_EQ(DxCountFontFaces(face, -1), 1) << face;
  }
  EXPECT_EQ(DxCountFontFaces("No Such Face Anywhere", -1), 0);
  EXPECT_EQ(DxCountFontFaces("", -1), 0);
  EXPECT_EQ(DxCountFontFaces(nullptr, -1), 0);
}

TEST_F(ScreenTest, EdgedTextHasEdgePixelsOfTheEdgeColour) {
  int font = DxNewFont("MS Gothic", 24, 6, kDxFontEdge, -1, 2);
  ASSERT_GT(font, 0);
  EXPECT_EQ(DxIsFontValid(font), 1);
  EXPECT_EQ(DxFontUsesTextureCache(font), 1);
  Background(0, 0, 0);
  ASSERT_EQ(DxDrawTextWithFont(4, 4, "A", DxColorValue(255, 255, 255), font, DxColorValue(255, 0, 0)), 0);
  int edge = 0, body = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      Rgba p = Pixel(x, y);
      if (p.r == 255 && p.g == 0 && p.b == 0) ++edge;
      if (p.r == 255 && p.g == 255 && p.b == 255) ++body;
    }
  }
  EXPECT_GT(edge, 20);
  EXPECT_GT(body, 10);
  DxDeleteFont(font);
  EXPECT_EQ(DxIsFontValid(font), 0);
  EXPECT_EQ(DxDrawTextWithFont(4, 4, "A", 0, font, 0), -1);
}

TEST_F(ScreenTest, WidthIsTheSumOfTheAdvances) {
  for (int kind : {kDxFontPlain, kDxFontAntialias, kDxFontAntialiasEdge}) {
    int font = DxNewFont("Arial", 20, -1, kind);
    ASSERT_GT(font, 0);
    int a = DxTextWidthWithFont("A", -1, font), b = DxTextWidthWithFont("B", -1, font),
        c = DxTextWidthWithFont("C", -1, font);
    EXPECT_GT(a, 0);
    EXPECT_EQ(DxTextWidthWithFont("ABC", -1, font), a + b + c);
    EXPECT_EQ(DxTextWidthWithFont("ABC", 2, font), a + b);
  }
  DxDeleteAllFonts();
}

TEST_F(ScreenTest, MissingGlyphsFallBackToAFaceThatHasThem) {
  // A Western face has no kana; the glyph comes from a Japanese face.
  int font = DxNewFont("Arial", 20, -1, kDxFontAntialias);
  ASSERT_GT(font, 0);
  const char* kana = "\xe3\x81\x82";  // HIRAGANA A
  EXPECT_GT(DxTextWidthWithFont(kana, -1, font), 10);
  Background(0, 0, 0);
  DxDrawTextWithFont(0, 0, kana, DxColorValue(255, 255, 255), font);
  int lit = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) lit += Pixel(x, y).r > 128;
  }
  EXPECT_GT(lit, 10);
  // Unknown faces fall back to a default face instead of failing.
  EXPECT_GT(DxNewFont("No Such Face Anywhere", 16, -1), 0);
}

TEST_F(ScreenTest, ScaledAndRotatedTextDraws) {
  int font = DxNewFont("MS Gothic", 16, 6, kDxFontAntialias);
  Background(0, 0, 0);
  ASSERT_EQ(DxDrawTextScaledF(2, 2, 2.0, 2.0, "I", DxColorValue(0, 255, 0), font), 0);
  int tallest = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      if (Pixel(x, y).g > 128) tallest = y;
    }
  }
  EXPECT_GT(tallest, 18);  // twice a 16-pixel glyph reaches beyond row 18
  Background(0, 0, 0);
  ASSERT_EQ(DxDrawTextRotated(32, 32, 1.0, 1.0, 0, 0, 3.14159265 / 2, DxColorValue(0, 255, 0), font, 0, 0, "---"), 0);
  // Turned a quarter clockwise, the dashes run downwards from (32, 32), left of it.
  int below = 0, right = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      if (Pixel(x, y).g > 128) {
        below += y > 36;
        right += x > 36;
      }
    }
  }
  EXPECT_GT(below, 5);
  EXPECT_EQ(right, 0);
}

// Origins at and beyond the ends of the int range draw nothing on the screen (and must not
// overflow on the way).
TEST_F(ScreenTest, TextFarOutsideDrawsNothing) {
  int font = DxNewFont("MS Gothic", 16, -1, kDxFontEdge);
  ASSERT_GT(font, 0);
  Background(0, 0, 0);
  EXPECT_EQ(DxDrawTextWithFont(std::numeric_limits<int>::max() - 4, 0, "ABC", DxColorValue(255, 255, 255), font), 0);
  EXPECT_EQ(DxDrawTextWithFont(std::numeric_limits<int>::min(), 0, "ABC", DxColorValue(255, 255, 255), font), 0);
  EXPECT_EQ(DxDrawTextScaledF(3e9f, 2.f, 1.0, 1.0, "ABC", DxColorValue(255, 255, 255), font), 0);
  EXPECT_EQ(DxDrawTextScaledF(2.f, -3e9f, 1.0, 1.0, "ABC", DxColorValue(255, 255, 255), font), 0);
  int lit = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) lit += Pixel(x, y).r != 0;
  }
  EXPECT_EQ(lit, 0);
}

TEST_F(ScreenTest, DefaultFontDrawsAndMeasures) {
  DxSetDefaultFontSize(12);
  DxSetDefaultFontFace("MS Gothic");
  DxSetDefaultFontKind(0);
  EXPECT_GT(DxTextWidthDefault("Hello", -1), 0);
  Background(0, 0, 0);
  EXPECT_EQ(DxDrawTextFormatted(0, 0, DxColorValue(255, 255, 255), "%02d:%02d", 1, 2), 0);
  int lit = 0;
  for (int x = 0; x < 40; ++x) {
    for (int y = 0; y < 14; ++y) lit += Pixel(x, y).r == 255;
  }
  EXPECT_GT(lit, 10);
}

// With no font file anywhere a font of a face cannot be made, but the default font still draws
// and measures: with the compiled-in face, whose letters are told apart and whose other
// characters are boxes.
TEST_F(ScreenTest, WithoutFontFilesTheDefaultFontIsTheCompiledInFace) {
  struct Hidden {
    Hidden() { platform::fonts::SetFontFilesHiddenForTests(true); }
    ~Hidden() {
      platform::fonts::SetFontFilesHiddenForTests(false);
      DxDeleteAllFonts();
    }
  } hidden;
  DxDeleteAllFonts();
  EXPECT_EQ(DxNewFont("MS Gothic", 11, 5, 2), -1);
  EXPECT_EQ(DxCountFontFaces("Arial", -1), 0);
  DxSetDefaultFontFace("MS Gothic");
  DxSetDefaultFontSize(11);
  DxSetDefaultFontKind(2);
  using platform::fonts::kBuiltinAdvance;
  EXPECT_EQ(DxTextWidthDefault("Hello", -1), 5 * kBuiltinAdvance);
  EXPECT_EQ(DxTextWidthDefault("\xe6\x96\x87x", -1), 2 * kBuiltinAdvance);  // a box and a letter

  // Each letter's ink, drawn alone at the same place.
  auto ink = [&](const char* text) {
    Background(0, 0, 0);
    EXPECT_EQ(DxDrawTextDefault(2, 2, text, DxColorValue(255, 255, 255)), 0);
    std::string lit;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 12; ++x) lit.push_back(Pixel(x, y).r == 255 ? '#' : '.');
    return lit;
  };
  std::vector<std::string> seen;
  for (const char* letter : {"A", "B", "E", "F", "I", "l", "1", "0", "O", ".", ":"}) {
    std::string lit = ink(letter);
    EXPECT_GT(std::count(lit.begin(), lit.end(), '#'), 1) << letter;
    EXPECT_EQ(std::find(seen.begin(), seen.end(), lit), seen.end()) << letter << " looks like another letter";
    seen.push_back(lit);
  }
  EXPECT_EQ(ink(" "), std::string(16 * 12, '.'));
  // A size twice as large draws the grid doubled.
  DxSetDefaultFontSize(22);
  EXPECT_EQ(DxTextWidthDefault("Hello", -1), 10 * kBuiltinAdvance);
  Background(0, 0, 0);
  DxDrawTextDefault(0, 0, "|", DxColorValue(255, 255, 255));
  int tall = 0;
  for (int y = 0; y < 30; ++y) tall += Pixel(4, y).r == 255;
  EXPECT_EQ(tall, 2 * platform::fonts::kBuiltinRows);
}

// A font file of the game folder is usable by its family name (in any spelling the folding
// accepts) while it is registered, and unknown again after.
TEST_F(ScreenTest, GameFolderFontIsUsableByItsFamilyName) {
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  if (!in) GTEST_SKIP() << "no DejaVu Sans to rename";
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Rename the family in the name table (ASCII and UTF-16BE records), keeping every length.
  auto rename = [&bytes](const std::string& from, const std::string& to) {
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1)) {
      std::copy(to.begin(), to.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
  };
  auto wide = [](const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += std::string(1, '\0') + c;
    return out;
  };
  rename("DejaVu Sans", "Grux Tstfnt");
  rename(wide("DejaVu Sans"), wide("Grux Tstfnt"));
  std::string path = std::string(GRUX_BINARY_DIR) + "/game_folder_font.ttf";
  std::ofstream(path, std::ios::binary) << bytes;

  EXPECT_EQ(DxCountFontFaces("Grux Tstfnt", -1), 0);
  ASSERT_TRUE(platform::AddPrivateFontFile(path.c_str()));
  EXPECT_EQ(DxCountFontFaces("Grux Tstfnt", -1), 1);
  EXPECT_EQ(DxCountFontFaces("grux_TSTFNT", -1), 1);
  int font = DxNewFont("Grux Tstfnt", 20, -1, kDxFontAntialias);
  ASSERT_GT(font, 0);
  EXPECT_GT(DxTextWidthWithFont("AB", -1, font), 10);
  Background(0, 0, 0);
  DxDrawTextWithFont(2, 2, "AB", DxColorValue(255, 255, 255), font);
  int lit = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) lit += Pixel(x, y).r > 128;
  }
  EXPECT_GT(lit, 20);
  DxDeleteFont(font);
  platform::RemovePrivateFonts();
  EXPECT_EQ(DxCountFontFaces("Grux Tstfnt", -1), 0);
  std::remove(path.c_str());
}

// A game's own bitmap font with 2- or 4-bit grey pixels draws the coverage of its 8-bit twin:
// rows are unpacked by their bit depth and pitch (5 pixels take 2, 3 or 5 bytes), and the top
// level of each depth is full coverage.
TEST_F(ScreenTest, GreyBitmapFontsOfEachDepthDrawTheSameCoverage) {
  // The glyph's levels in quarters of full coverage: exactly 85 x level at every depth.
  const int kLevels[6][5] = {{0, 1, 2, 3, 3}, {3, 2, 1, 0, 1}, {1, 1, 3, 3, 0},
                             {2, 0, 2, 0, 3}, {3, 3, 3, 3, 3}, {0, 2, 0, 2, 0}};
  auto writeFont = [&](int bits, const std::string& family, const std::string& path) {
    char hex[4];
    std::string bdf = "STARTFONT 2.1\nFONT -grux-" + family + "-medium-r-normal--8-80-75-75-c-60-iso10646-1\n";
    bdf += "SIZE 8 75 75 " + std::to_string(bits) + "\nFONTBOUNDINGBOX 5 8 0 0\nSTARTPROPERTIES 6\n";
    bdf += "FAMILY_NAME \"" + family + "\"\nPIXEL_SIZE 8\nFONT_ASCENT 8\nFONT_DESCENT 0\n";
    bdf += "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 1\n";
    bdf += "STARTCHAR A\nENCODING 65\nSWIDTH 750 0\nDWIDTH 6 0\nBBX 5 6 0 2\nBITMAP\n";
    const int top = (1 << bits) - 1;
    for (const auto& row : kLevels) {
      std::vector<uint8_t> bytes((5 * bits + 7) / 8, 0);
      for (int x = 0; x < 5; ++x) {
        const int bit = x * bits;
        bytes[bit / 8] |= static_cast<uint8_t>((row[x] * top / 3) << (8 - bits - bit % 8));
      }
      for (uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        bdf += hex;
      }
      bdf += "\n";
    }
    bdf += "ENDCHAR\nENDFONT\n";
    std::ofstream(path, std::ios::binary) << bdf;
  };
  struct Depth {
    int bits;
    unsigned char mode;
    int pitch;
  } depths[] = {{2, FT_PIXEL_MODE_GRAY2, 2}, {4, FT_PIXEL_MODE_GRAY4, 3}, {8, FT_PIXEL_MODE_GRAY, 5}};
  struct PrivateFonts {
    ~PrivateFonts() { platform::RemovePrivateFonts(); }
  } privateFonts;
  std::vector<std::vector<int>> drawn;
  for (const Depth& d : depths) {
    SCOPED_TRACE(d.bits);
    const std::string family = "Grux Grey" + std::to_string(d.bits);
    const std::string path = std::string(GRUX_BINARY_DIR) + "/grey" + std::to_string(d.bits) + ".bdf";
    writeFont(d.bits, family, path);
    // The font's bitmap really is of the depth meant.
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(platform::fonts::Library(), path.c_str(), 0, &face), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 8), 0);
    ASSERT_EQ(FT_Load_Char(face, 'A', FT_LOAD_DEFAULT), 0);
    EXPECT_EQ(face->glyph->bitmap.pixel_mode, d.mode);
    EXPECT_EQ(face->glyph->bitmap.pitch, d.pitch);
    FT_Done_Face(face);

    ASSERT_TRUE(platform::AddPrivateFontFile(path.c_str()));
    const int font = DxNewFont(family.c_str(), 8, -1, kDxFontAntialias);
    ASSERT_GT(font, 0);
    EXPECT_EQ(DxTextWidthWithFont("AA", -1, font), 12);
    Background(0, 0, 0);
    ASSERT_EQ(DxDrawTextWithFont(2, 2, "AA", DxColorValue(255, 255, 255), font), 0);
    std::vector<int> pixels;
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 18; ++x) pixels.push_back(Pixel(x, y).g);
    }
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 5; ++x) EXPECT_NEAR(Pixel(2 + x, 2 + y).g, 85 * kLevels[y][x], 1) << x << "," << y;
    }
    drawn.push_back(pixels);
    DxDeleteFont(font);
    platform::RemovePrivateFonts();
    std::remove(path.c_str());
  }
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0], drawn[2]);
  EXPECT_EQ(drawn[1], drawn[2]);
}

TEST(CharByteCountTest, Utf8AndLegacyLeadBytes) {
  EXPECT_EQ(DxCharByteCount("a", 65001), 1);
  EXPECT_EQ(DxCharByteCount("\xc3\xa9", 65001), 2);
  EXPECT_EQ(DxCharByteCount("\xe3\x81\x82", 65001), 3);
  EXPECT_EQ(DxCharByteCount("\xf0\x9f\x98\x80", 65001), 4);
  EXPECT_EQ(DxCharByteCount("\xe3\x81", 65001), 2);  // cut short by the terminator
  EXPECT_EQ(DxCharByteCount("\x80", 65001), 1);
  EXPECT_EQ(DxCharByteCount("", 65001), 0);
  EXPECT_EQ(DxCharByteCount("\x82\xa0", 932), 2);
  EXPECT_EQ(DxCharByteCount("\xb1", 932), 1);
}

}  // namespace
