#include <gtest/gtest.h>

#include <string>

#include "core/files/GFileManager.h"
#include "core/system/diagnostics/EngineLog.h"
#include "physicskit/CollisionGroups.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "core/system/engine/EngineSeams.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"
#include "system/seams/GameWorldSeam.h"

namespace {

// The sample level loaded as the engine's start-up loads it ("+map"), in a
// game tree of its own: its fixed meshes become fixed bodies, their trees
// are written to the cache on the first load and read back on the second,
// and a ball dropped into the hall lands on its floor.
TEST(SampleLevelPhysics, TheLevelStandsInItsPhysicsWorldAndItsTreesAreCached) {
  const std::string pack = TempFolder::Read(std::string(VEX_BIN_DIR) + "/../Data/maps/tworooms.mpk");
  ASSERT_FALSE(pack.empty()) << "the build writes the sample level";
  TempFolder tree;
  tree.MakeFolders("bin");
  tree.Write("data/maps/tworooms.mpk", pack);
  ScopedDirectory bin(tree / "bin");
  ASSERT_TRUE(bin.entered);

  PhysicsEngine engine;
  engine.Init();
  int fixedBodies = 0;
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    World world;
    GameWorldSeam()->LoadLevel(&world, "../Data/maps/tworooms.mpk");
    PhysicsWorld* physics = world.GetPhysicsWorld();
    ASSERT_NE(physics, nullptr);
    EXPECT_FALSE(physics->IsPaused()) << "started once the level stands";
    PhysicsWorldImpl& impl = physics->Impl();
    EXPECT_GT(impl.StaticMeshCount(), 3);
    if (load == 0) {
      fixedBodies = impl.StaticMeshCount();
      EXPECT_EQ(impl.treesBuilt, fixedBodies);
      EXPECT_EQ(impl.treesCached, 0);
    } else {
      EXPECT_EQ(impl.StaticMeshCount(), fixedBodies);
      EXPECT_EQ(impl.treesBuilt, 0) << "every tree comes from the cache";
      EXPECT_EQ(impl.treesCached, fixedBodies);
    }
    EXPECT_TRUE(GFileMan.TestDirectory("../Data/Maps/MOPPCode/tworooms.mpk"));
    // The bar across the doorway is a barrier that line traces skip.
    int barriers = 0;
    for (int i = 0; i < impl.StaticMeshCount(); ++i)
      if ((impl.StaticMeshAt(i).GetFilterWord() & 31) == 22) {
        ++barriers;
        EXPECT_TRUE(HasBodyProperty(impl.StaticMeshAt(i), BodyPropertyKey::NoLineTrace));
      }
    EXPECT_EQ(barriers, 1);

    Vector offset;
    KitRef<KitBody> ball = impl.CreateObjectBody(offset, 1.0f, 1, -1);
    KitTransform place;
    place.translation = Vector(2, 2.5f, 2);
    ball->SetTransform(place);
    impl.GetKitWorld().AddBody(*ball);
    for (int i = 0; i < 180; ++i) impl.StepKit(1.0f / 60);
    EXPECT_NEAR(ball->GetPosition().y, 1.1f, 0.1f) << "on the hall's floor";
    impl.GetKitWorld().RemoveBody(*ball);
  }
}

}  // namespace
