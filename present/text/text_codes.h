// Control codes inside texts: 0x01, a class byte (offset of the code's last byte), the code
// byte and its argument bytes. The parser writes them, the renderer and converters read them.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The code bytes (third byte of a code).
enum TextControlCode : unsigned char {
  kCodeBackslash = 0x01,
  kCodeColour = 0x02,
  kCodeFontSize = 0x03,
  kCodeLineHeight = 0x04,
  kCodeEdgeOn = 0x05,
  kCodeEdgeOff = 0x06,
  kCodeLetterSpacing = 0x07,
  kCodeRuby = 0x09,
  kCodeInstantEnd = 0x0b,
  kCodeSpeed = 0x0c,
  kCodeShortWait = 0x0e,
  kCodeKeyWait = 0x0f,
  kCodeCloseWhenShown = 0x10,
  kCodeFontSlot = 0x11,
  kCodeLineSpacing = 0x12,
  kCodeAlignLeft = 0x13,
  kCodeAlignCentre = 0x14,
  kCodeAlignRight = 0x15,
  kCodeIcon = 0x16,
  kCodeImage = 0x17,
  kCodeMoveX = 0x18,
  kCodeMoveY = 0x19,
  kCodeSmoothOn = 0x1a,
  kCodeSmoothOff = 0x1b,
  kCodePenX = 0x1d,
  kCodePenY = 0x1e,
  kCodeIconNearest = 0x1f,
  kCodeInstantStart = 0x20,
  kCodeEdgeColour = 0x21,
  kCodeImageNearest = 0x22,
  kCodeEdgeWidth = 0x23,
  kCodeShadowColour = 0x24,
  kCodeIconScale = 0x25,
  kCodeLineStartX = 0x26,
  kCodeFontSizeChange = 0x27,
  kCodeShadowOn = 0x28,
  kCodeShadowOff = 0x29,
};

// What TokenizeMessageCodes lists (see the scanner for where each is found).
enum MessageTokenKind : int {
  kTokenBackslashPair = 1,
  kTokenUnknownEscape = 2,
  kTokenVariable = 10,  // 11..19: reserve sets 1..9
  kTokenString = 20,
  kTokenSelf = 30,
  kTokenCommonSelf = 31,
  kTokenSystem = 40,
  kTokenSystemString = 41,
  kTokenUserDb = 50,
  kTokenChangeableDb = 51,
  kTokenSystemDb = 52,
  kTokenCarriageReturn = 100,
  kTokenColour = 101,
  kTokenFont = 102,
  kTokenFontSize = 103,
  kTokenLineHeight = 104,
  kTokenEdgeOn = 105,
  kTokenEdgeOff = 106,
  kTokenLetterSpacing = 107,
  kTokenRuby = 108,
  kTokenInstantStart = 112,
  kTokenInstantEnd = 113,
  kTokenSpeed = 114,
  kTokenShortWait = 116,
  kTokenKeyWait = 117,
  kTokenCloseWhenShown = 120,
  kTokenLineSpacing = 122,
  kTokenAlignLeft = 123,
  kTokenAlignCentre = 124,
  kTokenAlignRight = 125,
  kTokenIcon = 126,
  kTokenImage = 127,
  kTokenMoveX = 130,
  kTokenMoveY = 131,
  kTokenSmoothOn = 132,
  kTokenSmoothOff = 133,
  kTokenPenX = 135,
  kTokenPenY = 136,
  kTokenIconNearest = 137,
  kTokenEdgeColour = 141,
  kTokenImageNearest = 142,
  kTokenEdgeWidth = 143,
  kTokenShadowColour = 144,
  kTokenIconScale = 145,
  kTokenLineStartX = 146,
  kTokenFontSizeChange = 147,
  kTokenShadowOn = 148,
  kTokenShadowOff = 149,
  kTokenPicture = 150,
};

// Lists the escapes of `text` in increasing position: the kind to `kinds`, the byte position of
// the backslash (or "<", or the carriage return) to `positions`. With valuesOnly only the value
// escapes (kinds 10..52) are listed. The caller clears both lists first.
void TokenizeMessageCodes(std::string_view text, bool valuesOnly, std::vector<int>& kinds,
                          std::vector<int>& positions);

// The written form of an escape (after its backslash, or the whole "<L>" etc.) by token kind;
// empty for kinds 1, 2 and 100.
std::string_view EscapeTextOfToken(int kind);

// --- Argument bytes ---------------------------------------------------------------------------
// Stored arguments are non-negative; every stored byte is v-derived + 14.
void AppendArgument2(std::string& out, int value);  // 0..16383: v / 64 + 14, v % 64 + 14
void AppendArgument3(std::string& out, int value);  // 0..65535
// Decoding of the bytes at text[pos...]; bytes below 14 (cut or joined codes) decode negative,
// so callers clamp the result to their code's range.
int DecodeArgument2(std::string_view text, size_t pos);
int DecodeArgument3(std::string_view text, size_t pos);

// The decoded argument of the code that starts at text[pos] (a whole code, as
// ControlCodeLength gave it), offsets removed and clamped to the code's range:
// colour 0..9999, font size 2..999, line height 0..65535, letter spacing -100..100,
// speed 0..65535, font slot 0..3, line spacing -1000..1000, icons 0..9999 or -1 (no icon),
// pen codes -5000..5000, edge and shadow colour -1..9999, edge width 0..9, icon scale 0..999.
// 0 for a code without arguments.
int ControlCodeArgument(std::string_view text, size_t pos);
