/*
 * Tests the three-action key configuration. Setting a code that another action already holds swaps
 * the two actions' codes. Out-of-range codes or actions are refused and leave the configuration
 * unchanged. Pad codes are kept as single bits in padBits and read back as codes and button names,
 * and key codes turn into display names.
 */
#include <gtest/gtest.h>

#include <string>

#include "services/key_config.h"
#include "dict/message_dictionary.h"

namespace {

TEST(KeyConfigTest, GivingAnActionAnotherActionsCodeSwapsThem) {
  KeyConfig c;
  // Cancel (action 1) gets confirm's old 144, and action 2 keeps 146.
  ASSERT_TRUE(SetKeyConfig(145, 0, true, c));  // confirm takes cancel's key
  EXPECT_EQ(GetKeyConfigCode(0, true, c), 145);
  EXPECT_EQ(GetKeyConfigCode(1, true, c), 144);
  EXPECT_EQ(GetKeyConfigCode(2, true, c), 146);

  ASSERT_TRUE(SetKeyConfig(303, 0, false, c));  // confirm takes sub's pad button
  // Confirm's old bit 0x10 passes to action 2 and reads back as 301, matching the 301 case below.
  EXPECT_EQ(c.padBits[0], 0x40);
  EXPECT_EQ(c.padBits[2], 0x10);
  EXPECT_EQ(GetKeyConfigCode(2, false, c), 301);
}

TEST(KeyConfigTest, OutOfRangeCodesChangeNothing) {
  KeyConfig c;
  const KeyConfig before = c;
  const int keyboard[] = {99, 356, -1, 0};
  for (int code : keyboard) EXPECT_FALSE(SetKeyConfig(code, 1, true, c)) << code;
  // 300 and 321 lie just outside the pad codes tested below, and 155 is a keyboard code.
  const int pad[] = {300, 321, 0, 155};
  for (int code : pad) EXPECT_FALSE(SetKeyConfig(code, 1, false, c)) << code;
  EXPECT_FALSE(SetKeyConfig(150, 3, true, c));
  EXPECT_FALSE(SetKeyConfig(150, -1, true, c));
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(c.keys[a], before.keys[a]);
    EXPECT_EQ(c.padBits[a], before.padBits[a]);
  }
  // An action outside 0..2 reads back as code 0.
  EXPECT_EQ(GetKeyConfigCode(3, true, c), 0);
}

TEST(KeyConfigTest, EveryAcceptedPadCodeReadsBack) {
  // 318 and 319 name the buttons of 307 and 310 again and read back as those.
  struct Case {
    int code, bit, readBack;
  };
  // The name's message key ends in readBack minus 300; for example, 318 stores 0x400 and is named
  // like 307, with the number 7.
  const Case cases[] = {{301, 0x10, 301},         {308, 0x800, 308},      {315, 0x40000, 315},
                        {316, 0x80000, 316},      {317, 0x100000, 317},   {318, 0x400, 307},
                        {319, 0x2000, 310},       {320, 0x400000, 320}};
  for (const Case& c : cases) {
    KeyConfig k;
    ASSERT_TRUE(SetKeyConfig(c.code, 1, false, k)) << c.code;
    EXPECT_EQ(k.padBits[1], c.bit) << c.code;
    EXPECT_EQ(GetKeyConfigCode(1, false, k), c.readBack) << c.code;
    std::string name;
    GetPadButtonName(&name, 1, false, k);
    EXPECT_EQ(name, LookupMessage("ボタン" + std::to_string(c.readBack - 300))) << c.code;
  }
  KeyConfig odd;
  odd.padBits[0] = 0x30;  // not a single button (from a damaged save)
  // 0x30 has two bits set, so it maps to no code.
  EXPECT_EQ(GetKeyConfigCode(0, false, odd), 0);
  std::string name = "x";
  GetPadButtonName(&name, 0, false, odd);
  EXPECT_EQ(name, "");
}

TEST(KeyConfigTest, KeyNames) {
  const std::pair<int, std::string> cases[] = {
      {1, "ESC"},      {2, "1"},       {10, "9"},          {11, "0"},        {16, "Q"},
      {25, "P"},       {30, "A"},      {38, "L"},          {44, "Z"},        {50, "M"},
      {43, "\\"},      {125, "\\"},    {57, "SPACE"},      {59, "F1"},       {68, "F10"},
      {87, "F11"},     {88, "F12"},    {71, "Num 7"},      {83, "Num ."},    {144, "^"},
      {156, "Num Enter"}, {211, "DEL"}, {0, "???"},        {255, "???"},     {-5, "???"},
      {42, LookupMessage("左Shift")},  {200, LookupMessage("↑")}};
  for (const auto& [code, name] : cases) EXPECT_EQ(KeyCodeName(code), name) << code;

  KeyConfig c;
  std::string text;
  GetPadButtonName(&text, 2, true, c);  // sub: code 146, scan code 46
  EXPECT_EQ(text, "C");
  // Action 5 is out of range and leaves the text empty.
  GetPadButtonName(&text, 5, true, c);
  EXPECT_EQ(text, "");
}

}  // namespace
