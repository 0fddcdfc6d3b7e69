// The sample game's look beyond its lights (data/lscripts/game.lua): the
// hall's lamp blooms where the video settings switch bloom on, with the
// values the GL golden image of the blooming hall takes
// (tests/rendmod/LitLevelGoldenTest.cpp).
#include <cstring>

#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "tests/system/SampleGame.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"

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

// Every level the game plays finds its meshes' textures in its own texture
// folder (textures/levels/<level>/): the level folder a server started from
// the menu plays (DM_Sample, the two rooms under another name) as well as
// the single-player level. A missing texture draws as the placeholder: walls
// black but for their outlines.
TEST_F(SampleSceneLook, EveryLevelItPlaysFindsItsOwnTextures) {
  for (const char* level : {"", "DM_Sample"}) {
    SCOPED_TRACE(*level ? level : "the single-player level");
    if (*level) {
      ASSERT_TRUE(Run(std::string("Game:LoadLevel('") + level + "')"));
    }
    World* world = engine->world;
    ASSERT_NE(world, nullptr);
    ASSERT_NE(engine->graphics, nullptr);
    const Texture* placeholder = engine->graphics->materials->GetBuiltIn(MaterialSystem::kNoTex);
    const DynamicArray<Entity*>* meshes = world->KindTable(1);
    ASSERT_NE(meshes, nullptr);
    int textured = 0;
    for (int i = 0; i < meshes->Size(); ++i) {
      const auto* mesh = dynamic_cast<const WorldMesh*>((*meshes)[i]);
      if (!mesh) continue;
      for (int g = 0; g < mesh->groups.Size(); ++g) {
        const MeshMaterialGroup& group = mesh->groups[g];
        if (group.name.EqualsNoCase("notex")) continue;
        EXPECT_NE(group.texture, placeholder) << mesh->name.AsChar() << ": " << group.name.AsChar();
        ++textured;
      }
    }
    EXPECT_GT(textured, 0);
  }
}

}  // namespace
}  // namespace enginetest
