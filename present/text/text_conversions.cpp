#include "present/text/text_conversions.h"

#include <algorithm>
#include <string_view>

#include "services/text_utils.h"
#include "present/text/text_codes.h"

namespace {

struct EscapeRow {
  unsigned char code;
  std::string_view text;
};

constexpr EscapeRow kClass2Escapes[] = {
    {0x01, "\\"},    {0x05, "\\E"},   {0x06, "\\N"},  {0x09, "\\r["},    {0x0b, "\\<"},
    {0x0e, "\\."},   {0x0f, "\\!"},   {0x10, "\\^"},  {0x13, "<L>"},     {0x14, "<C>"},
    {0x15, "<R>"},   {0x17, "\\img["}, {0x1a, "\\A+"}, {0x1b, "\\A-"},   {0x20, "\\>"},
    {0x22, "\\imgS["}, {0x28, "\\sh+"}, {0x29, "\\sh-"},
};

// At in[i] (a 0x02 after a 0x01 already taken back from `out`): writes the escape of the code
// whose third byte follows, or nothing when that byte is in no row (damaged data). Returns the
// input bytes used.
size_t WriteClass2Escape(std::string_view in, size_t i, std::string& out) {
  if (i + 1 >= in.size()) return 1;  // 01 02 at the very end
  unsigned char code = static_cast<unsigned char>(in[i + 1]);
  for (const EscapeRow& row : kClass2Escapes) {
    if (row.code == code) {
      out.append(row.text);
      break;
    }
  }
  return 2;
}

}  // namespace

// Each code goes in the order a search from the start would find it: every 01 02 first, then the
// 01 05 codes one by one. Only dropping or removing bytes can join a 0x01 with a following
// 02 or 05; the written-back stack `out` sees such a join at its end, so one pass per kind does.
std::string ConvertCodesToEscapes(std::string text) {
  if (text.find('\x01') == std::string::npos) return text;
  std::string a;
  a.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\x02' && !a.empty() && a.back() == '\x01') {
      a.pop_back();
      i += WriteClass2Escape(text, i, a);
      continue;
    }
    a.push_back(text[i++]);
  }
  std::string out;
  out.reserve(a.size());
  for (size_t i = 0; i < a.size();) {
    if (!out.empty() && out.back() == '\x01' && (a[i] == '\x05' || a[i] == '\x02')) {
      out.pop_back();
      if (a[i] == '\x05') {
        i = std::min(a.size(), i + 5);  // the six bytes, or what is left of them
      } else {
        i += WriteClass2Escape(a, i, out);
      }
      continue;
    }
    out.push_back(a[i++]);
  }
  return out;
}

std::string ConvertCodesAndNewlinesToEscapes(std::string text) {
  text = ConvertCodesToEscapes(std::move(text));
  if (text.find('\n') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string RestoreBackslashCodes(std::string text) {
  if (text.find('\x01') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t length = text[i] == '\x01' ? ControlCodeLength(text, i) : 1;
    if (length == 3 && text[i + 2] == kCodeBackslash) {
      out.push_back('\\');
    } else {
      out.append(text, i, std::max<size_t>(length, 1));
    }
    i += std::max<size_t>(length, 1);
  }
  return out;
}
