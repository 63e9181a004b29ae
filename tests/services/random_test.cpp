#include "services/random.h"

#include <gtest/gtest.h>

namespace {

uint32_t gFakeTicks = 0;
uint32_t FakeTicks() { return gFakeTicks; }

class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override { SetRandomTickSource(FakeTicks); }
  void TearDown() override { SetRandomTickSource(nullptr); }
};

TEST_F(RandomTest, MinimalStandardSequenceSkipsResultsAboveTwoBillion) {
  GenerateRandom(2, 1);
  // The tenth value of the sequence, 2007237709, is above the limit and drawn again.
  const uint32_t expected[] = {16807,      282475249,  1622650073, 984943658,  1144108930,
                               470211272,  101027544,  1457850878, 1458777923, 823564440};
  for (uint32_t value : expected) EXPECT_EQ(GenerateRandom(0), value);
}

TEST_F(RandomTest, ResultsStayWithinOneToTwoBillion) {
  GenerateRandom(2, 123456789);
  for (int i = 0; i < 200000; ++i) {
    uint32_t r = GenerateRandom(0);
    ASSERT_GE(r, 1u);
    ASSERT_LE(r, 2000000000u);
  }
}

TEST_F(RandomTest, ReadingTheStateDoesNotAdvanceIt) {
  EXPECT_EQ(GenerateRandom(2, 777), 777u);
  EXPECT_EQ(GenerateRandom(1), 777u);
  EXPECT_EQ(GenerateRandom(5), 777u);
  EXPECT_EQ(GenerateRandom(0), 777u * 16807u);
  EXPECT_EQ(GenerateRandom(1), 777u * 16807u);
}

TEST_F(RandomTest, ZeroStateBecomesTheTickCount) {
  gFakeTicks = 4242;
  EXPECT_EQ(GenerateRandom(2, 0), 4242u);
  EXPECT_EQ(GenerateRandom(1), 4242u);
  // The modulus itself maps to 0 on the next draw, which also falls back to the tick count.
  gFakeTicks = 99;
  GenerateRandom(2, 2147483647u);
  EXPECT_EQ(GenerateRandom(0), 99u);
  // A tick count of 0 (the run's first millisecond) would seed 0 again on every draw: the
  // sequence starts from 1 instead and moves on.
  gFakeTicks = 0;
  EXPECT_EQ(GenerateRandom(2, 0), 1u);
  EXPECT_EQ(GenerateRandom(0), 16807u);
  EXPECT_EQ(GenerateRandom(0), 282475249u);
}

}  // namespace
