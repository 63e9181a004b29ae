/*
 * Tests LookupMessage, which takes a Japanese message key and gives the key itself while gLanguage
 * is 0 and its English text while it is 1. LookupMessageWide gives the same result as UTF-16. A
 * key must match a table entry exactly, and unknown keys or any other language value give "<ERROR
 * STRING>". The later tests check MessageTable itself: unique keys, valid UTF-8, and English texts
 * that keep each key's printf conversions and angle tokens in order. They also check that lookups
 * stay consistent while the main thread switches the language.
 */
#include "dict/message_dictionary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dict/message_table.h"
#include "tests/dict/required_message_keys.h"

namespace {

class MessageDictionaryTest : public ::testing::Test {
 protected:
  // Language 1 is restored after each test, since gLanguage is a global that every test shares.
  void TearDown() override { gLanguage.store(1); }
};

const std::string kGameIniKey =
    "Start=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # 0:SE･BGMなし 1:SEのみ 2:BGMのみ "
    "3:SE+BGMあり\nFrameSkip=%d\nProxy=%s\nProxyPort=%s\nScreenShotFlag=%d\nF12_Reset=%d\n"
    "Display_Number=%d\nOld_DirectX_Use=%d\nClipBoard_Use=%d\nMainText_to_ClipBoard=%d\n"
    "SelectedText_to_ClipBoard_F2=%d\n";
const std::string kGameIniEnglish =
    "Start=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # 0:No Sound 1:Only SE 2:Only BGM "
    "3:SE+BGM ON\nFrameSkip=%d\nProxy=%s\nProxyPort=%s\nScreenShotFlag=%d\nF12_Reset=%d\n"
    "Display_Number=%d\nOld_DirectX_Use=%d\nClipBoard_Use=%d\nMainText_to_ClipBoard=%d\n"
    "SelectedText_to_ClipBoard_F2=%d\n";
// Reused by the formatting test, which depends on its %lld conversions for 64-bit values.
const std::string kFpsKey =
    "FPS[描画%d=%lld.%lldms<%s>/内部%d]ﾏｳｽX%d Y%d/ｽﾌﾟﾗｲﾄ%d枚 [(%d.%dk)Ev処理]=%s";

struct KnownPair {
  std::string key;
  std::string english;
};

const std::vector<KnownPair>& KnownPairs() {
  // Includes keys whose English equals the key, keys that differ only by a trailing blank ("□ "
  // against "□"), one font name replaced by another, and format texts whose conversions must
  // survive. A table entry changed by even one character shows up here.
  static const std::vector<KnownPair> pairs = {
      {"エラー", "Error"},
      {"読み込みエラー", "Read Error"},
      {"確認", "Confirmation"},
      {"左Shift", "Left Shift"},
      {"右Alt", "Right Alt"},
      {"←", "←"},
      {"↓", "↓"},
      {"ボタン15", "Button 15"},
      {"Meiryo", "MS Gothic"},
      {"□ ", "|"},
      {"■ ", "/"},
      {"■", "@"},
      {"★", "*"},
      {";", ";"},
      {"■V%d-%.2i:%5d(%s)", "* V%d-%.2i:%5d(%s)"},
      {"# ValWatch=>  %d = %s", "# ValWatch=> %d=%s"},
      {"ｺﾓﾝ%d/", "Common%d/"},
      {"%s が見つかりません", "Cannot find  %s"},
      {"<TITLE><TITLE_PLUS>　 <SOFT>　 F4:画面変更 / F8:情報変更",
       "<TITLE><TITLE_PLUS>   <SOFT>   F4:Change Display / F8:Change Info"},
      {"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (タイプ名を%dに)",
       "DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (タイプ名を%dに)"},
      {"エラー：\\v[の「]」が見つかりません", "Error: cannot find the \"]\" of \\v["},
      {"ファイル %s が改竄されたか、破損している可能性があります。\nファイル名を変更しました。",
       "The file %s may be corrupted or missing. The file has been renamed."},
      {"コモンイベントファイル \"%s\"が破損しています。", "Exception : \"%s\" is broken."},
      {kGameIniKey, kGameIniEnglish},
      {kFpsKey,
       "FPS[Draw%d=%lld.%lldms<%s>/Internal%d]MouseX%d Y%d/Sprites%d [(%d.%dk)Ev process]=%s"},
  };
  return pairs;
}

TEST_F(MessageDictionaryTest, KnownPairsInBothLanguages) {
  for (const KnownPair& pair : KnownPairs()) {
    gLanguage.store(0);
    EXPECT_EQ(LookupMessage(pair.key), pair.key);
    gLanguage.store(1);
    EXPECT_EQ(LookupMessage(pair.key), pair.english) << pair.key;
  }
}

TEST_F(MessageDictionaryTest, WideResultIsUtf16OfTheSameText) {
  gLanguage.store(0);
  EXPECT_EQ(LookupMessageWide("確認"), u"確認");
  EXPECT_EQ(LookupMessageWide("■"), u"■");
  EXPECT_EQ(LookupMessageWide("ｺﾓﾝ%d/"), u"ｺﾓﾝ%d/");
  gLanguage.store(1);
  EXPECT_EQ(LookupMessageWide("確認"), u"Confirmation");
  EXPECT_EQ(LookupMessageWide("■"), u"@");
  EXPECT_EQ(LookupMessageWide("←"), u"←");
  // A key not in the table gives the marker text in wide form too.
  EXPECT_EQ(LookupMessageWide("nothing such"), u"<ERROR STRING>");
}

TEST_F(MessageDictionaryTest, DownloadSchemeMessageHasAnEnglishText) {
  const std::string key = "【ダウンロード】「http://」または「https://」から始まるURL以外を開くことはできません。";
  gLanguage.store(1);
  const std::string english = LookupMessage(key);
  EXPECT_NE(english, kMessageNotFound);
  EXPECT_NE(english.find("https://"), std::string::npos);
}

TEST_F(MessageDictionaryTest, KeysMatchWholeAndExactly) {
  const char* const missing[] = {
      "",
      "エラー:\\v[の「]」が見つかりません",  // half-width colon
      "エラー：v[の「]」が見つかりません",   // no backslash
      "エラー ",                            // trailing blank
      "□",                                  // without its blank
      "Meiryo ",
      "ﾋﾟｸﾁｬ",                              // part of a key
      "Error",                              // an English text is not a key
      "Main 初期化開始\r\n",                 // "\r\n" where the key has "\n"
  };
  // Both languages are tried because language 0 does not echo arbitrary input: a key absent from
  // the table gives the marker there as well.
  for (int language : {0, 1}) {
    gLanguage.store(language);
    for (const char* key : missing) {
      EXPECT_EQ(LookupMessage(key), "<ERROR STRING>") << key;
      EXPECT_EQ(LookupMessageWide(key), u"<ERROR STRING>") << key;
    }
  }
}

TEST_F(MessageDictionaryTest, SwitchingTheLanguage) {
  gLanguage.store(1);
  EXPECT_EQ(LookupMessage("新規ゲーム名"), "New Game Name");
  gLanguage.store(0);
  EXPECT_EQ(LookupMessage("新規ゲーム名"), "新規ゲーム名");
  EXPECT_EQ(LookupMessageWide("新規ゲーム名"), u"新規ゲーム名");
  // Any other language gives no text at all until it is 0 or 1 again.
  for (int language : {2, -1, 100}) {
    gLanguage.store(language);
    EXPECT_EQ(LookupMessage("新規ゲーム名"), "<ERROR STRING>");
    EXPECT_EQ(LookupMessageWide("エラー"), u"<ERROR STRING>");
  }
  gLanguage.store(1);
  EXPECT_EQ(LookupMessage("新規ゲーム名"), "New Game Name");
}

TEST_F(MessageDictionaryTest, EveryRequiredKeyIsHeldWithAnEnglishText) {
  for (std::string_view key : kRequiredMessageKeys) {
    gLanguage.store(0);
    EXPECT_EQ(LookupMessage(key), key);
    gLanguage.store(1);
    const std::string english = LookupMessage(key);
    EXPECT_FALSE(english.empty()) << key;
    EXPECT_NE(english, kMessageNotFound) << key;
  }
}

TEST_F(MessageDictionaryTest, TableKeysAreUniqueAndTextsWellFormed) {
  std::set<std::string_view> seen;
  for (const MessageEntry& entry : MessageTable()) {
    // insert returns false for a key already seen, so any repeated key is named.
    EXPECT_TRUE(seen.insert(entry.key).second) << "duplicate key " << entry.key;
    EXPECT_FALSE(entry.key.empty());
    EXPECT_FALSE(entry.english.empty()) << entry.key;
    // Valid UTF-8 in both, or the wide lookup would show replacement characters.
    for (int language : {0, 1}) {
      gLanguage.store(language);
      EXPECT_EQ(LookupMessageWide(entry.key).find(u'\uFFFD'), std::u16string::npos) << entry.key;
    }
  }
}

// The conversions of a format text, each reduced to its length modifier and conversion character.
// A '%' that does not start a portable conversion gives "?" (a Windows-only size prefix such as
// "I64" would make the C library read its arguments wrongly).
std::vector<std::string> Conversions(std::string_view text) {
  // Matches only at the start of the rest: flags, width, precision, a length modifier, then the
  // conversion character. ll is tried before l, so "%lld" gives "lld". For example,
  // "■V%d-%.2i:%5d(%s)" yields d, i, d, s.
  static const std::regex conversion(R"(^%[-+ #0]*[0-9]*(\.[0-9]+)?(hh|h|ll|l|j|z|t|L)?([diouxXfFeEgGaAcsp%]))");
  std::vector<std::string> out;
  const std::string s(text);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    std::smatch m;
    const std::string rest = s.substr(i);
    if (!std::regex_search(rest, m, conversion)) {
      out.push_back("?");
      continue;
    }
    // A %% adds nothing. Skipping past the whole match keeps its second % from being read as a new
    // conversion.
    if (m[3] != "%") out.push_back(m[2].str() + m[3].str());
    i += m.length(0) - 1;
  }
  return out;
}

std::vector<std::string> AngleTokens(std::string_view text) {
  // Only upper-case letters and underscores, as in <TITLE_PLUS>.
  static const std::regex token("<[A-Z_]+>");
  std::vector<std::string> out;
  const std::string s(text);
  for (auto it = std::sregex_iterator(s.begin(), s.end(), token); it != std::sregex_iterator(); ++it)
    out.push_back(it->str());
  return out;
}

TEST_F(MessageDictionaryTest, EnglishTextsCarryTheKeysConversionsInOrder) {
  for (const MessageEntry& entry : MessageTable()) {
    const std::vector<std::string> keyConversions = Conversions(entry.key);
    for (const std::string& c : keyConversions) EXPECT_NE(c, "?") << "non-portable conversion in " << entry.key;
    EXPECT_EQ(Conversions(entry.english), keyConversions) << entry.key << " / " << entry.english;
    // Tokens such as "<TITLE>" are replaced by the caller afterwards, so they stay as they are.
    const std::vector<std::string> keyTokens = AngleTokens(entry.key);
    // When the key has no tokens, the English text is not checked for them.
    if (!keyTokens.empty()) {
      EXPECT_EQ(AngleTokens(entry.english), keyTokens) << entry.key;
    }
  }
}

TEST_F(MessageDictionaryTest, FpsLineFormatsSixtyFourBitValues) {
  gLanguage.store(1);
  const std::string format = LookupMessage(kFpsKey);
  char buffer[256];
  // The arguments follow the format's types, 16LL and 6LL for the two %lld. So 16 and 6 print as
  // "16.6ms", and 1 and 5 as "1.5k".
  std::snprintf(buffer, sizeof buffer, format.c_str(), 60, 16LL, 6LL, "NoSkip", 60, 10, 20, 300, 1, 5,
                "||");
  EXPECT_STREQ(buffer,
               "FPS[Draw60=16.6ms<NoSkip>/Internal60]MouseX10 Y20/Sprites300 [(1.5k)Ev process]=||");
}

TEST_F(MessageDictionaryTest, LookupsFromSeveralThreadsWhileTheLanguageSwitches) {
  std::vector<const MessageEntry*> entries;
  for (const MessageEntry& entry : MessageTable()) entries.push_back(&entry);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      // Each worker starts at t × 37 and steps by 7 through the entries. It does at least 5000
      // lookups and keeps going until the switching ends, so its lookups overlap the language
      // changes.
      size_t i = static_cast<size_t>(t) * 37;
      for (int n = 0; n < 5000 || !stop.load(); ++n, i += 7) {
        const MessageEntry& entry = *entries[i % entries.size()];
        const std::string text = LookupMessage(entry.key);
        // Whichever language was in force, the result must be the key or its English text.
        if (text != entry.key && text != entry.english) bad.fetch_add(1);
        if (n % 16 == 0) {
          const std::u16string wide = LookupMessageWide(entry.key);
          // Every 16th step also checks the wide lookup, which must never give an empty text or
          // the marker.
          if (wide.empty() || wide == u"<ERROR STRING>") bad.fetch_add(1);
        }
      }
    });
  }
  for (int n = 0; n < 2000; ++n) gLanguage.store(n % 2);
  stop.store(true);
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
