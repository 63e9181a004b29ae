#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "services/startup_facts.h"
#include "app/game_scene.h"

namespace {

class DrawOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gScreenFacts.height = 480;
    gScreenFacts.drawScale = 1;
    gScreenFacts.tileSize = 32;
  }
  std::vector<int> Walk(DrawOrderList& list, int dy) {
    std::vector<int> codes;
    for (int guard = 0; guard < 10000; ++guard) {
      int code = list.Next(dy);
      codes.push_back(code);
      if (code == -1) break;
    }
    return codes;
  }
  static long IndexOf(const std::vector<int>& v, int code) {
    return std::find(v.begin(), v.end(), code) - v.begin();
  }
};

TEST_F(DrawOrderTest, CharactersInterleaveWithUpperTileRows) {
  DrawOrderInput input;
  input.mapHeight = 20;
  input.events.resize(3);
  input.events[0] = {64, 32, true, false};   // pass-through, below the player's row
  input.events[1] = {64, 32, false, false};  // ordinary, tile row 2
  input.events[2] = {0, 32, false, true};    // always on top
  input.player = {96, 32, false, false};
  DrawOrderList list;
  list.Build(input);
  std::vector<int> codes = Walk(list, 0);
  ASSERT_EQ(codes.back(), -1);
  // Followers (all at sort row 0 here) come after the events of their sub-row.
  std::vector<int> head(codes.begin(), codes.begin() + 12);
  EXPECT_EQ(head, (std::vector<int>{0, -15, -14, -13, -12, -11, -998, -1000, 1, -1001, -10, -1002}));
  // Every upper tile row of the map is drawn once, and the always-on-top event after all of them.
  for (int row = 0; row <= 20; ++row) EXPECT_NE(IndexOf(codes, -1000 - row), static_cast<long>(codes.size())) << row;
  EXPECT_GT(IndexOf(codes, 2), IndexOf(codes, -1020));
  EXPECT_EQ(codes[codes.size() - 2], 2);
}

TEST_F(DrawOrderTest, ZoomRangeModeAtFullSizeOrdersAsWithoutIt) {
  DrawOrderInput input;
  input.mapHeight = 20;
  input.events.resize(3);
  input.events[0] = {64, 32, true, false};
  input.events[1] = {200, 32, false, false};
  input.events[2] = {0, 32, false, true};
  input.player = {96, 32, false, false};
  for (int dy : {0, 5, 37}) {
    SCOPED_TRACE(dy);
    DrawOrderList plain;
    plain.Build(input);
    std::vector<int> want = Walk(plain, dy);
    DrawOrderInput zoomed = input;
    zoomed.zoomMode = 1;
    zoomed.zoom = 100;
    zoomed.rowShift = -1;
    DrawOrderList list;
    list.Build(zoomed);
    std::vector<int> got = Walk(list, dy);
    // Rows above the map (-998) draw nothing; everything else comes in the same order.
    std::erase(want, -998);
    std::erase(got, -998);
    EXPECT_EQ(got, want);
  }
}

TEST_F(DrawOrderTest, ZoomedOutWindowPlacesCharactersAboveTheMapRows) {
  DrawOrderInput input;
  input.mapHeight = 20;
  input.events.resize(1);
  input.events[0] = {-40, 32, false, false};  // above the map's first row, seen when zoomed out
  input.player = {96, 32, false, false};
  DrawOrderList plain;
  plain.Build(input);
  std::vector<int> codes = Walk(plain, 0);
  for (int mode : {1, 2}) {
    DrawOrderInput zoomed = input;
    zoomed.zoomMode = mode;
    zoomed.zoom = 50;
    zoomed.rowShift = -10;
    DrawOrderList list;
    list.Build(zoomed);
    EXPECT_EQ(list.rowOffset, 80) << mode;
    std::vector<int> got = Walk(list, 0);
    ASSERT_EQ(got.back(), -1);
    EXPECT_LT(IndexOf(got, 0), IndexOf(got, -10)) << mode;
  }
  // Zooms of 0 or below count as 1 and stay bounded.
  DrawOrderInput tiny = input;
  tiny.zoomMode = 1;
  tiny.zoom = -5;
  tiny.rowShift = -150;
  DrawOrderList list;
  list.Build(tiny);
  EXPECT_EQ(Walk(list, 0).back(), -1);
}

TEST_F(DrawOrderTest, LowMapGetsTwoExtraTileRowsAndTheWalkEnds) {
  DrawOrderInput input;
  input.mapHeight = 10;  // no higher than the screen
  DrawOrderList list;
  list.Build(input);
  EXPECT_EQ(list.buckets[1].size(), static_cast<size_t>(1 + 11 * 8 + 2 * 8));
  std::vector<int> codes = Walk(list, 0);
  EXPECT_EQ(codes.back(), -1);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), -1), 1);
  DrawOrderInput empty;  // a map without height still ends its walk
  list.Build(empty);
  EXPECT_EQ(Walk(list, 5).back(), -1);
}

TEST_F(DrawOrderTest, FollowersAndPlayerFollowThePlayersBucket) {
  DrawOrderInput input;
  input.mapHeight = 20;
  input.player = {-50, 32, false, true};  // always on top, above the map
  for (int k = 0; k < 5; ++k) input.followers[k] = {40, 32, false, false};
  input.events.resize(1);
  input.events[0] = {40, 32, false, true};
  DrawOrderList list;
  list.Build(input);
  std::vector<int> codes = Walk(list, 0);
  // In the always-on-top bucket the party comes before the events of the same sub-row.
  EXPECT_LT(IndexOf(codes, -15), IndexOf(codes, -11));
  EXPECT_LT(IndexOf(codes, -11), IndexOf(codes, 0));
  EXPECT_LT(IndexOf(codes, -10), IndexOf(codes, -15));  // the player's sort row is clamped to 0
  EXPECT_GT(IndexOf(codes, -10), IndexOf(codes, -1020));
}

TEST(GameScene, ReloadedSoundIds) {
  struct { int id, count; bool file; int out; } cases[] = {
      {5, 10, false, 5}, {-1, 10, true, -1}, {-3, 10, true, 10}, {-3, 10, false, -1},
      {12, 10, true, 10}, {12, 10, false, -1}, {-2, 10, true, -1}, {-100, 10, true, -1}};
  for (auto& c : cases) EXPECT_EQ(ChooseReloadedSoundId(c.id, c.count, c.file), c.out) << c.id;
}

TEST(MapView, RowPhaseIsGuarded) {
  EXPECT_EQ(MapViewRowPhase(100, 0, 32), 0);
  EXPECT_EQ(MapViewRowPhase(-10, 10, 32), 310);
  EXPECT_EQ(MapViewRowPhase(330, 10, 32), 10);
  EXPECT_TRUE(MapView::IsFollowerCode(-11));
  EXPECT_TRUE(MapView::IsFollowerCode(-15));
  EXPECT_FALSE(MapView::IsFollowerCode(-16));
  EXPECT_FALSE(MapView::IsFollowerCode(-19));
}

}  // namespace
