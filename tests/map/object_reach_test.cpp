// A solid object on a half-tile map as the player meets it: which half-tile steps it blocks, and
// from where the confirm key starts it, by its half-tile shift and its trigger area; and a
// pass-through event started by standing on it, by its area.
#include "tests/map/map_test_support.h"

namespace maptest {
namespace {

// The object stands on tile (10, 10): precise (20, 20).
constexpr int kX = 20, kY = 20;

class ObjectReachTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    MakeMap(20, 20);
  }
  // A one-page object started by the confirm key: solid with a graphic, or pass-through without.
  static Game_Event& Object(bool shifted, int areaX, int areaY, bool passThrough = false) {
    EventPage page;
    page.conditions.triggerType = 0;
    if (!passThrough) page.graphicFile = "CharaChip/a.png";
    if (shifted) page.moveRoute.bytes[4] |= 0x20;
    if (passThrough) page.moveRoute.bytes[4] |= 0x08;
    page.triggerBytes = {0, static_cast<uint8_t>(areaX), static_cast<uint8_t>(areaY)};
    page.commands = {EventCommand(), MakeEndCommand()};
    MapEventRecord record;
    record.id = 0;
    record.x = kX / 2;
    record.y = kY / 2;
    record.pages = {page};
    gGameMap.events.clear();
    gGameMap.events.emplace_back(1, record);
    return gGameMap.events.back();
  }
};

TEST_F(ObjectReachTest, StepsTheObjectBlocksByItsHalfTileShift) {
  struct {
    int x, y, d;
    bool plain, shifted;  // the step is allowed beside a plain object, beside a shifted one
  } cases[] = {
      {kX, kY + 2, 8, true, true},       // half into it from below: its box is its top half row
      {kX, kY + 1, 8, false, false},     // onto its row
      {kX, kY - 2, 2, true, false},      // half into it from above: the shift's row stops it
      {kX, kY - 1, 2, false, false},
      {kX - 1, kY + 1, 8, false, false},  // half a tile to the side still overlaps its columns
      {kX + 2, kY + 1, 8, true, true},   // a whole tile to the side passes
      {kX - 3, kY, 6, true, true},       // up to its side
      {kX - 2, kY, 6, false, false},     // into its columns
      {kX - 2, kY - 1, 6, true, false},  // beside its shifted half row
  };
  for (const auto& c : cases) {
    for (bool shifted : {false, true}) {
      SCOPED_TRACE(testing::Message() << "from (" << c.x << "," << c.y << ") d " << c.d << (shifted ? " shifted" : ""));
      Object(shifted, 0, 0);
      EXPECT_EQ(gPlayer.CanMove(c.x, c.y, c.d), shifted ? c.shifted : c.plain);
    }
  }
}

TEST_F(ObjectReachTest, TheConfirmKeyStartsItFromBesideItByItsTriggerArea) {
  struct {
    int x, y, direction;
    bool exact, area;  // started with no area, with a vertical area of one half row (and the shift)
  } cases[] = {
      {kX, kY + 1, 8, true, true},       // half into it from below
      {kX, kY + 2, 8, false, true},      // right below it
      {kX, kY + 3, 8, false, false},     // half a step further
      {kX + 1, kY + 2, 8, false, true},  // below, half a step to the side
      {kX + 2, kY + 2, 8, false, false},  // below the next tile
      {kX, kY - 2, 2, false, true},      // right above it (where the shift stops the player)
      {kX, kY - 1, 2, true, true},
      {kX - 2, kY, 6, true, true},       // beside it
      {kX - 2, kY + 1, 6, false, true},  // beside it, half a step lower
      {kX - 2, kY - 1, 6, false, true},  // beside it, half a step higher
      {kX, kY + 2, 2, false, false},     // below it facing away
  };
  for (const auto& c : cases) {
    for (bool area : {false, true}) {
      SCOPED_TRACE(testing::Message() << "at (" << c.x << "," << c.y << ") facing " << c.direction
                                      << (area ? " with area" : ""));
      Game_Event& e = Object(area, 0, area ? 1 : 0);
      Put(gPlayer, c.x, c.y);
      gPlayer.direction = c.direction;
      gPlayer.CheckActionThere({true, false, false, false, false});
      EXPECT_EQ(e.starting != 0, area ? c.area : c.exact);
    }
  }
}

TEST_F(ObjectReachTest, StandingOnAPassThroughEventCountsWithinItsArea) {
  struct {
    int x, y;
    bool exact, area;
  } cases[] = {
      {kX, kY, true, true},
      {kX, kY + 1, false, true},
      {kX, kY - 1, false, true},
      {kX + 1, kY - 1, false, true},
      {kX - 1, kY + 1, false, true},
      {kX, kY + 2, false, false},
      {kX + 2, kY, false, false},
  };
  for (const auto& c : cases) {
    for (bool area : {false, true}) {
      SCOPED_TRACE(testing::Message() << "at (" << c.x << "," << c.y << ")" << (area ? " with area" : ""));
      Game_Event& e = Object(false, area ? 1 : 0, area ? 1 : 0, true);
      Put(gPlayer, c.x, c.y);
      gPlayer.CheckActionHere({true, false, false, false, false});
      EXPECT_EQ(e.starting != 0, area ? c.area : c.exact);
    }
  }
}

}  // namespace
}  // namespace maptest
