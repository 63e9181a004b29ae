/*
 * Expands the escape tokens of message text into values and display control codes.
 * ParseMessageCodes strips an optional '@' number line, adds the prefix and suffix, then runs a
 * Pass. In a Pass, the tokenizer lists token kinds and positions, and Run walks them from last to
 * first, keeping the rest of the text in a ReversedTail so that replacing its front is cheap.
 * Value tokens become variable, picture or database text read through the callbacks set by
 * SetTextVariableSource; display tokens become byte codes. When database text was inserted, a
 * second Pass expands it, and both passes share one size-cap report.
 */
#include "present/text/message_parser.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "services/startup_facts.h"
#include "services/error_report.h"
#include "services/text_utils.h"
#include "data/database.h"
#include "dict/message_dictionary.h"
#include "present/text/text_codes.h"

namespace {

// Holds the callbacks set by SetTextVariableSource; while a callback is unset, reads give 0 or an
// empty string and stores do nothing.
TextVariableSource gVariableSource;

int32_t ReadNumber(int32_t id) { return gVariableSource.getNumber ? gVariableSource.getNumber(id) : 0; }
std::string ReadText(int32_t id) { return gVariableSource.getString ? gVariableSource.getString(id) : std::string(); }
void StoreNumber(int32_t id, int32_t value) {
  if (gVariableSource.setNumber) gVariableSource.setNumber(id, value);
}

// The part of the text from the token being handled to the end, stored back to front so that
// putting text in front of it and taking text off its front cost only what they move. The
// positions of its "]" bytes are kept so that the first one is found at once.
class ReversedTail {
 public:
  size_t Size() const { return rev_.size(); }
  // k counts from the front; past the end the result is '\0', which no digit or sign test accepts.
  char At(size_t k) const { return k < rev_.size() ? rev_[rev_.size() - 1 - k] : '\0'; }
  void Reserve(size_t n) { rev_.reserve(n); }
  // The text is appended reversed, so the logical front is the end of rev_. Each new ']' gets a
  // larger index than the older ones, which keeps closes_ ascending with the frontmost ']' last.
  void PushFront(std::string_view s) {
    size_t base = rev_.size();
    rev_.append(s.rbegin(), s.rend());
    for (const char* p = rev_.data() + base; (p = static_cast<const char*>(std::memchr(p, ']', rev_.data() + rev_.size() - p)));
         ++p) {
      closes_.push_back(static_cast<size_t>(p - rev_.data()));
    }
  }
  // Taking from the front removes from the end of rev_, and each ']' index now past the end is
  // dropped; an n beyond the size empties the tail.
  void PopFront(size_t n) {
    rev_.erase(rev_.end() - static_cast<std::ptrdiff_t>(std::min(n, rev_.size())), rev_.end());
    while (!closes_.empty() && closes_.back() >= rev_.size()) closes_.pop_back();
  }
  // Offset of the first "]" from the front, npos when there is none.
  size_t FirstClose() const { return closes_.empty() ? std::string::npos : rev_.size() - 1 - closes_.back(); }
  // Reverses back into reading order and empties the tail for reuse.
  std::string Take() {
    std::string out(rev_.rbegin(), rev_.rend());
    rev_.clear();
    closes_.clear();
    return out;
  }

 private:
  std::string rev_;
  std::vector<size_t> closes_;
};

// Decimal number at tail offset k: leading white space, one sign, digits; saturated to int32.
// `end` receives the offset after the last character read.
int ReadNumberAt(const ReversedTail& tail, size_t k, size_t* end = nullptr) {
  // With no digits the result is 0. The magnitude is capped at 2^32 while reading so it cannot
  // overflow; for example, -99999999999 becomes -2^32 and then INT32_MIN.
  size_t n = tail.Size();
  auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (k < n && isSpace(tail.At(k))) ++k;
  bool negative = false;
  if (k < n && (tail.At(k) == '+' || tail.At(k) == '-')) negative = tail.At(k++) == '-';
  int64_t v = 0;
  while (k < n && tail.At(k) >= '0' && tail.At(k) <= '9') {
    v = std::min<int64_t>(v * 10 + (tail.At(k) - '0'), int64_t{1} << 32);
    ++k;
  }
  if (end != nullptr) *end = k;
  if (negative) v = -v;
  return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Variable ids are formed in 32 bits and wrap like unsigned numbers.
int WrapId(int64_t id) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(id))); }

void ReportMessage(std::string_view key, const std::string& line2, const std::string& line3) {
  ShowErrorOverlay(true, LookupMessage(key), line2, line3);
}

// Picks the report key for a token whose ']' is missing. Kinds 11..19 share one key, and an
// unlisted kind gets an empty key.
std::string_view MissingCloseKey(int kind) {
  if (kind >= 11 && kind <= 19) return "エラー：\\v?の「]」が見つかりません";
  switch (kind) {
    case kTokenVariable: return "エラー：\\v[の「]」が見つかりません";
    case kTokenString: return "エラー：\\sの「]」が見つかりません";
    case kTokenSelf: return "エラー：\\selfの「]」が見つかりません";
    case kTokenCommonSelf: return "エラー：\\cselfの「]」が見つかりません";
    case kTokenSystem: return "エラー：\\sysの「]」が見つかりません";
    case kTokenSystemString: return "エラー：\\sysSの「]」が見つかりません";
    case kTokenUserDb:
    case kTokenChangeableDb:
    case kTokenSystemDb: return "エラー：\\?dbの「]」が見つかりません";
    case kTokenPicture: return "エラー：\\pic[の「]」が見つかりません";
    case kTokenColour: return "エラー：\\cの「]」が見つかりません";
    case kTokenFont: return "エラー：\\fontの「]」が見つかりません";
    case kTokenFontSize: return "エラー：\\fの「]」が見つかりません";
    case kTokenLineHeight: return "エラー：\\mの「]」が見つかりません";
    case kTokenLetterSpacing: return "エラー：\\-の「]」が見つかりません";
    case kTokenSpeed: return "エラー：\\spの「]」が見つかりません";
    case kTokenLineSpacing: return "エラー：\\spaceの「]」が見つかりません";
    case kTokenIcon:
    case kTokenIconNearest: return "エラー：\\iの「]」が見つかりません";
    case kTokenMoveX: return "エラー：\\mxの「]」が見つかりません";
    case kTokenMoveY: return "エラー：\\myの「]」が見つかりません";
    case kTokenPenX: return "エラー：\\axの「]」が見つかりません";
    case kTokenPenY: return "エラー：\\ayの「]」が見つかりません";
    case kTokenEdgeWidth: return "エラー：\\wE[の「]」が見つかりません";
    case kTokenEdgeColour: return "エラー：\\cE[の「]」が見つかりません";
    case kTokenShadowColour: return "エラー：\\cS[の「]」が見つかりません";
    case kTokenIconScale: return "エラー：\\isize[の「]」が見つかりません";
    case kTokenLineStartX: return "エラー：\\bx[の「]」が見つかりません";
    case kTokenFontSizeChange: return "エラー：\\f+[の「]」が見つかりません";
    default: return {};
  }
}

// Display escapes without a number: the code byte and how many characters the code replaces.
bool PlainDisplayCode(int kind, unsigned char* code, size_t* replaced) {
  struct Row {
    int kind;
    unsigned char code;
    size_t replaced;
  };
  // replaced counts the characters taken off the front, backslash included.
  static constexpr Row kRows[] = {
      {kTokenEdgeOn, kCodeEdgeOn, 2},           {kTokenEdgeOff, kCodeEdgeOff, 2},
      {kTokenRuby, kCodeRuby, 3},               {kTokenInstantStart, kCodeInstantStart, 2},
      {kTokenInstantEnd, kCodeInstantEnd, 2},   {kTokenShortWait, kCodeShortWait, 2},
      {kTokenKeyWait, kCodeKeyWait, 2},         {kTokenCloseWhenShown, kCodeCloseWhenShown, 2},
      {kTokenAlignLeft, kCodeAlignLeft, 3},     {kTokenAlignCentre, kCodeAlignCentre, 3},
      {kTokenAlignRight, kCodeAlignRight, 3},   {kTokenImage, kCodeImage, 5},
      {kTokenSmoothOn, kCodeSmoothOn, 3},       {kTokenSmoothOff, kCodeSmoothOff, 3},
      {kTokenImageNearest, kCodeImageNearest, 6}, {kTokenShadowOn, kCodeShadowOn, 4},
      {kTokenShadowOff, kCodeShadowOff, 4},
  };
  // A kind not in the table returns false, and Handle goes on to the bracketed forms.
  for (const Row& r : kRows) {
    if (r.kind == kind) {
      *code = r.code;
      *replaced = r.replaced;
      return true;
    }
  }
  return false;
}

// One expansion pass. capReported points at a flag shared by both passes, so the size report
// appears at most once per ParseMessageCodes call.
struct Pass {
  const MessageParseArgs& args;
  ReversedTail tail;
  std::string code;  // the code being built
  bool needsSecondPass = false;
  bool* capReported;

  // Puts an inserted value in front, unless that would grow the text beyond the limit.
  void Insert(std::string_view value) {
    // Over the limit the value is dropped, and since Handle has already removed the token, the
    // token simply vanishes from the text.
    if (tail.Size() + value.size() > kParsedTextLimit) {
      if (!*capReported) {
        *capReported = true;
        ReportMessage("文字列の展開結果が64MBを超えたため、それ以上の文字は挿入されません。", "", DescribeProcessingPoint());
      }
      return;
    }
    tail.PushFront(value);
  }

  std::string ValueOf(int kind, int formLength, size_t close, bool* inserted) {
    // formLength is 1 for the backslash plus the length of the escape text, so the number is read
    // just after the escape.
    int n = ReadNumberAt(tail, formLength);
    switch (kind) {
      // Ids are a base plus the number, wrapped to 32 bits; for example, number 5 reads variable
      // 2000005.
      case kTokenVariable: return std::to_string(ReadNumber(WrapId(int64_t{2000000} + n)));
      case kTokenString: return ReadText(WrapId(int64_t{3000000} + n));
      case kTokenSelf:
        if (gVariableSource.setMapOverride) gVariableSource.setMapOverride(args.mapId);
        // The map override is set before reading, so the self variable belongs to args.mapId; for
        // example, event 7 with number 2 reads 1000072.
        return std::to_string(ReadNumber(WrapId(int64_t{1000000} + int64_t{10} * args.mapEventId + n)));
      case kTokenCommonSelf: {
        int id = WrapId(int64_t{15000000} + int64_t{100} * args.commonEventId + n);
        // Numbers 5..9 are read as text and the others as numbers; for example, common event 3
        // with number 6 reads text 15000306.
        return n >= 5 && n <= 9 ? ReadText(id) : std::to_string(ReadNumber(id));
      }
      case kTokenSystem: return std::to_string(ReadNumber(WrapId(int64_t{9000000} + n)));
      case kTokenSystemString: return ReadText(WrapId(int64_t{9900000} + n));
      case kTokenPicture: return GetPictureFileName(n);
      case kTokenUserDb:
      case kTokenChangeableDb:
      case kTokenSystemDb: {
        const Database& db = kind == kTokenUserDb ? gUserDatabase : kind == kTokenChangeableDb ? gChangeableDatabase : gSystemDatabase;
        int64_t base = kind == kTokenUserDb ? 1000000000 : kind == kTokenChangeableDb ? 1100000000 : 1300000000;
        size_t colon1 = std::string::npos, colon2 = std::string::npos;
        // Only colons before the ']' count, and the search stops at the second one.
        for (size_t k = formLength; k < close; ++k) {
          if (tail.At(k) != ':') continue;
          if (colon1 == std::string::npos) {
            colon1 = k;
          } else {
            colon2 = k;
            break;
          }
        }
        // No colon gives the type name, one colon the data name, and two colons the stored value.
        if (colon1 == std::string::npos) return db.GetTypeName(n);
        int d = ReadNumberAt(tail, colon1 + 1);
        if (colon2 == std::string::npos) {
          *inserted = true;
          return db.GetDataName(n, d);
        }
        int i = ReadNumberAt(tail, colon2 + 1);
        // For example, the user database with 2, 5 and 7 reads 1000000000 + 2000000 + 500 + 7 =
        // 1002000507.
        int id = WrapId(base + int64_t{1000000} * n + int64_t{100} * d + i);
        std::string s = ReadText(id);
        // Text equal to the error marker falls back to the number and asks for no second pass.
        if (s == "<<ERROR>>") return std::to_string(ReadNumber(id));
        *inserted = true;
        return s;
      }
      default: {  // reserve sets 1..9
        int64_t set = kind - kTokenVariable;
        // For example, set 2 with number 5 reads 2200005.
        return std::to_string(ReadNumber(WrapId(2000000 + set * 100000 + n)));
      }
    }
  }

  // The code of a numbered display escape whose number is n.
  void BuildNumberedCode(int kind, int n) {
    // The code opens with \x01. The `two` helper closes its argument with \x01, while `three` does
    // not.
    code.clear();
    code.push_back('\x01');
    auto two = [&](unsigned char c, int v) {
      code += '\x05';
      code += static_cast<char>(c);
      AppendArgument2(code, v);
      code += '\x01';
    };
    auto three = [&](unsigned char c, int v) {
      code += '\x05';
      code += static_cast<char>(c);
      AppendArgument3(code, v);
    };
    switch (kind) {
      case kTokenColour:
        // Above 9999 a report is shown, and the value is still clamped into 0..9999.
        if (n > 9999) {
          ReportMessage("エラー：\\cの[]内は9999以下までしか受け付けません",
                 FormatText(LookupMessage("指定色 > %d"), {std::to_string(n)}), DescribeProcessingPoint());
        }
        code += "\x06\x02";
        AppendArgument3(code, std::clamp(n, 0, 9999));
        code += '\x01';
        break;
      case kTokenSpeed:
        code += "\x06\x0c";
        // A speed of 0 or below becomes 65535; any other value is capped at 60000.
        AppendArgument3(code, n <= 0 ? 65535 : std::min(n, 60000));
        code += '\x01';
        break;
      case kTokenFont:
        // An out-of-range font is reported but still written, as (n + 14) mod 256.
        if (n < 0 || n > 3) ReportMessage("エラー：\\fontの[ ]内の値が0～3の範囲を超えています", "", "");
        code += "\x04\x11";
        code += static_cast<char>(static_cast<unsigned char>((static_cast<unsigned>(n) + 14u) % 256u));
        code += '\x01';
        break;
      case kTokenLetterSpacing:
        // Reported only during test play. The value is clamped to ±100 and offset by 120, so the
        // byte is 20..220.
        if ((n < -100 || n > 100) && gStartup.testPlay) {
          ReportMessage("エラー：\\-の数値が-100～100の範囲を超えています", std::to_string(n), DescribeProcessingPoint());
        }
        code += "\x03\x07";
        code += static_cast<char>(std::clamp(n, -100, 100) + 120);
        break;
      case kTokenLineSpacing:
        code += "\x04\x12";
        // Offset by 1000 and clamped to 0..2000, so values from -1000 to 1000 are kept.
        AppendArgument2(code, static_cast<int>(std::clamp<int64_t>(int64_t{n} + 1000, 0, 2000)));
        break;
      case kTokenFontSize: two(kCodeFontSize, std::clamp(n, 2, 999)); break;
      case kTokenLineHeight: two(kCodeLineHeight, std::clamp(n, 1, std::max(1, gScreenFacts.width))); break;
      case kTokenEdgeWidth: two(kCodeEdgeWidth, std::clamp(n, 1, 5)); break;
      case kTokenMoveX:
      case kTokenMoveY:
      case kTokenPenX:
      case kTokenPenY:
      case kTokenLineStartX:
      case kTokenFontSizeChange: {
        unsigned char c = kind == kTokenMoveX ? kCodeMoveX : kind == kTokenMoveY ? kCodeMoveY
                        : kind == kTokenPenX ? kCodePenX : kind == kTokenPenY ? kCodePenY
                        : kind == kTokenLineStartX ? kCodeLineStartX : kCodeFontSizeChange;
        // Offset by 5000 into 0..10000; for example, -30 is written as 4970.
        two(c, static_cast<int>(std::clamp<int64_t>(int64_t{n} + 5000, 0, 10000)));
        break;
      }
      case kTokenIcon: three(kCodeIcon, std::clamp(n, 0, 9999)); break;
      case kTokenIconNearest: three(kCodeIconNearest, std::clamp(n, 0, 9999)); break;
      case kTokenIconScale: three(kCodeIconScale, std::clamp(n, 0, 999)); break;
      // -1 is kept and written as 0, so the stored value is 0..10000.
      case kTokenEdgeColour: three(kCodeEdgeColour, std::clamp(n, -1, 9999) + 1); break;
      case kTokenShadowColour: three(kCodeShadowColour, std::clamp(n, -1, 9999) + 1); break;
      // An unhandled kind leaves an empty code, so the token's text is removed with nothing in its
      // place.
      default: code.clear(); break;
    }
  }

  // Handles the token at the front of the tail.
  void Handle(int kind) {
    // A backslash pair takes two characters and an unknown escape only its backslash, leaving the
    // rest as text; both become the same three-byte code.
    if (kind == kTokenBackslashPair || kind == kTokenUnknownEscape) {
      tail.PopFront(kind == kTokenBackslashPair ? 2 : 1);
      tail.PushFront("\x01\x02\x01");
      return;
    }
    // Carriage returns are dropped.
    if (kind == kTokenCarriageReturn) {
      tail.PopFront(1);
      return;
    }
    unsigned char plain = 0;
    size_t replaced = 0;
    if (PlainDisplayCode(kind, &plain, &replaced)) {
      tail.PopFront(replaced);
      char bytes[3] = {'\x01', '\x02', static_cast<char>(plain)};
      tail.PushFront(std::string_view(bytes, 3));
      return;
    }
    int formLength = 1 + static_cast<int>(EscapeTextOfToken(kind).size());
    // The first ']' anywhere ahead in the tail is taken as the token's close.
    size_t close = tail.FirstClose();
    bool isDb = kind >= kTokenUserDb && kind <= kTokenSystemDb;
    // Without a ']' the report is shown. Database tokens then stay as written, and other tokens
    // lose two characters.
    if (close == std::string::npos) {
      ReportMessage(MissingCloseKey(kind), DescribeProcessingPoint(), "");
      if (isDb) return;
    }
    size_t replace = close == std::string::npos ? 2 : close + 1;
    // Value tokens insert text; every other kind becomes a code.
    bool isValue = (kind >= kTokenVariable && kind <= kTokenSystemDb) || kind == kTokenPicture;
    if (isValue) {
      bool inserted = false;
      // Only the database forms read close, and they never get here without a ']'.
      std::string value = ValueOf(kind, formLength, close == std::string::npos ? 0 : close, &inserted);
      // Only database names and stored database text ask for a second pass, so escapes inside them
      // are expanded.
      needsSecondPass = needsSecondPass || inserted;
      tail.PopFront(replace);
      Insert(value);
      return;
    }
    BuildNumberedCode(kind, ReadNumberAt(tail, formLength));
    tail.PopFront(replace);
    tail.PushFront(code);
  }

  // Tokens are handled last to first. Each one changes only the tail from its own position onward,
  // so the earlier positions found by the tokenizer stay valid. The text after a token, already
  // expanded, is pushed before the token is handled.
  std::string Run(const std::string& text, std::vector<int>& kinds, std::vector<int>& positions) {
    kinds.clear();
    positions.clear();
    TokenizeMessageCodes(text, args.valuesOnly, kinds, positions);
    // Reserves a quarter extra to allow for growth from inserted values.
    tail.Reserve(text.size() + text.size() / 4);
    size_t end = text.size();
    for (size_t t = kinds.size(); t-- > 0;) {
      size_t pos = static_cast<size_t>(positions[t]);
      tail.PushFront(std::string_view(text).substr(pos, end - pos));
      end = pos;
      Handle(kinds[t]);
    }
    // The text before the first token is pushed unchanged.
    tail.PushFront(std::string_view(text).substr(0, end));
    return tail.Take();
  }
};

}  // namespace

std::string ParseMessageCodes(const MessageParseArgs& args, std::string text) {
  // An '@' first line sets system variable 9000000 to its number and is removed; for example,
  // "@12\nHello" stores 12 and leaves "Hello". Text with no newline after the '@' becomes empty
  // and stores nothing.
  if (args.atPrefix && !text.empty() && text[0] == '@') {
    size_t lf = text.find('\n');
    if (lf == std::string::npos) {
      text.clear();
    } else {
      int number = 0;
      // More than 9 characters between the '@' and the newline are reported, and 0 is stored.
      if (lf - 1 > 9) {
        ReportMessage("＠後に数字だけでなく、文字が入っている可能性があります", "", "");
      } else {
        ReversedTail digits;
        digits.PushFront(std::string_view(text).substr(1, lf - 1));
        number = ReadNumberAt(digits, 0);
      }
      StoreNumber(9000000, number);
      text.erase(0, lf + 1);
    }
  }
  // The prefix and suffix are joined before parsing, so their escapes expand too; a null one is
  // skipped.
  if (args.affixes) {
    std::string joined;
    joined.reserve(text.size() + (args.prefix ? args.prefix->size() : 0) + (args.suffix ? args.suffix->size() : 0));
    if (args.prefix != nullptr) joined += *args.prefix;
    joined += text;
    if (args.suffix != nullptr) joined += *args.suffix;
    text = std::move(joined);
  }
  bool capReported = false;
  std::vector<int> kinds, positions;
  // There are at most two passes. The second expands escapes brought in by database text; anything
  // that second pass brings in stays as written.
  Pass first{args, {}, {}, false, &capReported};
  text = first.Run(text, kinds, positions);
  if (first.needsSecondPass) {
    Pass second{args, {}, {}, false, &capReported};
    text = second.Run(text, kinds, positions);
  }
  return text;
}

// Copies the callbacks; later reads and stores go through them.
void SetTextVariableSource(const TextVariableSource& source) { gVariableSource = source; }
