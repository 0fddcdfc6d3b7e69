// The world behind the engine's world seam: made and freed by the spine,
// ticked, its delayed deletions emptied after the game tick, released.
#include <gtest/gtest.h>

#include "pathfinding/graph/Pathfinder.h"
#include "scene/view/View.h"
#include "system/seams/EngineSeams.h"
#include "system/seams/GameWorldSeam.h"
#include "world/World.h"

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

TEST(GameWorldSeamTest, TheFirstPathfinderPicksThroughTheViewsViewport) {
  WorldSeam* seam = GameWorldSeam();
  World world;
  View view;
  seam->SetPathfinderViewport(&world, &view);
  EXPECT_EQ(world.pathfinder->GetViewport(), &view.GetViewport());
  // The camera's zone is looked up through that viewport (a level without
  // zones has none).
  EXPECT_EQ(world.pathfinder->CameraZone(), -1);
  seam->SetPathfinderViewport(&world, nullptr);
  EXPECT_EQ(world.pathfinder->GetViewport(), nullptr);
}

}  // namespace
