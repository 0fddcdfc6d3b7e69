// Whatever the scripts do to what a save game holds, a save that reports
// success loads back. The sample game runs headless with its own sound
// engine (OpenAL's silent back end); each round makes an entity of every
// saved kind, then calls the Lua entries that change what a save holds
// (entities of every kind, lights, billboards, sounds, particle effects,
// decals, trails, models and their animation, ragdolls, physics objects,
// mesh groups and active meshes, the tweak tables) with values drawn from a
// table of hostile ones, ticks the game between them, saves, and loads the
// save in turn into the level loaded again, as the game's quick load does,
// and into the level that runs (WORLD.LoadGame alone, the sounds it brings
// back left waiting every other time). Either the load goes through, or the
// save said it failed and the level stands.
//
// The calls are dealt like a deck, shuffled again each time it runs out, so
// that the default run (6 rounds of 60 calls) draws every call of the
// table at least once; the values are drawn at random. The draws are
// seeded: the seed is printed, and a failure lists the round's calls,
// which replay it, and what the engine logged. The environment may pick
// another seed (VEX_SAVE_PROPERTY_SEED), more rounds
// (VEX_SAVE_PROPERTY_ROUNDS) or fewer calls a round
// (VEX_SAVE_PROPERTY_CALLS: 1 finds the one call a save cannot hold).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/system/diagnostics/EngineLog.h"
#include "system/links/MilesSoundLink.h"
#include "tests/system/SampleGame.h"
#include "world/World.h"

namespace enginetest {
namespace {

constexpr float kPropertyTick = 1.0f / 30;
constexpr unsigned kDefaultSeed = 100;
constexpr int kDefaultRounds = 6;
constexpr int kDefaultCalls = 60;
constexpr const char* kSaveName = "save_property_test.sav";

// Template marks, each replaced by a draw from its table:
//   %  a number        $  a text          ?  a switch
//   @  an entity id    ^  a model id      &  a mesh id (made at run time, or the level's)
//   #  a 3D sound handle   ~  a 2D sound handle
//   !  a field of the tweak tables (written as it is, not in parentheses)
// Hostile numbers, and a few plain ones that name slots, clips and joints.
const char* const kNumbers[] = {"0",    "-1",    "0/0", "1/0", "-1/0", "1e38", "-1e38",
                                "2^31", "-2^31", "0.5", "1",   "2",    "1e-45"};
const char* const kTexts[] = {"''",
                              "string.rep('n', 5000)",
                              "string.rep('hum;', 3000)",
                              "string.rep('e', 255)",
                              "string.rep('e', 256)",
                              "'q\"u\\'o'",
                              "'n\\0ul'",
                              "'hum'",
                              "'start'",
                              "'sparks'",
                              "'smoke'",
                              "'biped'",
                              "'scorch'",
                              "'walk'",
                              "'boxtrail'",
                              "'theme'",
                              "'box'",
                              "'wall.v2.tga'",
                              "'../../x'"};
const char* const kSwitches[] = {"true", "false", "nil"};
const char* const kIds[] = {"Prop.P.light", "Prop.P.fx",
                            "Prop.P.model", "Prop.P.billboard",
                            "Prop.P.trail", "Prop.P.sound",
                            "Prop.P.mesh",  "Prop.P.plain",
                            "Prop.P.decal", "Prop.P.figure",
                            "Prop.P.made",  "Prop.P.level",
                            "Prop.P.crate", "0",
                            "2^31"};
const char* const kModels[] = {"Prop.P.model", "Prop.P.figure", "Prop.P.made"};
const char* const kMeshes[] = {"Prop.P.mesh", "Prop.P.level", "Prop.P.crate"};
const char* const kHandles3D[] = {"Prop.H3D", "SND.GetSound3DPtr(Prop.P.sound)", "-1", "2^31"};
const char* const kHandles2D[] = {"Prop.H2D", "-1", "2^31"};
const char* const kTweaks[] = {"Tweak.Underwater.RaiseAngular",
                               "Tweak.Underwater.RaiseLinear",
                               "Tweak.Underwater.Gravity",
                               "Tweak.GlobalData.Gravity",
                               "Tweak.GlobalData.MinimalFallSpeedToDisableJump",
                               "Tweak.PlayerMove.PlayerSpeed",
                               "Tweak.PlayerMove.JumpStrength",
                               "Tweak.PlayerMove.ShockedTime",
                               "Tweak.PlayerMove.UnderwaterSpeed",
                               "Tweak.MultiPlayerMove.DecelerationWhenWalking",
                               "Tweak.MultiPlayerMove.KnockbackMultiplier",
                               "Tweak.PromodePlayerMove.Gravity",
                               "Tweak.ActiveMeshesDeactivator.HighFrequencyMinimalLinearVelocity",
                               "Tweak.Glass.MinimalGlassBreakMass"};

// The calls, by what they change. The ids drawn name the level's own meshes
// too (a wall, the breakable crate), which the calls may delete. The
// sample level has no glass pane to break, and the hierarchies the calls
// build stay shallow (SampleSaves holds the deep ones).
const char* const kCalls[] = {
    // Entities of every kind: made, placed, moved, turned, scaled, timed.
    "Prop.P.made = ENTITY.Create(%, $, $, %, ?) WORLD.AddEntity(Prop.P.made)",
    "Prop.P.made = ENTITY.Create(2, $, $, %) WORLD.AddEntity(Prop.P.made)",
    "Prop.P.made = ENTITY.Create(3, $, $, %) WORLD.AddEntity(Prop.P.made)",
    "Prop.P.made = ENTITY.Create(4, 'biped', $, %) WORLD.AddEntity(Prop.P.made)",
    "Prop.P.made = ENTITY.Create(8, nil, $, %) WORLD.AddEntity(Prop.P.made)",
    "Prop.P.made = ENTITY.Create(10, $, $, %) WORLD.AddEntity(Prop.P.made)",
    "Prop.P.made = ENTITY.Create(11, $, $, %) WORLD.AddEntity(Prop.P.made)",
    "Prop.P.made = ENTITY.Create(1, '../Data/items/boxes.dat', $, %, ?) "
    "WORLD.AddEntity(Prop.P.made)",
    "ENTITY.Release(@)",
    "ENTITY.SetPosition(@, %, %, %)",
    "ENTITY.SetRotation(@, %, %, %)",
    "ENTITY.SetRotationQ(@, %, %, %, %)",
    "ENTITY.SetOrientation(@, %)",
    "ENTITY.SetScale(@, %)",
    "ENTITY.SetTimeToDie(@, %)",
    "ENTITY.SetLocalBBox(@, %, %, %, %, %, %)",
    "ENTITY.SetPosAndRotRelativeToCamera(@, %, %, %, %, %, %)",
    "ENTITY.SetVelocity(@, %, %, %)",
    "ENTITY.SetAngularVelocity(@, %, %, %)",
    "ENTITY.SetAmbient(@, ?, %, %, %)",
    "ENTITY.RegisterChild(@, @, ?, %, ?)",
    "ENTITY.RegisterChild(^, @, ?, $, ?)",
    "ENTITY.UnregisterChild(@, @)",
    "ENTITY.UnregisterAllChildren(@, %)",
    "ENTITY.KillAllChildren(@, %)",
    "ENTITY.KillAllChildrenByName(@, $)",
    "ENTITY.ComputeChildMatrix(@, @, %)",
    "ENTITY.AddLight(@, @)",
    "ENTITY.ResetLights(@)",
    "ENTITY.Tick(@, %)",
    "ENTITY.EnableDraw(@, ?, ?)",
    "ENTITY.EnableTick(@, ?, ?)",
    "ENTITY.EnableDemonic(@, ?, ?)",
    "ENTITY.EnableGunPass(@, ?)",
    "ENTITY.SetKillByParent(@, ?)",
    "ENTITY.EnableDeathZoneTest(@, ?)",
    "ENTITY.EnableNetworkSynchronization(@, ?, ?)",
    "ENTITY.SetSynchroString(@, $)",
    "ENTITY.UpdatePart(@)",
    "WORLD.AddEntity(@, ?)",
    "WORLD.RemoveEntity(@)",
    // Physics objects.
    "ENTITY.PO_Create(@, %, %, %, ?)",
    "ENTITY.PO_Remove(@)",
    "ENTITY.PO_Activate(@, ?)",
    "ENTITY.PO_Enable(@, ?)",
    "ENTITY.PO_Move(@, %, %, %)",
    "ENTITY.PO_SetMonsterMovementConst(@, %, ?)",
    "ENTITY.PO_Rotate(@, %, %, %)",
    "ENTITY.PO_SetSightParams(@, %, %, %, %)",
    "ENTITY.PO_SetPawnHeadPos(@, %, %, %)",
    "ENTITY.PO_Hit(@, %, %, %, %, %, %)",
    "ENTITY.PO_AccumulateRotation(@, %, %, %, %, %, %)",
    "ENTITY.PO_Impulse(@, %, %, %, %, %, %)",
    "ENTITY.PO_EnableGravity(@, ?)",
    "ENTITY.PO_SetGravity(@, %, %, %)",
    "ENTITY.PO_EnableSpeedDamping(@, ?, %, %, %)",
    "ENTITY.PO_MaintainLinearMovement(@, ?, %, %, %, ?)",
    "ENTITY.PO_MaintainPosition(@, ?, %, %, %, %)",
    "ENTITY.PO_MaintainVelocity(@, ?, %, %, %, %)",
    "ENTITY.PO_MaintainAngularVelocity(@, ?, %, %, %, %)",
    "ENTITY.PO_SetAsTransporter(@, ?, %, %, %, %)",
    "ENTITY.PO_SetFreedomOfRotation(@, %, %)",
    "ENTITY.PO_SetFriction(@, %)",
    "ENTITY.PO_SetMass(@, %)",
    "ENTITY.PO_ScaleInertiaTensor(@, %)",
    "ENTITY.PO_SetHardDeactivator(@)",
    "ENTITY.PO_SetRestitution(@, %)",
    "ENTITY.PO_SetMonsterType(@)",
    "ENTITY.PO_SetCollisionGroup(@, %)",
    "ENTITY.PO_SetLinearDamping(@, %)",
    "ENTITY.PO_SetAngularDamping(@, %)",
    "ENTITY.PO_SetFlying(@, ?)",
    "ENTITY.PO_SetPlayerFlying(@, %)",
    "ENTITY.PO_SetEntitySteered(@, ?)",
    "ENTITY.PO_SetMovedByExplosions(@, ?)",
    "ENTITY.PO_SetPinned(@, ?)",
    "ENTITY.PO_AddAction(@, %)",
    "ENTITY.PO_RemoveAction(@, %)",
    "ENTITY.PO_SetAction(@, %)",
    "ENTITY.PO_MoveCenterOfMass(@, %, %, %)",
    "ENTITY.PO_SetPlayerShocked(@)",
    "ENTITY.PO_SetGrenade(@, ?)",
    "ENTITY.PO_SetMissile(@, %)",
    "ENTITY.PO_HideFromPrediction(@)",
    "ENTITY.EnableCollisions(@, ?, %, %)",
    "ENTITY.EnableLineTraceCollisions(@, ?)",
    "PHYSICS.SetHavokBodyPosition(ENTITY.PO_GetPhysicsBody(@), %, %, %)",
    "PHYSICS.SetHavokBodyRotation(ENTITY.PO_GetPhysicsBody(@), %, %, %, %)",
    "PHYSICS.SetHavokBodyVelocity(ENTITY.PO_GetPhysicsBody(@), %, %, %)",
    "PHYSICS.PinHavokBody(ENTITY.PO_GetPhysicsBody(@), ?)",
    "WORLD.Explosion2(%, %, %, %, %)",
    "WORLD.ExplosionUp(%, %, %, %, %, %, %)",
    "WORLD.MultiplayerExplosion(%, %, %, %, %)",
    "WORLD.MakeUnderwater(?)",
    "PHYSICS.SetGravity(%)",
    "WORLD.HitPhysicObject(ENTITY.PO_GetPhysicsBody(@), %, %, %, %, %, %)",
    // The tweak tables, read again (twice over: a tweak read underwater
    // makes the dampings of the bodies made there).
    "! = % WORLD.ApplyTweaks()",
    "! = % WORLD.ApplyTweaks() WORLD.MakeUnderwater(true)",
    // Mesh groups and active meshes.
    "PHYSICS.ActiveMeshGroupEnable(%, ?)",
    "PHYSICS.ActiveMeshGroupRecurrentActivationEnable(%, ?)",
    "PHYSICS.ActiveMeshGroupActivate(%)",
    "PHYSICS.ActiveMeshGroupSetActivationParams(%, ?, %, %, %, %, %, %, %)",
    "PHYSICS.ActiveMeshGroupStaticMeshEnable(%, ?)",
    "PHYSICS.StaticMeshEnable(&, ?)",
    "PHYSICS.SetMaxRecursiveActivationDistance(%)",
    "WORLD.EnableDrawMeshGroup(%, ?)",
    "WORLD.SetCollisionGroupMeshGroup(%, %)",
    "MESH.SetMeshGroup(&, %)",
    "MESH.SetLighting(&, ?)",
    "MESH.SetDetailMap(&, $, %, %)",
    "MESH.SetCubeMap(&, $)",
    "MESH.SetNormalMap(&, $)",
    "MESH.SetDefaultMaterial(&, $)",
    "MESH.SetSpecular(&, %)",
    "MESH.AddSpecularLight(&, @)",
    "MESH.ResetSpecularLights(&)",
    "ENTITY.ExplodeItem(Prop.P.mesh, '../Data/items/boxes.dat', %, %, %, %, $, ?)",
    "Prop.P.made = ENTITY.DamageItem(&, '../Data/items/boxes.dat', $)",
    // The world's own switches.
    "WORLD.EnableDeathZone($, ?)",
    "WORLD.EnablePortal($, ?)",
    "WORLD.EnableAntiPortal($, ?)",
    "WORLD.EnableGhostsFX(%)",
    "WORLD.EnableDemonFX(?)",
    "WORLD.EnableSuperDemonFX(?)",
    "WORLD.SetWorldSpeed(%)",
    // Lights and billboards.
    "LIGHT.Setup(@, %, %, %, %, %, %)",
    "LIGHT.SetFalloff(@, %, %, %)",
    "LIGHT.SetIntensity(@, %)",
    "LIGHT.SetDynamicFlag(@, ?)",
    "LIGHT.SetFakeSpecularFlag(@, ?)",
    "LIGHT.SetLitParentFlag(@, ?)",
    "LIGHT.SetProjector(@, $)",
    "LIGHT.SetImportant(@, ?)",
    "BILLBOARD.SetupCorona(@, %, %, %, %, %, %, %, %, %, $, %, %, ?, %)",
    // Particle effects.
    "PARTICLE.AddEmitter(@, $)",
    "PARTICLE.SetupEmitter(@, %, %, %, %, %, %, %, %)",
    "PARTICLE.SetEvolve(@, ?)",
    "PARTICLE.Die(@)",
    "PARTICLE.SetParentOffset(@, %, %, %, %, %, %, %)",
    "PARTICLE.SetParentOffset(@, %, %, %, $, %, %, %, %, %, %)",
    "PARTICLE.SetImmortal(@, ?)",
    "PARTICLE.Restart(@)",
    "PARTICLE.SetFixedTransform(@, ?)",
    // Decals and trails.
    "Prop.P.made = ENTITY.SpawnDecal(&, $, %, %, %, %, %, %, %)",
    "Prop.P.made = ENTITY.SpawnOrientedDecal(&, $, %, %, %, %, %, %, %, %, %, %)",
    "Prop.P.made = ENTITY.SpawnStaticDecal(&, $, %, %, %, %, %, %, %, %, %, %, %, %)",
    "ENTITY.UpdateDecal(&, @, %, %, %, %, %, %)",
    "ENTITY.AttachTrailToBones(@, @, $, $)",
    // Sound entities and the sound engine's sounds and streams.
    "SND.Setup3D(@, $, %, %, %, %, ?)",
    "SND.Play(@, %)",
    "SND.Stop(@)",
    "SND.SetVelocityScaleFactor(@, %)",
    "SOUND.Play2D($, %, ?, ?, ?)",
    "SOUND.Play3D($, %, %, %, %, %, ?)",
    "SOUND.SetPlayerPos(%, %, %, %, %, %)",
    "SOUND.SetPlayerOrientation(%, %, %)",
    "SOUND.StreamLoad(%, $)",
    "SOUND.StreamPlay(%, ?)",
    "SOUND.StreamDelete(%)",
    "SOUND.StreamPause(%)",
    "SOUND.StreamResume(%)",
    "SOUND.StreamSetVolume(%, %)",
    "SOUND.StreamSetLowPass(%, %)",
    "SOUND.SetMasterVolume(%)",
    "SOUND.SetObstructionProperties(%, %, %, %, %, %, %)",
    "SOUND.SetRoomType(%, %, %)",
    "SOUND.SetSoundSpeedRandomizer(%)",
    "SOUND.Set3DSoundFalloff(%)",
    "SOUND.ApplySoundSettings(%, %, %, $, %, ?, $)",
    "WORLD.SetWorldSpeed(%)",
    "SOUND.SetSoundProperties($, %, %)",
    "SOUND.GlobalSetLowPass(%)",
    "SOUND.PreloadFile($)",
    "SOUND.Reset()",
    "SOUND.StopAllSounds()",
    "SOUND.SaveGame_ResumeSounds()",
    "Prop.H3D = SOUND3D.Create($)",
    "SOUND3D.Delete(#)",
    "SOUND3D.Play(#)",
    "SOUND3D.PlayAndForget(#)",
    "SOUND3D.Forget(#)",
    "SOUND3D.Pause(#)",
    "SOUND3D.Resume(#)",
    "SOUND3D.Stop(#)",
    "SOUND3D.SetLoopCount(#, %)",
    "SOUND3D.SetVolume(#, %, %)",
    "SOUND3D.SetLowPass(#, %)",
    "SOUND3D.SetPosition(#, %, %, %)",
    "SOUND3D.SetOrientation(#, %, %, %)",
    "SOUND3D.SetVelocity(#, %, %, %)",
    "SOUND3D.SetHearingDistance(#, %, %)",
    "SOUND3D.SetObstructed(#, ?)",
    "SOUND3D.SetIntensity(#, %, %)",
    "SOUND3D.DisableRandomize(#)",
    "Prop.H2D = SOUND2D.Create($, ?, ?, ?)",
    "SOUND2D.Delete(~)",
    "SOUND2D.Play(~)",
    "SOUND2D.Forget(~)",
    "SOUND2D.PlayAndForget(~)",
    "SOUND2D.Pause(~)",
    "SOUND2D.Resume(~)",
    "SOUND2D.Stop(~)",
    "SOUND2D.SetLoopCount(~, %)",
    "SOUND2D.SetVolume(~, %, %)",
    "SOUND2D.SetLowPass(~, %)",
    "SOUND2D.DisableRandomize(~)",
    "SOUND2D.SetSoundSpeed(~, %)",
    // Models, their animation and their ragdolls.
    "MDL.SetAnim(^, $, ?, %, %, %, $, ?)",
    "MDL.LoadAnim(^, $, ?)",
    "MDL.EnableRagdoll(^, ?, %)",
    "MDL.SetRagdollCollisionGroup(^, %)",
    "MDL.ApplyPointImpulseToRagdoll(^, %, %, %, %, %, %)",
    "MDL.SetAnimTime(^, %, %)",
    "MDL.SetAnimTimeScale(^, %, %)",
    "MDL.CopyMatrixFromJointToJoint(^, %, ^, %)",
    "MDL.BreakConstraintsForJoint(^, %)",
    "MDL.ApplyVelocitiesToAllJoints(^, %, %, %, %, %, %)",
    "MDL.MoveAllJoints(^, %, %, %)",
    "MDL.ApplyVelocitiesToJoint(^, %, %, %, %, %, %, %)",
    "MDL.ApplyVelocitiesToJointLinked(^, %, %, %, %, %, %, %)",
    "MDL.SetJointPositionLowLevel(^, %, %, %, %)",
    "MDL.ApplyPositionToJoint(^, %, %, %, %)",
    "MDL.ApplyRotationToJoint(^, %, %, %, %, %)",
    "MDL.ApplyRotationQuaternionToJoint(^, %, %, %, %, %)",
    "MDL.SetAnimMovementCurve(^, %)",
    "MDL.SetBlendAlpha(^, %)",
    "MDL.SetMeshVisibility(^, $, ?)",
    "MDL.SetMeshLighting(^, $, ?, %, %, %)",
    "MDL.SetTexture(^, $, $)",
    "MDL.SetMaterial(^, $)",
    "MDL.SetRagdollMovedByExplosions(^, ?)",
    "MDL.SetRagdollHardDeactivator(^)",
    "MDL.ApplyJointRotation(^, %, %, %, %)",
    "MDL.SetPinned(^, ?)",
    "MDL.SetPinnedJoint(^, %, ?)",
    "MDL.EnableJoint(^, %, ?)",
    "MDL.EternallyFreeze(^)",
    "MDL.SetRagdollBreakablesThreshold(^, %)",
    "MDL.SetRagdollFriction(^, %)",
    "MDL.SetRagdollRestitution(^, %)",
    "MDL.SetRagdollLinearDamping(^, %)",
    "MDL.SetRagdollAngularDamping(^, %)",
    "MDL.SetRagdollDeactivationHardness(^, %)",
    "MDL.RagdollSelfExplosion(^, %, %, %, %, %)",
    "MDL.CreateShadowMap(^, %)",
    "MDL.MakeGib(^, %, $)",
    "ENTITY.RemoveRagdoll(^)",
    "ENTITY.RecreateRagdollIfNone(^)",
    "ENTITY.EnableCollisionsToRagdoll(^, %, %, %)",
};

// Makes an entity of every saved kind in the running level, placed where
// the game's own things are; Prop.P names them.
const char* const kMakeEntities = R"lua(
Prop = Prop or {}
local function placed(id)
  id = id or 0
  if id ~= 0 then WORLD.AddEntity(id) end
  return id
end
local P = {}
P.light = placed(ENTITY.Create(2, "", "prop light"))
LIGHT.Setup(P.light, 2, 0xFFFFFFFF, 0, -1, 0, 1)
ENTITY.SetPosition(P.light, 3, 2, 3)
P.fx = placed(ENTITY.Create(3, "", "prop effect"))
ENTITY.SetPosition(P.fx, 12, 1, 5)
PARTICLE.AddEmitter(P.fx, "sparks")
PARTICLE.AddEmitter(P.fx, "smoke")
P.model = placed(ENTITY.Create(4, "biped", "prop model"))
ENTITY.SetPosition(P.model, 3, 0, 3)
MDL.SetAnim(P.model, "walk")
P.billboard = placed(ENTITY.Create(8, "", "prop billboard"))
P.trail = placed(ENTITY.Create(10, "boxtrail", "prop trail"))
P.sound = placed(ENTITY.Create(11, "", "prop sound"))
SND.Setup3D(P.sound, "hum", 2, 12, 0)
SND.Play(P.sound)
P.mesh = placed(ENTITY.Create(1, "../Data/items/boxes.dat", "box"))
ENTITY.SetPosition(P.mesh, 12, 2, 5)
P.plain = ENTITY.Create(0, "", "prop plain")
ENTITY.SetPosition(P.plain, 12, 2, 3)
ENTITY.PO_Create(P.plain, 1, 0.4)
ENTITY.AttachTrailToBones(P.plain, P.trail)
local hit, _, px, py, pz, _, _, _, _, id = WORLD.LineTrace(5, 1.2, 4, 20, 1.2, 4)
P.level = hit and id or 0
P.decal = P.level ~= 0 and ENTITY.SpawnDecal(P.level, "scorch", px, py, pz, 1, 0, 0) or 0
P.figure = Figure and Figure.Id or 0
P.crate = WORLD.FindEntityByName("crate_actgrp2_statdest_crateShape")
P.made = 0
Prop.P = P
Prop.H3D = SOUND3D.Create("hum")
Prop.H2D = SOUND2D.Create("start")
SOUND3D.Play(Prop.H3D)
)lua";

// Each template mark and the table it draws from.
struct Mark {
  char mark;
  std::span<const char* const> table;
  bool bare = false;
};
const Mark kMarks[] = {{'%', kNumbers}, {'$', kTexts},      {'?', kSwitches},
                       {'@', kIds},     {'^', kModels},     {'&', kMeshes},
                       {'#', kHandles3D}, {'~', kHandles2D}, {'!', kTweaks, true}};

// The template with each mark replaced by a draw from its table, in
// parentheses (a number such as -2^31 stays one argument), or bare for a
// field assigned to.
std::string Fill(const char* call, std::mt19937& random) {
  std::string out;
  for (const char* c = call; *c; ++c) {
    const Mark* mark = nullptr;
    for (const Mark& m : kMarks)
      if (m.mark == *c) mark = &m;
    if (mark && mark->bare)
      out += mark->table[random() % mark->table.size()];
    else if (mark)
      out += std::string("(") + mark->table[random() % mark->table.size()] + ")";
    else
      out += *c;
  }
  return out;
}

int FromEnvironment(const char* name, int otherwise) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoi(text) : otherwise;
}

class SaveGameProperty : public SampleGameTest {
 protected:
  void SetUp() override {
    // The engine's own sound engine, on OpenAL's silent back end.
    setenv("ALSOFT_DRIVERS", "null", 1);
    gameSound = MilesSoundLink();
    SampleGameTest::SetUp();
    ASSERT_NE(engine->sound, nullptr) << "the sound engine started";
    ASSERT_EQ(LuaText("SOUND.StreamGetVolume(0) > 0"), "true")
        << "the game's music plays: Data/music/, written by the build (game_sounds)";
    ASSERT_TRUE(Run(std::string("Cfg.SaveFile = '../Data/") + kSaveName + "'"));
  }

  bool Shown(const char* text) const {
    for (const auto& box : boxes.shown)
      if (box.text == text) return true;
    return false;
  }
};

// Each of these once left a save that reported success and whose load was
// refused, unloading the level: the setter took a value the record's
// reader refuses (not a number, a text longer than the record holds) or
// made a model of a scale that is no number.
TEST_F(SaveGameProperty, WhatTheScriptsSetASaveHoldsAndLoads) {
  const SaveFile file(kSaveName);
  ASSERT_TRUE(Run(kMakeEntities));
  const char* const calls[] = {
      "PARTICLE.SetupEmitter(Prop.P.fx, 0, 0/0, 0, 0, 0)",
      "PARTICLE.SetupEmitter(Prop.P.fx, 1, 1, 1e38, 0, 0, 0, 1/0)",
      "PARTICLE.SetParentOffset(Prop.P.fx, 0/0, 0, 0)",
      "ENTITY.RegisterChild(Prop.P.model, Prop.P.fx) PARTICLE.SetParentOffset(Prop.P.fx, 3e38, 0, "
      "0) ENTITY.SetPosition(Prop.P.model, 3e38, 0, 0)",
      "ENTITY.SetPosition(Prop.P.fx, 0/0, 0, 0)",
      "ENTITY.SetPosition(Prop.P.light, 1/0, 0, 0)",
      "ENTITY.SetRotation(Prop.P.fx, 1/0, 0, 0)",
      "ENTITY.SetScale(Prop.P.billboard, 0/0)",
      "ENTITY.SetScale(Prop.P.trail, -1/0)",
      "ENTITY.SpawnDecal(Prop.P.level, 'scorch', 0/0, 1.2, 4, 1, 0, 0)",
      "ENTITY.SpawnDecal(Prop.P.level, 'scorch', 16, 1.2, 4, 1, 0, 0, 0/0)",
      "ENTITY.SetScale(Prop.P.decal, 0/0)",
      "WORLD.AddEntity(ENTITY.Create(8, nil, string.rep('n', 5000)))",
      "WORLD.AddEntity(ENTITY.Create(2, string.rep('f', 5000), 'x'))",
      "SND.Setup3D(Prop.P.sound, string.rep('hum;', 3000), 2, 12, 0)",
      "WORLD.AddEntity(ENTITY.Create(4, 'biped', 'x', 0/0))",
      "WORLD.AddEntity(ENTITY.Create(4, 'biped', 'x', 1/0))",
      "MDL.SetMaterial(Prop.P.model, string.rep('m', 3000))",
      "MDL.SetRagdollCollisionGroup(Prop.P.figure, 1e38)",
      "MESH.SetNormalMap(Prop.P.mesh, string.rep('n', 5000))",
      "ENTITY.Tick(Prop.P.trail, 1/0)",
      "SND.Play(Prop.P.sound, 0/0)",
      "MDL.EnableRagdoll(Prop.P.model, true) "
      "ENTITY.EnableCollisionsToRagdoll(Prop.P.model, 0, -1/0, 0/0)",
      "ENTITY.SpawnStaticDecal(Prop.P.level, '../../x', 16, 1.2, 4, 1, 0, 0, 0, 1, 0, 0, 0, 1)",
      "SOUND3D.SetIntensity(Prop.H3D, 1/0)",
      "SOUND.StreamSetVolume(0, 1/0)",
      "ENTITY.SetTimeToDie(Prop.P.figure, -1/0)",
      "PARTICLE.AddEmitter(Prop.P.fx, string.rep('e', 256))",
      // Each gravity is the level's from its next load (which plays the
      // level again) on.
      "PHYSICS.SetGravity(-1e38)",
      "MDL.EnableRagdoll(Prop.P.figure, true) MDL.EnableRagdoll(Prop.P.model, true)",
      "PHYSICS.SetGravity(1e30)",
      "MDL.EnableRagdoll(Prop.P.figure, true) MDL.EnableRagdoll(Prop.P.model, true)",
      // A body set, pulled or hit far past the world's range, and a tweak
      // that is no number read underwater.
      "ENTITY.PO_Create(Prop.P.mesh, 1, 0.4) "
      "PHYSICS.SetHavokBodyPosition(ENTITY.PO_GetPhysicsBody(Prop.P.mesh), 1e30, 1e30, 1e30)",
      "ENTITY.PO_Create(Prop.P.mesh, 1, 0.4) ENTITY.PO_SetGravity(Prop.P.mesh, 0, -1e38, 0)",
      "ENTITY.PO_Create(Prop.P.mesh, 1, 0.4) "
      "ENTITY.PO_Hit(Prop.P.mesh, 1e38, 1e38, 1e38, 9999, 0, 0)",
      "Tweak.Underwater.RaiseAngular = 0/0 WORLD.ApplyTweaks() WORLD.MakeUnderwater(true) "
      "ENTITY.PO_Create(Prop.P.mesh, 1, 0.4)",
  };
  for (const char* call : calls) {
    SCOPED_TRACE(call);
    ASSERT_TRUE(Run(call));
    for (int tick = 0; tick < 2; ++tick) GameTick(kPropertyTick);
    boxes.shown.clear();
    ASSERT_TRUE(Run("Game:Save()"));
    ASSERT_FALSE(Shown("SaveGame failed!!!"));
    ASSERT_TRUE(Run("Game:Load()"));
    ASSERT_FALSE(Shown("LoadGame failed!!!"));
    ASSERT_NE(engine->world, nullptr);
    ASSERT_TRUE(Run(kMakeEntities));
  }
}

TEST_F(SaveGameProperty, EverySaveThatReportsSuccessLoadsBack) {
  const SaveFile file(kSaveName);
  const unsigned seed = unsigned(FromEnvironment("VEX_SAVE_PROPERTY_SEED", kDefaultSeed));
  const int rounds = FromEnvironment("VEX_SAVE_PROPERTY_ROUNDS", kDefaultRounds);
  const int calls = FromEnvironment("VEX_SAVE_PROPERTY_CALLS", kDefaultCalls);
  std::printf("save game property: seed %u, %d rounds of %d calls\n", seed, rounds, calls);
  std::vector<std::string> logged;
  GEngineLog.SetCapture(&logged);
  struct StopCapture {
    ~StopCapture() { GEngineLog.SetCapture(nullptr); }
  } stopCapture;
  const auto lines = [&logged] {
    std::string out;
    for (const std::string& line : logged) out += "  " + line + "\n";
    return out;
  };
  std::mt19937 random(seed);
  // The calls' order, dealt from its front.
  std::vector<size_t> deck;
  std::vector<bool> drawn(std::size(kCalls), false);
  for (int round = 0; round < rounds; ++round) {
    ASSERT_TRUE(Run(kMakeEntities)) << "round " << round;
    std::string played;
    for (int call = 0; call < calls; ++call) {
      if (deck.empty()) {
        for (size_t i = 0; i < std::size(kCalls); ++i) deck.push_back(i);
        std::shuffle(deck.begin(), deck.end(), random);
      }
      const size_t dealt = deck.back();
      deck.pop_back();
      drawn[dealt] = true;
      const std::string chunk = Fill(kCalls[dealt], random);
      played += chunk + "\n";
      // A call the engine refuses as a script's error is a refusal like any.
      Run("pcall(function() " + chunk + " end)");
      for (int tick = int(random() % 3); tick > 0; --tick) GameTick(kPropertyTick);
    }
    ASSERT_NE(engine->world, nullptr) << "round " << round << "'s calls:\n" << played;
    World* level = engine->world;
    boxes.shown.clear();
    ASSERT_TRUE(Run("Game:Save()"));
    if (Shown("SaveGame failed!!!")) {
      // A save that says it failed leaves the level as it was.
      EXPECT_EQ(engine->world, level) << "seed " << seed << ", round " << round << ":\n" << played;
      continue;
    }
    logged.clear();
    // Even rounds load into the level played again; odd ones into the level
    // that runs, resuming the sounds the load brought back every other time.
    const char* load = round % 2 == 0   ? "Game:Load()"
                       : round % 4 == 1 ? "WORLD.LoadGame(Cfg.SaveFile) SOUND.SaveGame_ResumeSounds()"
                                        : "WORLD.LoadGame(Cfg.SaveFile)";
    ASSERT_TRUE(Run(load));
    ASSERT_FALSE(Shown("LoadGame failed!!!"))
        << "seed " << seed << ", round " << round << ": a save that reported success did "
        << "not load (" << load << "); the engine logged:\n"
        << lines() << "the round's calls:\n"
        << played;
    ASSERT_NE(engine->world, nullptr);
    for (int tick = 0; tick < 3; ++tick) GameTick(kPropertyTick);
  }
  // Enough calls dealt the whole table.
  if (size_t(rounds) * size_t(calls) >= std::size(kCalls)) {
    for (size_t i = 0; i < std::size(kCalls); ++i) EXPECT_TRUE(drawn[i]) << kCalls[i];
  }
}

}  // namespace
}  // namespace enginetest
