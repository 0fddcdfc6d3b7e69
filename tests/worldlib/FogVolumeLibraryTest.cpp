// FOGVOL from Lua over a world of the test's own: the table as registered,
// Setup and GetProperties on a volume, and ids that name no volume
// (nothing, a deleted volume, a light) changing and answering nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/core/script/lib/LuaFixture.h"
#include "tests/support/LevelMeshes.h"
#include "world/World.h"
#include "worldlib/lighting/FogVolumeLibrary.h"
#include "world/registry/ScriptEntities.h"
#include "world/lighting/Light.h"
#include "world/lighting/Volume.h"

namespace {

// Runs FOGVOL script calls against a volume built from a box mesh and checks the outcome twice,
// through Lua and in the volume's own fields. The fixture's world is installed as the engine world
// before each test, so the ids written into the chunks are looked up there. A light shares that
// world, which gives the tests an existing id of the wrong kind.
class FogVolumeLibraryTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    // The world that was set before is kept so that TearDown can restore it; otherwise the engine
    // would go on pointing at a member destroyed with the fixture.
    previousWorld = SetEngineWorld(&world);
    std::unique_ptr<WorldMesh> mesh(
        levelmesh::Box("mist_volfog", Vector(0, 0, 0), Vector(1, 1, 1), false));
    volume = new Volume(*mesh, Volume::kFogVolume);
    world.AddToKindTable(volume);
    world.AddEntity(volume);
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
  Volume* volume = nullptr;
  Light* light = new Light;
};

TEST_F(FogVolumeLibraryTest, TheTableHoldsItsFunctionsInTheDocumentedOrder) {
  ASSERT_STREQ(kFogVolumeLibrary[0].name, "Setup");
  ASSERT_STREQ(kFogVolumeLibrary[1].name, "GetProperties");
  EXPECT_EQ(kFogVolumeLibrary[2].name, nullptr);
  EXPECT_EQ(Text("tostring(table.isconstant(FOGVOL))"), "true");
}

TEST_F(FogVolumeLibraryTest, SetupStoresColourAndDepthThatGetPropertiesGivesBack) {
  const std::string get = "FOGVOL.GetProperties(" + std::to_string(volume->id) + ")";
  EXPECT_EQ(Values(get), (std::vector<double>{255, 255, 255, 20}));
  Run(On(volume, "FOGVOL.Setup(ID, 0xFF102030, 7.5)"));
  EXPECT_EQ(volume->colour, 0xFF102030u);
  EXPECT_EQ(volume->depth, 7.5f);
  // The colour comes back as its low three bytes, 0x10, 0x20, 0x30, while the top byte is stored
  // but not returned.
  EXPECT_EQ(Values(get), (std::vector<double>{16, 32, 48, 7.5}));
  // Left-out arguments store zeros; they neither keep the last values nor bring back the initial
  // white and 20.
  Run(On(volume, "FOGVOL.Setup(ID)"));
  EXPECT_EQ(volume->colour, 0u);
  EXPECT_EQ(volume->depth, 0.0f);
}

TEST_F(FogVolumeLibraryTest, IdsThatNameNoVolumeChangeAndAnswerNothing) {
  const int gone = volume->id + 100;
  for (const std::string& id : {std::string("0"), std::string("-3"), std::to_string(gone),
                                std::to_string(light->id), std::string("nil")}) {
    SCOPED_TRACE(id);
    Run("FOGVOL.Setup(" + id + ", 0x123456, 3)");
    EXPECT_TRUE(Values("FOGVOL.GetProperties(" + id + ")").empty());
  }
  // This is still the initial white, so none of the calls fell through to the one real volume.
  EXPECT_EQ(volume->colour, 0xFFFFFFu);
  EXPECT_NE(light->colour, 0x123456u);
}

}  // namespace
