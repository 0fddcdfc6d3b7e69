// The world behind the engine's world seam: made and freed by the spine,
// ticked, its delayed deletions emptied after the game tick, released.
#include <gtest/gtest.h>

#include "system/EngineSeams.h"
#include "world/World.h"
#include "world/registry/GameWorldSeam.h"

namespace {

TEST(GameWorldSeamTest, TheSpineDrivesARealWorld) {
  WorldSeam* seam = GameWorldSeam();
  EXPECT_EQ(GetEngineSeams().world, seam) << "the default seam";
  World* world = seam->Create();
  ASSERT_NE(world, nullptr);
  Entity* dying = world->CreateEntity(0, nullptr, "dying");
  world->AddEntity(dying);
  dying->timeToDie = 0.5f;
  seam->Tick(world, 0.6f);
  EXPECT_EQ(world->frameCounter, 1);
  EXPECT_EQ(world->GetEntityByName("dying"), dying) << "deleted after the game tick";
  seam->DeleteDelayedEntities(world);
  EXPECT_EQ(world->GetEntityByName("dying"), nullptr);

  Entity* kept = world->CreateEntity(0, nullptr, "kept");
  EXPECT_EQ(seam->PhysicsObjectOf(kept), nullptr);
  seam->Release(world);
  EXPECT_EQ(world->IdTableSize(), 1);
  seam->Destroy(world);
}

}  // namespace
