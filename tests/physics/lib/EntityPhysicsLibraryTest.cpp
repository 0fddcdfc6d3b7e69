// ENTITY's physics-object, collision and line-trace functions, and WORLD's
// traces, pushes and explosions, through Lua against the headless engine
// with a real physics engine: entities of the running level, their objects
// made by PO_Create.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "physics/engine/PhysicsEngine.h"
#include "physics/object/MPMissileController.h"
#include "physics/object/MissileFlight.h"
#include "physics/object/PhysicsObject.h"
#include "physics/object/PlayerController.h"
#include "physics/world/PhysicsObjectLink.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "render/device/RenderDevice.h"
#include "system/links/GameWorldLink.h"
#include "tests/support/SampleGameTree.h"
#include "tests/system/EngineFixture.h"
#include "world/World.h"
#include "world/entities/Entity.h"

namespace enginetest {
namespace {

class EntityPhysicsLibraryTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine->state = kStateSinglePlayer;
    physics.Init();
    engine->physics = &physics;
    engine->world = new World;
    engine->world->SetPhysicsWorld(physics.MakePhysicsWorld(engine->world, 5.0f, 0.3f));
    engine->world->GetPhysicsWorld()->Start(true);
  }
  void TearDown() override {
    if (engine) {
      delete engine->game;
      engine->game = nullptr;
      delete engine->world;
      engine->world = nullptr;
      engine->physics = nullptr;
    }
    EngineTest::TearDown();
  }
  bool Run(const std::string& lua) { return GScript.DoBuffer(lua.c_str(), "=test"); }
  // The values a Lua expression list gives, joined by commas (numbers with
  // %g), so a call's every result shows.
  std::string Results(const std::string& call) {
    const std::string lua =
        "local function pack(...) return {n = select('#', ...), ...} end "
        "local v = pack(" +
        call +
        ") local t = {} "
        "for i = 1, v.n do local x = v[i] "
        "if type(x) == 'number' and math.abs(x) < 1e-4 then x = 0 end "
        "t[i] = type(x) == 'number' and "
        "string.format('%g', x) or (type(x) == 'userdata' and 'userdata' or tostring(x)) end "
        "Shown = v.n == 0 and 'nothing' or table.concat(t, ',', 1, v.n)";
    if (!Run(lua)) return "error";
    return LuaText("Shown");
  }
  // An entity of the level at the point, with its box 1 unit across.
  Entity* Place(const char* name, const Vector& at) {
    World* world = engine->world;
    Entity* entity = world->CreateEntity(0, nullptr, name);
    entity->localBox = BoundingBox(Vector(-0.5f, -0.5f, -0.5f), Vector(0.5f, 0.5f, 0.5f));
    entity->SetPosition(at);
    world->AddEntity(entity);
    entity->UpdateTransform(true);
    return entity;
  }
  static std::string Id(const Entity* e) { return std::to_string(e->id); }

  PhysicsEngine physics;
};

// (A base entity has no box to size an object from: these take size 1.)
TEST_F(EntityPhysicsLibraryTest, ANewObjectTakesTheDefaultSightAndIsAwake) {
  Entity* crate = Place("crate", Vector(0, 5, 0));
  const std::string id = Id(crate);
  EXPECT_EQ(Results("ENTITY.PO_Exist(" + id + ")"), "false");
  ASSERT_TRUE(Run("ENTITY.PO_Create(" + id + ", 0, 1)"));
  PhysicsObject* object = crate->GetPhysicsObject();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(Results("ENTITY.PO_Exist(" + id + ")"), "true");
  EXPECT_EQ(Results("ENTITY.PO_GetType(" + id + ")"), "0");
  EXPECT_EQ(Results("ENTITY.PO_IsActive(" + id + ")"), "true");
  EXPECT_EQ(Results("ENTITY.PO_IsEnabled(" + id + ")"), "true");
  EXPECT_EQ(Results("ENTITY.PO_IsFixed(" + id + ")"), "false");
  const float* sight = object->SightParameters();
  EXPECT_FLOAT_EQ(sight[0], 22.0f);
  EXPECT_FLOAT_EQ(sight[1], float(M_PI / 2));
  EXPECT_FLOAT_EQ(sight[2], 6.0f);
  EXPECT_FLOAT_EQ(sight[3], float(M_PI / 2));
  // Degrees in, the horizontal angle halved.
  ASSERT_TRUE(Run("ENTITY.PO_SetSightParams(" + id + ")"));
  EXPECT_FLOAT_EQ(sight[0], 20.0f);
  EXPECT_FLOAT_EQ(sight[1], 2.0f);
  EXPECT_FLOAT_EQ(sight[2], float(M_PI / 2));
  EXPECT_FLOAT_EQ(sight[3], float(M_PI));
  // Values that are not numbers a body can take change nothing.
  ASSERT_TRUE(Run("ENTITY.PO_SetSightParams(" + id + ", 0/0) ENTITY.PO_SetFriction(" + id +
                  ", 0.7) ENTITY.PO_SetFriction(" + id + ", math.huge) ENTITY.PO_SetMass(" + id +
                  ", 0/0) ENTITY.PO_Move(" + id + ", 0/0, 1, 1)"));
  EXPECT_FLOAT_EQ(sight[0], 20.0f);
  EXPECT_FLOAT_EQ(object->GetFriction(), 0.7f);
  EXPECT_TRUE(std::isfinite(object->GetMass()));
  EXPECT_EQ(object->GetMoveVector(), Vector(0, 0, 0));
  // A restitution above 1 makes energy at every contact (1e30 throws the
  // body's neighbours kilometres away): it is held to 0 .. 1.
  for (const auto& [given, kept] : {std::pair{"0.4", 0.4f}, std::pair{"1e30", 1.0f},
                                    std::pair{"1.5", 1.0f}, std::pair{"-3", 0.0f}}) {
    ASSERT_TRUE(Run("ENTITY.PO_SetRestitution(" + id + ", " + given + ")"));
    EXPECT_FLOAT_EQ(object->GetRestitution(), kept) << given;
  }

  ASSERT_TRUE(Run("ENTITY.PO_Remove(" + id + ")"));
  EXPECT_EQ(crate->GetPhysicsObject(), nullptr);
  EXPECT_EQ(Results("ENTITY.PO_Exist(" + id + ")"), "false");
}

// Without an entity, or with an entity but no object: the documented
// neutral answers, and nothing happens.
TEST_F(EntityPhysicsLibraryTest, MissingEntitiesAndObjectsGetTheNeutralAnswers) {
  Entity* bare = Place("bare", Vector(4, 5, 6));
  const struct {
    const char* call;
    const char* missing;  // no entity
    const char* bare;     // an entity without an object
  } cases[] = {
      {"ENTITY.PO_Exist(ID)", "nothing", "false"},
      {"ENTITY.PO_GetType(ID)", "-1", "-1"},
      {"ENTITY.PO_GetMaxSphereRay(ID)", "0", "0"},
      {"ENTITY.PO_GetPhysicsBody(ID)", "nil", "nil"},
      {"ENTITY.PO_IsActive(ID)", "false", "false"},
      {"ENTITY.PO_IsEnabled(ID)", "false", "false"},
      {"ENTITY.PO_IsPinned(ID)", "false", "false"},
      {"ENTITY.PO_IsFixed(ID)", "true", "true"},
      {"ENTITY.PO_GetMass(ID)", "0", "0"},
      {"ENTITY.PO_GetLinearDamping(ID)", "0", "0"},
      {"ENTITY.PO_GetAngularDamping(ID)", "0", "0"},
      {"ENTITY.PO_GetCollisionGroup(ID)", "0", "0"},
      {"ENTITY.PO_GetPawnFloorPos(ID)", "0,0,0", "4,5,6"},
      {"ENTITY.PO_GetPawnHeadPos(ID)", "0,0,0", "0,0,0"},
      {"ENTITY.PO_IsFlying(ID)", "false", "false"},
      {"ENTITY.PO_IsOnFloor(ID)", "false,0,1,0", "false,0,1,0"},
      {"ENTITY.PO_IsOnLadder(ID)", "false", "false"},
      {"ENTITY.PO_GetAction(ID)", "0", "0"},
      {"ENTITY.PO_IsActionState(ID, 1)", "nothing", "nothing"},
      {"ENTITY.PO_LineTrace(ID, 0, 10, 0, 0, -10, 0)", "false", "false"},
      {"ENTITY.CanLineTraceCollision(ID)", "false", "false"},
      {"ENTITY.PO_Hit(ID, 0, 0, 0, 5, 0, 0)", "nothing", "nothing"},
      {"ENTITY.PO_SetAction(ID, 7)", "nothing", "nothing"},
      {"ENTITY.EnableCollisions(ID)", "nothing", "nothing"},
      {"ENTITY.RemoveRagdoll(ID)", "nothing", "nothing"},
  };
  for (const auto& c : cases) {
    for (const std::string& id : {std::string("0"), std::string("999"), Id(bare)}) {
      std::string call = c.call;
      call.replace(call.find("ID"), 2, id);
      EXPECT_EQ(Results(call), id == Id(bare) ? c.bare : c.missing) << call;
    }
  }
  EXPECT_EQ(bare->GetPhysicsObject(), nullptr);
}

TEST_F(EntityPhysicsLibraryTest, ForcesOutsideTheirBoundsDoNothing) {
  Entity* crate = Place("crate", Vector(0, 5, 0));
  const std::string id = Id(crate);
  ASSERT_TRUE(Run("ENTITY.PO_Create(" + id + ", 0, 1) ENTITY.PO_EnableGravity(" + id + ", false)"));
  PhysicsObject* object = crate->GetPhysicsObject();
  ASSERT_NE(object, nullptr);
  struct Case {
    const char* force;
    bool taken;
  };
  for (const Case& c :
       {Case{"0.005, 0, 0", false}, Case{"0.01, 0, 0", false}, Case{"10000, 0, 0", false},
        Case{"0, 0, 20000", false}, Case{"0/0, 1, 1", false}, Case{"2, 0, 0", true}}) {
    for (const char* function : {"PO_Impulse", "PO_Hit"}) {
      object->RemoveForces();
      object->ZeroVelocity();
      ASSERT_TRUE(
          Run(std::string("ENTITY.") + function + "(" + id + ", 0, 5, 0, " + c.force + ")"));
      object->EffectForces();
      EXPECT_EQ(object->GetVel().Length() > 0, c.taken) << function << " " << c.force;
    }
  }
}

TEST_F(EntityPhysicsLibraryTest, SwitchesAndBitsReachTheObject) {
  Entity* crate = Place("crate", Vector(0, 5, 0));
  const std::string id = Id(crate);
  ASSERT_TRUE(Run("ENTITY.PO_Create(" + id + ", 0, 1)"));
  PhysicsObject* object = crate->GetPhysicsObject();
  ASSERT_NE(object, nullptr);

  ASSERT_TRUE(Run("ENTITY.PO_SetAction(" + id + ", 6) ENTITY.PO_AddAction(" + id +
                  ", 32) ENTITY.PO_RemoveAction(" + id + ", 2)"));
  EXPECT_EQ(object->actions, 36u);
  EXPECT_EQ(Results("ENTITY.PO_GetAction(" + id + ")"), "36");
  EXPECT_EQ(Results("ENTITY.PO_IsActionState(" + id + ", 34)"), "true");
  EXPECT_EQ(Results("ENTITY.PO_IsActionState(" + id + ", 2)"), "false");
  // Bit 31 is a bit like the others: 2^31 names it alone, and the word
  // reads back signed.
  ASSERT_TRUE(Run("ENTITY.PO_SetAction(" + id + ", 2^31)"));
  EXPECT_EQ(object->actions, 0x80000000u);
  EXPECT_EQ(Results("ENTITY.PO_GetAction(" + id + ")"), "-2.14748e+09");
  ASSERT_TRUE(Run("ENTITY.PO_AddAction(" + id + ", 2^32 - 1) ENTITY.PO_RemoveAction(" + id +
                  ", 2^31)"));
  EXPECT_EQ(object->actions, 0x7FFFFFFFu);
  EXPECT_EQ(Results("ENTITY.PO_IsActionState(" + id + ", 2^31)"), "false");

  // Without its argument, moved-by-explosions turns off.
  ASSERT_TRUE(Run("ENTITY.PO_SetMovedByExplosions(" + id + ")"));
  EXPECT_FALSE(object->IsMovedByExplosions());
  ASSERT_TRUE(Run("ENTITY.PO_SetMovedByExplosions(" + id + ", true) ENTITY.PO_SetMonsterType(" +
                  id + ") ENTITY.PO_SetGrenade(" + id + ") ENTITY.PO_SetEntitySteered(" + id +
                  ") ENTITY.PO_SetFlying(" + id + ", true)"));
  EXPECT_TRUE(object->IsMovedByExplosions());
  EXPECT_EQ(object->Flags() & 0x1C22u, 0xC22u);

  // A group is 1-31: any other number is ignored (-1 would also have set the
  // system group, and a save keeps only the low byte).
  ASSERT_TRUE(Run("ENTITY.PO_SetCollisionGroup(" + id + ", 9)"));
  for (const char* group : {"0", "-1", "32", "256", "2^31"}) {
    ASSERT_TRUE(Run("ENTITY.PO_SetCollisionGroup(" + id + ", " + group + ")"));
    EXPECT_EQ(Results("ENTITY.PO_GetCollisionGroup(" + id + ")"), "9") << group;
  }
  ASSERT_TRUE(Run("ENTITY.PO_SetCollisionGroup(" + id + ", 31)"));
  EXPECT_EQ(Results("ENTITY.PO_GetCollisionGroup(" + id + ")"), "31");

  ASSERT_TRUE(Run("ENTITY.EnableCollisions(" + id + ")"));
  EXPECT_TRUE(object->GetCollisionCallbacks());
  ASSERT_TRUE(Run("ENTITY.RemoveFromIntersectionSolver(" + id + ")"));
  EXPECT_EQ(Results("ENTITY.CanLineTraceCollision(" + id + ")"), "false");
  ASSERT_TRUE(Run("ENTITY.AddToIntersectionSolver(" + id + ")"));
  EXPECT_EQ(Results("ENTITY.CanLineTraceCollision(" + id + ")"), "true");
  ASSERT_TRUE(Run("ENTITY.EnableLineTraceCollisions(" + id + ")"));
  EXPECT_FALSE(object->CanLineTraceCollision());

  // Out of the world and back; enabling an enabled object again is no
  // second enabling.
  ASSERT_TRUE(Run("ENTITY.PO_Enable(" + id + ", false)"));
  EXPECT_FALSE(object->IsEnabled());
  ASSERT_TRUE(Run("ENTITY.PO_Enable(" + id + ") ENTITY.PO_Enable(" + id + ", true)"));
  EXPECT_TRUE(object->IsEnabled());
  ASSERT_TRUE(Run("ENTITY.PO_SetPinned(" + id + ", true)"));
  EXPECT_EQ(Results("ENTITY.PO_IsPinned(" + id + ")"), "true");

  // The collision switches for the whole world and by name (a pinned body
  // weighs nothing to them).
  ASSERT_TRUE(Run("ENTITY.PO_SetPinned(" + id + ", false)"));
  EXPECT_EQ(Results("ENTITY.EnableCollisionsToMesh(true, 'crate')"), "true");
  EXPECT_EQ(Results("ENTITY.EnableCollisionsToMesh(true, 'nothing')"), "false");
  EXPECT_EQ(Results("ENTITY.EnableCollisionsToMesh(true)"), "false");
  EXPECT_EQ(Results("ENTITY.EnableCollisionsToAll(false, 0.5, 1, 0, 1000, 100)"), "1");
  EXPECT_FALSE(object->GetCollisionCallbacks());
}

// EnableCollisionsToAll's chance is drawn from the engine's generator, so a
// run seeded the same way (VEX_RANDOM_SEED, math.randomseed) picks the same
// bodies.
TEST_F(EntityPhysicsLibraryTest, TheChanceOfEnableCollisionsToAllRepeatsUnderOneSeed) {
  std::vector<Entity*> crates;
  for (int i = 0; i < 40; ++i) {
    crates.push_back(Place(("crate" + std::to_string(i)).c_str(), Vector(float(i) * 3, 5, 0)));
    ASSERT_TRUE(Run("ENTITY.PO_Create(" + Id(crates.back()) + ", 0, 1)"));
  }
  auto draw = [&] {
    EXPECT_TRUE(Run("ENTITY.EnableCollisionsToAll(false, 0.5, 1, 0, 1000, 100)"));
    EXPECT_TRUE(Run("math.randomseed(7) ENTITY.EnableCollisionsToAll(true, 0.5, 1, 0, 1000, 50)"));
    std::vector<bool> chosen;
    for (Entity* crate : crates) chosen.push_back(crate->GetPhysicsObject()->GetCollisionCallbacks());
    return chosen;
  };
  const std::vector<bool> first = draw();
  const long picked = std::count(first.begin(), first.end(), true);
  EXPECT_GT(picked, 0);
  EXPECT_LT(picked, 40);
  EXPECT_EQ(draw(), first);
}

TEST_F(EntityPhysicsLibraryTest, ALineTraceHitsThisEntityAloneAndAMissGivesOneValue) {
  Entity* crate = Place("crate", Vector(0, 5, 0));
  Entity* other = Place("other", Vector(0, 2, 0));
  const std::string id = Id(crate);
  ASSERT_TRUE(Run("ENTITY.PO_Create(" + id + ", 0, 1) ENTITY.PO_Create(" + Id(other) + ", 0, 1)"));
  ASSERT_NE(crate->GetPhysicsObject(), nullptr);
  // From below, through the other entity: this one is what is hit.
  const std::string hit = Results("ENTITY.PO_LineTrace(" + id + ", 0, -5, 0, 0, 20, 0)");
  ASSERT_NE(hit, "false");
  std::string fields[10];
  size_t at = 0;
  for (std::string& field : fields) {
    const size_t comma = hit.find(',', at);
    field = hit.substr(at, comma - at);
    at = comma == std::string::npos ? hit.size() : comma + 1;
  }
  EXPECT_EQ(fields[0], "true");
  EXPECT_EQ(fields[2], "0");
  EXPECT_EQ(fields[4], "0");
  const float distance = std::stof(fields[1]);
  EXPECT_GT(distance, 8.0f);
  EXPECT_LE(distance, 10.0f) << "the foot ray reaches down to the entity's origin";
  EXPECT_NEAR(std::stof(fields[3]), -5.0f + distance, 1e-3f);
  EXPECT_EQ(fields[6], "-1") << hit;
  EXPECT_EQ(fields[8], "userdata");
  EXPECT_EQ(fields[9], id);
  // Aside of it: one value, false.
  EXPECT_EQ(Results("ENTITY.PO_LineTrace(" + id + ", 5, -5, 0, 5, 20, 0)"), "false");
}

TEST_F(EntityPhysicsLibraryTest, WorldTracesHitTheLevelAndExplosionsPushItsObjects) {
  // A fixed slab of the level under the origin, owned by no entity.
  PhysicsWorldImpl& impl = engine->world->GetPhysicsWorld()->Impl();
  KitRef<KitBoxShape> shape = impl.Kit().CreateBox(Vector(10, 0.5f, 10));
  KitBodyDesc desc;
  desc.shape = shape.Get();
  desc.motion = KitMotion::Fixed;
  desc.transform.translation = Vector(0, -0.5f, 0);
  desc.filterWord = 1;
  KitRef<KitBody> slab = impl.Kit().CreateBody(desc);
  impl.AddStaticMesh(*slab);

  EXPECT_EQ(Results("WORLD.LineTrace(1, 5, 2, 1, -5, 2)"), "true,5,1,0,2,0,1,0,userdata,nil");
  EXPECT_EQ(Results("WORLD.LineTraceFixedGeom(1, 5, 2, 1, -5, 2)"),
            "true,5,1,0,2,0,1,0,userdata,nil");
  EXPECT_EQ(Results("WORLD.LineTraceFirstHit(1, 5, 2, 1, -5, 2)"), "true");
  EXPECT_EQ(Results("WORLD.LineTrace(1, 5, 2, 1, 1, 2)"), "false");
  EXPECT_EQ(Results("WORLD.LineTrace(0/0, 5, 2, 1, -5, 2)"), "false");
  EXPECT_EQ(Results("WORLD.LineTraceFirstHit(1, 5, 2, 1, 1, 2)"), "false");

  // A crate above the slab, pushed by an explosion under it, then by an
  // impulse on its body; a forged body does nothing.
  Entity* crate = Place("crate", Vector(0, 3, 0));
  const std::string id = Id(crate);
  ASSERT_TRUE(Run("ENTITY.PO_Create(" + id + ", 1, 1) ENTITY.PO_EnableGravity(" + id + ", false)"));
  PhysicsObject* object = crate->GetPhysicsObject();
  ASSERT_NE(object, nullptr);
  // The scripts hear of it after every push: one that removes the object
  // it is told of changes nothing for the rest; one whose handler fails
  // fails the run, and nothing is left behind.
  Entity* second = Place("second", Vector(0, 3, 3));
  ASSERT_TRUE(Run("ENTITY.PO_Create(" + Id(second) + ", 1, 1) ENTITY.PO_EnableGravity(" +
                  Id(second) + ", false)"));
  ASSERT_NE(second->GetPhysicsObject(), nullptr);
  ASSERT_TRUE(
      Run("Told = {} function Game_GetMsg(m, id, x, y, z, n, a, b, v) "
          "table.insert(Told, m .. ' ' .. id) ENTITY.PO_Remove(" +
          Id(second) + ") end"));
  ASSERT_TRUE(Run("WORLD.Explosion2(0, 2, 0, 160, 10)"));
  EXPECT_EQ(LuaText("table.concat(Told, ',')"), "EXPLOSION " + id + ",EXPLOSION " + Id(second));
  EXPECT_EQ(second->GetPhysicsObject(), nullptr);
  object->EffectForces();
  EXPECT_GT(object->GetVel().y, 0.5f);
  ASSERT_TRUE(Run("function Game_GetMsg() error('no') end"));
  EXPECT_FALSE(Run("WORLD.Explosion2(0, 2, 0, 160, 10)"));
  ASSERT_TRUE(Run("function Game_GetMsg() end"));
  object->RemoveForces();
  object->ZeroVelocity();
  int stranger = 0;
  lua_pushlightuserdata(GScript.GetState(), &stranger);
  lua_setglobal(GScript.GetState(), "forged");
  ASSERT_TRUE(
      Run("WORLD.HitPhysicObject(forged, 0, 3, 0, 50, 0, 0) "
          "WORLD.HitPhysicObject(nil, 0, 3, 0, 50, 0, 0)"));
  EXPECT_EQ(object->GetVel().Length(), 0.0f);
  EXPECT_EQ(stranger, 0);
  ASSERT_TRUE(
      Run("WORLD.HitPhysicObject(ENTITY.PO_GetPhysicsBody(" + id + "), 0, 3, 0, 80, 0, 0)"));
  EXPECT_NEAR(object->GetVel().x, 80 / object->GetMass(), 1e-3f);

  // The multiplayer explosion takes its upward factor last (1 by default).
  object->ZeroVelocity();
  ASSERT_TRUE(Run("Told = {} function Game_GetMsg(m, id) table.insert(Told, m .. ' ' .. id) end"));
  ASSERT_TRUE(Run("WORLD.MultiplayerExplosion(0, 2, 0, 160, 10)"));
  object->EffectForces();
  const float once = object->GetVel().y;
  EXPECT_GT(once, 0.5f);
  object->ZeroVelocity();
  ASSERT_TRUE(Run("WORLD.MultiplayerExplosion(0, 2, 0, 160, 10, -1, 0, 0, 3)"));
  object->EffectForces();
  EXPECT_NEAR(object->GetVel().y, 3 * once, 1e-3f);
  EXPECT_EQ(LuaText("table.concat(Told, ',')"), "EXPLOSION " + id + ",EXPLOSION " + id);
  ASSERT_TRUE(Run("function Game_GetMsg() end"));

  // Only a body of the level that carries glass starts a pane breaking.
  EXPECT_EQ(Results("WORLD.CheckStartGlass(forged, 0, 0, 0)"), "false");
  EXPECT_EQ(Results("WORLD.CheckStartGlass(nil, 0, 0, 0)"), "false");
  EXPECT_EQ(Results("WORLD.CheckStartGlass(ENTITY.PO_GetPhysicsBody(" + id + "), 0, 3, 0)"),
            "false");
  EXPECT_EQ(stranger, 0);
}

// A level prepared from Lua gets its physics world, with the scripts'
// values, started; a second Init keeps it.
TEST_F(EntityPhysicsLibraryTest, WorldInitMakesAndStartsTheLevelsPhysicsWorld) {
  engine->world->SetPhysicsWorld(nullptr);
  ASSERT_TRUE(Run("WORLD.Init(2, 0.7)"));
  PhysicsWorld* physicsWorld = engine->world->GetPhysicsWorld();
  ASSERT_NE(physicsWorld, nullptr);
  EXPECT_FALSE(physicsWorld->IsPaused());
  EXPECT_EQ(physicsWorld->massScale, 2.0f);
  EXPECT_FLOAT_EQ(physicsWorld->friction, 0.7f);
  EXPECT_EQ(physicsWorld->restitution, 0.5f) << "not given: the world's own";
  EXPECT_EQ(physicsWorld->level, engine->world);
  ASSERT_TRUE(Run("WORLD.Init(1, 0/0, 0.25)"));
  EXPECT_EQ(engine->world->GetPhysicsWorld(), physicsWorld);
  EXPECT_FLOAT_EQ(physicsWorld->friction, 0.7f) << "no number: kept";
  EXPECT_EQ(physicsWorld->restitution, 0.25f);
}

// What waited for bodies: velocities through the body, picking by a trace,
// and a pawn's sight.
TEST_F(EntityPhysicsLibraryTest, VelocitiesPicksAndSightGoThroughTheBodies) {
  Entity* crate = Place("crate", Vector(0, 0, 5));
  const std::string id = Id(crate);
  ASSERT_TRUE(Run("ENTITY.PO_Create(" + id + ", 1, 1) ENTITY.PO_EnableGravity(" + id +
                  ", false) ENTITY.SetVelocity(" + id + ", 3, 0, 4)"));
  ASSERT_NE(crate->GetPhysicsObject(), nullptr);
  EXPECT_EQ(Results("ENTITY.GetVelocity(" + id + ")"), "3,0,4,5");

  // The middle pixel of a camera at the origin looking along +z: the
  // trace finds the crate once it is shown to traces, and not twice in a
  // row.
  Viewport viewport;
  viewport.width = 640;
  viewport.height = 480;
  World& world = *engine->world;
  EXPECT_EQ(world.PickEntity(viewport, 320, 240, 1), nullptr) << "hidden from traces";
  ASSERT_TRUE(Run("ENTITY.AddToIntersectionSolver(" + id + ")"));
  EXPECT_EQ(world.PickEntity(viewport, 320, 240, 1), crate);
  EXPECT_EQ(world.PickEntity(viewport, 320, 240, 1), nullptr) << "the one picked last time";
  EXPECT_EQ(world.PickEntity(viewport, 10, 10, 1), nullptr);

  // A pawn at the origin looking along +z sees the point in front and not
  // the one behind; an entity without a body sees nothing.
  Entity* pawn = Place("pawn", Vector(0, 0, 0));
  const std::string p = Id(pawn);
  ASSERT_TRUE(Run("ENTITY.PO_Create(" + p + ", 1, 1) ENTITY.PO_EnableGravity(" + p + ", false)"));
  ASSERT_NE(pawn->GetPhysicsObject(), nullptr);
  ASSERT_TRUE(Run("ENTITY.RemoveFromIntersectionSolver(" + id + ")"));
  engine->game = OurGame();  // sight is a game's question
  ASSERT_NE(engine->game, nullptr);
  EXPECT_EQ(Results("ENTITY.SeesPoint(" + p + ", 0, 1, 3)"), "true");
  EXPECT_EQ(Results("ENTITY.SeesPoint(" + p + ", 0, 1, -3)"), "false");
  EXPECT_EQ(Results("ENTITY.SeesEntity(" + p + ", " + id + ")"), "true");
  Entity* bare = Place("bare", Vector(0, 0, -5));
  EXPECT_EQ(Results("ENTITY.SeesPoint(" + Id(bare) + ", 0, 1, -3)"), "false");
}


// A flight factory that makes flights recording what reaches them.
struct RecordedFlights final : MissileFlightFactory {
  struct Flight final : MissileFlight {
    explicit Flight(RecordedFlights& owner) : owner(owner) { ++owner.alive; }
    ~Flight() override { --owner.alive; }
    void Simulate(int ms) override { simulated += ms; }
    Vector GetVelocity() const override { return Vector(7, 8, 9); }
    void SetVelocity(const Vector& v) override { velocity = v; }
    void SetPosition(const Vector& p) override { position = p; }
    void SetLinearDamping(float d) override { damping = d; }
    void UpdateEntity() override { ++updates; }
    RecordedFlights& owner;
    int simulated = 0, updates = 0;
    Vector velocity, position;
    float damping = -1;
  };
  std::unique_ptr<MissileFlight> Create(KitWorld&, KitBody&, float, int kind) override {
    kinds.push_back(kind);
    auto flight = std::make_unique<Flight>(*this);
    last = flight.get();
    return flight;
  }
  std::vector<int> kinds;
  int alive = 0;
  Flight* last = nullptr;
};

TEST_F(EntityPhysicsLibraryTest, PlayersShocksJumpsAndMissilesThroughTheirEntries) {
  Entity* pawn = Place("pawn", Vector(0, 5, 0));
  Entity* rocket = Place("rocket", Vector(5, 5, 0));
  const std::string player = Id(pawn), missile = Id(rocket);
  ASSERT_TRUE(Run("ENTITY.PO_Create(" + player + ", 100, 1) ENTITY.PO_Create(" + missile +
                  ", 0, 1)"));
  PhysicsObject* object = pawn->GetPhysicsObject();
  ASSERT_NE(object, nullptr);
  PlayerController& controller = *object->Controller();

  ASSERT_TRUE(Run("ENTITY.PO_SetPlayerFlying(" + player + ", 1.5)"));
  EXPECT_EQ(controller.shockDuration, 1.5f);
  ASSERT_TRUE(Run("ENTITY.PO_SetPlayerFlying(" + player + ", 0/0) ENTITY.PO_SetPlayerFlying(" +
                  player + ", -2)"));
  EXPECT_EQ(controller.shockDuration, 1.5f) << "refused";
  ASSERT_TRUE(Run("ENTITY.PO_SetPlayerFlying(" + player + ")"));
  EXPECT_EQ(controller.shockDuration, 0.0f);
  ASSERT_TRUE(Run("ENTITY.PO_SetPlayerShocked(" + player + ")"));
  EXPECT_EQ(controller.shockTimer, 0.0f);

  EXPECT_EQ(Results("ENTITY.PO_JumpedInLastAction(" + player + ")"), "false");
  controller.airTimer = 0;  // a jump began in the last step
  EXPECT_EQ(Results("ENTITY.PO_JumpedInLastAction(" + player + ")"), "true");
  for (const std::string& id : {missile, std::string("0"), std::string("999")})
    EXPECT_EQ(Results("ENTITY.PO_JumpedInLastAction(" + id + ")"), "false") << id;

  // Missiles get their flight only in a network game, never a player; a
  // second one replaces the first.
  RecordedFlights flights;
  MissileFlightFactory* previous = SetMissileFlightFactory(&flights);
  ASSERT_TRUE(Run("ENTITY.PO_SetMissile(" + missile + ", 3)"));
  EXPECT_TRUE(flights.kinds.empty());
  int token = 0;
  engine->network = reinterpret_cast<NetworkDevice2*>(&token);
  ASSERT_TRUE(Run("ENTITY.PO_SetMissile(" + player + ", 3) ENTITY.PO_SetMissile(" + missile +
                  ", 3) ENTITY.PO_SetMissile(" + missile + ")"));
  engine->network = nullptr;
  EXPECT_EQ(flights.kinds, (std::vector<int>{3, 0}));
  EXPECT_EQ(flights.alive, 1);
  EXPECT_EQ(object->Flight(), nullptr);
  PhysicsObject* flying = rocket->GetPhysicsObject();
  ASSERT_EQ(flying->Flight(), flights.last);
  // The flight answers for the body and is stepped by the world.
  EXPECT_EQ(flying->GetVel(), Vector(7, 8, 9));
  flying->SetPosition(Vector(1, 2, 3));
  EXPECT_EQ(flights.last->position, flying->GetHavokBody()->GetPosition());
  flying->SetLinearDamping(0.25f);
  EXPECT_EQ(flights.last->damping, 0.25f);
  flying->UpdateEntity(0);
  EXPECT_EQ(flights.last->updates, 1);
  PhysicsObjectLink& link = GetPhysicsObjectLink();
  EXPECT_TRUE(link.HasMissileController(flying));
  link.SimulateMissile(flying, 22);
  EXPECT_EQ(flights.last->simulated, 22);
  ASSERT_TRUE(Run("ENTITY.PO_Remove(" + missile + ")"));
  EXPECT_EQ(flights.alive, 0);
  SetMissileFlightFactory(previous);
}

// Missiles a server's scripts launch in the sample level (PO_Create,
// SetVelocity, PO_SetMissile): the physics world's fixed steps fly them;
// the one that stops on hits stops at the wall between the rooms (x 8, its
// surface 0.05 thick), the one under gravity bounces about in the hall, and
// a second world loaded apart flies them to the same bits.
TEST_F(EntityPhysicsLibraryTest, MissilesTheScriptsLaunchFlyBounceAndStopInTheSampleLevel) {
  SampleGameTree tree;
  ASSERT_TRUE(tree.ready) << "the build writes the sample level";
  engine->state = kStateServer;
  struct Flight {
    MissileState state;
    int bounces = 0;
  };
  const auto fly = [&] {
    std::vector<Flight> flights;
    delete engine->world;
    engine->world = new World;
    GameWorldLink()->LoadLevel(engine->world, "../Data/maps/tworooms.mpk");
    PhysicsWorld* physics = engine->world->GetPhysicsWorld();
    if (!physics) return flights;
    Entity* entities[2] = {Place("stopper", Vector(2, 2, 6.5f)), Place("bouncer", Vector(2, 2, 2))};
    const std::string stopper = Id(entities[0]), bouncer = Id(entities[1]);
    int token = 0;
    engine->network = reinterpret_cast<NetworkDevice2*>(&token);
    const bool ran = Run("ENTITY.PO_Create(" + stopper + ", 1, 0.1, 10) ENTITY.PO_Create(" +
                         bouncer + ", 1, 0.1, 10) ENTITY.SetVelocity(" + stopper +
                         ", 12, 0, 0) ENTITY.SetVelocity(" + bouncer +
                         ", 6, 3, -1.5) ENTITY.PO_SetMissile(" + stopper +
                         ", 0) ENTITY.PO_SetMissile(" + bouncer + ", 2)");
    engine->network = nullptr;
    PhysicsObject* objects[2] = {entities[0]->GetPhysicsObject(), entities[1]->GetPhysicsObject()};
    for (PhysicsObject* object : objects)
      if (!ran || !object || !object->Flight() || !object->Flight()->Controller()) return flights;
    flights.resize(2);
    float lastY[2] = {0, 3};
    for (int frame = 0; frame < 300; ++frame) {
      physics->Tick(1.0f / 60);
      for (int i = 0; i < 2; ++i) {
        const float y = objects[i]->GetVel().y;
        if (y > 0 && lastY[i] < 0) ++flights[size_t(i)].bounces;
        lastY[i] = y;
      }
    }
    for (int i = 0; i < 2; ++i) flights[size_t(i)].state = objects[i]->Flight()->Controller()->state;
    return flights;
  };
  const std::vector<Flight> a = fly(), b = fly();
  ASSERT_EQ(a.size(), 2u) << "launched";
  ASSERT_EQ(b.size(), 2u) << "launched again";
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const MissileState &x = a[i].state, &y = b[i].state;
    EXPECT_EQ(std::memcmp(&x.position, &y.position, sizeof x.position), 0);
    EXPECT_EQ(std::memcmp(x.velocity, y.velocity, sizeof x.velocity), 0);
    EXPECT_EQ(x.flags, y.flags);
    EXPECT_EQ(x.ageMs, y.ageMs);
    EXPECT_EQ(a[i].bounces, b[i].bounces);
  }
  const MissileState& stopped = a[0].state;
  EXPECT_EQ(stopped.flags & MissileFlags::kStopped, MissileFlags::kStopped);
  EXPECT_GT(stopped.position.x, 8 - 0.1f - 0.06f);
  EXPECT_LT(stopped.position.x, 8 - 0.1f);
  EXPECT_GT(stopped.ageMs, 4000) << "every fixed step flew it";
  EXPECT_GE(a[1].bounces, 3);
  const Vec4& p = a[1].state.position;
  EXPECT_TRUE(p.x > 0 && p.x < 8 && p.y > 0 && p.y < 4 && p.z > 0 && p.z < 8)
      << "in the hall (x 0 .. 8, y 0 .. 4, z 0 .. 8): " << p.x << ", " << p.y << ", " << p.z;
}

}  // namespace
}  // namespace enginetest
