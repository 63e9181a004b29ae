// A small bitmap face compiled into the program: printable ASCII on a 5 x 7 grid and a hollow
// box for every other character. It needs no file, no FreeType face and no fontconfig, so the
// texts that report a failure (the error overlay, the debug texts) can always be drawn.
#pragma once
#include <cstdint>

namespace platform::fonts {

constexpr int kBuiltinColumns = 5;
constexpr int kBuiltinRows = 7;
constexpr int kBuiltinAdvance = 6;  // columns and one blank column

// The glyph of `codepoint` as columns: bit r of column c set = pixel (c, r) inked. False (and
// the box) for a character the face does not hold.
bool BuiltinGlyphColumns(uint32_t codepoint, uint8_t columns[kBuiltinColumns]);
// The whole-number factor by which a font of `pixelSize` draws the grid (at least 1).
int BuiltinScale(int pixelSize);

}  // namespace platform::fonts
