// Saves of the sample game loaded back into the level that is running (as
// WORLD.SaveGame and WORLD.LoadGame do when the scripts call them without
// playing the level again): what the running game holds (its tweaks, its
// sounds waiting to be resumed, a body a script threw out of the world's
// range, scripts that change the level while it loads) never makes a load
// that its check passed fail half-way, and the save made after a load is
// the save made before it.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/math/WorldLimits.h"
#include "core/system/diagnostics/EngineLog.h"
#include "physics/object/PhysicsObject.h"
#include "physics/ragdoll/RagdollPhysics.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "scene/model/Model.h"
#include "scene/model/ModelLinks.h"
#include "platform/physics/KitBody.h"
#include "platform/physics/KitWorld.h"
#include "system/links/MilesSoundLink.h"
#include "tests/support/TempFolder.h"
#include "tests/system/SampleGame.h"
#include "world/World.h"
#include "worldlib/model/ModelRagdolls.h"

namespace enginetest {
namespace {

constexpr float kRunningTick = 1.0f / 30;
constexpr const char* kRunningSaveName = "running_level_test.sav";
constexpr const char* kRunningSavePath = "'../Data/running_level_test.sav'";

// A box with a physics object in the hall, as a script makes one (Box).
constexpr const char* kMakeRunningBox =
    "Box = ENTITY.Create(1, '../Data/items/boxes.dat', 'box') WORLD.AddEntity(Box) "
    "ENTITY.SetPosition(Box, 4, 2, 4) ENTITY.PO_Create(Box, 1, 0.4)";

class SaveRunningLevel : public SampleGameTest {
 protected:
  void SetUp() override {
    // The engine's own sound engine, on OpenAL's silent back end.
    setenv("ALSOFT_DRIVERS", "null", 1);
    gameSound = MilesSoundLink();
    SampleGameTest::SetUp();
    ASSERT_NE(engine->sound, nullptr);
    GEngineLog.SetCapture(&logged);
  }
  void TearDown() override {
    GEngineLog.SetCapture(nullptr);
    SampleGameTest::TearDown();
  }

  bool Save() { return LuaText(std::string("WORLD.SaveGame(") + kRunningSavePath + ")") == "true"; }
  bool Load() { return LuaText(std::string("WORLD.LoadGame(") + kRunningSavePath + ")") == "true"; }
  int Entities() const {
    int count = 0;
    for (int id = 1; engine->world && id < engine->world->IdTableSize(); ++id)
      if (engine->world->GetEntityByIndex(id)) ++count;
    return count;
  }
  // What the engine logged since the last call.
  std::string Logged() {
    std::string out;
    for (const std::string& line : logged) out += "  " + line + "\n";
    logged.clear();
    return out;
  }

  // Every figure of the level posed once, its ragdoll's bodies keyed to the
  // pose as a figure's are when it is drawn (or ticked on a server): until
  // then they wait outside the physics world.
  void PoseFigures() {
    for (int id = 1; engine->world && id < engine->world->IdTableSize(); ++id) {
      Entity* entity = engine->world->GetEntityByIndex(id);
      Model* figure = entity ? entity->AsModel() : nullptr;
      if (!figure || !figure->ragdoll) continue;
      figure->posedFrame = -1;
      figure->ComputeFrameMatrix(figure->frameMatrices, figure->worldMatrix);
      GetModelLinks().AnimateRagdoll(*figure, figure->frameMatrices);
    }
  }

  const SaveFile file{kRunningSaveName};
  std::vector<std::string> logged;
};

// Saved and loaded into the running level again and again, with the sounds
// the load brings back left paused (the scripts never resume them), each
// save is as long as the one before: the level a load left waiting joins
// the next save's own level. It was taken over by that save's new one,
// written into every later save beside it, and never resumed.
TEST_F(SaveRunningLevel, SavesOfTheRunningLevelKeepTheirLengthLoadAfterLoad) {
  std::vector<size_t> lengths;
  for (int cycle = 0; cycle < 4; ++cycle) {
    ASSERT_TRUE(Save()) << Logged();
    lengths.push_back(TempFolder::Read(file.path).size());
    ASSERT_TRUE(Load()) << Logged();
  }
  // The first save holds no level waiting; each later one the same.
  EXPECT_EQ(lengths[2], lengths[1]);
  EXPECT_EQ(lengths[3], lengths[1]);
  // Resumed at last, the sounds play again: the game's hum among them.
  ASSERT_TRUE(Run("SOUND.SaveGame_ResumeSounds()"));
  GameTick(kRunningTick);
  EXPECT_EQ(LuaText("SOUND3D.IsPlaying(SND.GetSound3DPtr(Game.Hum))"), "true");
}

// Every entity in the level after a load has an id a script can use: the
// figure's shadow decal, which its model makes again as it loads, came
// back without one (the key 0 in WORLD.GetEntityList(6)).
TEST_F(SaveRunningLevel, EveryEntityOfTheLevelComesBackWithAnId) {
  const char* const kDecals =
      "(function() local n, bad = 0, 0 for id in pairs(WORLD.GetEntityList(6)) do "
      "n = n + 1 if not ENTITY.Exist(id) then bad = bad + 1 end end "
      "return n .. ' ' .. bad end)()";
  const std::string before = LuaText(kDecals);
  ASSERT_EQ(before.substr(before.find(' ')), " 0");
  for (int cycle = 0; cycle < 2; ++cycle) {
    ASSERT_TRUE(Save()) << Logged();
    ASSERT_TRUE(Load()) << Logged();
    EXPECT_EQ(LuaText(kDecals), before) << "cycle " << cycle;
  }
  for (Entity* entity = engine->world->FirstEntity(); entity; entity = entity->NextInWorld())
    EXPECT_NE(entity->id, 0) << "an entity of kind " << entity->kind;
}

// A tweak that is not a finite number leaves the tweak as it was: made into
// the dampings of the bodies underwater, it made the load's apply refuse a
// body its check had passed, and the level was unloaded.
TEST_F(SaveRunningLevel, ATweakThatIsNoNumberLeavesTheLevelItsLoads) {
  const char* const kTweaks[] = {"Tweak.Underwater.RaiseAngular", "Tweak.Underwater.RaiseLinear",
                                 "Tweak.Underwater.Gravity", "Tweak.GlobalData.Gravity",
                                 "Tweak.MultiPlayerMove.PlayerSpeed"};
  ASSERT_TRUE(Run(kMakeRunningBox));
  for (const char* tweak : kTweaks)
    for (const char* value : {"0/0", "1/0", "-1/0"}) {
      SCOPED_TRACE(std::string(tweak) + " = " + value);
      const std::string kept = LuaText(std::string(tweak));
      ASSERT_TRUE(Run(std::string(tweak) + " = " + value +
                      " WORLD.ApplyTweaks() WORLD.MakeUnderwater(true)"));
      GameTick(kRunningTick);
      GameTick(kRunningTick);
      const int entities = Entities();
      ASSERT_TRUE(Save()) << Logged();
      EXPECT_TRUE(Load()) << Logged();
      EXPECT_EQ(Entities(), entities);
      EXPECT_TRUE(Save()) << "the next save: " << Logged();
      // A plain value goes on being taken.
      ASSERT_TRUE(Run(std::string(tweak) + " = " + kept + " WORLD.ApplyTweaks()"));
      ASSERT_TRUE(Run("WORLD.MakeUnderwater(false)"));
    }
}

// Scripts that play the level again in SaveGame:AfterLoadEntities leave
// nothing of what the load restored: the load answers false and leaves
// their level to them. One that deletes an anti-portal there leaves the
// level loaded, the switches as the scripts left them.
TEST_F(SaveRunningLevel, WhatTheScriptsDoInAfterLoadEntitiesIsWhatTheLoadAnswers) {
  ASSERT_TRUE(Run(kMakeRunningBox));
  ASSERT_TRUE(Run("WORLD.EnablePortal('doorway', false) WORLD.EnableDeathZone('pit_death', "
                  "false)"));
  ASSERT_TRUE(Save()) << Logged();
  const int entities = Entities();
  ASSERT_TRUE(Run("AfterLoad = SaveGame.AfterLoadEntities"));
  struct Case {
    const char* hook;
    bool loaded;
  } const cases[] = {
      {"Game:PlayLevel(Game.LevelPath) if Game.Refill then Game.Refill() end", false},
      {"WORLD.DeleteAntiPortal('pillar')", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hook);
    ASSERT_TRUE(Run(std::string("function SaveGame:AfterLoadEntities() AfterLoad(self) ") +
                    c.hook + " end"));
    EXPECT_EQ(Load(), c.loaded) << Logged();
    ASSERT_NE(engine->world, nullptr);
    EXPECT_EQ(LuaText("WORLD.GetFileName()"), "tworooms.mpk");
    if (c.loaded) {
      EXPECT_EQ(Entities(), entities);
    }
    // The level stands either way, and saves.
    ASSERT_TRUE(Run("SaveGame.AfterLoadEntities = AfterLoad"));
    Logged();
    EXPECT_TRUE(Save()) << Logged();
    ASSERT_TRUE(Run(kMakeRunningBox));
    ASSERT_TRUE(Save()) << Logged();
  }
}

// The ragdoll bodies of the figure of id Figures[i], and the figure's model.
struct FigureBodies {
  const Model* figure = nullptr;
  const std::vector<RagdollBody>* bodies = nullptr;
};

// Figures a script makes (made at the origin, then placed) keep their
// ragdolls' bodies out of the physics world until each figure's first pose
// (its animation keyed, its ragdoll limp), and there they enter at the
// figure's place. Their bodies had stood at the origin, awake, until a pose
// moved them: every figure a script made met every other there, in the
// broadphase and at every step (the first save and load of 800 took
// seconds, growing fourfold with each doubling), and a box at the origin
// met the figures' invisible limbs.
TEST_F(SaveRunningLevel, FiguresAScriptMakesKeepTheirRagdollsOutOfTheWorldUntilPosedAndThenAtTheirPlace) {
  KitWorld& kitWorld = engine->world->GetPhysicsWorld()->Impl().GetKitWorld();
  const int bodiesBefore = kitWorld.GetBodyCount();
  // Seven figures as the scripts make them, 3 m apart; the last one
  // placed a tick after it was made.
  ASSERT_TRUE(Run("Figures = {} for i = 1, 7 do local f = ENTITY.Create(4, 'biped', 'f' .. i) "
                  "WORLD.AddEntity(f) if i < 7 then ENTITY.SetPosition(f, 2 + 3 * i, 0, 20) end "
                  "Figures[i] = f end"));
  GameTick(kRunningTick);
  ASSERT_TRUE(Run("ENTITY.SetPosition(Figures[7], 23, 0, 20)"));
  for (int i = 0; i < 3; ++i) GameTick(kRunningTick);
  const auto figureBodies = [this](int i) {
    FigureBodies out;
    const Entity* entity =
        engine->world->GetEntityByIndex(std::stoi(LuaText("Figures[" + std::to_string(i) + "]")));
    out.figure = entity ? const_cast<Entity*>(entity)->AsModel() : nullptr;
    const Ragdoll* ragdoll = out.figure ? ModelRagdollOf(*out.figure) : nullptr;
    if (ragdoll && ragdoll->Physics()) out.bodies = &ragdoll->Physics()->bodies;
    return out;
  };
  // In the world, a figure's bodies stand at its place; none is left at
  // the origin.
  const auto placed = [&](int i, size_t& inWorld) {
    const FigureBodies f = figureBodies(i);
    if (!f.figure || !f.bodies || f.bodies->size() != 11) return testing::AssertionFailure() << "no ragdoll";
    inWorld = 0;
    for (const RagdollBody& body : *f.bodies) {
      if (!body.body->GetWorld()) continue;
      ++inWorld;
      const float away = (body.body->GetPosition() - f.figure->GetPosition()).Length();
      if (!(away < 3.0f))
        return testing::AssertionFailure()
               << "a body " << away << " m from its figure, at " << body.body->GetPosition().x
               << " " << body.body->GetPosition().y << " " << body.body->GetPosition().z;
    }
    return testing::AssertionSuccess();
  };
  size_t inWorld = 0;
  for (int i = 1; i <= 7; ++i) {
    SCOPED_TRACE("figure " + std::to_string(i) + ", not posed");
    EXPECT_TRUE(placed(i, inWorld));
    EXPECT_EQ(inWorld, 0u);
  }
  EXPECT_EQ(kitWorld.GetBodyCount(), bodiesBefore);

  // Posed by a script (its walk keyed, a joint asked for), figure 1's bodies
  // enter at its place; figure 2's limp ones fall where it stands; figure
  // 3's left knee, taken out before its first pose, stays out, its other
  // limbs enter.
  ASSERT_TRUE(Run("MDL.SetAnim(Figures[1], 'walk', true) MDL.GetJointPos(Figures[1], 0) "
                  "MDL.EnableRagdoll(Figures[2], true) "
                  "MDL.EnableJoint(Figures[3], MDL.GetJointIndex(Figures[3], 'knee_l'), false) "
                  "MDL.SetAnim(Figures[3], 'walk', true) MDL.GetJointPos(Figures[3], 0)"));
  for (int i = 0; i < 5; ++i) GameTick(kRunningTick);
  const size_t expected[] = {11, 11, 10, 0, 0, 0, 0};
  for (int i = 1; i <= 7; ++i) {
    SCOPED_TRACE("figure " + std::to_string(i) + ", posed or not");
    EXPECT_TRUE(placed(i, inWorld));
    EXPECT_EQ(inWorld, expected[i - 1]);
  }
  EXPECT_EQ(kitWorld.GetBodyCount(), bodiesBefore + 32);

  // A save and a load leave every figure's bodies at its place.
  ASSERT_TRUE(Save()) << Logged();
  ASSERT_TRUE(Load()) << Logged();
  for (int i = 1; i <= 7; ++i) {
    SCOPED_TRACE("figure " + std::to_string(i) + ", loaded");
    EXPECT_TRUE(placed(i, inWorld));
  }
}

// Figures a load makes again stand where the load places them, their
// ragdolls' bodies with them: the load's check makes every figure before
// any is placed, and their bodies, made where the figures stood then, all
// met each other there (a load of 800 took 50 s). A load that is refused
// leaves no body of the figures it made behind. The figures are posed
// before the save, as a game's are, so that their bodies stand in the world
// before the save as after the load.
TEST_F(SaveRunningLevel, FiguresALoadMakesStandWithTheirRagdollsWhereItPlacesThem) {
  ASSERT_TRUE(Run("Figures = {} for i = 1, 6 do local f = ENTITY.Create(4, 'biped', 'f' .. i) "
                  "WORLD.AddEntity(f) ENTITY.SetPosition(f, 2 + 3 * i, 0, 20) Figures[i] = f end"));
  PoseFigures();
  ASSERT_TRUE(Save()) << Logged();
  const auto bodies = [this] {
    std::vector<KitBody*> all;
    engine->world->GetPhysicsWorld()->Impl().GetKitWorld().GetBodies(all);
    return all.size();
  };
  const size_t before = bodies();
  // Cut short, the save is refused after its check made the figures.
  const std::string whole = TempFolder::Read(file.path);
  std::ofstream(file.path, std::ios::binary) << whole.substr(0, whole.size() - 3);
  EXPECT_FALSE(Load());
  EXPECT_EQ(bodies(), before);
  std::ofstream(file.path, std::ios::binary) << whole;
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load == 0 ? "the first load" : "the second");
    ASSERT_TRUE(Load()) << Logged();
    EXPECT_EQ(bodies(), before);
    for (int i = 1; i <= 6; ++i) {
      const Entity* entity =
          engine->world->GetEntityByIndex(std::stoi(LuaText("Figures[" + std::to_string(i) + "]")));
      const Model* figure = entity ? const_cast<Entity*>(entity)->AsModel() : nullptr;
      ASSERT_NE(figure, nullptr);
      const Ragdoll* ragdoll = ModelRagdollOf(*figure);
      ASSERT_TRUE(ragdoll && ragdoll->Physics());
      for (const RagdollBody& body : ragdoll->Physics()->bodies) {
        ASSERT_NE(body.body->GetWorld(), nullptr);
        const Vector at = body.body->GetPosition() - figure->GetPosition();
        EXPECT_LT(at.Length(), 3.0f) << "figure " << i << " at " << figure->GetPosition().x;
      }
    }
  }
}

// The box's body: its numbers finite, its place inside the world's range.
::testing::AssertionResult BodyHeld(const Entity& box) {
  const PhysicsObject* object = box.GetPhysicsObject();
  const KitBody* body = object ? object->GetHavokBody() : nullptr;
  if (!body) return ::testing::AssertionSuccess() << "no body";
  const Vector p = body->GetPosition(), v = body->GetLinearVelocity(),
               w = body->GetAngularVelocity(), g = object->GetGravity();
  const KitQuat q = body->GetRotation();
  const KitMassProperties mass = body->GetMassProperties();
  bool inertia = true;
  for (const auto& row : mass.inertia)
    for (const float f : row) inertia = inertia && std::isfinite(f);
  if (!Finite(p) || !Finite(v) || !Finite(w) || !Finite(g) || !std::isfinite(q.w) ||
      !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !inertia ||
      !Finite(mass.centreOfMass) || !Finite(box.GetPosition()))
    return ::testing::AssertionFailure()
           << "a number that is not finite: at " << p.x << " " << p.y << " " << p.z << ", speed "
           << v.x << " " << v.y << " " << v.z << ", spin " << w.x << " " << w.y << " " << w.z;
  for (const float c : {p.x, p.y, p.z, mass.centreOfMass.x, mass.centreOfMass.y,
                        mass.centreOfMass.z})
    if (std::fabs(c) > kWorldCoordinateLimit)
      return ::testing::AssertionFailure()
             << "beyond the world's range: at " << p.x << " " << p.y << " " << p.z;
  for (const float c : {g.x, g.y, g.z})
    if (std::fabs(c) > kGravityLimit)
      return ::testing::AssertionFailure() << "a gravity of " << g.x << " " << g.y << " " << g.z;
  return ::testing::AssertionSuccess();
}

// The setters of a body's place, pull and pushes hold what they take to the
// world's range, as ENTITY.SetPosition and PHYSICS.SetGravity do: a body
// left at 1e30, pulled by 1e38 or hit at 1e38 (which made its numbers not
// finite, and every later save was refused) stays a body a save holds.
TEST_F(SaveRunningLevel, BodySettersHoldWhatTheyTakeToTheWorldsRange) {
  const char* const kCalls[] = {
      "PHYSICS.SetHavokBodyPosition(ENTITY.PO_GetPhysicsBody(Box), %, %, %)",
      "PHYSICS.SetHavokBodyVelocity(ENTITY.PO_GetPhysicsBody(Box), %, %, %)",
      "ENTITY.PO_SetGravity(Box, 0, %, 0)",
      "ENTITY.PO_SetGravity(Box, %, %, %)",
      "ENTITY.PO_Hit(Box, %, %, %, 9999, 0, 0)",
      "ENTITY.PO_Hit(Box, %, 2, %, 0, 9999, 0)",
      "ENTITY.PO_Impulse(Box, %, %, %, 9999, 0, 0)",
      "WORLD.HitPhysicObject(ENTITY.PO_GetPhysicsBody(Box), %, %, %, 9999, 0, 0)",
      "WORLD.HitPhysicObject(ENTITY.PO_GetPhysicsBody(Box), 4, 2, 4, %, %, %)",
      "ENTITY.PO_AccumulateRotation(Box, %, %, %, 9999, 0, 9999)",
      "ENTITY.PO_SetPawnHeadPos(Box, %, %, %)",
      "ENTITY.PO_MoveCenterOfMass(Box, %, %, %)",
      "ENTITY.PO_Move(Box, %, %, %)",
      "ENTITY.PO_Rotate(Box, %, %, %)",
      "ENTITY.PO_MaintainLinearMovement(Box, true, %, %, %)",
      "ENTITY.SetVelocity(Box, %, %, %)",
      "ENTITY.SetAngularVelocity(Box, %, %, %)",
  };
  // Far past the range, past it by a little, at it, and an ordinary place.
  const char* const kValues[] = {"1e38", "-1e30", "2e6", "1e6", "-1e6", "3"};
  for (const char* call : kCalls)
    for (const char* value : kValues) {
      std::string chunk = call;
      for (size_t at = chunk.find('%'); at != std::string::npos; at = chunk.find('%', at))
        chunk.replace(at, 1, value);
      SCOPED_TRACE(chunk);
      ASSERT_TRUE(Run(kMakeRunningBox));
      Entity* box = engine->world->GetEntityByIndex(std::stoi(LuaText("Box")));
      ASSERT_NE(box, nullptr);
      ASSERT_TRUE(Run(chunk));
      EXPECT_TRUE(BodyHeld(*box)) << "as the call left it";
      for (int tick = 0; tick < 3; ++tick) GameTick(kRunningTick);
      box = engine->world->GetEntityByIndex(std::stoi(LuaText("Box")));
      if (box) {
        EXPECT_TRUE(BodyHeld(*box)) << "three ticks later";
      }
      EXPECT_TRUE(Save()) << Logged();
      EXPECT_TRUE(Load()) << Logged();
      ASSERT_TRUE(Run("if ENTITY.Exist(Box) then ENTITY.Release(Box) end"));
    }
}

}  // namespace
}  // namespace enginetest
