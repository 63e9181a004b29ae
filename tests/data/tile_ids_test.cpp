// Chip number conversion between scripts and setting indexes, and the autotile shape of a cell
// from its neighbours.
#include <gtest/gtest.h>

#include <climits>

#include "data/basic_data.h"
#include "data/tile_set.h"

namespace {

class TileIdsTest : public ::testing::Test {
 protected:
  // Set-up and tear-down both restore the defaults, so the version and encoding a test sets never
  // reach another test.
  void SetUp() override { gBasicData.SetDefaults(); }
  void TearDown() override { gBasicData.SetDefaults(); }
  // Puts the version into values[15] and sets the encoding flag, the two settings these tests
  // vary.
  static void UseData(int version, int utf8) {
    gBasicData.values[15] = static_cast<int16_t>(version);
    gBasicData.textIsUtf8 = utf8;
  }
};

// Direction 1 adds 16 to indexes from 16 up (16 → 32). Direction -1 subtracts 16 from 32 up (40 →
// 24) and gives -1 for 16 to 31. Lower and negative indexes stay, and so does everything under any
// other direction. INT_MAX with 1 gives -1, since adding 16 would overflow.
TEST_F(TileIdsTest, ChipIndexConversionOnOlderData) {
  struct Case {
    int32_t n, direction, expected;
  } cases[] = {
      {16, 1, 32},        {15, 1, 15},      {20, -1, -1},        {40, -1, 24},       {5, -1, 5},
      {31, -1, -1},       {32, -1, 16},     {-5, 1, -5},         {-5, -1, -5},       {40, 0, 40},
      {40, 7, 40},        {INT_MAX, 1, -1}, {INT_MAX - 16, 1, INT_MAX}, {INT_MIN, -1, INT_MIN},
      {INT_MAX, -1, INT_MAX - 16},
  };
  // Data before version 230, and version 230 or later in the legacy code page, both convert.
  for (auto [version, utf8] : {std::pair{229, 1}, std::pair{230, 0}, std::pair{100, 0}}) {
    UseData(version, utf8);
    for (const Case& c : cases)
      EXPECT_EQ(ConvertChipIndex(c.n, c.direction), c.expected)
          << "version " << version << " utf8 " << utf8 << ": (" << c.n << ", " << c.direction << ")";
  }
}

// With UTF-8 text from version 230 on, no index changes in either direction, even at the int
// limits.
TEST_F(TileIdsTest, ChipIndexIsUnchangedOnUtf8DataFromVersion230) {
  for (int version : {230, 314, 10000}) {
    UseData(version, 1);
    for (int32_t n : {INT_MIN, -1, 5, 16, 20, 40, INT_MAX})
      for (int32_t d : {1, -1}) EXPECT_EQ(ConvertChipIndex(n, d), n) << version << " " << n << " " << d;
  }
}

// The shape is 0 with neither side joined, 1 for vertical only, 2 for horizontal only, 3 for both,
// and 4 for both plus the diagonal. The diagonal counts only when both sides join.
TEST_F(TileIdsTest, CornerShapes) {
  struct Case {
    bool v, h, d;
    int shape;
  } cases[] = {{false, false, false, 0}, {false, false, true, 0}, {true, false, false, 1}, {true, false, true, 1},
               {false, true, false, 2},  {false, true, true, 2},  {true, true, false, 3},  {true, true, true, 4}};
  for (const Case& c : cases) EXPECT_EQ(ClassifyAutotileCorner(c.v, c.h, c.d), c.shape) << c.v << c.h << c.d;
}

// j is the 3×3 neighbourhood row by row, with the centre at index 4. The four decimal digits are
// the corner shapes of the upper-left, upper-right, lower-left and lower-right quarters. So 3120
// means both sides upper-left, up only upper-right, left only lower-left and nothing lower-right,
// and a leading 0 drops, as in 214.
TEST_F(TileIdsTest, PatternFromNeighbours) {
  struct Case {
    const char* what;
    uint8_t j[9];
    int pattern;
  } cases[] = {
      {"joined on every side", {1, 1, 1, 1, 1, 1, 1, 1, 1}, 4444},
      {"isolated", {0, 0, 0, 0, 1, 0, 0, 0, 0}, 0},
      {"isolated, diagonals alone do not join", {1, 0, 1, 0, 0, 0, 1, 0, 1}, 0},
      {"vertical only", {1, 1, 1, 0, 1, 0, 1, 1, 1}, 1111},
      {"horizontal only", {1, 0, 1, 1, 1, 1, 1, 0, 1}, 2222},
      {"both without diagonals", {0, 1, 0, 1, 1, 1, 0, 1, 0}, 3333},
      {"one diagonal: the upper-right quarter", {0, 1, 1, 1, 1, 1, 0, 1, 0}, 3433},
      {"up and left only", {0, 1, 0, 1, 1, 0, 0, 0, 0}, 3120},
      {"down and right with their diagonal", {0, 0, 0, 0, 1, 1, 0, 1, 1}, 214},
  };
  for (const Case& c : cases) EXPECT_EQ(ComputeAutotilePattern(c.j), c.pattern) << c.what;
}

}  // namespace
