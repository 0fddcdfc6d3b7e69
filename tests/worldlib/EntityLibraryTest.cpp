// ENTITY from Lua over a world of the test's own: the table as registered,
// every function's neutral answer for ids that name nothing (or an entity
// of the wrong kind) with missing and extra arguments, and what each
// function does, with the physics and rendering links faked where a body,
// a camera, a view, portal visibility or the line renderer is involved.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/script/ScriptExtensions.h"
#include "render/camera/Camera.h"
#include "render/device/RenderDevice.h"
#include "world/registry/RenderScriptLink.h"
#include "render/materials/MaterialSystem.h"
#include "tests/core/script/lib/LuaFixture.h"
#include "tests/support/NullRenderModule.h"
#include "tests/support/RecordingDevice.h"
#include "world/World.h"
#include "worldlib/entity/EntityLibrary.h"
#include "world/level/WorldMesh.h"
#include "world/registry/ScriptEntities.h"
#include "world/registry/WorldPhysicsLink.h"

namespace {

std::string Format(const char* format, double a, double b = 0, double c = 0) {
  char text[128];
  std::snprintf(text, sizeof(text), format, a, b, c);
  return text;
}

// Answers for an entity's body as the physics layer would, and writes down
// what it was asked to do.
class FakePhysics : public WorldPhysicsLink {
 public:
  Vector ObjectPosition(const PhysicsObject*) override { return position; }
  void SetObjectPosition(PhysicsObject*, const Vector& p, bool activate) override {
    calls.push_back(Format("position %g %g %g", p.x, p.y, p.z) + (activate ? " on" : " off"));
  }
  Quaternion ObjectRotation(const PhysicsObject*) override { return rotation; }
  void SetObjectRotation(PhysicsObject*, const Quaternion& q) override {
    calls.push_back(Format("rotation %.3f %.3f %.3f", q.x, q.y, q.z));
  }
  float ObjectOrientation(const PhysicsObject*) override { return yaw; }
  void SetObjectOrientation(PhysicsObject*, float value) override {
    calls.push_back(Format("yaw %g", value));
  }
  bool ObjectEnabled(const PhysicsObject*) override { return enabled; }
  Vector ObjectVelocity(const PhysicsObject*) override { return velocity; }
  void SetObjectVelocity(PhysicsObject*, const Vector& v) override {
    calls.push_back(Format("velocity %g %g %g", v.x, v.y, v.z));
  }
  void SetObjectAngularVelocity(PhysicsObject*, const Vector& v) override {
    calls.push_back(Format("spin %g %g %g", v.x, v.y, v.z));
  }
  int ObjectKind(const PhysicsObject*) override { return kind; }
  bool LineTraceHits(World&, const Vector& from, const Vector& to) override {
    calls.push_back(Format("trace %g %g %g", from.x, from.y, from.z) +
                    Format(" to %g %g %g", to.x, to.y, to.z));
    return hits;
  }

  Vector position{7, 8, 9};
  Quaternion rotation{0, 0, 1, 0};  // half a turn about y
  float yaw = 0.5f;
  bool enabled = true;
  Vector velocity{3, 4, 0};
  int kind = 0;
  bool hits = false;
  std::vector<std::string> calls;
};

// The active view's camera and viewport, the material system with its
// device, portal visibility and the line renderer, as the test sets them.
class FakeRendering : public RenderScriptLink {
 public:
  MaterialSystem* GetMaterialSystem() override { return materials; }
  Camera* GetActiveCamera() override { return camera; }
  Viewport* GetActiveViewport() override { return viewport; }
  bool EntityVisible(Entity& entity, const Vector& eye) override {
    calls.push_back(Format("visible %g from %g %g", entity.id, eye.x, eye.y));
    return visible;
  }
  void DrawBox(const BoundingBox& box, const Matrix& placement, uint32_t colour) override {
    calls.push_back(Format("box %g %g at %g", box.min.x, box.max.x, placement.m[3][0]) +
                    (colour == 0xFFFFFFFFu ? " white" : " coloured"));
  }

  MaterialSystem* materials = nullptr;
  Camera* camera = nullptr;
  Viewport* viewport = nullptr;
  bool visible = true;
  std::vector<std::string> calls;
};

// An entity that notes the passes it is drawn in.
class DrawnEntity : public Entity {
 public:
  void Draw(RenderDevice* device, int pass) override {
    passes.push_back(uint32_t(pass));
    drawnOn = device;
  }
  std::vector<uint32_t> passes;
  RenderDevice* drawnOn = nullptr;
};

class EntityLibraryTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    previousWorld = SetEngineWorld(&world);
    previousPhysics = SetWorldPhysicsLink(&physics);
    previousRendering = SetRenderScriptLink(&rendering);
    // show(...) lists the results: "nothing" for none.
    Run("function show(...) local n = select('#', ...) if n == 0 then return 'nothing' end"
        " local out = {} for i = 1, n do out[i] = tostring((select(i, ...))) end"
        " return table.concat(out, ',') end");
  }
  void TearDown() override {
    SetRenderScriptLink(previousRendering);
    SetWorldPhysicsLink(previousPhysics);
    SetEngineWorld(previousWorld);
    LuaTest::TearDown();
  }

  Entity* Make(const char* name, bool place = true) {
    Entity* e = world.CreateEntity(0, "file.dat", name);
    if (place) world.AddEntity(e);
    return e;
  }
  std::string Show(const std::string& call) { return Text("show(" + call + ")"); }
  std::string Id(const Entity* e) { return std::to_string(e->id); }
  static PhysicsObject* Body() {
    static int token;
    return reinterpret_cast<PhysicsObject*>(&token);
  }

  World world;
  FakePhysics physics;
  FakeRendering rendering;
  World* previousWorld = nullptr;
  WorldPhysicsLink* previousPhysics = nullptr;
  RenderScriptLink* previousRendering = nullptr;
};

TEST_F(EntityLibraryTest, TheTableHoldsItsFunctionsInTheDocumentedOrder) {
  const char* const expected[] = {
      "Create", "Release", "GetPtrByIndex", "GetIndex", "Exist", "GetType", "GetName",
      "GetFileName", "SetTimeToDie", "GetWorldPosition", "GetPosition", "SetPosition",
      "GetCenter", "SetLocalBBox", "GetDimensions", "SetPosAndRotRelativeToCamera",
      "SetRotation", "GetRotation", "SetRotationQ", "GetRotationQ", "SetOrientation",
      "GetOrientation", "GetVelocity", "GetName", "SetVelocity", "SetAngularVelocity",
      "SetScale", "SetAmbient", "SeesPoint", "SeesEntity", "UnregisterChild", "RegisterChild",
      "UnregisterAllChildren", "KillAllChildren", "KillAllChildrenByName", "GetChildByName",
      "ComputeChildMatrix", "AddLight", "ResetLights", "Draw", "Tick", "EnableCollisions",
      "EnableCollisionsToAll", "EnableCollisionsToMesh", "EnableCollisionsToRagdoll",
      "EnableLineTraceCollisions", "CanLineTraceCollision", "EnableDraw", "EnableTick",
      "EnableDemonic", "EnableGunPass", "IsDrawEnabled", "RemoveFromIntersectionSolver",
      "AddToIntersectionSolver", "RemoveRagdollFromIntersectionSolver", "RemoveRagdoll",
      "RecreateRagdollIfNone", "AddRagdollToIntersectionSolver", "SpawnStaticDecal",
      "SpawnDecal", "SpawnOrientedDecal", "UpdateDecal", "ReloadDecalSystem", "AttachTrailToBones",
      "ExplodeItem", "DamageItem", "RenderBBox",
      "SetKillByParent", "Pick", "IsWater", "IsFixedMesh", "EnableDeathZoneTest",
      "ComputeLocalPoint", "TransformLocalPointToWorld", "EnableNetworkSynchronization",
      "SetSynchroString", "GetSynchroString", "PortalVisibilityTest", "PO_Exist", "PO_Create",
      "PO_GetMaxSphereRay", "PO_Remove", "PO_Activate", "PO_IsActive", "PO_Enable",
      "PO_IsEnabled", "PO_Move", "PO_SetMonsterMovementConst", "PO_Rotate", "PO_SetSightParams",
      "PO_GetPawnFloorPos", "PO_GetPawnHeadPos", "PO_SetPawnHeadPos", "PO_Hit",
      "PO_AccumulateRotation", "PO_Impulse", "PO_EnableGravity", "PO_SetGravity",
      "PO_EnableSpeedDamping", "PO_MaintainLinearMovement", "PO_MaintainPosition",
      "PO_MaintainVelocity", "PO_MaintainAngularVelocity", "PO_SetAsTransporter",
      "PO_SetFreedomOfRotation", "PO_SetFriction", "PO_SetMass", "PO_GetMass",
      "PO_ScaleInertiaTensor", "PO_SetHardDeactivator", "PO_SetRestitution", "PO_SetMonsterType",
      "PO_GetCollisionGroup", "PO_SetCollisionGroup", "PO_SetLinearDamping",
      "PO_SetAngularDamping", "PO_GetLinearDamping", "PO_GetAngularDamping", "PO_SetFlying",
      "PO_SetPlayerFlying", "PO_SetEntitySteered", "PO_SetMovedByExplosions", "PO_SetPinned", "PO_IsPinned",
      "PO_IsFlying", "PO_IsOnFloor", "PO_AddAction", "PO_RemoveAction", "PO_GetAction",
      "PO_SetAction", "PO_IsActionState", "PO_MoveCenterOfMass", "PO_MoveCenterOfMass",
      "PO_GetPhysicsBody", "PO_LineTrace", "PO_SetPlayerShocked", "PO_GetType",
      "PO_JumpedInLastAction", "PO_IsFixed", "PO_SetGrenade", "PO_SetMissile", "PO_IsOnLadder",
      "PO_HideFromPrediction", "UpdatePart"};
  size_t count = 0;
  for (const luaL_Reg* f = kEntityLibrary; f->name; ++f, ++count) {
    ASSERT_LT(count, std::size(expected));
    EXPECT_STREQ(f->name, expected[count]);
  }
  EXPECT_EQ(count, std::size(expected));

  // From Lua: one function under each name (GetName and PO_MoveCenterOfMass
  // stand twice with the same one), and a constant table.
  lua_State* L = script.GetState();
  lua_getglobal(L, "ENTITY");
  ASSERT_TRUE(lua_istable(L, -1));
  EXPECT_TRUE(ScriptIsConstant(L, -1));
  for (const luaL_Reg* f = kEntityLibrary; f->name; ++f) {
    lua_getfield(L, -1, f->name);
    EXPECT_EQ(ScriptEntryFunction(L, -1), f->func) << f->name;
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  EXPECT_EQ(kEntityLibrary[6].func, kEntityLibrary[23].func);
  EXPECT_EQ(Value("(function() local n = 0 for _ in pairs(ENTITY) do n = n + 1 end return n end)()"),
            double(count - 2));
}

// Every function answers an id that names nothing, or an entity of the
// wrong kind, with its neutral result and changes nothing.
TEST_F(EntityLibraryTest, IdsThatNameNothingGetTheNeutralAnswer) {
  Entity* live = Make("live");
  Entity* child = Make("child");
  live->RegisterChild(child, true, -1);
  live->flags |= 0x8000000;  // a mesh's water bit on an entity that is no mesh
  Entity* gone = Make("gone");
  const std::string deleted = Id(gone);
  world.DeleteEntity(gone);

  const struct {
    const char* call;
    const char* answer;
  } cases[] = {
      {"ENTITY.GetPtrByIndex(ID)", "nil"},
      {"ENTITY.GetIndex(ID)", "0"},
      {"ENTITY.Exist(ID)", "false"},
      {"ENTITY.GetType(ID)", "0"},
      {"ENTITY.GetName(ID)", ""},
      {"ENTITY.GetFileName(ID)", ""},
      {"ENTITY.GetWorldPosition(ID)", "0,0,0"},
      {"ENTITY.GetPosition(ID)", "0,0,0"},
      {"ENTITY.GetCenter(ID)", "0,0,0"},
      {"ENTITY.GetDimensions(ID)", "0,0,0"},
      {"ENTITY.GetRotation(ID)", "0,0,0"},
      {"ENTITY.GetRotationQ(ID)", "0,0,0,0"},
      {"ENTITY.GetOrientation(ID)", "0"},
      {"ENTITY.GetVelocity(ID)", "0,0,0,0"},
      {"ENTITY.SeesPoint(ID, 1, 2, 3)", "nothing"},
      {"ENTITY.SeesEntity(ID, LIVE)", "nothing"},
      {"ENTITY.SeesEntity(LIVE, ID)", "nothing"},
      {"ENTITY.ComputeLocalPoint(ID, 1, 2, 3)", "0,0,0"},
      {"ENTITY.TransformLocalPointToWorld(ID, 1, 2, 3)", "0,0,0"},
      {"ENTITY.PortalVisibilityTest(ID)", "false"},
      {"ENTITY.KillAllChildrenByName(ID, 'child')", "false"},
      {"ENTITY.GetChildByName(ID, 'child')", "0"},
      {"ENTITY.IsDrawEnabled(ID)", "true"},
      {"ENTITY.IsWater(ID)", "false"},
      {"ENTITY.IsFixedMesh(ID)", "false"},
      {"ENTITY.GetSynchroString(ID)", ""},
      {"ENTITY.Release(ID)", "nothing"},
      {"ENTITY.SetTimeToDie(ID, 5)", "nothing"},
      {"ENTITY.SetPosition(ID, 1, 2, 3)", "nothing"},
      {"ENTITY.SetLocalBBox(ID, -1, -1, -1, 1, 1, 1)", "nothing"},
      {"ENTITY.SetPosAndRotRelativeToCamera(ID, 1, 2, 3, 0, 1, 0)", "nothing"},
      {"ENTITY.SetRotation(ID, 1, 2, 3)", "nothing"},
      {"ENTITY.SetRotationQ(ID, 0, 1, 0, 0)", "nothing"},
      {"ENTITY.SetOrientation(ID, 1)", "nothing"},
      {"ENTITY.SetVelocity(ID, 1, 2, 3)", "nothing"},
      {"ENTITY.SetAngularVelocity(ID, 1, 2, 3)", "nothing"},
      {"ENTITY.SetScale(ID, 3)", "nothing"},
      {"ENTITY.SetAmbient(ID, true, 1, 2, 3)", "nothing"},
      {"ENTITY.UnregisterChild(ID, CHILD)", "nothing"},
      {"ENTITY.RegisterChild(ID, LIVE)", "nothing"},
      {"ENTITY.RegisterChild(LIVE, ID)", "nothing"},
      {"ENTITY.UnregisterAllChildren(ID)", "nothing"},
      {"ENTITY.KillAllChildren(ID)", "nothing"},
      {"ENTITY.ComputeChildMatrix(ID, LIVE)", "nothing"},
      {"ENTITY.ComputeChildMatrix(LIVE, ID)", "nothing"},
      {"ENTITY.AddLight(ID, LIVE)", "nothing"},
      {"ENTITY.ResetLights(ID)", "nothing"},
      {"ENTITY.Draw(ID)", "nothing"},
      {"ENTITY.Tick(ID)", "nothing"},
      {"ENTITY.EnableDraw(ID)", "nothing"},
      {"ENTITY.EnableTick(ID)", "nothing"},
      {"ENTITY.EnableDemonic(ID, true)", "nothing"},
      {"ENTITY.EnableGunPass(ID)", "nothing"},
      {"ENTITY.RenderBBox(ID)", "nothing"},
      {"ENTITY.SetKillByParent(ID, false)", "nothing"},
      {"ENTITY.EnableDeathZoneTest(ID)", "nothing"},
      {"ENTITY.EnableNetworkSynchronization(ID)", "nothing"},
      {"ENTITY.SetSynchroString(ID, 'x')", "nothing"},
      {"ENTITY.UpdatePart(ID)", "nothing"},
  };
  for (const std::string id : {"0", "nil", "-3", "2.5e9", "4096", deleted.c_str()}) {
    for (const auto& c : cases) {
      std::string call = c.call;
      for (const auto& [token, value] :
           {std::pair{"ID", id}, std::pair{"LIVE", Id(live)}, std::pair{"CHILD", Id(child)}})
        for (size_t at; (at = call.find(token)) != std::string::npos;)
          call.replace(at, std::strlen(token), value);
      EXPECT_EQ(Show(call), c.answer) << call;
      // Missing arguments after the id, and extra ones, answer the same.
      if (std::strstr(c.call, "(ID")) {
        const std::string bare = call.substr(0, call.find('(')) + "(" + id + ")";
        EXPECT_EQ(Show(bare), c.answer) << bare;
      }
      const std::string extra = call.substr(0, call.size() - 1) + ", 1, 'x', {}, nil, 5)";
      EXPECT_EQ(Show(extra), c.answer) << extra;
    }
  }
  // Nothing reached the live entities or the links.
  EXPECT_EQ(live->GetPosition(), Vector(0, 0, 0));
  EXPECT_EQ(live->GetScale(), 1.0f);
  EXPECT_EQ(live->flags, 0x8000000u);
  EXPECT_EQ(live->GetParent(), nullptr);
  EXPECT_EQ(child->GetParent(), live);
  EXPECT_EQ(live->ChildCount(), 1);
  EXPECT_TRUE(live->killWithParent);
  EXPECT_EQ(live->GetSynchroString(), nullptr);
  EXPECT_EQ(world.DelayedDeletions().Size(), 0);
  EXPECT_TRUE(physics.calls.empty());
  EXPECT_TRUE(rendering.calls.empty());

  // Of the wrong kind: a plain entity is not a light or a level mesh.
  EXPECT_EQ(Show("ENTITY.IsWater(" + Id(live) + ")"), "false");
  EXPECT_EQ(Show("ENTITY.IsFixedMesh(" + Id(live) + ")"), "false");
  EXPECT_EQ(Show("ENTITY.AddLight(" + Id(live) + ", " + Id(child) + ")"), "nothing");
  EXPECT_EQ(live->LightCount(), 0);
}

// The lookup a function makes for one kind answers only that kind.
TEST_F(EntityLibraryTest, TheLookupByKindAnswersAsForAMissingIdForAnyOtherKind) {
  Entity* plain = Make("plain");
  lua_State* L = script.GetState();
  lua_pushnumber(L, plain->id);
  EXPECT_EQ(ScriptEntity(L, -1), plain);
  for (int kind = 0; kind < kEntityKindCount; ++kind)
    EXPECT_EQ(ScriptEntity(L, -1, kind), kind == kEntityBase ? plain : nullptr) << kind;
  EXPECT_EQ(ScriptEntity(L, -1, -1), nullptr);
  EXPECT_EQ(ScriptEntityAs(L, -1, &Entity::AsLight), nullptr);
  lua_pop(L, 1);
  SetEngineWorld(nullptr);  // no engine, so no world
  EXPECT_EQ(Show("ENTITY.Exist(" + Id(plain) + ")"), "false");
  EXPECT_EQ(Show("ENTITY.Create(0, 'f', 'n')"), "0,0");
  SetEngineWorld(&world);
}

TEST_F(EntityLibraryTest, AnIdOfTheWrongTypeIsAnArgumentError) {
  Run("ok, message = pcall(ENTITY.GetName, {})");
  EXPECT_EQ(Text("tostring(ok)"), "false");
  EXPECT_NE(Text("message").find("number expected, got table"), std::string::npos)
      << Text("message");
  // A text that holds a number is that number.
  Entity* e = Make("seven");
  EXPECT_EQ(Show("ENTITY.GetName('" + Id(e) + "')"), "seven");
}

// What the sample game does: create, name, find, move, parent, hide, delete.
TEST_F(EntityLibraryTest, ScriptsCreateFindMoveParentHideAndDeleteEntities) {
  Run("crate = ENTITY.Create(0, 'crate.dat', 'crate')"
      " lid = ENTITY.Create(0, 'lid.dat', 'lid')"
      " ENTITY.SetPosition(crate, 1, 2, 3)"
      " ENTITY.RegisterChild(crate, lid)"
      " ENTITY.SetPosition(lid, 0, 1, 0)"
      " ENTITY.SetScale(crate, 2)"
      " ENTITY.EnableDraw(crate, false, true)");
  Entity* crate = world.GetEntityByName("crate");
  Entity* lid = world.GetEntityByName("lid");
  ASSERT_TRUE(crate && lid);
  EXPECT_EQ(crate->GetWorld(), nullptr);  // made, not placed
  EXPECT_EQ(Show("ENTITY.GetName(crate), ENTITY.GetFileName(lid), ENTITY.GetType(crate)"),
            "crate,lid.dat,0");
  EXPECT_EQ(Show("ENTITY.GetChildByName(crate, 'lid') == lid"), "true");
  EXPECT_EQ(Show("ENTITY.GetPosition(lid)"), "0,1,0");
  EXPECT_EQ(Show("ENTITY.TransformLocalPointToWorld(lid, 0, 0, 0)"), "1,4,3");
  const std::vector<double> local = Values("ENTITY.ComputeLocalPoint(crate, 1, 4, 3)");
  ASSERT_EQ(local.size(), 3u);
  EXPECT_NEAR(local[0], 0, 1e-6);
  EXPECT_NEAR(local[1], 1, 1e-6);
  EXPECT_NEAR(local[2], 0, 1e-6);
  EXPECT_EQ(Show("ENTITY.IsDrawEnabled(crate), ENTITY.IsDrawEnabled(lid)"), "false,false");
  Run("ENTITY.EnableDraw(crate, true)");
  EXPECT_EQ(Show("ENTITY.IsDrawEnabled(crate), ENTITY.IsDrawEnabled(lid)"), "true,false");

  Run("ENTITY.Release(crate)");
  EXPECT_EQ(Show("ENTITY.Exist(crate)"), "true");  // at the end of the engine pass
  world.DeleteDelayedEntities();
  EXPECT_EQ(Show("ENTITY.Exist(crate), ENTITY.Exist(lid), ENTITY.GetIndex(lid)"),
            "false,false,0");
  EXPECT_EQ(Show("ENTITY.GetPtrByIndex(lid)"), "nil");
}

TEST_F(EntityLibraryTest, CreateGivesTheIdTwiceOrZerosAndTakesItsDefaults) {
  EXPECT_EQ(Show("ENTITY.Create()"), "1,1");
  const Entity* plain = world.GetEntityByIndex(1);
  EXPECT_EQ(plain->kind, kEntityBase);
  EXPECT_EQ(plain->GetScale(), 1.0f);
  EXPECT_EQ(plain->fileName.Len(), 0);
  EXPECT_EQ(Show("ENTITY.Create(0, 'f', 'n', 3)"), "2,2");
  EXPECT_EQ(world.GetEntityByIndex(2)->GetScale(), 3.0f);
  // Kinds whose classes are not built, a level mesh whose package cannot
  // be had (no engine), and kinds that do not exist.
  for (const char* kind : {"1", "2", "12", "-1"})
    EXPECT_EQ(Show(std::string("ENTITY.Create(") + kind + ", 'f', 'n')"), "0,0") << kind;
  // A model whose mesh cannot be had is still made: an empty model.
  EXPECT_EQ(Show("ENTITY.Create(4, 'no_such_model', 'n')"), "3,3");
  ASSERT_NE(world.GetEntityByIndex(3), nullptr);
  EXPECT_NE(world.GetEntityByIndex(3)->AsModel(), nullptr);
}

TEST_F(EntityLibraryTest, PositionsBoxesAndDimensions) {
  Entity* e = Make("box");
  Run("id = " + Id(e) +
      " ENTITY.SetLocalBBox(id, -1, 0, -2, 1, 3, 2) ENTITY.SetScale(id, 2)"
      " ENTITY.SetPosition(id, 10, 0, 0)");
  EXPECT_EQ(Show("ENTITY.GetDimensions(id)"), "4,6,8");
  // An entity with no box of its own (a plain kind 0 one, a player's) has
  // none to measure: zeros, not the empty box's infinities.
  EXPECT_EQ(Show("ENTITY.GetDimensions(ENTITY.Create(0, '', 'plain'))"), "0,0,0");
  // Not centred: the middle of the world box, not the matrix's place.
  EXPECT_EQ(Show("ENTITY.GetWorldPosition(id)"), "10,3,0");
  EXPECT_EQ(Show("ENTITY.GetCenter(id)"), "10,3,0");
  e->flags |= kEntityCentred;
  EXPECT_EQ(Show("ENTITY.GetWorldPosition(id)"), "10,0,0");
  // SetLocalBBox alone leaves the world box until the next update.
  Run("ENTITY.SetLocalBBox(id, 0, 0, 0, 1, 1, 1)");
  EXPECT_EQ(Show("ENTITY.GetCenter(id)"), "10,3,0");
  Run("ENTITY.SetTimeToDie(id, 2.5)");
  EXPECT_EQ(e->timeToDie, 2.5f);
  Run("ENTITY.SetTimeToDie(id)");
  EXPECT_EQ(e->timeToDie, 0.0f);
}

TEST_F(EntityLibraryTest, RotationsInEulerAnglesQuaternionsAndYaw) {
  Entity* e = Make("turned");
  Run("id = " + Id(e) + " ENTITY.SetRotation(id, 0, 1, 0)");
  const std::vector<double> euler = Values("ENTITY.GetRotation(id)");
  ASSERT_EQ(euler.size(), 3u);
  EXPECT_NEAR(euler[1], 1.0, 1e-5);
  Run("ENTITY.SetRotationQ(id, 0, 0, 0, 0)");  // the zero quaternion: identity
  EXPECT_EQ(Show("ENTITY.GetRotationQ(id)"), "1,0,0,0");
  Run("ENTITY.SetRotationQ(id, 0, 0, 2, 0)");  // normalised
  EXPECT_EQ(Show("ENTITY.GetRotationQ(id)"), "0,0,1,0");
  Run("ENTITY.SetOrientation(id, 1)");
  EXPECT_NEAR(Value("ENTITY.GetOrientation(id)"), 1.0, 1e-5);
  EXPECT_TRUE(physics.calls.empty());  // no body
}

// With a body the transform goes to it as well, and the getters read it.
TEST_F(EntityLibraryTest, AnEntityWithABodyReadsAndMovesTheBody) {
  Entity* e = Make("pawn");
  e->SetPhysicsObject(Body());
  Run("id = " + Id(e));
  EXPECT_EQ(Show("ENTITY.GetPosition(id)"), "7,8,9");
  EXPECT_EQ(Show("ENTITY.GetRotationQ(id)"), "0,0,1,0");
  EXPECT_EQ(Show("ENTITY.GetOrientation(id)"), "0.5");
  physics.enabled = false;  // a disabled body: the entity's own yaw
  EXPECT_EQ(Show("ENTITY.GetOrientation(id)"), "0");
  EXPECT_EQ(Show("ENTITY.GetVelocity(id)"), "3,4,0,5");
  Run("ENTITY.SetPosition(id, 1, 2, 3) ENTITY.SetOrientation(id, 0.25)"
      " ENTITY.SetVelocity(id, 6000, 8000, 0) ENTITY.SetVelocity(id, 0, 9999, 0)"
      " ENTITY.SetAngularVelocity(id, 0, 1, 0) ENTITY.SetRotationQ(id, 1, 0, 0, 0)");
  EXPECT_EQ(e->GetPosition(), Vector(1, 2, 3));
  const std::vector<std::string> expected = {"position 1 2 3 off", "yaw 0.25",
                                             "velocity 0 9999 0", "spin 0 1 0",
                                             "rotation 0.000 0.000 0.000"};
  EXPECT_EQ(physics.calls, expected);
  // Without a body the velocity setters do nothing.
  e->SetPhysicsObject(nullptr);
  physics.calls.clear();
  Run("ENTITY.SetVelocity(id, 1, 0, 0) ENTITY.SetAngularVelocity(id, 1, 0, 0)");
  EXPECT_TRUE(physics.calls.empty());
  EXPECT_EQ(Show("ENTITY.GetVelocity(id)"), "0,0,0,0");
}

// A move to a place out of the world's range puts the entity and its body
// at the same held place; one that is no number moves neither.
TEST_F(EntityLibraryTest, AMoveOutOfRangeHoldsEntityAndBodyAlikeAndNoNumberMovesNeither) {
  Entity* e = Make("pawn");
  e->SetPhysicsObject(Body());
  Run("id = " + Id(e) + " ENTITY.SetPosition(id, 1, 2, 3)");
  struct Case {
    const char* coordinates;
    Vector entity;
    const char* body;  // the body's call, none when empty
  };
  for (const Case& c :
       {Case{"1e30, -2, -1e30", Vector(1e6f, -2, -1e6f), "position 1e+06 -2 -1e+06 off"},
        Case{"math.huge, 0, 0", Vector(1e6f, -2, -1e6f), ""},
        Case{"0/0, 5, 5", Vector(1e6f, -2, -1e6f), ""},
        Case{"4, -math.huge, 4", Vector(1e6f, -2, -1e6f), ""},
        Case{"-7, 8, 2e6", Vector(-7, 8, 1e6f), "position -7 8 1e+06 off"}}) {
    SCOPED_TRACE(c.coordinates);
    physics.calls.clear();
    Run(std::string("ENTITY.SetPosition(id, ") + c.coordinates + ")");
    EXPECT_EQ(e->GetPosition(), c.entity);
    EXPECT_EQ(physics.calls,
              *c.body ? std::vector<std::string>{c.body} : std::vector<std::string>{});
  }
  e->SetPhysicsObject(nullptr);
}

TEST_F(EntityLibraryTest, SeeingNeedsABodyOnOneSide) {
  Entity* pawn = Make("pawn");
  Entity* target = Make("target");
  pawn->SetPosition(Vector(1, 0, 0));
  target->SetPosition(Vector(5, 0, 0));
  Run("pawn = " + Id(pawn) + " target = " + Id(target));
  EXPECT_EQ(Show("ENTITY.SeesPoint(pawn, 1, 2, 3)"), "false");
  EXPECT_EQ(Show("ENTITY.SeesEntity(pawn, target)"), "false");
  EXPECT_TRUE(physics.calls.empty());
  // The other has a player's body: traced to 1.2 above its position.
  target->SetPhysicsObject(Body());
  physics.kind = 100;
  EXPECT_EQ(Show("ENTITY.SeesEntity(pawn, target)"), "true");
  physics.hits = true;
  EXPECT_EQ(Show("ENTITY.SeesEntity(pawn, target)"), "false");
  physics.kind = 3;
  EXPECT_EQ(Show("ENTITY.SeesEntity(pawn, target)"), "false");
  const std::vector<std::string> expected = {"trace 1 0 0 to 5 1.2 0", "trace 1 0 0 to 5 1.2 0",
                                             "trace 1 0 0 to 5 0 0"};
  EXPECT_EQ(physics.calls, expected);
  target->SetPhysicsObject(nullptr);
}

TEST_F(EntityLibraryTest, AmbientColourIsKeptAsBytes) {
  Entity* e = Make("lit");
  Run("ENTITY.SetAmbient(" + Id(e) + ", true, 255, 51, 300)");
  EXPECT_TRUE(e->ownAmbient);
  EXPECT_EQ(e->ambientColour[0], 1.0f);
  EXPECT_EQ(e->ambientColour[1], 0.2f);
  EXPECT_EQ(e->ambientColour[2], 44.0f / 255.0f);  // a byte: 300 modulo 256
  Run("ENTITY.SetAmbient(" + Id(e) + ")");
  EXPECT_FALSE(e->ownAmbient);
  EXPECT_EQ(e->ambientColour[0], 0.0f);
}

TEST_F(EntityLibraryTest, ChildrenAttachByNumberOrNameAndDieWithTheParentWhenAsked) {
  Entity* parent = Make("parent");
  Entity* keeps = Make("keeps");
  Entity* dies = Make("dies");
  parent->SetPosition(Vector(0, 10, 0));
  Run("p, k, d = " + Id(parent) + ", " + Id(keeps) + ", " + Id(dies) +
      " ENTITY.RegisterChild(p, k, true, 'hand', false)"
      " ENTITY.RegisterChild(p, d, false, 3)");
  // A joint name on a parent without a skeleton: its matrix (joint -1).
  EXPECT_EQ(keeps->GetParent(), parent);
  EXPECT_EQ(keeps->parentJoint, -1);
  EXPECT_FALSE(keeps->killWithParent);
  EXPECT_EQ(dies->parentJoint, 3);
  EXPECT_FALSE(dies->followParent);
  EXPECT_TRUE(dies->killWithParent);
  // The parent's update placed the child that follows.
  EXPECT_EQ(keeps->GetWorldPosition(), Vector(0, 10, 0));
  // Joints beyond a byte name no joint rather than another.
  Entity* far = Make("far");
  Run("ENTITY.RegisterChild(p, " + Id(far) + ", true, 300)");
  EXPECT_EQ(far->parentJoint, -1);
  Run("ENTITY.UnregisterChild(p, " + Id(far) + ")");
  EXPECT_EQ(far->GetParent(), nullptr);
  // A cycle is refused.
  Run("ENTITY.RegisterChild(k, p)");
  EXPECT_EQ(parent->GetParent(), nullptr);

  world.DeleteEntity(parent);
  EXPECT_EQ(Show("ENTITY.Exist(k), ENTITY.Exist(d)"), "true,false");
  EXPECT_EQ(keeps->GetParent(), nullptr);
}

TEST_F(EntityLibraryTest, KillingAndLettingGoOfChildrenByKindAndName) {
  Entity* parent = Make("parent");
  Entity* a = Make("Arm");
  Entity* b = Make("leg");
  Entity* c = Make("arm");
  for (Entity* child : {a, b, c}) parent->RegisterChild(child, true, -1);
  c->killWithParent = false;
  const std::string aId = Id(a), bId = Id(b);  // a and b are freed below
  Run("p = " + Id(parent));
  EXPECT_EQ(Show("ENTITY.GetChildByName(p, 'arm')"), Id(c));  // exact case
  // A child is found by its file name too when its name does not match.
  EXPECT_EQ(Show("ENTITY.GetChildByName(p, 'file.dat')"), aId);
  EXPECT_EQ(Show("ENTITY.KillAllChildrenByName(p, 'ARM')"), "true");
  EXPECT_EQ(Show("ENTITY.Exist(" + aId + "), ENTITY.Exist(" + Id(c) + ")"), "false,true");
  EXPECT_EQ(c->GetParent(), nullptr);
  EXPECT_EQ(Show("ENTITY.KillAllChildrenByName(p, 'nobody')"), "false");
  Run("ENTITY.UnregisterAllChildren(p, 4)");  // no child of kind 4
  EXPECT_EQ(b->GetParent(), parent);
  Run("ENTITY.UnregisterAllChildren(p)");
  EXPECT_EQ(b->GetParent(), nullptr);
  parent->RegisterChild(b, true, -1);
  Run("ENTITY.KillAllChildren(p)");
  EXPECT_EQ(Show("ENTITY.Exist(" + bId + ")"), "false");
  Run("ENTITY.SetKillByParent(" + Id(c) + ", true)");
  EXPECT_TRUE(c->killWithParent);
  Run("ENTITY.SetKillByParent(" + Id(c) + ", false)");
  EXPECT_FALSE(c->killWithParent);
}

// ComputeChildMatrix before RegisterChild keeps the child where it is.
TEST_F(EntityLibraryTest, ComputeChildMatrixKeepsTheChildInPlaceOnceAttached) {
  Entity* parent = Make("parent");
  Entity* child = Make("child");
  parent->SetPosition(Vector(3, 0, 1));
  parent->SetOrientation(0.7f);
  parent->SetScale(2.0f);
  child->SetPosition(Vector(-4, 2, 6));
  child->SetOrientation(-0.3f);
  const Matrix before = child->worldMatrix;
  Run("ENTITY.ComputeChildMatrix(" + Id(child) + ", " + Id(parent) + ")" +
      " ENTITY.RegisterChild(" + Id(parent) + ", " + Id(child) + ")");
  ASSERT_EQ(child->GetParent(), parent);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(child->worldMatrix.m[r][c], before.m[r][c], 1e-4);
}

TEST_F(EntityLibraryTest, SwitchesReachTheChildrenOnlyWhenAsked) {
  Entity* parent = Make("parent");
  Entity* child = Make("child");
  parent->RegisterChild(child, true, -1);
  Run("p = " + Id(parent));
  // Default false: hides.
  Run("ENTITY.EnableDraw(p)");
  EXPECT_EQ(Show("ENTITY.IsDrawEnabled(p), ENTITY.IsDrawEnabled(" + Id(child) + ")"),
            "false,true");
  Run("ENTITY.EnableTick(p) ENTITY.EnableDemonic(p, true) ENTITY.EnableGunPass(p)");
  EXPECT_TRUE(parent->flags & kEntityNotTicked);
  EXPECT_FALSE(child->flags & kEntityNotTicked);
  EXPECT_TRUE(parent->demonic);
  EXPECT_FALSE(child->demonic);
  EXPECT_EQ(parent->gunPass, 7);
  EXPECT_EQ(child->gunPass, 1);
  Run("ENTITY.EnableTick(p, false, true) ENTITY.EnableDemonic(p, true, true)"
      " ENTITY.EnableGunPass(p, true)");
  EXPECT_TRUE(child->flags & kEntityNotTicked);
  EXPECT_TRUE(child->demonic);
  EXPECT_EQ(child->gunPass, 7);
  Run("ENTITY.EnableTick(p, true, true) ENTITY.EnableDemonic(p, false, true)");
  EXPECT_FALSE(parent->flags & kEntityNotTicked);
  EXPECT_FALSE(child->flags & kEntityNotTicked);
  EXPECT_FALSE(child->demonic);
  Run("ENTITY.EnableDeathZoneTest(p)");
  EXPECT_TRUE(parent->deathZoneTest);
  Run("ENTITY.EnableDeathZoneTest(p, false)");
  EXPECT_FALSE(parent->deathZoneTest);
  // Tick runs the entity's own tick: the ambient fade advances.
  parent->ambientFadeTime = 1.0f;
  parent->ambientFadeProgress = 0.0f;
  Run("ENTITY.Tick(p, 0.25) ENTITY.Tick(p)");
  EXPECT_NEAR(parent->ambientFadeProgress, 0.251f, 1e-6);
  // The light slots empty; nothing else is offered.
  EXPECT_TRUE(parent->InsertLight(nullptr, 2.0f));
  Run("ENTITY.ResetLights(p) ENTITY.UpdatePart(p)");
  EXPECT_EQ(parent->LightCount(), 0);
  EXPECT_EQ(parent->LightIntensityAt(0), -1.0f);
}

// The level-mesh queries answer for level meshes only: water by the mesh's
// flag, a fixed mesh by its sequence number in the level's packs.
TEST_F(EntityLibraryTest, WaterAndFixedMeshesAreLevelMeshesOnly) {
  auto* water = new WorldMesh;
  water->flags |= kMeshWater;
  water->sequence = 4;
  auto* made = new WorldMesh;  // made at run time: no sequence number
  world.AddEntity(water);
  world.AddEntity(made);
  Entity* plain = Make("plain");
  plain->flags |= kMeshWater;
  Run("w, m, p = " + Id(water) + ", " + Id(made) + ", " + Id(plain));
  EXPECT_EQ(Show("ENTITY.IsWater(w), ENTITY.IsWater(m), ENTITY.IsWater(p)"), "true,false,false");
  EXPECT_EQ(Show("ENTITY.IsFixedMesh(w), ENTITY.IsFixedMesh(m), ENTITY.IsFixedMesh(p)"),
            "true,false,false");
}

TEST_F(EntityLibraryTest, NetworkSynchronisationStatesAndString) {
  Entity* e = Make("synced");
  Run("id = " + Id(e));
  Run("ENTITY.EnableNetworkSynchronization(id)");
  EXPECT_EQ(e->SynchroState(), kSyncOn);
  Run("ENTITY.EnableNetworkSynchronization(id, true, true, 1, 2, 3)");
  EXPECT_EQ(e->SynchroState(), 9);
  Run("ENTITY.EnableNetworkSynchronization(id, false)");
  EXPECT_EQ(e->SynchroState(), kSyncOff);
  Run("ENTITY.SetSynchroString(id, 'door:open')");
  EXPECT_EQ(Show("ENTITY.GetSynchroString(id)"), "door:open");
  Run("ENTITY.SetSynchroString(id)");
  EXPECT_EQ(Show("ENTITY.GetSynchroString(id)"), "");
  EXPECT_EQ(e->GetSynchroString(), nullptr);
}

// The camera, the view, portal visibility and the line renderer through
// the rendering link; without them the functions answer as for no view.
TEST_F(EntityLibraryTest, CameraViewVisibilityAndBoxesGoThroughTheRenderingLink) {
  Entity* e = Make("held");
  Run("id = " + Id(e));
  EXPECT_EQ(Show("ENTITY.PortalVisibilityTest(id)"), "false");  // no camera
  Run("ENTITY.SetPosAndRotRelativeToCamera(id, 1, 2, 3)");
  EXPECT_EQ(e->GetPosition(), Vector(0, 0, 0));
  EXPECT_EQ(Show("ENTITY.Pick(10, 10)"), "0");  // no view

  Camera camera;
  camera.SetPosition(Vector(4, 5, 6));
  rendering.camera = &camera;
  EXPECT_EQ(Show("ENTITY.PortalVisibilityTest(id)"), "true");
  rendering.visible = false;
  EXPECT_EQ(Show("ENTITY.PortalVisibilityTest(id)"), "false");
  // Relative to a camera at (4, 5, 6) looking along its rest direction.
  Run("ENTITY.SetPosAndRotRelativeToCamera(id, 1, 2, 3)");
  const Vector expected = camera.WorldToCamera().TransformPoint(Vector(1, 2, 3));
  EXPECT_NEAR((e->GetPosition() - expected).Length(), 0.0f, 1e-5f);
  e->localBox = BoundingBox(Vector(-2, -1, -1), Vector(2, 1, 1));
  Run("ENTITY.RenderBBox(id)");
  const std::vector<std::string> calls = {"visible " + Id(e) + " from 4 5",
                                          "visible " + Id(e) + " from 4 5",
                                          Format("box -2 2 at %g", e->worldMatrix.m[3][0]) +
                                              " white"};
  EXPECT_EQ(rendering.calls, calls);
}

TEST_F(EntityLibraryTest, PickFindsTheEntityUnderAPixelOfTheActiveView) {
  Entity* e = Make("target");
  e->localBox = BoundingBox(Vector(-1, -1, -1), Vector(1, 1, 1));
  e->SetPosition(Vector(0, 0, 10));
  Viewport viewport{};
  viewport.width = 100;
  viewport.height = 100;
  rendering.viewport = &viewport;  // looks along +z from the origin
  EXPECT_EQ(Show("ENTITY.Pick(50, 50)"), Id(e));
  EXPECT_EQ(Show("ENTITY.Pick(0, 0)"), "0");
  EXPECT_EQ(Show("ENTITY.Pick(50, 50, true)"), "0");  // no physics world to trace
}

TEST_F(EntityLibraryTest, DrawUsesTheActiveViewsMatricesAndTwoPasses) {
  NullRenderModule module;
  ASSERT_TRUE(module.Loaded());
  RecordingDevice device(*module.device);
  MaterialSystem materials(&device);
  Viewport viewport{};
  viewport.view.Translation(Vector(1, 2, 3));
  viewport.projection.UniformScaling(2);
  auto* drawn = new DrawnEntity;
  world.AddEntity(drawn);
  Run("id = " + Id(drawn));
  Run("ENTITY.Draw(id)");  // no device: nothing
  rendering.materials = &materials;
  Run("ENTITY.Draw(id)");  // no view: nothing
  EXPECT_TRUE(drawn->passes.empty());
  EXPECT_TRUE(device.log.empty());
  rendering.viewport = &viewport;
  Run("ENTITY.Draw(id)");
  const std::vector<uint32_t> passes = {0x80011010u, 0x40011010u};
  EXPECT_EQ(drawn->passes, passes);
  EXPECT_EQ(drawn->drawnOn, &device);
  const std::vector<std::string> log = {"SetWorldMatrix(1,1,1,0,0,0)",
                                        "SetViewMatrix(1,1,1,1,2,3)",
                                        "SetProjectionMatrix(2,2,2,0,0,0)"};
  EXPECT_EQ(device.log, log);
}

}  // namespace
