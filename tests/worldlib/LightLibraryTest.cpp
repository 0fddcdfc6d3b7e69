// LIGHT from Lua over a world of the test's own: the table as registered,
// ids that name no light (nothing, or an entity of another kind) changing
// nothing, and what each function sets.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/core/script/lib/LuaFixture.h"
#include "tests/support/HostileSetters.h"
#include "world/World.h"
#include "worldlib/lighting/LightLibrary.h"
#include "world/registry/ScriptEntities.h"
#include "world/lighting/Light.h"

namespace {

class LightLibraryTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    previousWorld = SetEngineWorld(&world);
    world.AddEntity(light);
  }
  void TearDown() override {
    SetEngineWorld(previousWorld);
    LuaTest::TearDown();
  }
  void RunOn(const Entity* e, const std::string& chunk) {
    Run("local ID = " + std::to_string(e->id) + " " + chunk);
  }

  World world;
  World* previousWorld = nullptr;
  Light* light = new Light;
};

TEST_F(LightLibraryTest, TheTableHoldsItsFunctionsInTheDocumentedOrder) {
  const char* const expected[] = {"Setup",          "SetFalloff",          "SetIntensity",
                                  "SetDynamicFlag", "SetFakeSpecularFlag", "SetLitParentFlag",
                                  "SetProjector",   "SetImportant"};
  size_t count = 0;
  for (const luaL_Reg* f = kLightLibrary; f->name; ++f, ++count) {
    ASSERT_LT(count, std::size(expected));
    EXPECT_STREQ(f->name, expected[count]);
  }
  EXPECT_EQ(count, std::size(expected));
  EXPECT_EQ(Text("tostring(table.isconstant(LIGHT))"), "true");
}

TEST_F(LightLibraryTest, EachFunctionSetsItsPart) {
  RunOn(light, "LIGHT.Setup(ID, 3, 0xFF102030, 0, 0, 1, 2.5)");
  EXPECT_EQ(light->GetType(), Light::kSpot);
  EXPECT_EQ(light->colour, 0xFF102030u);
  EXPECT_EQ(light->GetDirection(), Vector(0, 0, 1));
  EXPECT_EQ(light->intensity, 2.5f);
  EXPECT_TRUE(light->flags & kEntityHidden);

  RunOn(light, "LIGHT.SetFalloff(ID, 3, 9, 60)");
  EXPECT_EQ(light->GetRadius(), 9.0f);
  EXPECT_NEAR(light->DistanceFactor(6.0f), 0.5f, 1e-6f);
  EXPECT_NEAR(light->GetConeAngleCos(), 0.5f, 1e-6f);
  EXPECT_NEAR(light->innerConeCos, std::cos(48.0f * 0.017453292f), 1e-6f);

  RunOn(light, "LIGHT.SetIntensity(ID, 0.75)");
  EXPECT_EQ(light->intensity, 0.75f);

  RunOn(light, "LIGHT.SetDynamicFlag(ID)");
  ASSERT_EQ(world.DynamicLights().Size(), 1);
  EXPECT_EQ(world.DynamicLights()[0], light);
  RunOn(light, "LIGHT.SetDynamicFlag(ID, false)");
  EXPECT_FALSE(light->IsDynamic());
  EXPECT_EQ(world.DynamicLights()[0], nullptr);

  struct Flag {
    const char* function;
    uint32_t bit;
  } flagsSet[] = {{"SetFakeSpecularFlag", Light::kFakeSpecular},
                  {"SetLitParentFlag", Light::kLitParent}};
  for (const Flag& f : flagsSet) {
    RunOn(light, std::string("LIGHT.") + f.function + "(ID)");
    EXPECT_TRUE(light->flags & f.bit) << f.function;
    RunOn(light, std::string("LIGHT.") + f.function + "(ID, false)");
    EXPECT_FALSE(light->flags & f.bit) << f.function;
  }

  RunOn(light, "LIGHT.SetImportant(ID)");
  EXPECT_TRUE(light->importantDynamic);
  // Without a material system the name is kept and no texture is made.
  RunOn(light, "LIGHT.SetProjector(ID, 'flashlight')");
  EXPECT_STREQ(light->GetProjectorName().AsChar(), "flashlight");
  EXPECT_EQ(light->GetProjectorTexture(), nullptr);
}

TEST_F(LightLibraryTest, IdsThatNameNoLightChangeNothing) {
  Entity* other = world.CreateEntity(0, nullptr, "crate");
  world.AddEntity(other);
  const uint32_t otherFlags = other->flags;
  for (const std::string& id : {std::string("0"), std::string("-1"), std::string("99999"),
                                std::string("nil"), std::to_string(other->id)}) {
    Run("local ID = " + id +
        " LIGHT.Setup(ID, 2, 5, 1, 1, 1, 3) LIGHT.SetFalloff(ID, 1, 2, 3)"
        " LIGHT.SetIntensity(ID, 4) LIGHT.SetDynamicFlag(ID) LIGHT.SetFakeSpecularFlag(ID)"
        " LIGHT.SetLitParentFlag(ID) LIGHT.SetProjector(ID, 'x') LIGHT.SetImportant(ID)"
        " LIGHT.Setup()");
    EXPECT_EQ(other->flags, otherFlags) << id;
  }
  EXPECT_EQ(world.DynamicLights().Size(), 0);
  EXPECT_EQ(light->GetType(), Light::kNoLight);
  EXPECT_EQ(light->intensity, 1.0f);
}

}  // namespace

namespace {

// Whatever numbers the scripts give the setters, the light's save record
// reads back (the reader refuses types past a spot and numbers that are
// not finite, and the whole save with them).
TEST_F(LightLibraryTest, HostileSetterCallsLeaveARecordThatReadsBack) {
  const char* const calls[] = {"LIGHT.Setup(ID, %, %, %, %, %, %)", "LIGHT.SetFalloff(ID, %, %, %)",
                               "LIGHT.SetIntensity(ID, %)"};
  std::mt19937 random(85);
  for (int round = 0; round < 300; ++round) {
    const std::string call = FillHostile(calls[random() % std::size(calls)], random);
    RunOn(light, call);
    // Read back in a world of its own: the record takes its saved id.
    World loaded;
    auto* fresh = new Light;
    loaded.AddEntity(fresh);
    ASSERT_TRUE(RecordReadsBack(*light, *fresh)) << call;
  }
}

}  // namespace
