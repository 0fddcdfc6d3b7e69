// MESH from Lua over a world of the test's own: the table as registered,
// the answers for ids that name no level mesh, the map setters that take a
// name only when it really differs (ignoring case) and a save can hold,
// lighting, groups and the group names.
#include <gtest/gtest.h>

#include <string>

#include "tests/core/script/lib/LuaFixture.h"
#include "tests/support/LevelMeshes.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"
#include "worldlib/level/MeshLibrary.h"
#include "world/registry/ScriptEntities.h"

namespace {

// Drives the MESH functions on small meshes and on ids of other things, then compares what Lua
// answers with the mesh's fields. Most tests place an entity's id in the Lua global ID and let
// later chunks share it. A Lua helper, show, flattens all results of a call into one string, so
// their number and order are checked together with their values. Changes of map names are followed
// through mapBits, which a test clears before a call to see what that call alone marked.
class MeshLibraryTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    previousWorld = SetEngineWorld(&world);
    // Counting with select('#') keeps trailing nils in the output, and the word "nothing" tells a
    // call without results from one that returns an empty string. The extra parentheses around
    // select cut it to a single value for tostring.
    Run("function show(...) local n = select('#', ...) if n == 0 then return 'nothing' end"
        " local out = {} for i = 1, n do out[i] = tostring((select(i, ...))) end"
        " return table.concat(out, ',') end");
  }
  void TearDown() override {
    SetEngineWorld(previousWorld);
    LuaTest::TearDown();
  }
  WorldMesh* Mesh(const char* name) {
    // All three corners lie at (2, 0, 0), so any point picked on the triangle is that corner and
    // the random point can be compared exactly.
    WorldMesh* mesh = levelmesh::Make(name, {Vector(2, 0, 0), Vector(2, 0, 0), Vector(2, 0, 0)},
                                      {0, 1, 2});
    world.AddToKindTable(mesh);
    world.AddEntity(mesh);
    return mesh;
  }
  // The call is the last argument of show, so all its results are passed on and not just the
  // first.
  std::string Show(const std::string& call) { return Text("show(" + call + ")"); }
  static std::string Id(const Entity* e) { return std::to_string(e->id); }

  World world;
  World* previousWorld = nullptr;
};

TEST_F(MeshLibraryTest, TheTableHoldsItsEighteenFunctionsInTheDocumentedOrder) {
  const char* const expected[] = {
      "SetLighting",    "SetDefaultDetailMaps", "SetDetailMap",       "GetDetailMap",
      "SetDefaultCubeMaps", "SetCubeMap",       "GetCubeMap",         "SetDefaultNormalMaps",
      "SetNormalMap",   "GetNormalMap",         "GetLightMap",        "GetRandomPoint",
      "SetMeshGroup",   "SetDefaultMaterial",   "SetSpecular",        "AddSpecularLight",
      "ResetSpecularLights", "GetTextures"};
  size_t count = 0;
  for (const luaL_Reg* f = kMeshLibrary; f->name; ++f, ++count) {
    // Stops before expected is read past its end if the table has grown; the comparison after the
    // loop catches a table that has shrunk.
    ASSERT_LT(count, std::size(expected));
    EXPECT_STREQ(f->name, expected[count]);
  }
  EXPECT_EQ(count, std::size(expected));
  EXPECT_EQ(Text("type(MESH.GetTextures)"), "function");
  EXPECT_EQ(Text("tostring(table.isconstant(MESH))"), "true");
}

TEST_F(MeshLibraryTest, IdsThatNameNoLevelMeshGetNeutralAnswersAndChangeNothing) {
  Entity* other = world.CreateEntity(0, "file.dat", "crate");
  world.AddEntity(other);
  // SetLighting with false sets this bit on a mesh, so it has to start clear for a wrongly
  // accepted call to show in the flags.
  other->flags &= ~uint32_t(kMeshUnlit);
  const uint32_t flagsBefore = other->flags;
  for (const std::string& id : {std::string("0"), std::string("-3"), std::string("99999"),
                                std::string("nil"), Id(other)}) {
    SetText("ID", id);
    // The id arrives as text; tonumber turns the digits into a number and "nil" into a real nil,
    // which covers a missing id as well.
    Run("ID = tonumber(ID)");
    EXPECT_EQ(Show("MESH.GetCubeMap(ID)"), "") << id;
    EXPECT_EQ(Show("MESH.GetNormalMap(ID)"), "") << id;
    EXPECT_EQ(Show("MESH.GetLightMap(ID)"), "") << id;
    EXPECT_EQ(Show("MESH.GetRandomPoint(ID)"), "0,0,0") << id;
    // Three results are still given: an empty name and two zero factors.
    EXPECT_EQ(Show("MESH.GetDetailMap(ID)"), ",0,0") << id;
    EXPECT_EQ(Text("#MESH.GetTextures(ID)"), "0") << id;
    Run("MESH.SetLighting(ID, false) MESH.SetMeshGroup(ID, 5) MESH.SetDetailMap(ID, 'x')"
        " MESH.SetCubeMap(ID, 'x') MESH.SetNormalMap(ID, 'x') MESH.SetSpecular(ID, 2)"
        " MESH.AddSpecularLight(ID, ID) MESH.ResetSpecularLights(ID)"
        " MESH.SetDefaultMaterial(ID, 'x')");
  }
  EXPECT_EQ(other->flags, flagsBefore) << "an entity that is no level mesh is left alone";
}

TEST_F(MeshLibraryTest, MapSettersTakeANameOnlyWhenItReallyDiffers) {
  WorldMesh* mesh = Mesh("room");
  mesh->detailSlot.name = "special/detail";
  mesh->cubeMapName = "env/Sky";
  SetText("ID", Id(mesh));
  Run("ID = tonumber(ID)");

  // The expected state after one call. In bitsAfter 8 marks the detail map, 4 the cube map, 2 the
  // normal map and 0 no change of name; a null normal skips the comparison of that name.
  struct Case {
    const char* call;
    int bitsAfter;
    const char* detail;
    const char* cube;
    const char* normal;
  };
  // The rows run in order on one mesh, so each expects the names left by those before it:
  // env/lake, once set, stays to the end. The last row uses the longest name still taken, 4095
  // letters, one fewer than the refused 4096.
  const Case cases[] = {
      // The same name in other letters: only the factors change.
      {"MESH.SetDetailMap(ID, 'Special/DETAIL', 2, 3)", 0, "special/detail", "env/Sky", ""},
      {"MESH.SetCubeMap(ID, 'ENV/sky')", 0, "special/detail", "env/Sky", ""},
      // Both without a name: the same.
      {"MESH.SetNormalMap(ID)", 0, "special/detail", "env/Sky", ""},
      // No name clears a set one.
      {"MESH.SetDetailMap(ID)", 8, "", "env/Sky", ""},
      {"MESH.SetCubeMap(ID, 'env/lake')", 4, "", "env/lake", ""},
      {"MESH.SetNormalMap(ID, 'bumps')", 2, "", "env/lake", "bumps"},
      // A name longer than the mesh's save record holds sets nothing.
      {"MESH.SetNormalMap(ID, string.rep('n', 4096))", 0, "", "env/lake", "bumps"},
      {"MESH.SetCubeMap(ID, string.rep('c', 5000))", 0, "", "env/lake", "bumps"},
      {"MESH.SetDetailMap(ID, string.rep('d', 4096))", 0, "", "env/lake", "bumps"},
      {"MESH.SetDefaultNormalMaps(string.rep('n', 4096))", 0, "", "env/lake", "bumps"},
      {"MESH.SetNormalMap(ID, string.rep('n', 4095))", 2, "", "env/lake", nullptr},
  };
  for (const Case& c : cases) {
    mesh->mapBits = 0;  // no graphics device: nothing reloads, the bits stay
    Run(c.call);
    EXPECT_EQ(mesh->mapBits, c.bitsAfter) << c.call;
    // The inner parentheses keep only the name and drop the two factors.
    EXPECT_EQ(Text("(MESH.GetDetailMap(ID))"), c.detail) << c.call;
    EXPECT_EQ(Text("MESH.GetCubeMap(ID)"), c.cube) << c.call;
    if (c.normal) {
      EXPECT_EQ(Text("MESH.GetNormalMap(ID)"), c.normal) << c.call;
    }
  }
  // The first row set the factors to 2 and 3, and later calls without factors replaced them. The
  // long digits are the floats 8.2 and 7.1 widened to Lua's doubles.
  EXPECT_EQ(Show("select(2, MESH.GetDetailMap(ID))"), "8.1999998092651,7.0999999046326")
      << "the defaults of the last call";
  // The name is already empty here, so this shows that the factors are stored even when the name
  // stays the same.
  Run("MESH.SetDetailMap(ID, '', 2, 3)");
  EXPECT_EQ(Show("MESH.GetDetailMap(ID)"), ",2,3");
}

TEST_F(MeshLibraryTest, LevelWideDetailMapsReloadOnlyTheMeshesWhoseNameDiffers) {
  WorldMesh* same = Mesh("a");
  same->detailSlot.name = "Rock";
  WorldMesh* other = Mesh("b");
  other->detailSlot.name = "grass";
  same->mapBits = other->mapBits = 0;
  Run("MESH.SetDefaultDetailMaps('rock', 1.5, 2.5)");
  EXPECT_EQ(same->mapBits, 0);
  // The old spelling stays because rock and Rock count as equal, yet the new factors below reach
  // both meshes.
  EXPECT_STREQ(same->detailSlot.name.AsChar(), "Rock");
  EXPECT_EQ(other->mapBits, 8);
  EXPECT_STREQ(other->detailSlot.name.AsChar(), "rock");
  for (WorldMesh* mesh : {same, other}) {
    EXPECT_EQ(mesh->detailSlot.tileU, 1.5f);
    EXPECT_EQ(mesh->detailSlot.tileV, 2.5f);
  }
}

TEST_F(MeshLibraryTest, LightingGroupsPointsAndGroupNames) {
  WorldMesh* mesh = Mesh("room");
  mesh->lightMapName = "lm_room";
  MeshMaterialGroup second = mesh->groups[0];
  second.name = "walls/plaster";
  mesh->groups.Add(second);
  MeshMaterialGroup unnamed = mesh->groups[0];
  // A group without a name must keep its place in the list, giving "3=" below, so that the indices
  // in Lua follow the order of the groups.
  unnamed.name = "";
  mesh->groups.Add(unnamed);
  SetText("ID", Id(mesh));
  Run("ID = tonumber(ID)");

  Run("MESH.SetLighting(ID)");
  // The flag has the opposite sense of the argument: false sets the unlit bit and true clears it.
  EXPECT_TRUE(mesh->flags & kMeshUnlit) << "lit defaults to false";
  Run("MESH.SetLighting(ID, true)");
  EXPECT_FALSE(mesh->flags & kMeshUnlit);

  // 258 is 256 + 2, so 2 is what remains in one byte.
  Run("MESH.SetMeshGroup(ID, 258)");
  EXPECT_EQ(mesh->meshGroup, 2) << "the low 8 bits";
  Run("MESH.SetMeshGroup(ID, 255)");
  // The cast makes the comparison hold even where the field is signed and would read as -1.
  EXPECT_EQ(uint8_t(mesh->meshGroup), 255);

  EXPECT_EQ(Text("MESH.GetLightMap(ID)"), "lm_room");
  EXPECT_EQ(Show("MESH.GetRandomPoint(ID)"), "2,0,0");
  // The order in which pairs visits entries is not fixed, so each text is stored under its own
  // index before joining.
  EXPECT_EQ(Text("(function() local t = MESH.GetTextures(ID) local keys = {}"
                 " for k, v in pairs(t) do keys[k] = k .. '=' .. v end"
                 " return table.concat(keys, ' ') end)()"),
            "1=walls/brick 2=walls/plaster 3=");
}

TEST_F(MeshLibraryTest, SpecularLightsTakeOnlyLightsAndAreReset) {
  WorldMesh* mesh = Mesh("room");
  Entity* notALight = world.CreateEntity(0, "file.dat", "crate");
  world.AddEntity(notALight);
  SetText("ID", Id(mesh));
  SetText("OTHER", Id(notALight));
  Run("ID = tonumber(ID) OTHER = tonumber(OTHER) MESH.AddSpecularLight(ID, OTHER)");
  // The crate's id names a real entity but no light, so the first slot stays at 0, the value of an
  // empty slot.
  EXPECT_EQ(mesh->specularLights[0], 0);
  // The slots are filled directly, so the reset is tested without any real lights, and with two
  // entries to show that it clears more than the first.
  mesh->specularLights[0] = 7;
  mesh->specularLights[1] = 8;
  Run("MESH.ResetSpecularLights(ID)");
  EXPECT_EQ(mesh->specularLights[0], 0);
  EXPECT_EQ(mesh->specularLights[1], 0);
  Run("MESH.SetSpecular(ID)");
  EXPECT_EQ(mesh->specularPower, 8.0f) << "no graphics device: nothing changes";
}

}  // namespace
