// Code-page conversion: known bytes, backslash safety, "?" for what cannot be converted.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/text_codec.h"

namespace {

TEST(TextCodec, ConvertsKnownCharactersBothWays) {
  struct Case {
    int codePage;
    const char* utf8;
    const char* legacy;
  };
  const Case cases[] = {
      {932, "\xE3\x81\x82", "\x82\xA0"},                 // あ
      {932, "C:\\a\\b~", "C:\\a\\b~"},                    // 0x5C stays a backslash, 0x7E a tilde
      {932, "\xE8\xA1\xA8", "\x95\x5C"},                  // 表: its trail byte is 0x5C
      {932, "\xEF\xBD\xB1", "\xB1"},                      // half-width ｱ
      {932, "\xE2\x91\xA0", "\x87\x40"},                  // ①, a code-page extension
      {936, "\xE4\xB8\xAD", "\xD6\xD0"},                  // 中
      {949, "\xED\x95\x9C", "\xC7\xD1"},                  // 한
      {950, "\xE4\xB8\xAD", "\xA4\xA4"},                  // 中
      {1251, "\xD0\x96", "\xC6"},                         // Ж
      {1252, "caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80"},  // café €
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_EQ(platform::Utf8ToLegacy(c.utf8, c.codePage), c.legacy);
    EXPECT_EQ(platform::LegacyToUtf8(c.legacy, c.codePage), c.utf8);
  }
}

TEST(TextCodec, WhatCannotBeConvertedBecomesAQuestionMark) {
  struct Case {
    bool toLegacy;
    int codePage;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {true, 1252, "a\xE3\x81\x82" "b", "a?b"},                      // あ has no place in 1252
      {true, 932, "x\xF0\x9F\x98\x80y\xE3\x81\x82", "x?y\x82\xA0"},  // an emoji, then it goes on
      {true, 932, "a\xFF" "b", "a?b"},                               // not UTF-8 at all
      {true, 932, "a\xE3\x81", "a?"},                                // cut-off character at the end
      {false, 932, "a\x80" "b", "a?b"},                              // byte with no meaning in 932
      {false, 932, "a\x82", "a?"},                                   // lead byte with no trail
      {false, 932, std::string("\x82\xA0\x00\x82\xA0", 5), std::string("\xE3\x81\x82\x00\xE3\x81\x82", 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::string out = c.toLegacy ? platform::Utf8ToLegacy(c.input, c.codePage)
                                 : platform::LegacyToUtf8(c.input, c.codePage);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(TextCodec, Utf8AndUnknownPagesPassBytesThrough) {
  const std::string bytes = "\x82\xA0\xFF\xE3\x81\x82";
  for (int codePage : {65001, 0, 1234, -1}) {
    EXPECT_EQ(platform::LegacyToUtf8(bytes, codePage), bytes) << codePage;
    EXPECT_EQ(platform::Utf8ToLegacy(bytes, codePage), bytes) << codePage;
  }
  EXPECT_EQ(platform::LegacyToUtf8("", 932), "");
}

TEST(TextCodec, ThreadsConvertAtTheSameTime) {
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 500; ++i) {
        if (platform::LegacyToUtf8("\x82\xA0\x95\x5C", 932) != "\xE3\x81\x82\xE8\xA1\xA8") ++failures[t];
        if (platform::Utf8ToLegacy("\xE4\xB8\xAD", 936) != "\xD6\xD0") ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
