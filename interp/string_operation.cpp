// The string operation (122): sources, the text operators (lines, characters, control codes,
// removal, replacement, splitting) and the store. Queries, files and folders live in
// interp/string_files.cpp, the text input in interp/text_input.cpp.
#include <algorithm>
#include <vector>

#include "services/error_report.h"
#include "interp/variable_assign.h"
#include "services/text_utils.h"
#include "dict/message_dictionary.h"
#include "interp/event_interpreter.h"
#include "services/safe_arithmetic.h"
#include "interp/script_text.h"
#include "interp/string_operation_internal.h"
#include "platform/dx_graphics.h"

namespace {

enum : int32_t {
  kOperatorBits = 0x40F00,
};

enum : int32_t {
  kAssign = 0x000,
  kAppend = 0x100,
  kFirstLine = 0x200,
  kCutLine = 0x300,
  kCutFirstChar = 0x400,
  kCutLastChar = 0x40100,
  kStripCodes = 0x40000,
  kReadFile = 0x500,
  kWriteFile = 0x600,
  kListFolder = 0x700,
  kRemove = 0x800,
  kReplace = 0x900,
  kBefore = 0xA00,
  kAfter = 0xB00,
  kBase64 = 0xE00,
  kAppendToo = 0xF00,
};

bool StartsFromTarget(int32_t op) {
  return op == kAppend || op == kWriteFile || op == kRemove || op == kReplace || op == kBefore || op == kAfter ||
         op == kAppendToo;
}

void ReportTooLong() {
  ShowErrorOverlay(true, LookupMessage("【文字列操作】結果の文字列が256MBを超えるため、格納しませんでした。"),
                   DescribeProcessingPoint(), "");
}

}  // namespace

size_t gStringResultLimit = kMaxStringResultBytes;

size_t StringCharacterLength(const std::string& text, size_t pos) {
  if (pos >= text.size()) return 0;
  if (text[pos] == '\x01') return ControlCodeLength(text, pos);
  int n = DxCharByteCount(text.c_str() + pos, 65001);
  if (n < 0) {
    // Bytes that are no character of the code page: reported, and walked one byte at a time.
    ShowErrorOverlay(true,
                     LookupMessage("【文字列操作】処理に失敗しました。ファイル読み込み時の文字コードが違う可能性があります(内部処理はUTF-8)"),
                     text, DescribeProcessingPoint());
    return 1;
  }
  return std::clamp<size_t>(static_cast<size_t>(n), 1, text.size() - pos);
}

std::string RemoveEveryOccurrence(const std::string& text, const std::string& pattern) {
  if (pattern.empty()) return text;
  // Removing the first match and searching again from the start is the same as one pass that
  // removes a match as soon as the kept text ends with one: a removal only joins the kept text
  // before it with what follows. The matcher's state is kept per kept byte so that a removal
  // resumes where the kept text now ends.
  const size_t m = pattern.size();
  std::vector<uint32_t> failure(m + 1, 0);
  for (size_t i = 1, k = 0; i < m; ++i) {
    while (k > 0 && pattern[i] != pattern[k]) k = failure[k];
    if (pattern[i] == pattern[k]) ++k;
    failure[i + 1] = static_cast<uint32_t>(k);
  }
  // Short patterns never match from inside a control code (as FindInCodedText searches).
  bool skipCodes = m <= 3 && pattern[0] != '\x01';
  std::string kept;
  kept.reserve(text.size());
  std::vector<uint32_t> states;  // matcher state after each kept byte
  std::vector<uint8_t> inCode;   // the kept byte lies inside a control code (not its first byte)
  states.reserve(text.size());
  if (skipCodes) inCode.reserve(text.size());
  size_t codeLeft = 0;
  for (size_t pos = 0; pos < text.size(); ++pos) {
    char c = text[pos];
    bool inside = false;
    if (skipCodes) {
      if (codeLeft > 0) {
        inside = true;
        --codeLeft;
      } else if (c == '\x01') {
        size_t length = ControlCodeLength(text, pos);
        if (length == 0) {
          skipCodes = false;  // a code cut short: the rest is plain text
        } else if (length > 1) {
          codeLeft = length - 1;
          // A match may not start at the code's first byte either.
          inside = true;
        }
      }
    }
    size_t k = states.empty() ? 0 : states.back();
    if (k == m) k = failure[m];
    while (k > 0 && c != pattern[k]) k = failure[k];
    if (c == pattern[k]) ++k;
    kept.push_back(c);
    states.push_back(static_cast<uint32_t>(k));
    if (!inCode.empty() || skipCodes) inCode.push_back(inside ? 1 : 0);
    if (k == m) {
      size_t start = kept.size() - m;
      if (!inCode.empty() && inCode[start]) continue;
      kept.resize(start);
      states.resize(start);
      if (!inCode.empty()) inCode.resize(start);
    }
  }
  return kept;
}

bool ReplaceEveryOccurrence(std::string* text, const std::string& pattern, const std::string& replacement) {
  if (pattern.empty()) return true;
  std::string out;
  size_t pos = 0;
  for (;;) {
    int at = FindInCodedText(*text, pattern, static_cast<int>(pos));
    if (at < 0) break;
    out.append(*text, pos, static_cast<size_t>(at) - pos);
    out += replacement;
    pos = static_cast<size_t>(at) + pattern.size();
    if (out.size() > gStringResultLimit) return false;
  }
  out.append(*text, pos, std::string::npos);
  *text = std::move(out);
  return true;
}

bool EventInterpreter::CmdStringOperation() {
  const EventCommand& command = *currentCommand;
  const int32_t flags = command.Arg(2);
  const int kind = flags & 0x0F;
  const int32_t op = flags & kOperatorBits;
  auto targetId = [&] { return (flags & kIndirectTarget) ? ReadVariable(command.Arg(1)) : command.Arg(1); };

  std::string t = StartsFromTarget(op) ? ReadString(targetId()) : std::string();
  std::string s;
  const int32_t sourceArg = command.Arg(3);
  switch (kind) {
    case 0: s = ExpandScriptText(*this, command.String(0)); break;
    case 1: s = ReadString(sourceArg); break;
    case 2: s = gVariables.IsNumeric(sourceArg) ? ReadString(ReadVariable(sourceArg)) : ReadString(sourceArg); break;
    case 3:
      if (!OpenTextInput(*this, command, targetId(), &t)) return false;
      break;
    default: break;
  }

  switch (op) {
    case kFirstLine:
    case kCutLine: {
      std::erase(s, '\r');
      std::string rest;
      int at = FindInCodedText(s, "\n");
      if (at >= 0) {
        rest = s.substr(static_cast<size_t>(at) + 1);
        s.resize(static_cast<size_t>(at));
      }
      if (op == kCutLine) {
        if (kind == 1) StoreString(sourceArg, rest);
        if (kind == 2) StoreString(gVariables.IsNumeric(sourceArg) ? ReadVariable(sourceArg) : sourceArg, rest);
      }
      break;
    }
    case kCutFirstChar:
    case kCutLastChar: {
      size_t split = 0;  // where the character that S keeps starts (kCutLastChar) or ends
      if (op == kCutFirstChar) {
        size_t n = StringCharacterLength(s, 0);
        // A control code cut short by the end is all of the rest.
        split = n == 0 ? s.size() : n;
      } else {
        size_t pos = 0;
        while (pos < s.size()) {
          size_t n = StringCharacterLength(s, pos);
          if (n == 0) break;  // a control code cut short: it and the rest are the last character
          if (pos + n >= s.size()) break;
          pos += n;
        }
        split = pos;
      }
      std::string rest = op == kCutFirstChar ? s.substr(split) : s.substr(0, split);
      s = op == kCutFirstChar ? s.substr(0, split) : s.substr(split);
      // Kind 2 tests its argument differently here than the line cut does.
      if (kind == 1) StoreString(sourceArg, rest);
      if (kind == 2) StoreString(ReadString(sourceArg) == "<<ERROR>>" ? ReadVariable(sourceArg) : sourceArg, rest);
      break;
    }
    case kStripCodes: s = StripControlCodes(s); break;
    case kReadFile:
      if (!ReadQueryOrFile(*this, command, &s)) return true;
      break;
    case kWriteFile: WriteTextToFile(command, s, t); return true;
    case kListFolder:
      if (!ListFolder(&s)) return true;
      break;
    case kRemove:
      t = RemoveEveryOccurrence(t, s);
      s.clear();
      break;
    case kReplace:
      if (!s.empty() && !ReplaceEveryOccurrence(&t, s, ExpandScriptText(*this, command.String(1)))) {
        ReportTooLong();
        return true;
      }
      s.clear();
      break;
    case kBefore:
    case kAfter: {
      std::erase(s, '\r');
      int at = FindInCodedText(t, s);
      if (at < 0)
        t = "<<NotFound>>";
      else
        t = op == kBefore ? t.substr(0, static_cast<size_t>(at)) : t.substr(static_cast<size_t>(at) + s.size());
      s.clear();
      break;
    }
    case kBase64:
      if (!ReadFileAsBase64(&s)) return true;
      break;
    default: break;
  }

  // Measured before the expansion too, so that an oversized text is never expanded.
  if (t.size() + s.size() > gStringResultLimit) {
    ReportTooLong();
    return true;
  }
  s = ExpandScriptText(*this, s);
  if (t.size() + s.size() > gStringResultLimit) {
    ReportTooLong();
    return true;
  }
  t += s;
  int32_t target = targetId();
  if (gVariables.IsNumeric(target))
    StoreVariable(target, ParseDecimalPrefix(t));
  else
    StoreString(target, t);
  return true;
}
