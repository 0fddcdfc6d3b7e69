// PHYSICS through Lua against the headless engine with a real physics
// engine: body functions on bodies of the level's physics world, pointers
// that are no such body refused, the tweak setters.
#include <gtest/gtest.h>

#include <string>

#include "physics/engine/PhysicsEngine.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/PhysicsWorld.h"
#include "tests/system/EngineFixture.h"
#include "world/World.h"
#include "world/entities/Entity.h"

namespace enginetest {
namespace {

// Runs Lua snippets against a real physics world and checks what comes back, partly through Lua
// globals and partly through the tweak fields in C++. The fixture builds the engine state, a level
// and its physics world. A test publishes a raw body address as a Lua global, calls PHYSICS
// functions on it by name and reads the answers with LuaText.
class PhysicsLibraryTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine->state = kStateSinglePlayer;
    physics.Init();
    engine->physics = &physics;
    engine->world = new World;
    engine->world->SetPhysicsWorld(physics.MakePhysicsWorld(engine->world, 5.0f, 0.3f));
  }
  void TearDown() override {
    // Dropping the object deletes its body while the physics world still exists. The entity is a
    // fixture member, so it would otherwise hold the object until after the world is deleted.
    entity.SetPhysicsObject(nullptr);
    object = nullptr;
    if (engine) {
      delete engine->world;
      engine->world = nullptr;
      engine->physics = nullptr;
    }
    EngineTest::TearDown();
  }
  bool Run(const std::string& lua) { return GScript.DoBuffer(lua.c_str(), "=test"); }
  // A light userdata is a bare address without type or ownership, so Lua can be given a pointer to
  // anything, and the global keeps its value after the target is deleted. The missing-body cases
  // rely on both.
  void SetBody(const char* name, void* pointer) {
    lua_State* L = GScript.GetState();
    lua_pushlightuserdata(L, pointer);
    lua_setglobal(L, name);
  }

  PhysicsEngine physics;
  Entity entity;
  PhysicsObject* object = nullptr;
};

TEST_F(PhysicsLibraryTest, BodiesOfTheWorldAnswerAndOtherPointersActAsMissing) {
  PhysicsWorld* world = engine->world->GetPhysicsWorld();
  ASSERT_NE(world, nullptr);
  object = world->CreatePhysicsObject(Vector(1, 2, 3), Quaternion(1, 0, 0, 0), 1, &entity, 1, -1,
                                      false);
  ASSERT_NE(object, nullptr);
  entity.id = 7;
  entity.SetPhysicsObject(object);
  SetBody("body", object->GetHavokBody());
  int stranger = 0;
  SetBody("forged", &stranger);

  // The speed read back is the length of this vector: sqrt(9 + 16 + 0) = 5.
  ASSERT_TRUE(Run("PHYSICS.SetHavokBodyVelocity(body, 3, 4, 0)"));
  ASSERT_TRUE(Run("vx, vy, vz, speed = PHYSICS.GetHavokBodyVelocity(body)"));
  EXPECT_EQ(LuaText("speed"), "5");
  ASSERT_TRUE(Run("x, y, z = PHYSICS.GetHavokBodyPosition(body)"));
  EXPECT_EQ(LuaText("x .. ',' .. y .. ',' .. z"), "1,2,3");
  ASSERT_TRUE(Run("kind, id = PHYSICS.GetHavokBodyInfo(body)"));
  EXPECT_EQ(LuaText("kind .. ',' .. id"), "1,7");
  // Half a turn about y gives w = cos(pi/2), about 0, and qy = sin(pi/2) = 1. The sign of qy is
  // ignored because a quaternion and its negative are the same rotation.
  ASSERT_TRUE(Run("PHYSICS.SetHavokBodyRotation(body, math.pi, 0, 1, 0)"
                  " w, qx, qy, qz = PHYSICS.GetHavokBodyRotation(body)"));
  EXPECT_EQ(LuaText("math.abs(w) < 1e-6 and math.abs(math.abs(qy) - 1) < 1e-6"), "true");
  ASSERT_TRUE(Run("PHYSICS.PinHavokBody(body) pinned = PHYSICS.IsHavokBodyPinned(body)"));
  EXPECT_EQ(LuaText("pinned"), "true");
  EXPECT_EQ(LuaText("PHYSICS.IsHavokBodyInWorld(body)"), "true");

  // A forged pointer, nil, and the body once its object is gone: missing.
  struct Case {
    const char* expression;
    const char* answer;
  };
  // "gone" has to come last because it destroys the object. "nil" is pasted in as a Lua literal,
  // while the other two name globals.
  for (const char* name : {"forged", "nil", "gone"}) {
    SCOPED_TRACE(name);
    if (std::string(name) == "gone") {
      SetBody("gone", object->GetHavokBody());
      entity.SetPhysicsObject(nullptr);  // deletes the object and its body
      object = nullptr;
    }
    const std::string b = name;
    // select('#') counts results: one for a missing body, where the live body gave a kind and an
    // id.
    for (const Case& c : {Case{"PHYSICS.IsHavokBodyPinned(B)", "true"},
                          Case{"PHYSICS.IsHavokBodyInWorld(B)", "false"},
                          Case{"select('#', PHYSICS.GetHavokBodyInfo(B))", "1"},
                          Case{"PHYSICS.GetHavokBodyBarrierInfo(B)", "0"},
                          Case{"(PHYSICS.GetHavokBodyPosition(B))", "0"}}) {
      std::string expression = c.expression;
      // The brackets are part of the search because a plain "B" would first match the one in
      // "Body".
      expression.replace(expression.find("(B)"), 3, "(" + b + ")");
      EXPECT_EQ(LuaText(expression), c.answer) << expression;
    }
    ASSERT_TRUE(Run("PHYSICS.SetHavokBodyPosition(" + b + ", 1, 1, 1) PHYSICS.PinHavokBody(" + b +
                    ", false) PHYSICS.RemoveHavokBodyFromIS(" + b + ")"));
  }
  EXPECT_EQ(stranger, 0);
}

TEST_F(PhysicsLibraryTest, TweakSettersTakeFiniteValuesOnly) {
  ASSERT_TRUE(Run("PHYSICS.SetGravity(9) PHYSICS.SetBunnyHopAcceleration(0.5)"));
  EXPECT_EQ(physics.tweaks.globalData.gravity, 9.0f);
  EXPECT_EQ(physics.tweaks.multiPlayerMove.bunnyHopAcceleration, 0.5f);
  ASSERT_TRUE(Run("PHYSICS.SetGravity(0/0) PHYSICS.SetBunnyHopAcceleration(math.huge)"));
  EXPECT_EQ(physics.tweaks.globalData.gravity, 9.0f);
  EXPECT_EQ(physics.tweaks.multiPlayerMove.bunnyHopAcceleration, 0.5f);
  // A finite gravity is held to a million either way, whatever sets it.
  const struct {
    const char* set;
    float gravity;
  } gravities[] = {{"PHYSICS.SetGravity(1e6)", 1e6f},
                   {"PHYSICS.SetGravity(1e30)", 1e6f},
                   {"PHYSICS.SetGravity(-1e38)", -1e6f},
                   {"PHYSICS.SetGravity(-999999)", -999999.0f},
                   {"Tweak = {GlobalData = {Gravity = 3e9}}", 1e6f},
                   {"Tweak = {GlobalData = {Gravity = 0/0}}", 1e6f},
                   {"Tweak = {GlobalData = {Gravity = 19.62}}", 19.62f}};
  // The rows share one gravity value, so their order counts: the 0/0 row expects 1e6 because the
  // 3e9 row left it there. 1e30 and -1e38 still fit a float, so they are clamped, not refused.
  for (const auto& g : gravities) {
    ASSERT_TRUE(Run(g.set)) << g.set;
    // Assigning Tweak only changes a Lua global; the C++ value follows when GetTweaksFromScript
    // reads it.
    if (std::string(g.set).rfind("Tweak", 0) == 0) physics.GetTweaksFromScript();
    EXPECT_EQ(physics.tweaks.globalData.gravity, g.gravity) << g.set;
  }
  ASSERT_TRUE(Run("PHYSICS.StaticMeshEnable(0) PHYSICS.ActiveMeshGroupActivate(1) "
                  "PHYSICS.WarmUp(0.05)"));
  // A huge warm-up is held to a minute of steps; one that is no number does
  // nothing.
  ASSERT_TRUE(Run("PHYSICS.WarmUp(1e30) PHYSICS.WarmUp(0/0) PHYSICS.WarmUp(-5)"));
}

}  // namespace
}  // namespace enginetest
