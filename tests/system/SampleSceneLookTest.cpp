// The sample game's look beyond its lights (data/lscripts/game.lua): the
// hall's lamp blooms where the video settings switch bloom on, with the
// values the GL golden image of the blooming hall takes
// (tests/rendmod/LitLevelGoldenTest.cpp).
#include <cstring>

#include "tests/system/SampleGame.h"
#include "world/World.h"

namespace enginetest {
namespace {

class SampleSceneLook : public SampleGameTest {};

TEST_F(SampleSceneLook, TheHallsLampBloomsInWhiteAboveHalfWhite) {
  World* world = engine->world;
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->bloomParams[0], 0.5f) << "the threshold";
  EXPECT_EQ(world->bloomParams[1], 2.5f) << "the intensity";
  uint32_t tint = 0;
  std::memcpy(&tint, &world->bloomParams[2], sizeof(tint));
  EXPECT_EQ(tint, 0xFFFFFFFFu);
  EXPECT_EQ(world->bloomParams[3], 0.8f) << "the fog volumes' scale keeps its default";
}

}  // namespace
}  // namespace enginetest
