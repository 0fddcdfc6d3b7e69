// The level map's frame: the statistics hook over the information box, a
// frame of each kind of map drawn whole (add-on, a missing background), and
// the colours of the start fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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

namespace {

// The start fade in the colours of the frame's quads: the level's picture
// turns red, the map fades out and the loading picture in, over a second
// after the crystal click (a = 255 t: the picture 0xFFFF, 255 - a, 255 - a;
// the map's alpha 255 - a; the fade's alpha a). Read from the vertices the
// HUD handed the null device: the fill, the picture and the map are the
// frame's first three draws, the fade its last.
class MapFadeTest : public MapTest {
 public:
  struct FrameColours {
    uint32_t fill = 0, picture = 0, background = 0, last = 0;
    size_t draws = 0;
  };
  FrameColours Frame() {
    null.record->ClearLog();
    map->Render();
    FrameColours colours;
    const std::vector<NullDraw>& draws = Draws();
    colours.draws = draws.size();
    if (draws.size() < 4) return colours;
    // The ring did not wrap within the frame: every draw's vertices are
    // still there.
    for (size_t i = 1; i < draws.size(); ++i) EXPECT_GT(draws[i].first, draws[i - 1].first) << i;
    colours.fill = draws[0].state.states.color;
    colours.picture = Vertices(draws[1].first)[0].color;
    colours.background = Vertices(draws[2].first)[0].color;
    colours.last = Vertices(draws.back().first)[0].color;
    return colours;
  }
};

TEST_F(MapFadeTest, TheStartFadeTurnsThePictureRedAndTheMapIntoTheLoadingPicture) {
  WriteTexture("pic_a1", 64, 48);
  WriteTexture("HUD/Map/Map", 64, 48);
  WriteTexture("HUD/loading/loading", 8, 8);
  Open(maptest::kTwoChapters);
  ASSERT_NE(map->GetBackground(), nullptr);
  MoveMouse(900, 20);  // away from the buttons and the information box
  const FrameColours before = Frame();
  EXPECT_EQ(before.fill, 0xFF000000u);
  EXPECT_EQ(before.picture, 0xFFFFFFFFu);
  EXPECT_EQ(before.background, 0xFFFFFFFFu);
  EXPECT_NE(before.last, 0x00FFFFFFu) << "no fade before the click";
  ASSERT_TRUE(ClickOn(map->GetCrystal()));
  const double clicked = Now();
  struct Case {
    double t;  // seconds after the click
    uint32_t picture, background, fade;
  } const cases[] = {
      {0.0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x00FFFFFFu},
      {0.5, 0xFFFF8080u, 0x80FFFFFFu, 0x7FFFFFFFu},
      {0.9, 0xFFFF1A1Au, 0x1AFFFFFFu, 0xE5FFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    Advance(std::max(0.0, clicked + c.t - Now()));
    const FrameColours colours = Frame();
    EXPECT_EQ(colours.fill, 0xFF000000u) << "the fill still covers the world";
    EXPECT_EQ(colours.picture, c.picture);
    EXPECT_EQ(colours.background, c.background);
    EXPECT_EQ(colours.last, c.fade);
    EXPECT_EQ(Deferred(), "") << "not started within the second";
  }
}

}  // namespace
