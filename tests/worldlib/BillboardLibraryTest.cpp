// BILLBOARD from Lua over a world of the test's own: the table as
// registered, SetupCorona with every argument, with the defaults and with
// the blend numbers, and ids that name no billboard changing nothing.
#include <gtest/gtest.h>

#include <string>

#include "tests/core/script/lib/LuaFixture.h"
#include "tests/support/HostileSetters.h"
#include "world/World.h"
#include "worldlib/lighting/BillboardLibrary.h"
#include "world/registry/ScriptEntities.h"
#include "world/lighting/Billboard.h"
#include "world/lighting/Light.h"

namespace {

class BillboardLibraryTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    previousWorld = SetEngineWorld(&world);
    billboard =
        static_cast<Billboard*>(world.CreateEntity(kEntityBillboard, nullptr, "glow"));
    ASSERT_NE(billboard, nullptr);
    world.AddEntity(billboard);
    world.AddEntity(light);
  }
  void TearDown() override {
    SetEngineWorld(previousWorld);
    LuaTest::TearDown();
  }
  std::string On(const Entity* e, const std::string& chunk) {
    return "local ID = " + std::to_string(e->id) + " " + chunk;
  }

  World world;
  World* previousWorld = nullptr;
  Billboard* billboard = nullptr;
  Light* light = new Light;
};

TEST_F(BillboardLibraryTest, TheTableHoldsSetupCoronaAlone) {
  ASSERT_STREQ(kBillboardLibrary[0].name, "SetupCorona");
  EXPECT_EQ(kBillboardLibrary[1].name, nullptr);
  EXPECT_EQ(Text("tostring(table.isconstant(BILLBOARD))"), "true");
}

TEST_F(BillboardLibraryTest, SetupCoronaSetsEveryValueInItsOrder) {
  Run(On(billboard,
         "BILLBOARD.SetupCorona(ID, 0.7, 0.2, 0.3, 0.5, 1, 4, 10, 60, 1.5, nil, 0xFF8040, 2)"));
  const Billboard& b = *billboard;
  EXPECT_FLOAT_EQ(b.maxAlpha, 0.7f);
  EXPECT_FLOAT_EQ(b.fadeInTime, 0.2f);
  EXPECT_FLOAT_EQ(b.fadeOutTime, 0.3f);
  EXPECT_FLOAT_EQ(b.nearSize, 0.5f);
  EXPECT_FLOAT_EQ(b.nearDistance, 1.0f);
  EXPECT_FLOAT_EQ(b.farSize, 4.0f);
  EXPECT_FLOAT_EQ(b.farDistance, 10.0f);
  EXPECT_FLOAT_EQ(b.maxDistance, 60.0f);
  EXPECT_FLOAT_EQ(b.pullBack, 1.5f);
  EXPECT_EQ(b.colour, 0xFF8040u);
  EXPECT_EQ(b.blendMode, 2);
  // A corona unless told otherwise, sized at its far size.
  EXPECT_TRUE(b.IsCorona());
  EXPECT_EQ(b.gunPass, 6);
  EXPECT_FLOAT_EQ(b.size, 4.0f);
  EXPECT_FLOAT_EQ(b.localBox.max.x, 2.0f);

  // Missing arguments are 0; the size's box keeps its floor.
  Run(On(billboard, "BILLBOARD.SetupCorona(ID)"));
  EXPECT_EQ(b.maxAlpha, 0.0f);
  EXPECT_EQ(b.farSize, 0.0f);
  EXPECT_EQ(b.colour, 0u);
  EXPECT_EQ(b.blendMode, 0);
  EXPECT_FLOAT_EQ(b.localBox.max.x, 0.2f);

  // The script's blend numbers and the plain switch.
  const struct {
    int number, mode;
  } blends[] = {{1, 1}, {2, 2}, {3, 4}, {4, 5}, {7, 0}, {0, 0}};
  for (const auto& blend : blends) {
    Run(On(billboard, "BILLBOARD.SetupCorona(ID, 1, 1, 1, 1, 1, 1, 2, 80, 1, nil, 0, " +
                          std::to_string(blend.number) + ", true)"));
    EXPECT_EQ(b.blendMode, blend.mode) << blend.number;
    EXPECT_FALSE(b.IsCorona());
    EXPECT_EQ(b.gunPass, 4);
  }
}

TEST_F(BillboardLibraryTest, IdsThatNameNoBillboardChangeNothing) {
  for (const std::string& id : {std::to_string(light->id), std::string("0"), std::string("-4"),
                                std::string("999999")}) {
    Run("BILLBOARD.SetupCorona(" + id + ", 0.9, 1, 1, 1, 1, 1, 2, 80, 1, nil, 0, 2)");
    EXPECT_FLOAT_EQ(billboard->maxAlpha, 0.4f) << id;
  }
  EXPECT_EQ(light->kind, kEntityLight);
}

}  // namespace

namespace {

// Whatever the scripts give SetupCorona, the billboard's save record reads
// back: numbers that are not finite count as 0, and a texture name the
// record cannot hold (leaving the textures' folder, too long) is not kept.
TEST_F(BillboardLibraryTest, HostileSetupsLeaveARecordThatReadsBack) {
  const char* const textures[] = {"nil", "'glow.tga'", "'../../secret'", "'/etc/passwd'",
                                  "string.rep('a', 300)"};
  std::mt19937 random(85);
  for (int round = 0; round < 200; ++round) {
    const std::string call = FillHostile(
        std::string("BILLBOARD.SetupCorona(ID, %, %, %, %, %, %, %, %, %, ") +
            textures[random() % std::size(textures)] + ", %, %)",
        random);
    Run(On(billboard, call));
    // Read back in a world of its own: the record takes its saved id.
    World loaded;
    Entity* fresh = loaded.CreateEntity(kEntityBillboard, nullptr, "fresh");
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(RecordReadsBack(*billboard, *fresh)) << call;
  }
}

}  // namespace
