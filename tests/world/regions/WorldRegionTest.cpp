// World regions: what they ask of the physics layer (a recording link:
// refused points, a second build replacing the first, moves only when the
// position changes), REGION.BuildFromPoint from Lua with ids of other
// kinds, and the scripts' "REGION_ENTERED" and "REGION_LEFT" when a body
// crosses a region built in a real physics world.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "physicskit/CollisionGroups.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "system/ORVSystem.h"
#include "world/World.h"
#include "world/registry/ScriptEntities.h"
#include "world/regions/WorldRegion.h"
#include "world/registry/WorldPhysicsLink.h"

namespace {

// Corner i takes the sign of x from bit 0, of y from bit 1 and of z from bit 2, a set bit giving
// +half. So corner 3 is (half, half, -half). Corners 0 to 3 share the plane z = -half and corner 4
// is the first off it, which makes Cube(1, 3) too few points and Cube(1, 5) a real volume.
DynamicArray<Vector> Cube(float half, int count = 8) {
  DynamicArray<Vector> points;
  for (int i = 0; i < count; ++i)
    points.Add(Vector(i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half));
  return points;
}

// Keeps the physics calls as text, in order, so a test can compare the whole sequence. The bodies
// it returns are plain numbers cast to pointers and must not be dereferenced.
class RecordingRegionLink : public WorldPhysicsLink {
 public:
  KitBody* CreateRegion(PhysicsWorld*, const DynamicArray<Vector>& points, Entity*,
                        float value) override {
    calls.push_back("create " + std::to_string(points.Size()) + " " + std::to_string(int(value)));
    // Counting before the cast makes the first handle 1, so none is null and a later "destroy 1"
    // names the build that goes.
    return reinterpret_cast<KitBody*>(++made);
  }
  void DestroyRegion(PhysicsWorld*, KitBody* region) override {
    calls.push_back("destroy " + std::to_string(reinterpret_cast<uintptr_t>(region)));
  }
  void SetRegionPosition(PhysicsWorld*, KitBody*, const Vector& p) override {
    // Only x is noted, cut to a whole number: a move to (3, 0, 0) reads "move 3".
    calls.push_back("move " + std::to_string(int(p.x)));
  }
  // Hands over the calls since the last Take and leaves the list empty. The count of bodies made
  // goes on, so handle numbers do not start again.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }

  uintptr_t made = 0;
  std::vector<std::string> calls;
};

class WorldRegionTest : public testing::Test {
 protected:
  void SetUp() override {
    // The link goes in before any region is built, so no build in these tests reaches another
    // physics layer.
    previousLink = SetWorldPhysicsLink(&link);
    world.AddEntity(region);
  }
  // GoogleTest runs this after a fatal failure too, so a failed test does not leave the link
  // installed for the next one.
  void TearDown() override { SetWorldPhysicsLink(previousLink); }

  World world;
  RecordingRegionLink link;
  WorldPhysicsLink* previousLink = nullptr;
  // Handed to the world by SetUp, which also gives it its id. The tests do not delete it
  // themselves, and the pointer is dead after world.DeleteEntity.
  WorldRegion* region = new WorldRegion;
};

TEST_F(WorldRegionTest, VolumesArePointsRefusedOrReplaced) {
  EXPECT_TRUE(region->CreateRegionFromPoints(Cube(1), 1.0f));
  EXPECT_TRUE(region->CreateRegionFromPoints(Cube(2), 1.0f));
  // The old body is destroyed before the new one is made, so a region does not hold two at once.
  EXPECT_EQ(link.Take(), (std::vector<std::string>{"create 8 1", "destroy 1", "create 8 1"}));

  // Too few, flat, on a line, not finite: the old volume goes, none comes.
  DynamicArray<Vector> flat = Cube(1);
  // With y cleared, all eight corners lie in the plane y = 0: enough points, but no volume.
  for (int i = 0; i < flat.Size(); ++i) flat[i].y = 0;
  DynamicArray<Vector> line;
  for (int i = 0; i < 5; ++i) line.Add(Vector(float(i), float(i), 0));
  DynamicArray<Vector> broken = Cube(1);
  broken[3].z = NAN;
  struct Case {
    DynamicArray<Vector> points;
    const char* why;
  } refused[] = {{Cube(1, 3), "fewer than four points"},
                 {flat, "all points in one plane"},
                 {line, "all points on one line"},
                 {broken, "a point that is not finite"}};
  for (const Case& c : refused) {
    EXPECT_STREQ(WorldRegion::RefusePoints(c.points), c.why);
    EXPECT_FALSE(region->CreateRegionFromPoints(c.points, 1.0f));
    EXPECT_FALSE(region->HasVolume());
  }
  // Four refusals give one destroy: the first frees body 2, and the other three find no volume
  // left.
  EXPECT_EQ(link.Take(), (std::vector<std::string>{"destroy 2"}));
  EXPECT_EQ(WorldRegion::RefusePoints(Cube(1, 5)), nullptr);
}

TEST_F(WorldRegionTest, StaysHiddenAndMovesItsVolumeOnlyOnAChange) {
  region->EnableDraw(true);
  // Asking for drawing does not clear the hidden flag of a region.
  EXPECT_TRUE(region->flags & kEntityHidden);
  region->SetPosition(Vector(0, 0, 0));
  region->CreateRegionFromPoints(Cube(1), 1.0f);
  // Drops the create, so that only moves are compared below.
  link.Take();
  region->SetPosition(Vector(0, 0, 0));
  region->SetPosition(Vector(3, 0, 0));
  region->SetPosition(Vector(3, 0, 0));
  EXPECT_EQ(link.Take(), (std::vector<std::string>{"move 3"}));
  EXPECT_EQ(region->GetPosition(), Vector(3, 0, 0));
  // Deleting the region also destroys its body through the link.
  world.DeleteEntity(region);
  EXPECT_EQ(link.Take(), (std::vector<std::string>{"destroy 1"}));
}

TEST_F(WorldRegionTest, BuildFromPointThroughLua) {
  Script script;
  ASSERT_TRUE(script.Init());
  // Lua passes only an id, so the world holding the region has to be the engine's while the chunks
  // run.
  World* previousWorld = SetEngineWorld(&world);
  // Its id is valid in the same world but belongs to a plain entity, not to a region.
  Entity* other = world.CreateEntity(0, nullptr, nullptr);
  const std::string id = std::to_string(region->id);
  // True means that the chunk ran without a Lua error. The refused builds below expect it too:
  // they fail quietly.
  auto run = [&](const std::string& chunk) { return script.DoBuffer(chunk.c_str(), "=test"); };
  const std::string cube =
      "{{X=-1,Y=-1,Z=-1},{X=1,Y=-1,Z=-1},{X=-1,Y=1,Z=-1},{X=-1,Y=-1,Z=1},{X=1,Y=1,Z=1}}";
  EXPECT_TRUE(run("REGION.BuildFromPoint(" + id + ", " + cube + ")"));
  // Missing fields read as 0.
  EXPECT_TRUE(run("REGION.BuildFromPoint(" + id + ", {{X=1},{Y=1},{Z=1},{X=-1,Y=-1,Z=-1}})"));
  // Three points: the volume goes and none comes.
  EXPECT_TRUE(run("REGION.BuildFromPoint(" + id + ", {{X=1},{Y=1},{Z=1}})"));
  EXPECT_EQ(link.Take(),
            (std::vector<std::string>{"create 5 1", "destroy 1", "create 4 1", "destroy 2"}));
  // Refused whole, the volume unchanged: an element that is no table; ids
  // that name no region.
  region->CreateRegionFromPoints(Cube(1), 1.0f);
  link.Take();
  // Three good points come before the 4, yet the old volume stays. The list is judged as a whole
  // before anything is destroyed, unlike a well-formed list with too few points.
  EXPECT_TRUE(run("REGION.BuildFromPoint(" + id + ", {{X=1},{Y=1},{Z=1},4})"));
  // Each wrong id is tried with points and without the second argument.
  for (const std::string& wrong : {std::string("0"), std::string("nil"), std::to_string(other->id)})
    EXPECT_TRUE(run("REGION.BuildFromPoint(" + wrong + ", " + cube + ") REGION.BuildFromPoint(" +
                    wrong + ")"));
  EXPECT_TRUE(link.Take().empty());
  EXPECT_TRUE(region->HasVolume());
  SetEngineWorld(previousWorld);
  script.Release();
}

// A real physics world: a crate pushed through the region, and a fixed
// wall inside it that never counts.
TEST(WorldRegionEvents, ScriptsHearBodiesEnterAndLeave) {
  ORVSystem system;
  ORVSystem* previousEngine = GEngine;
  GEngine = &system;
  system.state = kStateSinglePlayer;
  ASSERT_TRUE(GScript.Init());
  // Each message becomes one text, "name a b", so the checks can compare event and ids together.
  GScript.DoString(
      "Messages = {} function Game_GetMsg(m, a, b) "
      "table.insert(Messages, m .. ' ' .. tostring(a) .. ' ' .. tostring(b)) end");
  {
    PhysicsEngine physics;
    physics.Init();
    World world;
    world.SetPhysicsWorld(physics.MakePhysicsWorld(&world, 5.0f, 0.3f));
    ASSERT_NE(world.GetPhysicsWorld(), nullptr);
    PhysicsWorldImpl& impl = world.GetPhysicsWorld()->Impl();
    // Without gravity the crate stays where SetPosition puts it between steps.
    impl.GetKitWorld().SetGravity(Vector(0, 0, 0));

    auto* region = new WorldRegion;
    world.AddEntity(region);
    ASSERT_TRUE(region->CreateRegionFromPoints(Cube(2), 1.0f));

    std::vector<KitRef<KitBody>> bodies;
    auto box = [&](const Vector& at, KitMotion motion, Entity* owner) -> KitBody& {
      KitRef<KitBoxShape> shape = impl.Kit().CreateBox(Vector(0.5f, 0.5f, 0.5f));
      KitBodyDesc desc;
      desc.shape = shape.Get();
      desc.motion = motion;
      if (motion != KitMotion::Fixed) desc.mass = KitBoxMass(Vector(0.5f, 0.5f, 0.5f), 1.0f);
      desc.transform.translation = at;
      bodies.push_back(impl.Kit().CreateBody(desc));
      impl.GetKitWorld().AddBody(*bodies.back());
      // The body carries its entity as an integer property; the expected messages name the crate
      // by that entity's id.
      SetBodyProperty(*bodies.back(), BodyPropertyKey::Entity, reinterpret_cast<uintptr_t>(owner));
      return *bodies.back();
    };
    Entity* crateEntity = world.CreateEntity(0, nullptr, "crate");
    Entity* wallEntity = world.CreateEntity(0, nullptr, "wall");
    KitBody& crate = box(Vector(10, 0, 0), KitMotion::Dynamic, crateEntity);
    box(Vector(0, 0, 0), KitMotion::Fixed, wallEntity);

    // The crate spans x 9.5 to 10.5 here, outside the region's -2 to 2, while the wall is already
    // inside.
    impl.StepKit(1.0f / 60);
    // Now the crate spans 0.5 to 1.5, wholly inside. Two steps follow, to show that staying inside
    // is not reported again.
    crate.SetPosition(Vector(1, 0, 0));
    impl.StepKit(1.0f / 60);
    impl.StepKit(1.0f / 60);
    crate.SetPosition(Vector(10, 0, 0));
    impl.StepKit(1.0f / 60);

    GScript.DoString("Count = #Messages First = Messages[1] Second = Messages[2]");
    const std::string ids = std::to_string(region->id) + " " + std::to_string(crateEntity->id);
    // Two messages in all: one entry, one exit, nothing for the wall.
    EXPECT_EQ(GScript.Globals()["Count"].GetInt(), 2);
    EXPECT_STREQ(GScript.Globals()["First"].GetString(), ("REGION_ENTERED " + ids).c_str());
    EXPECT_STREQ(GScript.Globals()["Second"].GetString(), ("REGION_LEFT " + ids).c_str());
    // Bodies leave the physics world before the references to them are dropped and before the
    // world is released.
    for (KitRef<KitBody>& body : bodies) impl.GetKitWorld().RemoveBody(*body);
    bodies.clear();
    world.Release();
  }
  GScript.Release();
  GEngine = previousEngine;
}

}  // namespace
