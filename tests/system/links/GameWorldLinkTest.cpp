// The world behind the engine's world link: made and freed by the spine,
// ticked, its delayed deletions emptied after the game tick, released.
#include <gtest/gtest.h>

#include "pathfinding/graph/Pathfinder.h"
#include "scene/view/View.h"
#include "system/links/EngineLinks.h"
#include "system/links/GameWorldLink.h"
#include "world/World.h"

namespace {

TEST(GameWorldLinkTest, TheSpineDrivesARealWorld) {
  WorldLink* link = GameWorldLink();
  EXPECT_EQ(GetEngineLinks().world, link) << "the default link";
  World* world = link->Create();
  ASSERT_NE(world, nullptr);
  Entity* dying = world->CreateEntity(0, nullptr, "dying");
  world->AddEntity(dying);
  dying->timeToDie = 0.5f;
  link->Tick(world, 0.6f);
  EXPECT_EQ(world->frameCounter, 1);
  EXPECT_EQ(world->GetEntityByName("dying"), dying) << "deleted after the game tick";
  link->DeleteDelayedEntities(world);
  EXPECT_EQ(world->GetEntityByName("dying"), nullptr);

  Entity* kept = world->CreateEntity(0, nullptr, "kept");
  EXPECT_EQ(link->PhysicsObjectOf(kept), nullptr);
  link->Release(world);
  EXPECT_EQ(world->IdTableSize(), 1);
  link->Destroy(world);
}

TEST(GameWorldLinkTest, TheFirstPathfinderPicksThroughTheViewsViewport) {
  WorldLink* link = GameWorldLink();
  World world;
  View view;
  link->SetPathfinderViewport(&world, &view);
  EXPECT_EQ(world.pathfinder->GetViewport(), &view.GetViewport());
  // The camera's zone is looked up through that viewport (a level without
  // zones has none).
  EXPECT_EQ(world.pathfinder->CameraZone(), -1);
  link->SetPathfinderViewport(&world, nullptr);
  EXPECT_EQ(world.pathfinder->GetViewport(), nullptr);
}

}  // namespace
