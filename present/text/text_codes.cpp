/*
 * Finds the escapes, "<L>"-style alignment markers and carriage returns an author writes, and
 * lists them as parallel kind and position lists. It also packs and unpacks control-code argument
 * bytes, each a base-64 digit plus 14. ControlCodeArgument reads a whole code's arguments through
 * the same decoders and clamps them to each code byte's range. EscapeTextOfToken maps a kind back
 * to its written form from the same tables the scanner matches against.
 */
#include "present/text/text_codes.h"

#include <algorithm>

#include "services/text_utils.h"

namespace {

struct EscapeForm {
  std::string_view text;  // the characters after the backslash
  int kind;
};

// Escapes that begin with one of the letters "-AabcfimprsuvwE..." after the backslash. No form is
// a prefix of another, so the first match is the only one.
constexpr EscapeForm kForms[] = {
    {"v[", kTokenVariable},     {"v1[", 11},
    {"v2[", 12},                {"v3[", 13},
    {"v4[", 14},                {"v5[", 15},
    {"v6[", 16},                {"v7[", 17},
    {"v8[", 18},                {"v9[", 19},
    {"s[", kTokenString},       {"self[", kTokenSelf},
    {"cself[", kTokenCommonSelf}, {"sys[", kTokenSystem},
    {"sysS[", kTokenSystemString}, {"udb[", kTokenUserDb},
    {"cdb[", kTokenChangeableDb}, {"sdb[", kTokenSystemDb},
    {"c[", kTokenColour},       {"font[", kTokenFont},
    {"f[", kTokenFontSize},     {"m[", kTokenLineHeight},
    {"-[", kTokenLetterSpacing}, {"r[", kTokenRuby},
    {"sp[", kTokenSpeed},       {"space[", kTokenLineSpacing},
    {"i[", kTokenIcon},         {"img[", kTokenImage},
    {"mx[", kTokenMoveX},       {"my[", kTokenMoveY},
    {"A+", kTokenSmoothOn},     {"A-", kTokenSmoothOff},
    {"ax[", kTokenPenX},        {"ay[", kTokenPenY},
    {"iS[", kTokenIconNearest}, {"cE[", kTokenEdgeColour},
    {"imgS[", kTokenImageNearest}, {"wE[", kTokenEdgeWidth},
    {"cS[", kTokenShadowColour}, {"isize[", kTokenIconScale},
    {"bx[", kTokenLineStartX},  {"f+[", kTokenFontSizeChange},
    {"sh+", kTokenShadowOn},    {"sh-", kTokenShadowOff},
    {"pic[", kTokenPicture},
};

// Matched before kForms by their single character alone; no entry of kForms starts with one of
// these characters.
constexpr EscapeForm kSingles[] = {
    {"E", kTokenEdgeOn},        {"N", kTokenEdgeOff},       {"!", kTokenKeyWait},
    {".", kTokenShortWait},     {"<", kTokenInstantEnd},    {">", kTokenInstantStart},
    {"^", kTokenCloseWhenShown},
};

// Holds the first character of every entry in kForms and kSingles.
constexpr std::string_view kFormLetters = "-AabcfimprsuvwEN!.<>^";

// Kinds 10 to 52: variables, strings, self, system and database values.
bool IsValueKind(int kind) { return kind >= kTokenVariable && kind <= kTokenSystemDb; }

// The token of the escape whose backslash is at `p`, 0 when the backslash starts none.
int EscapeAt(std::string_view text, size_t p) {
  // A backslash that is the last byte, or one before a character outside kFormLetters, gives
  // kTokenUnknownEscape. A listed character that matches no form falls through to 0.
  if (p + 1 >= text.size()) return kTokenUnknownEscape;
  char c = text[p + 1];
  if (c == '\\') return kTokenBackslashPair;
  if (kFormLetters.find(c) == std::string_view::npos) return kTokenUnknownEscape;
  std::string_view rest = text.substr(p + 1);
  for (const EscapeForm& f : kSingles) {
    if (c == f.text[0]) return f.kind;
  }
  for (const EscapeForm& f : kForms) {
    if (rest.substr(0, f.text.size()) != f.text) continue;
    // These two need a character after their "[".
    if ((f.kind == kTokenVariable || f.kind == kTokenPicture) && rest.size() <= f.text.size()) return 0;
    if (f.kind == kTokenVariable && rest[f.text.size()] == '[') return 0;
    return f.kind;
  }
  return 0;
}

// The byte at pos as 0..255; past the end it reads 0.
int Decode1(std::string_view text, size_t pos) {
  return pos < text.size() ? static_cast<unsigned char>(text[pos]) : 0;
}

}  // namespace

// A linear search of both tables. Kinds found in neither, such as 1, 2, 100 and the alignment
// kinds, give an empty view.
std::string_view EscapeTextOfToken(int kind) {
  for (const EscapeForm& f : kForms) {
    if (f.kind == kind) return f.text;
  }
  for (const EscapeForm& f : kSingles) {
    if (f.kind == kind) return f.text;
  }
  return {};
}

void TokenizeMessageCodes(std::string_view text, bool valuesOnly, std::vector<int>& kinds,
                          std::vector<int>& positions) {
  auto add = [&](int kind, size_t p) {
    // With valuesOnly, other kinds are left out of the lists, but the scan still steps over them,
    // so a backslash pair still hides what follows it.
    if (valuesOnly && !IsValueKind(kind)) return;
    kinds.push_back(kind);
    positions.push_back(static_cast<int>(p));
  };
  for (size_t p = 0; p < text.size(); ++p) {
    unsigned char b = static_cast<unsigned char>(text[p]);
    // A 0x01 starts a code written by an earlier parse. Stepping over the whole code keeps its
    // argument bytes, which can equal '\' or '<', from being read as escapes.
    if (b == 0x01) {
      size_t length = ControlCodeLength(text, p);
      if (length > 1) p += length - 1;  // a whole code is stepped over; anything else is a byte
    } else if (b == 0x0d) {
      add(kTokenCarriageReturn, p);
    } else if (b == '<') {
      // Only the three-byte forms "<L>", "<C>" and "<R>" are listed; any other '<' is plain text.
      // The step of 2 plus the loop's increment passes all three bytes.
      if (p + 2 < text.size() && text[p + 2] == '>') {
        char c = text[p + 1];
        int kind = c == 'L' ? kTokenAlignLeft : c == 'C' ? kTokenAlignCentre : c == 'R' ? kTokenAlignRight : 0;
        if (kind != 0) {
          add(kind, p);
          p += 2;
        }
      }
    } else if (b == '\\') {
      int kind = EscapeAt(text, p);
      if (kind != 0) add(kind, p);
      // The second backslash of a pair is skipped, so "\\v[1]" lists one pair and no variable.
      if (kind == kTokenBackslashPair) ++p;
    } else {
      // Steps over the rest of a multi-byte UTF-8 character.
      p += Utf8CharLength(text, p) - 1;
    }
  }
}

void AppendArgument2(std::string& out, int value) {
  // The upper bound keeps the high byte at most 241 + 14 = 255. For example, 1000 becomes bytes 29
  // and 54.
  value = std::clamp(value, 0, 241 * 64 + 63);
  out.push_back(static_cast<char>(value / 64 + 14));
  out.push_back(static_cast<char>(value % 64 + 14));
}

void AppendArgument3(std::string& out, int value) {
  // 65535 / 4096 is 15, so the high byte is at most 29. For example, 5000 becomes bytes 15, 28 and
  // 22.
  value = std::clamp(value, 0, 65535);
  out.push_back(static_cast<char>(value / 4096 + 14));
  out.push_back(static_cast<char>(value / 64 % 64 + 14));
  out.push_back(static_cast<char>(value % 64 + 14));
}

int DecodeArgument2(std::string_view text, size_t pos) {
  // Bytes 29 and 54 give 15 * 64 + 40 = 1000. A missing byte reads 0 and so adds -14.
  return (Decode1(text, pos) - 14) * 64 + (Decode1(text, pos + 1) - 14);
}

int DecodeArgument3(std::string_view text, size_t pos) {
  return (Decode1(text, pos) - 14) * 4096 + (Decode1(text, pos + 1) - 14) * 64 + (Decode1(text, pos + 2) - 14);
}

int ControlCodeArgument(std::string_view whole, size_t pos) {
  // Arguments are read inside the code only; a missing byte decodes like a byte of 0.
  std::string_view text = whole.substr(0, pos + ControlCodeLength(whole, pos));
  // The code byte is the third byte of the code, and its arguments start at the fourth.
  size_t args = pos + 3;
  // A code cut before its code byte reads 0 here and falls to the default.
  switch (static_cast<unsigned char>(Decode1(text, pos + 2))) {
    case kCodeColour: return std::clamp(DecodeArgument3(text, args), 0, 9999);
    case kCodeFontSize: return std::clamp(DecodeArgument2(text, args), 2, 999);
    case kCodeLineHeight: return std::clamp(DecodeArgument2(text, args), 0, 65535);
    // One byte biased by 120: byte 120 gives 0, and byte 100 gives -20.
    case kCodeLetterSpacing: return std::clamp(Decode1(text, args) - 120, -100, 100);
    case kCodeSpeed: return std::clamp(DecodeArgument3(text, args), 0, 65535);
    case kCodeFontSlot: return std::clamp(Decode1(text, args) - 14, 0, 3);
    // Biased by 1000: a stored 1000 gives 0, and a stored 0 gives -1000.
    case kCodeLineSpacing: return std::clamp(DecodeArgument2(text, args), 0, 2000) - 1000;
    case kCodeIcon:
    case kCodeIconNearest: {
      int n = DecodeArgument3(text, args);
      // A value out of range gives -1 instead of being clamped.
      return n >= 0 && n <= 9999 ? n : -1;
    }
    case kCodeMoveX:
    case kCodeMoveY:
    case kCodePenX:
    case kCodePenY:
    case kCodeLineStartX:
    // Biased by 5000: a stored 5000 gives 0, and a stored 4990 gives -10.
    case kCodeFontSizeChange: return std::clamp(DecodeArgument2(text, args), 0, 10000) - 5000;
    case kCodeEdgeColour:
    // A stored 0 gives -1.
    case kCodeShadowColour: return std::clamp(DecodeArgument3(text, args), 0, 10000) - 1;
    case kCodeEdgeWidth: return std::clamp(DecodeArgument2(text, args), 0, 9);
    case kCodeIconScale: return std::clamp(DecodeArgument3(text, args), 0, 999);
    default: return 0;
  }
}
