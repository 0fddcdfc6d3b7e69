// The level map's frame: the statistics hook over the information box, and
// a frame of each kind of map drawn whole (add-on, a missing background).
#include <gtest/gtest.h>

#include "tests/ui/map/MapFixture.h"

namespace {

using maptest::MapTest;

TEST_F(MapTest, TheStatisticsHookRunsOnlyInsideTheInformationBox) {
  GScript.DoString("function Hud_RenderLevelStats() note('stats') end");
  Open(maptest::kTwoChapters);
  struct Case {
    int x, y;
    bool inside;
  } const cases[] = {
      {81, 521, true}, {399, 639, true}, {80, 600, false},  {400, 600, false},
      {200, 520, false}, {200, 640, false}, {10, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    MoveMouse(c.x, c.y);
    map->Render();
    EXPECT_EQ(Calls(), c.inside ? "stats" : "");
  }
}

TEST_F(MapTest, EveryKindOfMapDrawsWithoutItsPictures) {
  struct Case {
    const char* setup;
    const char* levels;
  } const cases[] = {
      {"Game.AddOn = false", maptest::kTwoChapters},
      {"Game.AddOn = true", maptest::kTwoChapters},
      {"Game.AddOn = false", "{ {0,'a','A',3}, {0,'b','',0} }"},
      {"Game.AddOn = false", "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levels);
    GScript.DoString("%s", c.setup);
    Open(c.levels);
    EXPECT_EQ(map->GetBackground(), nullptr) << "no map picture in the test data";
    ASSERT_NE(map->GetWheel(), nullptr);
    null.record->ClearLog();
    map->Render();
    int draws = 0;
    for (const NullCall& call : null.record->log) draws += call.op == NullOp::Draw;
    EXPECT_GT(draws, 0) << "the fill at least";
    map->Activate(false);
  }
}

}  // namespace
