// What the world tells the scripts: the death-zone event, the loading
// screen's object counter, the configuration it reads.
#include <gtest/gtest.h>

#include <string>

#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "world/World.h"

namespace {

class WorldScriptTest : public testing::Test {
 protected:
  void SetUp() override {
    // The tests put a query of their own in; the engine's goes back after.
    engineQuery = World::SetDeathZoneQuery(nullptr);
    World::SetDeathZoneQuery(engineQuery);
    ASSERT_TRUE(GScript.Init());
    GScript.DoString(
        "events = {} function Game_GetMsg(m, a, b, c, d, e)"
        " table.insert(events, table.concat({m, a, b, c, d, e}, ' ')) end");
  }
  void TearDown() override {
    World::SetDeathZoneQuery(engineQuery);
    GScript.Release();
  }
  static std::string Events() {
    GScript.DoString("joined = table.concat(events, '|')");
    return GScript.Globals()["joined"].GetString();
  }
  World::DeathZoneQuery engineQuery = nullptr;
};

// The zone below y = 0 is named "pit"; the query sees the point a metre
// below the entity.
const char* PitBelowZero(const World&, const Vector& point) {
  return point.y < 0 ? "pit" : nullptr;
}

TEST_F(WorldScriptTest, ADeathZoneReportsAnEntityOnceAtTheNextTestAfterItsTimer) {
  World::SetDeathZoneQuery(PitBelowZero);
  World world;
  Zone* zone = reinterpret_cast<Zone*>(&world);
  world.deathZones.Add(zone);
  Entity* faller = world.CreateEntity(0, nullptr, "faller");
  Entity* other = world.CreateEntity(0, nullptr, "other");
  world.AddEntity(faller);
  world.AddEntity(other);
  faller->SetPosition(Vector(1, 0.5f, 2));
  other->SetPosition(Vector(0, -5, 0));  // in the pit, but not tested
  faller->deathZoneTest = true;

  world.Tick(0.05f);  // the timer gathers 0.05 s
  world.Tick(0.05f);  // 0.10 s: the test is due at the next tick
  EXPECT_EQ(Events(), "");
  world.Tick(0.01f);
  EXPECT_EQ(Events(), "IN_DEATH_ZONE 1 1 0.5 2 pit");
  EXPECT_FALSE(faller->deathZoneTest);
  for (int i = 0; i < 10; ++i) world.Tick(0.05f);
  EXPECT_EQ(Events(), "IN_DEATH_ZONE 1 1 0.5 2 pit") << "once";
  faller->deathZoneTest = true;
  for (int i = 0; i < 3; ++i) world.Tick(0.05f);
  EXPECT_EQ(Events(), "IN_DEATH_ZONE 1 1 0.5 2 pit|IN_DEATH_ZONE 1 1 0.5 2 pit");
  world.deathZones.Clear();
}

TEST_F(WorldScriptTest, NoDeathZonesNoEvent) {
  World::SetDeathZoneQuery(PitBelowZero);
  World world;
  Entity* faller = world.CreateEntity(0, nullptr, "faller");
  world.AddEntity(faller);
  faller->deathZoneTest = true;
  for (int i = 0; i < 5; ++i) world.Tick(0.1f);
  EXPECT_EQ(Events(), "");
  EXPECT_TRUE(faller->deathZoneTest);
}

// Every creation counts on the loading screen, a kind nobody makes too.
TEST_F(WorldScriptTest, CreationCountsTheLoadingScreensObjects) {
  GScript.DoString(
      "MenuLocalLoadingScreenObjectsCounter = 0 drawn = 0"
      " function Menu_RenderLoadingScreen(n) drawn = n end");
  World world;
  world.CreateEntity(0, nullptr, nullptr);
  EXPECT_EQ(GScript.Globals()["drawn"].GetInt(), 0) << "only while the loading screen is up";
  world.inLoadingScreen = true;
  world.CreateEntity(0, nullptr, nullptr);
  world.CreateEntity(7, "volume", nullptr);
  world.CreateEntity(12, nullptr, nullptr);
  EXPECT_EQ(GScript.Globals()["drawn"].GetInt(), 3);
  EXPECT_EQ(GScript.Globals()["MenuLocalLoadingScreenObjectsCounter"].GetInt(), 3);
}

TEST_F(WorldScriptTest, TheDynamicLightsModeComesFromTheConfiguration) {
  {
    World world;
    EXPECT_EQ(world.dynamicLightsMode, 1) << "without Cfg";
  }
  GScript.DoString("Cfg = { DynamicLights = 3 }");
  World world;
  EXPECT_EQ(world.dynamicLightsMode, 3);
}

TEST_F(WorldScriptTest, ScriptsSeeEntitiesByTheirIds) {
  GScript.DoString("function Seen(e) seen = e end");
  World world;
  world.CreateEntity(0, nullptr, nullptr);
  Entity* second = world.CreateEntity(0, nullptr, nullptr);
  GScript.Call("Seen", 0, "%e", second);
  EXPECT_EQ(GScript.Globals()["seen"].GetInt(), 2);
}

}  // namespace
