// The sample game's Tweak tables: the engine reads the physics constants from
// them by name (at a network game's start and on WORLD.ApplyTweaks), and a
// table the game leaves out reads as zeros. The sample sets what the engine
// reads, to the engine's own tuning, and a configuration may override one.
#include <string>

#include "physics/engine/PhysicsEngine.h"
#include "tests/system/SampleGame.h"

namespace enginetest {
namespace {

// One tuned value: its Lua name and where the engine keeps it.
struct TweakValue {
  const char* lua;
  float (*read)(const PhysicsTweaks&);
};

const TweakValue kValues[] = {
    {"GlobalData.Gravity", [](const PhysicsTweaks& t) { return t.globalData.gravity; }},
    {"GlobalData.MinimalFallSpeedToDisableJump",
     [](const PhysicsTweaks& t) { return t.globalData.minimalFallSpeedToDisableJump; }},
    {"PlayerMove.PlayerSpeed", [](const PhysicsTweaks& t) { return t.playerMove.playerSpeed; }},
    {"PlayerMove.JumpStrength", [](const PhysicsTweaks& t) { return t.playerMove.jumpStrength; }},
    {"PlayerMove.MaximalItemPushMass",
     [](const PhysicsTweaks& t) { return t.playerMove.maximalItemPushMass; }},
    {"PlayerMove.ShockedTime", [](const PhysicsTweaks& t) { return t.playerMove.shockedTime; }},
    {"MultiPlayerMove.PlayerSpeed",
     [](const PhysicsTweaks& t) { return t.multiPlayerMove.playerSpeed; }},
    {"MultiPlayerMove.MaxStepHeight",
     [](const PhysicsTweaks& t) { return t.multiPlayerMove.maxStepHeight; }},
    {"MultiPlayerMove.KnockbackMultiplier",
     [](const PhysicsTweaks& t) { return t.multiPlayerMove.knockbackMultiplier; }},
    {"PromodePlayerMove.Gravity",
     [](const PhysicsTweaks& t) { return t.promodePlayerMove.gravity; }},
    {"Underwater.RaiseLinear", [](const PhysicsTweaks& t) { return t.underwater.raiseLinear; }},
    {"ActiveMeshesDeactivator.LowFrequencyMinimalLinearVelocity",
     [](const PhysicsTweaks& t) {
       return t.activeMeshesDeactivator.lowFrequencyMinimalLinearVelocity;
     }},
    {"Glass.MinimalGlassBreakMass",
     [](const PhysicsTweaks& t) { return t.glass.minimalGlassBreakMass; }},
};

using SampleTweaks = SampleGameTest;

// Read again from the scripts, every value is the engine's own: before the
// sample set these tables (it had Tweak.Gravity and Tweak.PlayerWalkSpeed,
// which nothing reads), a read left gravity, the player's speed and the
// rest at 0.
TEST_F(SampleTweaks, ReadFromTheScriptsEveryValueIsTheEnginesOwnTuning) {
  ASSERT_TRUE(Run("WORLD.ApplyTweaks()"));
  const PhysicsTweaks defaults;
  for (const TweakValue& value : kValues) {
    EXPECT_FLOAT_EQ(value.read(engine->physics->tweaks), value.read(defaults)) << value.lua;
  }
}

TEST_F(SampleTweaks, AConfigurationSettingOverridesOneValue) {
  ASSERT_TRUE(
      Run("Cfg.Tweak_GlobalData_Gravity = 9.81 Cfg.Tweak_PlayerMove_PlayerSpeed = 'fast' "
          "Tweak:Load() WORLD.ApplyTweaks()"));
  EXPECT_FLOAT_EQ(engine->physics->tweaks.globalData.gravity, 9.81f);
  // Only a number overrides.
  EXPECT_FLOAT_EQ(engine->physics->tweaks.playerMove.playerSpeed,
                  PhysicsTweaks().playerMove.playerSpeed);
}

}  // namespace
}  // namespace enginetest
