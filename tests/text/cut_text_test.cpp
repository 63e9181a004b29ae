// Texts cut at every byte: the scanner, the parser, the conversions and the walk take each cut
// text without reading past it (the sanitizers watch) and always end.
#include <gtest/gtest.h>

#include "present/text/text_codes.h"
#include "present/text/text_conversions.h"
#include "data/save_stream.h"
#include "present/text/text_object.h"
#include "tests/text/text_fixture.h"

namespace {

using CutTexts = TextFixture;

// The text mixes plain ASCII, a newline, multibyte Japanese and many escape forms with signs,
// nested brackets and angle options, so the cuts land inside escapes, inside bracket arguments and
// in the middle of multibyte characters.
const std::string kWritten =
    "\\i[1]Welcome to the \\c[2]Grux\\c[0] demo!\nようこそ、\\r[湖,みずうみ]の村へ。\\sp[3]\\mx[-4]\\wE[3]\\E"
    "\\img[<CUT/X0-8/Y0-8>BasicData/icon001.png]\\isize[50]\\iS[1]\\cE[1]\\cS[2]\\sh+x\\f+[3]\\-[2]\\space[4]<C>\\.\\!\\^";

TEST_F(CutTexts, EveryCutOfAWrittenText) {
  std::vector<int> kinds, positions;
  // The cut runs up to and including the full size, so both the empty text and the whole text are
  // taken.
  for (size_t cut = 0; cut <= kWritten.size(); ++cut) {
    std::string text = kWritten.substr(0, cut);
    kinds.clear();
    positions.clear();
    TokenizeMessageCodes(text, false, kinds, positions);
    // A cut escape must never be reported at a position at or past the end of the cut text.
    for (int p : positions) EXPECT_LT(static_cast<size_t>(p), text.size());
    Parse(text);
    Parse(text, true);
  }
}

TEST_F(CutTexts, EveryCutOfAParsedText) {
  // The icon file is written and loaded so the image escape parses into a real code.
  WriteSolidPng("BasicData/icon001.png", 24, 24, 0xFFE04040);
  gTextResources.LoadMessageIcons();
  std::string parsed = Parse(kWritten);
  // The parsed text is cut at each byte, so cuts also fall inside the code sequences the parser
  // writes.
  for (size_t cut = 0; cut <= parsed.size(); ++cut) {
    std::string text = parsed.substr(0, cut);
    ConvertCodesToEscapes(text);
    ConvertCodesAndNewlinesToEscapes(text);
    RestoreBackslashCodes(text);
    UpgradeLegacyTextCodes(text);
    TextObject t;
    t.sourceText = text;
    int w = 0, h = 0;
    t.Measure(w, h);
    // A reveal count far beyond any cut text lets each render walk the whole text.
    t.revealed = 1e6;
    t.Render(true, 0, 1, 1);
    t.Render(true, 0.3, 2, 0.5);
    EXPECT_LE(static_cast<size_t>(t.position), text.size());
  }
}

}  // namespace
