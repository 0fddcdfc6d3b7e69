// WORLD through Lua: the frame and speed controls with their edge cases,
// the pause, the frame counter, loading a map by its path, and saving and
// loading a game with the boxes a failure shows, and placing entities in
// the world's list and taking them out again, finding them by kind and
// name, the last broken item's pieces and the environment at a point.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "core/files/DataPath.h"
#include "core/system/diagnostics/EngineLog.h"
#include "tests/support/LevelMeshes.h"
#include "tests/support/MapPacks.h"
#include "tests/support/NullRenderModule.h"
#include "tests/support/TempFolder.h"
#include "tests/system/EngineFixture.h"
#include "system/links/GameWorldLink.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/model/AnimatedMeshManager.h"
#include "world/World.h"
#include "world/entities/Entity.h"
#include "world/lighting/Environment.h"

namespace enginetest {
namespace {

std::string SavedFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class WorldLibraryTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    EngineLinks links = GetEngineLinks();
    links.world = nullptr;  // the world's own link
    SetEngineLinks(links);
    engine->world = new World;
    ASSERT_TRUE(Run("SaveGame = {} function SaveGame:AfterLoadEntities() end"));
  }
  void TearDown() override {
    if (engine) {
      delete engine->world;
      engine->world = nullptr;
      engine->sound = nullptr;
      engine->physics = nullptr;
      delete engine->game;
      engine->game = nullptr;
    }
    EngineTest::TearDown();
  }
  bool Run(const std::string& lua) { return GScript.DoBuffer(lua.c_str(), "=test"); }
};

TEST_F(WorldLibraryTest, WorldSpeedSetsPitchAndLowPassAndResetsTheSoundsOnlyWhenBackToOne) {
  engine->sound = Token<MilesEngine>(2);
  Take();
  ASSERT_TRUE(Run("WORLD.SetWorldSpeed(0.25)"));
  EXPECT_EQ(engine->timeMultiplier, 0.25);
  EXPECT_EQ(Only(Take(), {"sound."}), (Log{"sound.SetSpeed 0.625", "sound.SetLowPass 0.5"}));
  ASSERT_TRUE(Run("WORLD.SetWorldSpeed(1)"));
  EXPECT_EQ(Only(Take(), {"sound."}),
            (Log{"sound.SetSpeed 1", "sound.SetLowPass 1", "sound.Reset"}));
  ASSERT_TRUE(Run("WORLD.SetWorldSpeed()"));
  EXPECT_EQ(Only(Take(), {"sound."}), (Log{"sound.SetSpeed 1", "sound.SetLowPass 1"}))
      << "already 1: no reset";
  ASSERT_TRUE(Run("WORLD.SetWorldSpeed(-1)"));
  EXPECT_EQ(Only(Take(), {"sound."}), (Log{"sound.SetSpeed 0", "sound.SetLowPass 0"}));
  engine->sound = nullptr;
  ASSERT_TRUE(Run("WORLD.SetWorldSpeed(2)"));
  EXPECT_EQ(engine->timeMultiplier, 2.0) << "the time changes without a sound engine too";
}

TEST_F(WorldLibraryTest, FrameAndPhysicsRatesKeepTheirLimits) {
  struct Case {
    const char* call;
    double period;
  };
  for (const Case& c : {Case{"WORLD.SetMaxFPS(50)", 0.02}, Case{"WORLD.SetMaxFPS(0)", 0.0},
                        Case{"WORLD.SetMaxFPS()", 0.0}, Case{"WORLD.SetMaxFPS(-5)", 0.0}}) {
    engine->framePeriod = 1.0;
    ASSERT_TRUE(Run(c.call));
    EXPECT_DOUBLE_EQ(engine->framePeriod, c.period) << c.call;
  }
  ASSERT_TRUE(Run("WORLD.SetPhysicsFPS(60)"));
  EXPECT_TRUE(Only(Take(), {"physics."}).empty()) << "no physics engine: nothing";
  engine->physics = Token<PhysicsEngine>(1);
  ASSERT_TRUE(Run("WORLD.SetPhysicsFPS(10) WORLD.SetPhysicsFPS(500) WORLD.SetPhysicsFPS()"));
  EXPECT_EQ(Only(Take(), {"physics."}),
            (Log{"physics.SetStepRate 30", "physics.SetStepRate 120", "physics.SetStepRate 45"}));
}

TEST_F(WorldLibraryTest, PauseAndTheFrameCounter) {
  engine->game = new TestGame;
  ASSERT_TRUE(Run("WORLD.SetGamePaused(true) paused = WORLD.IsGamePaused()"));
  EXPECT_EQ(LuaText("paused"), "true");
  EXPECT_TRUE(engine->game->paused);
  ASSERT_TRUE(Run("WORLD.SetGamePaused() paused = WORLD.IsGamePaused()"));
  EXPECT_EQ(LuaText("paused"), "false");
  ASSERT_TRUE(Run("before = WORLD.GetFrameCounter() for i = 1, 3 do WORLD.AdvanceFrameCounter() end"
                  " after = WORLD.GetFrameCounter()"));
  EXPECT_EQ(LuaText("after - before"), "3");
}

TEST_F(WorldLibraryTest, LoadMapStoresTheNamesAndLoadsOnlyLevelFiles) {
  EXPECT_EQ(LuaText("WORLD.GetFileName()"), "nil");
  struct Case {
    const char* path;
    const char* fileName;
  };
  // None of these exist: a level file is tried (and logged), another
  // path is not; the names are stored, but a level file that added
  // nothing leaves the level without a file name (not loaded).
  for (const Case& c : {Case{"maps/room.txt", "room.txt"}, Case{"maps/ROOM.MPK", "ROOM.MPK"},
                        Case{"maps.dat/room", "nil"}}) {
    ASSERT_TRUE(Run(std::string("WORLD.LoadMap('") + c.path + "', 'the text')"));
    EXPECT_EQ(LuaText("WORLD.GetFileName()"), c.fileName) << c.path;
    EXPECT_EQ(std::string(engine->world->levelText.AsChar()), "the text");
  }
  ASSERT_TRUE(Run("WORLD.LoadMap('maps/none.mpk')"));
  EXPECT_EQ(engine->world->worldScale, 0.0f) << "no scale given: 0 is stored";
  EXPECT_EQ(std::string(engine->world->mapTitle.AsChar()), "none");
  // The models' shadow-map pool: 24 maps of 128 x 128 unless the call says.
  AnimatedMeshManager& pool = engine->world->MeshCache();
  EXPECT_EQ(pool.GetShadowMapSize(), 128);
  EXPECT_EQ(pool.GetSlots().Size(), 24);
  ASSERT_TRUE(Run("WORLD.LoadMap('maps/none.mpk', '', 1, false, false, 256, 4)"));
  EXPECT_EQ(pool.GetShadowMapSize(), 256);
  EXPECT_EQ(pool.GetSlots().Size(), 4);
  ASSERT_TRUE(Run("WORLD.Init()"));
}

// A level loaded over one its script did not release: the shadow-map
// pool's textures of the first level are freed (or kept, in the same
// shape) and nothing of either level stays on the device once released.
TEST_F(WorldLibraryTest, ALevelLoadedOverAnUnreleasedOneLeavesNoShadowMapBehind) {
  NullRenderModule module;
  ASSERT_TRUE(module.Loaded());
  module.device->hwClass = kHwClassNV30;
  engine->graphics = new GraphicsDevice;
  engine->graphics->device = module.device;
  const int liveBefore = module.record->LiveTextures();
  ASSERT_TRUE(Run("WORLD.LoadMap('maps/none.mpk', '', 1, false, false, 64, 3) WORLD.Init()"));
  // The level's own targets besides the pool's three maps and its blur map.
  const int levelTargets = module.record->LiveTextures() - liveBefore - 4;
  EXPECT_GT(levelTargets, 0);
  struct Case {
    const char* load;
    int maps;
  };
  for (const Case& c : {Case{"WORLD.LoadMap('maps/none.mpk', '', 1, false, false, 64, 3)", 3},
                        Case{"WORLD.LoadMap('maps/none.mpk', '', 1, false, false, 32, 5)", 5},
                        Case{"WORLD.LoadMap('maps/none.mpk')", 24}}) {
    ASSERT_TRUE(Run(c.load));
    ASSERT_TRUE(Run("WORLD.Init()"));
    EXPECT_EQ(module.record->LiveTextures(), liveBefore + levelTargets + c.maps + 1) << c.load;
  }
  ASSERT_TRUE(Run("WORLD.Release()"));
  EXPECT_EQ(module.record->LiveTextures(), liveBefore);
  module.device = nullptr;
  delete engine->graphics;
  engine->graphics = nullptr;
}

// A scale that is not a finite number is stored as no scale (the level is
// prepared at scale 1), a positive one is held to 0.001 to 1000; a
// released level has no file name, as before any.
TEST_F(WorldLibraryTest, LoadMapTakesOnlyAFiniteScaleAndAReleasedLevelHasNoName) {
  const struct {
    const char* scale;
    float stored;
  } cases[] = {{"1/0", 0.0f},     {"-1/0", 0.0f},        {"0/0", 0.0f},
               {"1e30", 1000.0f}, {"1000", 1000.0f},     {"3.5e38", 0.0f},
               {"1e-30", 0.001f}, {"0.001", 0.001f},     {"0.02", 0.02f},
               {"0", 0.0f},       {"-2", -2.0f}};
  for (const auto& c : cases) {
    ASSERT_TRUE(Run(std::string("WORLD.LoadMap('maps/none.mpk', '', ") + c.scale + ")"));
    EXPECT_EQ(engine->world->worldScale, c.stored) << c.scale;
  }
  TempFolder folder;
  const std::string pack = levelmesh::WritePack(
      folder, "room.mpk", {levelmesh::Box("room", Vector(0, 0, 0), Vector(4, 3, 4), true)});
  ASSERT_TRUE(Run("WORLD.LoadMap('" + pack + "', '', 2.5)"));
  EXPECT_EQ(engine->world->worldScale, 2.5f);
  EXPECT_EQ(LuaText("WORLD.GetFileName()"), "room.mpk");
  ASSERT_TRUE(Run("WORLD.Release()"));
  EXPECT_EQ(LuaText("WORLD.GetFileName()"), "nil");
}

// A map that is missing, damaged or empty loads nothing: the level has no
// file name afterwards, so the scripts and the network game (which counts
// a level as loaded by its name) never play an empty world. A pack that
// loads keeps its name.
TEST_F(WorldLibraryTest, AMapThatLoadsNothingLeavesTheLevelWithoutAName) {
  TempFolder folder;
  const std::string good = levelmesh::WritePack(
      folder, "room.mpk", {levelmesh::Box("room", Vector(0, 0, 0), Vector(4, 3, 4), true)});
  const std::string damaged = folder / "damaged.mpk";
  std::ofstream(damaged, std::ios::binary) << "not a map pack at all";
  const std::string empty = folder / "empty.mpk";
  std::ofstream(empty, std::ios::binary).flush();
  const struct {
    std::string path;
    const char* fileName;
  } cases[] = {{folder / "missing.mpk", "nil"},
               {damaged, "nil"},
               {empty, "nil"},
               {folder / "missing.dat", "nil"},
               {good, "room.mpk"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(Run("WORLD.Release() WORLD.LoadMap('" + c.path + "')"));
    EXPECT_EQ(LuaText("WORLD.GetFileName()"), c.fileName) << c.path;
  }
  // The engine's own load of a level (a server's fallback) answers alike.
  ASSERT_TRUE(Run("WORLD.Release()"));
  GameWorldLink()->LoadLevel(engine->world, String((folder / "missing.mpk").c_str()));
  EXPECT_EQ(engine->world->mapFileName.Len(), 0);
}

// Both answer whether they went through (scripts that ignore the answer
// see no change), and a failure shows the box as before.
TEST_F(WorldLibraryTest, SaveAndLoadGameAnswerWhetherTheyWentThroughAndShowABoxWhenNot) {
  TempFolder folder;
  SetDataFolder(folder.Path().c_str());
  const std::string file = folder / "game.sav";
  EXPECT_EQ(LuaText("WORLD.SaveGame('" + file + "')"), "true");
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(LuaText("WORLD.LoadGame('" + file + "')"), "true");
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(LuaText("WORLD.LoadGame('" + (folder / "none.sav") + "')"), "false");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "LoadGame failed!!!");
  EXPECT_EQ(boxes.shown[0].caption, "Error");
  EXPECT_EQ(LuaText("WORLD.SaveGame('" + (folder / "no/such/folder/x.sav") + "')"), "false");
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].text, "SaveGame failed!!!");
  std::ofstream(folder / "bad.sav") << "not a save";
  EXPECT_EQ(LuaText("WORLD.LoadGame('" + (folder / "bad.sav") + "')"), "false");
  EXPECT_EQ(boxes.shown.size(), 3u);
  // Once the level is unloaded there is nothing to save: the good save
  // stays as it was.
  const std::string good = SavedFileText(file);
  engine->world->Release(nullptr);
  EXPECT_EQ(LuaText("WORLD.SaveGame('" + file + "')"), "false");
  ASSERT_EQ(boxes.shown.size(), 4u);
  EXPECT_EQ(boxes.shown[3].text, "SaveGame failed!!!");
  EXPECT_EQ(SavedFileText(file), good);
  SetDataFolder(nullptr);
}

// Saves stay inside the data folder, as the FS library's writes do: a path
// that leads out of it is refused with the box, and nothing is written.
TEST_F(WorldLibraryTest, SaveGameWritesOnlyInsideTheDataFolder) {
  TempFolder tree;
  tree.MakeFolders("game/data/saves");
  SetDataFolder((tree / "game/data").c_str());
  const std::string inside = tree / "game/data/saves/slot.sav";
  ASSERT_TRUE(Run("WORLD.SaveGame('" + inside + "')"));
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(TempFolder::Exists(inside));
  for (const std::string& path :
       {tree / "game/data/../x.sav", tree / "game/data/saves/../../../x.sav", tree / "x.sav",
        std::string("../../x.sav")}) {
    boxes.shown.clear();
    ASSERT_TRUE(Run("WORLD.SaveGame('" + path + "')")) << path;
    ASSERT_EQ(boxes.shown.size(), 1u) << path;
    EXPECT_EQ(boxes.shown[0].text, "SaveGame failed!!!") << path;
  }
  EXPECT_FALSE(TempFolder::Exists(tree / "game/x.sav"));
  EXPECT_FALSE(TempFolder::Exists(tree / "x.sav"));
  SetDataFolder(nullptr);
}

// A folder of the data folder that is a link leads a save (or a load) only
// where the data folder itself could: one leading out of it is refused
// like a path that does, one leading to another of its folders is taken.
// A save refused or not written says why in the log.
TEST_F(WorldLibraryTest, SaveGamesFollowLinksOnlyInsideTheDataFolderAndTheLogSaysWhyNot) {
  TempFolder tree;
  tree.MakeFolders("game/data/saves");
  tree.MakeFolders("elsewhere");
  const std::string data = tree / "game/data";
  ASSERT_EQ(symlink((tree / "elsewhere").c_str(), (data + "/out").c_str()), 0);
  ASSERT_EQ(symlink((data + "/saves").c_str(), (data + "/in").c_str()), 0);
  ASSERT_EQ(symlink((tree / "nowhere").c_str(), (data + "/lost").c_str()), 0);
  SetDataFolder(data.c_str());
  ASSERT_TRUE(Run("WORLD.SaveGame('" + data + "/saves/slot.sav')"));
  ASSERT_TRUE(boxes.shown.empty());
  tree.Write("elsewhere/slot.sav", TempFolder::Read(data + "/saves/slot.sav"));
  // A save file that is itself a link out: read through it is refused, and
  // a save replaces the link, never writing through it.
  const std::string linkedFile = data + "/saves/linked.sav";
  ASSERT_EQ(symlink((tree / "elsewhere/slot.sav").c_str(), linkedFile.c_str()), 0);
  const std::string outside = TempFolder::Read(tree / "elsewhere/slot.sav");
  std::vector<std::string> logged;
  GEngineLog.SetCapture(&logged);
  const struct {
    const char* call;
    std::string path;
    const char* box;  // null: it goes through
    const char* log;
  } cases[] = {
      {"SaveGame", data + "/out/x.sav", "SaveGame failed!!!",
       "save game not written to %s: a link on the path leads out of the data folder"},
      {"SaveGame", data + "/OUT/deeper/x.sav", "SaveGame failed!!!",
       "save game not written to %s: a link on the path leads out of the data folder"},
      {"SaveGame", data + "/lost/x.sav", "SaveGame failed!!!",
       "save game not written to %s: a link on the path leads nowhere"},
      {"LoadGame", data + "/out/slot.sav", "LoadGame failed!!!",
       "save game not loaded from %s: a link on the path leads out of the data folder"},
      {"SaveGame", tree / "x.sav", "SaveGame failed!!!",
       "save game not written to %s: the path leads out of the data folder"},
      {"SaveGame", data + "/no/such/folder/x.sav", "SaveGame failed!!!",
       "save game not written to %s: No such file or directory"},
      {"LoadGame", data + "/none.sav", "LoadGame failed!!!",
       "save game not loaded from %s: there is no such file"},
      {"LoadGame", linkedFile, "LoadGame failed!!!",
       "save game not loaded from %s: a link on the path leads out of the data folder"},
      {"SaveGame", data + "/in/linked.sav", nullptr, nullptr},
      {"LoadGame", data + "/in/slot.sav", nullptr, nullptr},
      {"LoadGame", linkedFile, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    boxes.shown.clear();
    logged.clear();
    ASSERT_TRUE(Run(std::string("WORLD.") + c.call + "('" + c.path + "')"));
    if (!c.box) {
      EXPECT_TRUE(boxes.shown.empty());
      continue;
    }
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, c.box);
    char line[512];
    std::snprintf(line, sizeof line, c.log, c.path.c_str());
    EXPECT_NE(std::find(logged.begin(), logged.end(), line), logged.end()) << line;
  }
  GEngineLog.SetCapture(nullptr);
  EXPECT_FALSE(TempFolder::Exists(tree / "elsewhere/x.sav"));
  EXPECT_EQ(TempFolder::Read(tree / "elsewhere/slot.sav"), outside);
  struct stat st;
  ASSERT_EQ(lstat(linkedFile.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link was replaced by the save";
  SetDataFolder(nullptr);
}

// How often the entity stands in the world's list.
int Listed(const World& world, const Entity* entity) {
  int times = 0;
  for (Entity* e = world.FirstEntity(); e; e = e->NextInWorld()) times += e == entity;
  return times;
}

TEST_F(WorldLibraryTest, AddEntityPlacesARegisteredEntityOnceAndRemoveEntityKeepsIt) {
  World& world = *engine->world;
  Entity* crate = world.CreateEntity(0, "", "crate");
  Entity* lamp = world.CreateEntity(0, "", "lamp");
  ASSERT_NE(crate, nullptr);
  ASSERT_NE(lamp, nullptr);
  ASSERT_EQ(Listed(world, crate), 0) << "made, not placed";
  const std::string id = std::to_string(crate->id);
  const std::string past = std::to_string(crate->id + 1000);

  // Ids that name nothing, or nothing at all, place nothing.
  for (const std::string& call : {std::string("WORLD.AddEntity()"), std::string("WORLD.AddEntity(0)"),
                                  "WORLD.AddEntity(-" + id + ")", "WORLD.AddEntity(" + past + ")",
                                  std::string("WORLD.RemoveEntity()"), "WORLD.RemoveEntity(" + past + ")"}) {
    ASSERT_TRUE(Run(call)) << call;
    EXPECT_EQ(world.FirstEntity(), nullptr) << call;
  }

  ASSERT_TRUE(Run("WORLD.AddEntity(" + id + ") WORLD.AddEntity(" + id + ")"));
  EXPECT_EQ(Listed(world, crate), 1) << "placed twice, listed once";
  EXPECT_EQ(crate->flags & (kEntityAlwaysVisible | kEntityHidden), 0u) << "not special";

  ASSERT_TRUE(Run("WORLD.RemoveEntity(" + id + ")"));
  EXPECT_EQ(Listed(world, crate), 0);
  EXPECT_EQ(world.GetEntityByIndex(crate->id), crate) << "still registered";
  ASSERT_TRUE(Run("WORLD.RemoveEntity(" + id + ") WORLD.AddEntity(" + id + ")"));
  EXPECT_EQ(Listed(world, crate), 1) << "removed twice, placed again";

  // Special: always visible to the scene, but not drawn.
  ASSERT_TRUE(Run("WORLD.AddEntity(" + std::to_string(lamp->id) + ", true)"));
  EXPECT_EQ(Listed(world, lamp), 1);
  EXPECT_EQ(lamp->flags & (kEntityAlwaysVisible | kEntityHidden),
            uint32_t(kEntityAlwaysVisible | kEntityHidden));
  EXPECT_FALSE(Run("WORLD.AddEntity('crate')")) << "a name is not an id";
}

// An environment placed over the box from lo to hi.
Environment* PlacedEnvironment(World& world, const char* name, const Vector& lo,
                               const Vector& hi) {
  auto* environment = new Environment;
  environment->name = name;
  world.AddToKindTable(environment);
  world.AddEntity(environment);
  environment->localBox = BoundingBox((lo - hi) * 0.5f, (hi - lo) * 0.5f);
  environment->SetPosition((lo + hi) * 0.5f);
  environment->UpdateTransform(true);
  return environment;
}

TEST_F(WorldLibraryTest, EntitiesAreFoundByKindByNameAndAsTheLastBrokenItemsPieces) {
  World& world = *engine->world;
  Entity* crate = world.CreateEntity(0, "", "Crate");
  Entity* twin = world.CreateEntity(0, "", "crate");
  Entity* hidden = world.CreateEntity(0, "", "hidden");
  Entity* nameless = world.CreateEntity(0, "", "");
  for (Entity* e : {crate, twin, nameless}) world.AddEntity(e);
  const std::string a = std::to_string(crate->id), b = std::to_string(twin->id),
                    n = std::to_string(nameless->id);

  // Every placed entity of the kind, by id; equal names keep their keys.
  ASSERT_TRUE(Run("list = WORLD.GetEntityList(0) count = 0 for k, v in pairs(list) do "
                  "count = count + 1 end none = next(WORLD.GetEntityList(5))"));
  EXPECT_EQ(LuaText("count"), "3") << "the unplaced one is not listed";
  EXPECT_EQ(LuaText("list[" + a + "]"), "Crate");
  EXPECT_EQ(LuaText("list[" + b + "]"), "crate");
  EXPECT_EQ(LuaText("list[" + n + "]"), "");
  EXPECT_EQ(LuaText("none"), "nil") << "no entity of that kind: an empty table";

  // The first placed entity of the name from the list's head, ignoring
  // case; 0 for an unplaced one, an empty name or none.
  int first = 0;
  for (Entity* e = world.FirstEntity(); e && !first; e = e->NextInWorld())
    if (e == crate || e == twin) first = e->id;
  const struct {
    const char* call;
    int id;
  } finds[] = {{"WORLD.FindEntityByName('CRATE')", first},
               {"WORLD.FindEntityByName('hidden')", 0},
               {"WORLD.FindEntityByName('')", 0},
               {"WORLD.FindEntityByName()", 0}};
  for (const auto& f : finds) EXPECT_EQ(LuaText(f.call), std::to_string(f.id)) << f.call;
  (void)hidden;

  // The last broken item's pieces by keys 1, 2, ...; a deleted one is left
  // out.
  for (Entity* e : {twin, crate, nameless}) world.AddLastExploded(e);
  world.DeleteEntity(crate);
  ASSERT_TRUE(Run("pieces = WORLD.GetLastExplodedEntities()"));
  EXPECT_EQ(LuaText("#pieces"), "2");
  EXPECT_EQ(LuaText("pieces[1]"), b);
  EXPECT_EQ(LuaText("pieces[2]"), n);
}

TEST_F(WorldLibraryTest, TheEnvironmentAtAPointIsTheFirstOfTheTableThatHoldsIt) {
  World& world = *engine->world;
  PlacedEnvironment(world, "b_hall", Vector(0, 0, 0), Vector(10, 10, 10));
  PlacedEnvironment(world, "a_corner", Vector(5, 0, 0), Vector(10, 10, 10));
  world.SortEnvironmentByNames();
  const DynamicArray<Entity*>& table = *world.KindTable(kEntityEnvironment);
  const std::string first = std::to_string(table[0]->id), second = std::to_string(table[1]->id);
  ASSERT_EQ(std::string(table[0]->name.AsChar()), "a_corner");
  EXPECT_EQ(LuaText("WORLD.FindEnvironmentAtPoint(6, 1, 1)"), first) << "in both";
  EXPECT_EQ(LuaText("WORLD.FindEnvironmentAtPoint(1, 1, 1)"), second);
  EXPECT_EQ(LuaText("WORLD.FindEnvironmentAtPoint(-1, 1, 1)"), "nil");
  EXPECT_EQ(LuaText("WORLD.FindEnvironmentAtPoint(0/0, 1, 1)"), "nil");
}

}  // namespace
}  // namespace enginetest
