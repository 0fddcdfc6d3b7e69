// ENTITY's decals and trails from Lua: decals laid on a level mesh (and
// what each call answers without its target, on a target that is no mesh,
// or without a graphics device), the reload of the definitions and trails
// attached to a parent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "render/decals/DecalSystem.h"
#include "render/trails/TrailSystem.h"
#include "tests/core/script/lib/LuaFixture.h"
#include "tests/support/EffectGraphics.h"
#include "tests/support/LevelMeshes.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"
#include "world/decals/Decal.h"
#include "world/level/WorldMesh.h"
#include "world/registry/ScriptEntities.h"
#include "world/registry/WorldPhysicsLink.h"
#include "world/trails/Trail.h"

namespace {

class EntityDecalLibraryTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    ASSERT_TRUE(graphics.Ready());
    ASSERT_TRUE(bin.entered);
    previousWorld = SetEngineWorld(&world);
    previousPhysics = SetWorldPhysicsLink(&quietPhysics);
    floor = levelmesh::Make("floor", {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}},
                            {0, 2, 1, 0, 3, 2});
    world.AddEntity(floor);
    plain = world.CreateEntity(0, "", "plain");
    world.AddEntity(plain);
    Run("floor = " + std::to_string(floor->id) + " plain = " + std::to_string(plain->id) +
        " function show(...) local n = select('#', ...) if n == 0 then return 'nothing' end"
        " local out = {} for i = 1, n do out[i] = tostring((select(i, ...))) end"
        " return table.concat(out, ',') end");
  }
  void TearDown() override {
    plain->SetPhysicsObject(nullptr);
    floor->SetPhysicsObject(nullptr);
    world.Release();
    SetWorldPhysicsLink(previousPhysics);
    SetEngineWorld(previousWorld);
    LuaTest::TearDown();
  }
  void Write(const std::string& path, const std::string& text) {
    std::ofstream(folder.Path() + "/data/scripts/" + path, std::ios::binary)
        << "[General]\r\n"
        << text;
  }
  std::string Show(const std::string& call) { return Text("show(" + call + ")"); }
  Decal* DecalOf(const std::string& expression) {
    Entity* e = world.GetEntityByIndex(int(Value(expression)));
    return e ? e->AsDecal() : nullptr;
  }

  EffectGraphics graphics;
  // bin/ and the definitions' folders, made before the test enters bin/.
  static bool MakeTree(const TempFolder& root) {
    return std::system(("mkdir -p " + root.Path() + "/bin " + root.Path() +
                        "/data/scripts/decals " + root.Path() + "/data/scripts/trails")
                           .c_str()) == 0;
  }

  TempFolder folder;
  bool made = MakeTree(folder);
  ScopedDirectory bin{folder.Path() + "/bin"};
  World world;
  WorldPhysicsLink quietPhysics;
  WorldMesh* floor = nullptr;
  Entity* plain = nullptr;
  World* previousWorld = nullptr;
  WorldPhysicsLink* previousPhysics = nullptr;
};

TEST_F(EntityDecalLibraryTest, DecalsAreLaidOnTheirTargetAndPlacedInTheWorld) {
  const struct {
    const char* call;
    bool made;        // an id answered
    bool onTheFloor;  // the decal lies on the floor with vertices
    const char* definition;
  } cases[] = {
      {"ENTITY.SpawnDecal(floor, 'hole', 5, 0, 5, 0, -1, 0)", true, true, "hole"},
      {"ENTITY.SpawnDecal(floor, 'hole', 5, 0, 5, 0, -1, 0, 2)", true, true, "hole"},
      {"ENTITY.SpawnOrientedDecal(floor, 'hole', 5, 0, 5, 0, -1, 0, 1, 0, 0)", true, true,
       "hole"},
      {"ENTITY.SpawnStaticDecal(floor, 'bullet', 5, 0, 5, 0, -1, 0, 1, 0, 0, 0, 0, 1)", true,
       true, "static"},
      // A target that is no level mesh: made and placed, but lying nowhere.
      {"ENTITY.SpawnDecal(plain, 'hole', 5, 0, 5, 0, -1, 0)", true, false, "hole"},
      // No target: nothing made.
      {"ENTITY.SpawnDecal(9999, 'hole', 5, 0, 5, 0, -1, 0)", false, false, ""},
      {"ENTITY.SpawnOrientedDecal(nil, 'hole', 5, 0, 5, 0, -1, 0, 1, 0, 0)", false, false, ""},
      {"ENTITY.SpawnStaticDecal(0, 'bullet', 5, 0, 5, 0, -1, 0, 1, 0, 0, 0, 0, 1)", false, false,
       ""},
  };
  for (const auto& c : cases) {
    const std::string call = c.call;
    const double id = Value(call);
    if (!c.made) {
      EXPECT_EQ(id, 0.0) << call;
      continue;
    }
    Decal* decal = DecalOf(std::to_string(int(id)));
    ASSERT_NE(decal, nullptr) << call;
    EXPECT_EQ(decal->GetWorld(), &world) << call;
    EXPECT_EQ(decal->Effect()->name, String(c.definition)) << call;
    EXPECT_EQ(decal->VertexCount() > 0, c.onTheFloor) << call;
    EXPECT_EQ(decal->GetParent() == floor, c.onTheFloor) << call;
  }
  // The scale is the decal's own; the static decal has its own texture.
  EXPECT_EQ(DecalOf("ENTITY.SpawnDecal(floor, 'hole', 5, 0, 5, 0, -1, 0, 3)")->decalScale, 3.0f);
  EXPECT_EQ(DecalOf("ENTITY.SpawnStaticDecal(floor, 'bullet', 5, 0, 5, 0, -1, 0, 1, 0, 0, 0, 0, "
                    "1)")
                ->ownTextureName,
            String("bullet"));
  // The oriented decal takes u as its right axis and d x u as its up axis.
  const Matrix m =
      DecalOf("ENTITY.SpawnOrientedDecal(floor, 'hole', 5, 0, 5, 0, -1, 0, 1, 0, 0)")
          ->GetSpawnMatrix();
  EXPECT_EQ(m.GetRow(0), Vector(1, 0, 0));
  EXPECT_EQ(m.GetRow(1), Vector(0, 0, 1));

  // Moved by UpdateDecal: laid again where it is sent; another kind in
  // its place changes nothing.
  Run("d = ENTITY.SpawnDecal(floor, 'hole', 2, 0, 2, 0, -1, 0)");
  Decal* moved = DecalOf("d");
  Run("ENTITY.UpdateDecal(floor, d, 8, 0, 8, 0, -1, 0)");
  EXPECT_NEAR(moved->worldBox.GetCenter().x, 8.0f, 0.1f);
  EXPECT_EQ(Show("ENTITY.UpdateDecal(floor, plain, 1, 0, 1, 0, -1, 0)"), "nothing");
  EXPECT_EQ(Show("ENTITY.UpdateDecal(9999, d, 1, 0, 1, 0, -1, 0)"), "nothing");
  EXPECT_NEAR(moved->worldBox.GetCenter().x, 8.0f, 0.1f);

  // On a dedicated server (no graphics device) SpawnDecal answers nil.
  const auto previous = GEngineGraphics.Install(nullptr);
  const int before = world.DelayedDeletions().Size();
  EXPECT_EQ(Show("ENTITY.SpawnDecal(floor, 'hole', 5, 0, 5, 0, -1, 0)"), "nil");
  EXPECT_EQ(Show("ENTITY.SpawnOrientedDecal(floor, 'hole', 5, 0, 5, 0, -1, 0, 1, 0, 0)"), "nil");
  EXPECT_EQ(Show("ENTITY.SpawnStaticDecal(floor, 'x', 5, 0, 5, 0, -1, 0, 1, 0, 0, 0, 0, 1)"), "0");
  EXPECT_EQ(world.DelayedDeletions().Size(), before);
  EXPECT_EQ(Show("ENTITY.ReloadDecalSystem()"), "nothing");
  GEngineGraphics.Install(previous);
}

TEST_F(EntityDecalLibraryTest, ReloadRereadsBothSystemsDefinitions) {
  Write("decals/hole.ini", "Scale = 2\r\n");
  Write("trails/smoke.ini", "Width = 0.1\r\n");
  Run("d = ENTITY.SpawnDecal(floor, 'hole', 5, 0, 5, 0, -1, 0)"
      " t = ENTITY.Create(10, 'smoke', 'puff')");
  const DecalEffect* hole = graphics.graphics->decals.effects.Find("hole");
  const TrailEffect* smoke = graphics.graphics->trails.effects.Find("smoke");
  ASSERT_NE(hole, nullptr);
  ASSERT_NE(smoke, nullptr);
  EXPECT_EQ(hole->size, 2.0f);
  Write("decals/hole.ini", "Scale = 4\r\n");
  Write("trails/smoke.ini", "Width = 0.5\r\n");
  Run("ENTITY.ReloadDecalSystem()");
  EXPECT_EQ(hole->size, 4.0f);
  EXPECT_EQ(smoke->width, 0.5f);
}

TEST_F(EntityDecalLibraryTest, TrailsFollowTheirParentAndOutliveIt) {
  Run("t = ENTITY.Create(10, 'smoke', 'puff')");
  Entity* made = world.GetEntityByIndex(int(Value("t")));
  ASSERT_NE(made, nullptr);
  Trail* trail = made->AsTrail();
  ASSERT_NE(trail, nullptr);
  // Not a trail in the second place, or no parent: nothing.
  EXPECT_EQ(Show("ENTITY.AttachTrailToBones(plain, floor, 'a')"), "nothing");
  EXPECT_EQ(Show("ENTITY.AttachTrailToBones(9999, t)"), "nothing");
  EXPECT_EQ(trail->GetParent(), nullptr);
  // A parent that is no model: no bones, whatever the names.
  Run("ENTITY.AttachTrailToBones(plain, t)");
  EXPECT_EQ(trail->GetParent(), plain);
  EXPECT_EQ(trail->boneCount, 0);
  EXPECT_FALSE(trail->killWithParent);
  EXPECT_EQ(trail->maxNodes, Trail::kNodeCapacity);
  Run("ENTITY.AttachTrailToBones(plain, t, 'a', 'b', 3, 'c')");
  EXPECT_EQ(trail->boneCount, 0);
}

}  // namespace
