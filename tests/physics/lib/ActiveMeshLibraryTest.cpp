// The active-mesh group functions of PHYSICS and the mesh-group and
// underwater functions of WORLD through Lua, against the headless engine
// with a real physics engine and a level of one breakable crate (its two
// pieces) and one pinned crate; and ENTITY's breaking of items into the
// pieces of an object package.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/objects/ObjectPackage.h"
#include "core/objects/ObjectPackageCache.h"
#include "net/device/NetworkDevice2.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/ActiveMeshes.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "system/links/GameWorldLink.h"
#include "tests/support/LevelMeshes.h"
#include "tests/support/SampleGameTree.h"
#include "tests/support/ScriptMessages.h"
#include "tests/system/EngineFixture.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"
#include "world/registry/WorldPhysicsLink.h"

namespace enginetest {
namespace {

class ActiveMeshLibraryTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine->state = kStateSinglePlayer;
    RecordScriptMessages();
    physics.Init();
    engine->physics = &physics;
    World* level = engine->world = new World;
    level->SetPhysicsWorld(physics.MakePhysicsWorld(level, 5.0f, 0.3f));
    const struct {
      const char* name;
      Vector lo, hi;
      int group;
    } parts[] = {{"statdest_crate", Vector(0, 0, 0), Vector(1, 1, 1), 3},
                 {"physdest_crate_a", Vector(0, 0, 0), Vector(0.5f, 1, 1), 3},
                 {"physdest_crate_b", Vector(0.5f, 0, 0), Vector(1, 1, 1), 3},
                 {"physcrate_pinned", Vector(5, 0, 0), Vector(6, 1, 1), 260}};
    for (const auto& part : parts)
      meshes.push_back(levelmesh::PlaceLevelBox(*level, part.name, part.lo, part.hi, part.group));
    GetWorldPhysicsLink().BuildLevelBodies(*level, level->GetPhysicsWorld(), "");
    level->GetPhysicsWorld()->Start(true);
  }
  void TearDown() override {
    if (engine) {
      delete engine->world;
      engine->world = nullptr;
      engine->physics = nullptr;
    }
    EngineTest::TearDown();
  }
  bool Run(const std::string& lua) { return GScript.DoBuffer(lua.c_str(), "=test"); }
  PhysicsWorld& Physics() { return *engine->world->GetPhysicsWorld(); }
  ActiveMeshTable& Table() { return Physics().Impl().ActiveMeshes(); }
  int Row(const WorldMesh* mesh) {
    for (int i = 0; i < Table().Count(); ++i)
      if (Table().At(i).mesh == mesh) return i;
    return -1;
  }

  PhysicsEngine physics;
  std::vector<WorldMesh*> meshes;
};

TEST_F(ActiveMeshLibraryTest, PhysicsSwitchesGroupsAndStoresOneSettingsEntryPerGroup) {
  ASSERT_EQ(Table().Count(), 2);
  // Group numbers are their low byte: 260 is group 4.
  ASSERT_TRUE(Run("PHYSICS.ActiveMeshGroupEnable(260)"));
  EXPECT_EQ(Table().At(Row(meshes[3])).flags, ActiveMesh::kDisabled) << "enable defaults to false";
  ASSERT_TRUE(
      Run("PHYSICS.ActiveMeshGroupEnable(4, true) "
          "PHYSICS.ActiveMeshGroupRecurrentActivationEnable(3)"));
  EXPECT_EQ(Table().At(Row(meshes[3])).flags, 0);
  EXPECT_EQ(Table().At(Row(meshes[0])).flags, ActiveMesh::kNoRecurrentActivation);
  ASSERT_TRUE(Run("PHYSICS.ActiveMeshGroupStaticMeshEnable(3)"));
  EXPECT_FALSE(Table().At(Row(meshes[0])).body->GetWorld());

  // The defaults, then a second call replacing them; a value that is no
  // number changes nothing.
  ASSERT_TRUE(Run("PHYSICS.ActiveMeshGroupSetActivationParams(3)"));
  const ActivationSettings* s = Table().Settings(3);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->callbacks);
  EXPECT_FLOAT_EQ(s->messageInterval, 0.6f);
  EXPECT_EQ(s->minMass, 150.0f);
  EXPECT_EQ(s->maxMass, 5000.0f);
  ASSERT_TRUE(
      Run("PHYSICS.ActiveMeshGroupSetActivationParams(3, true, 1, 2, 3, 4, 5, 6, 7) "
          "PHYSICS.ActiveMeshGroupSetActivationParams(3, false, 0/0)"));
  EXPECT_EQ(Table().AllSettings().size(), 1u);
  EXPECT_TRUE(Table().Settings(3)->callbacks);
  EXPECT_EQ(Table().Settings(3)->autoDeleteSpread, 7.0f);

  ASSERT_TRUE(Run("PHYSICS.SetMaxRecursiveActivationDistance(-3)"));
  EXPECT_EQ(Table().maxRecursiveActivationDistance, 0.0f);
  ASSERT_TRUE(Run("PHYSICS.SetMaxRecursiveActivationDistance()"));
  EXPECT_EQ(Table().maxRecursiveActivationDistance, 1000000.0f);

  // The group's own activation releases the pieces, with the group's
  // message at the crate's own centre.
  TakeScriptMessages();
  ASSERT_TRUE(Run("PHYSICS.ActiveMeshGroupActivate(3)"));
  EXPECT_EQ(TakeScriptMessages(), (std::vector<std::string>{"EXPLODEMESH 3 0.5 0.5 0.5"}));
  EXPECT_EQ(Row(meshes[0]), -1);
  EXPECT_EQ(meshes[1]->GetWorld(), engine->world);
  EXPECT_TRUE(meshes[1]->GetPhysicsObject()->IsEnabled());
}

// A body a script holds answers the group of the level mesh it stands for:
// a placeholder or a pinned mesh's object; any other body, or none, 0.
TEST_F(ActiveMeshLibraryTest, ABodyAnswersTheGroupOfTheMeshItStandsFor) {
  const ActiveMesh& crate = Table().At(Row(meshes[0]));
  const ActiveMesh& pinned = Table().At(Row(meshes[3]));
  ASSERT_TRUE(crate.body && pinned.body && pinned.object);
  const struct {
    const void* body;
    const char* group;
  } cases[] = {
      {crate.body.Get(), "3"},
      {pinned.body.Get(), "4"},  // group 260: its low byte
      {pinned.object->GetHavokBody(), "4"},
      {nullptr, "0"},
  };
  for (const auto& c : cases) {
    lua_pushlightuserdata(GScript.GetState(), const_cast<void*>(c.body));
    lua_setglobal(GScript.GetState(), "body");
    EXPECT_EQ(LuaText("PHYSICS.GetHavokBodyActiveGroup(body)"), c.group) << c.group;
  }
}

TEST_F(ActiveMeshLibraryTest, StaticMeshGroupsGoOutOfPhysicsAndOutOfSight) {
  KitBody* body = Physics().Impl().FindStaticMeshBody(meshes[0], false);
  ASSERT_NE(body, nullptr);
  ASSERT_TRUE(Run("PHYSICS.StaticMeshGroupEnable(3, false)"));
  EXPECT_FALSE(body->GetWorld());
  EXPECT_TRUE(meshes[0]->flags & kEntityHidden);
  ASSERT_TRUE(Run("PHYSICS.StaticMeshGroupEnable(3)"));
  EXPECT_TRUE(body->GetWorld());
  EXPECT_FALSE(meshes[0]->flags & kEntityHidden);
}

TEST_F(ActiveMeshLibraryTest, AScriptErrorWhileHearingOfTheBreakLeavesTheWorkDone) {
  ASSERT_TRUE(
      Run("PHYSICS.ActiveMeshGroupSetActivationParams(3, true) "
          "function Game_GetMsg() error('no') end"));
  EXPECT_FALSE(Run("PHYSICS.ActiveMeshGroupActivate(3)"));
  EXPECT_EQ(Row(meshes[0]), -1);
  EXPECT_TRUE(meshes[1]->GetPhysicsObject()->IsEnabled());
  RecordScriptMessages();
  ASSERT_TRUE(
      Run("PHYSICS.ActiveMeshGroupSetActivationParams(4, true) "
          "PHYSICS.ActiveMeshGroupActivate(4)"));
  EXPECT_EQ(TakeScriptMessages().size(), 1u) << "the pinned crate is named, and only it";
}

TEST_F(ActiveMeshLibraryTest, WorldMeshGroupsAndTheUnderwaterSwitch) {
  // Time 0 removes the group's records at once and ignores the spread.
  ASSERT_TRUE(Run("WORLD.SetTimeToDeleteMeshGroup(3, 0, 50)"));
  EXPECT_EQ(Row(meshes[0]), -1);
  EXPECT_EQ(Table().Count(), 1);
  ASSERT_TRUE(Run("WORLD.SetTimeToDeleteMeshGroup(4, 20, 0)"));
  EXPECT_EQ(Table().At(0).timeToRemove, 20.0f);
  ASSERT_TRUE(Run("WORLD.SetCollisionGroupMeshGroup(4, 9)"));
  EXPECT_EQ(Table().At(0).body->GetFilterWord() & 31, 9u);
  ASSERT_TRUE(Run("WORLD.EnableDrawMeshGroup(4, false)"));
  EXPECT_TRUE(meshes[3]->flags & kEntityHidden);

  EXPECT_EQ(LuaText("WORLD.IsUnderwater()"), "false");
  ASSERT_TRUE(Run("WORLD.MakeUnderwater(true) WORLD.MakeUnderwater(true)"));
  EXPECT_EQ(LuaText("WORLD.IsUnderwater()"), "true");
  EXPECT_TRUE(Physics().IsUnderwaterWorld());
  ASSERT_TRUE(Run("WORLD.MakeUnderwater()"));
  EXPECT_EQ(LuaText("WORLD.IsUnderwater()"), "false");
}

// A pinned crate whose object a script deleted has nothing left to set off:
// its group's activation and explosions pass it over and it stays where it
// stands (its record once turned into a destructible mesh's, which left
// the level), and it can be released afterwards with its group still
// working.
TEST_F(ActiveMeshLibraryTest, APinnedMeshWhoseObjectWentIsNoLongerSetOff) {
  const std::string pinned = std::to_string(meshes[3]->id);
  ASSERT_TRUE(Run("ENTITY.PO_Remove(" + pinned + ")"));
  ASSERT_EQ(meshes[3]->GetPhysicsObject(), nullptr);
  TakeScriptMessages();
  ASSERT_TRUE(Run("PHYSICS.ActiveMeshGroupActivate(4) WORLD.Explosion2(5.5, 0.5, 0.5, 10, 5)"));
  EXPECT_EQ(Row(meshes[3]), -1);
  EXPECT_EQ(meshes[3]->GetWorld(), engine->world) << "it stands";
  EXPECT_FALSE(meshes[3]->flags & kEntityHidden);
  EXPECT_TRUE(TakeScriptMessages().empty());
  ASSERT_TRUE(Run("ENTITY.Release(" + pinned + ")"));
  engine->world->DeleteDelayedEntities();
  ASSERT_TRUE(Run("PHYSICS.ActiveMeshGroupActivate(3) PHYSICS.ActiveMeshGroupActivate(4)"));
  EXPECT_EQ(Table().Count(), 0);
}

// --- Breaking items apart -----------------------------------------------------------

class BreakingItemsTest : public ActiveMeshLibraryTest {
 protected:
  void SetUp() override {
    ActiveMeshLibraryTest::SetUp();
    previousCache = engine->packageCache;
    engine->packageCache = &cache;
    // A package held in memory: three pieces (one pinned) and an object
    // that is no mesh.
    ObjectPackage* package = cache.Get("pieces.dat");
    // As the engine's cache of item templates: the package frees them.
    package->SetOwnsObjects(true);
    const struct {
      const char* name;
      Vector lo, hi;
    } pieces[] = {{"piece_a", Vector(-1, 0, 0), Vector(0, 1, 1)},
                  {"piece_b", Vector(0, 0, 0), Vector(1, 1, 1)},
                  {"piece_c_pinned", Vector(-1, 1, 0), Vector(1, 2, 1)}};
    for (const auto& p : pieces) {
      WorldMesh* made = static_cast<WorldMesh*>(package->CreateObject("WorldMesh", p.name));
      ASSERT_NE(made, nullptr);
      std::unique_ptr<WorldMesh> box(levelmesh::Box(p.name, p.lo, p.hi, false));
      *made = *box;
    }
    ASSERT_NE(package->CreateObject("Zone", "not_a_piece"), nullptr);
    // The item: a movable box above the level, moving.
    item = levelmesh::Box("item", Vector(-1, 0, 0), Vector(1, 2, 1), false);
    item->SetPosition(Vector(0, 20, 0));
    engine->world->AddEntity(item);
    item->UpdateTransform(true);
    item->CreatePhysicsObject(7, 1.0f, -1, false);
    ASSERT_NE(item->GetPhysicsObject(), nullptr);
    item->GetPhysicsObject()->SetVel(Vector(0, 0, 3));
    id = std::to_string(item->id);
  }
  void TearDown() override {
    if (engine) engine->packageCache = previousCache;
    ActiveMeshLibraryTest::TearDown();
  }
  int Placed() {
    int n = 0;
    for (Entity* e = engine->world->FirstEntity(); e; e = e->NextInWorld()) ++n;
    return n;
  }

  ObjectPackageCache cache;
  ObjectPackageCache* previousCache = nullptr;
  WorldMesh* item = nullptr;
  std::string id;
};

TEST_F(BreakingItemsTest, AnItemBreaksIntoThePackagesMeshesThatCarryOnItsMotion) {
  const int before = Placed();
  ASSERT_TRUE(Run("key = ENTITY.ExplodeItem(" + id +
                  ", 'pieces.dat', 50, 10, 12, 1, 'piece_b', "
                  "true) pieces = WORLD.GetLastExplodedEntities()"));
  EXPECT_EQ(LuaText("#pieces"), "3") << "the object that is no mesh makes no piece";
  EXPECT_EQ(Placed(), before + 3) << "the item stays";
  EXPECT_EQ(LuaText("key"), LuaText("pieces[2]"));
  for (int i = 1; i <= 3; ++i) {
    Entity* piece =
        engine->world->GetEntityByIndex(std::stoi(LuaText("pieces[" + std::to_string(i) + "]")));
    ASSERT_NE(piece, nullptr);
    SCOPED_TRACE(piece->name.AsChar());
    PhysicsObject* object = piece->GetPhysicsObject();
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(piece->flags & kEntityMadeAtRunTime);
    EXPECT_EQ(object->GetCollisionGroup(), 26) << "collide";
    EXPECT_EQ(object->GetFriction(), 1.0f);
    const bool pinned = i == 3;
    EXPECT_EQ(object->IsPinned(), pinned);
    EXPECT_EQ(piece->timeToDie, pinned ? -1.0f : 12.0f);
    if (!pinned) {
      EXPECT_NEAR(object->GetVel().z, 3.0f, 1e-3f) << "the item's motion";
    }
  }
  // A key naming no piece gives 0; an entity without physics object nil.
  ASSERT_TRUE(Run("key = ENTITY.ExplodeItem(" + id + ", 'pieces.dat', 0, 0, 5, 1, 'piece_z')"));
  EXPECT_EQ(LuaText("key"), "0");
  EXPECT_EQ(LuaText("ENTITY.ExplodeItem(" + std::to_string(meshes[0]->id) + ", 'pieces.dat')"),
            "nil");
}

TEST_F(BreakingItemsTest, ALifetimeOfZeroLeavesNoPieces) {
  ASSERT_TRUE(Run("ENTITY.ExplodeItem(" + id + ", 'pieces.dat')"));
  ASSERT_EQ(LuaText("#WORLD.GetLastExplodedEntities()"), "3");
  const int before = Placed();
  ASSERT_TRUE(Run("key = ENTITY.ExplodeItem(" + id + ", 'pieces.dat', 50, 10, 0, 1, 'piece_b')"));
  EXPECT_EQ(LuaText("key"), "0");
  EXPECT_EQ(LuaText("#WORLD.GetLastExplodedEntities()"), "0") << "the list is emptied";
  EXPECT_EQ(Placed(), before);
}

TEST_F(BreakingItemsTest, ADamagedMeshTakesTheOldOnesPlaceAndMotion) {
  ASSERT_TRUE(Run("new = ENTITY.DamageItem(" + id + ", 'pieces.dat', 'piece_b')"));
  Entity* replacement = engine->world->GetEntityByIndex(std::stoi(LuaText("new")));
  ASSERT_NE(replacement, nullptr);
  EXPECT_STREQ(replacement->name.AsChar(), "piece_b");
  EXPECT_NEAR((replacement->GetPosition() - Vector(0, 20, 0)).Length(), 0, 1e-4f);
  ASSERT_NE(replacement->GetPhysicsObject(), nullptr);
  EXPECT_NEAR(replacement->GetPhysicsObject()->GetVel().z, 3.0f, 1e-3f);
  EXPECT_FALSE(item->GetPhysicsObject()->IsEnabled());
  bool queued = false;
  for (int i = 0; i < engine->world->DelayedDeletions().Size(); ++i)
    queued = queued || engine->world->DelayedDeletions()[i] == item;
  EXPECT_TRUE(queued) << "the old mesh goes at the end of the pass";
  // No such mesh in the package, or no mesh at all: 0, nothing changed.
  EXPECT_EQ(LuaText("ENTITY.DamageItem(" + LuaText("new") + ", 'pieces.dat', 'not_a_piece')"), "0");
  EXPECT_EQ(LuaText("ENTITY.DamageItem(" + LuaText("new") + ", 'pieces.dat', 'piece_z')"), "0");
  EXPECT_TRUE(replacement->GetPhysicsObject()->IsEnabled());
}

// An item broken gently in the sample level's hall, its pieces four boxes
// two resting on two (touching, or 1 cm apart), the physics world stepped at
// a fixed 60 steps a second: whatever the push and whether they collide
// with each other, the pieces land on the floor (on the level's 5 cm shell)
// or on each other and sleep there, also when the item breaks a step before
// the world's rest test samples the bodies' places (they slept where they
// were made, the upper ones in the air).
TEST_F(BreakingItemsTest, ThePiecesOfAGentlyBrokenItemLandOnTheFloorOrOnEachOtherAndSleep) {
  SampleGameTree tree;
  ASSERT_TRUE(tree.ready) << "the build writes the sample level";
  constexpr float kStep = 1.0f / 60, kShell = 0.05f;
  constexpr float kWidth = 0.24f, kHeight = 0.22f, kDepth = 0.49f;
  const auto addBox = [&](const char* file, const char* name, const Vector& lo, const Vector& hi) {
    ObjectPackage* package = cache.Get(file);
    package->SetOwnsObjects(true);
    auto* made = static_cast<WorldMesh*>(package->CreateObject("WorldMesh", name));
    ASSERT_NE(made, nullptr);
    std::unique_ptr<WorldMesh> box(levelmesh::Box(name, lo, hi, false));
    *made = *box;
  };
  // The pieces in one package, the item (their box) in another.
  const struct {
    const char* pieces;
    const char* item;
    float gap;
  } layouts[] = {{"pieces_touching.dat", "item_touching.dat", 0},
                 {"pieces_apart.dat", "item_apart.dat", 0.01f}};
  for (const auto& layout : layouts) {
    const float x = kWidth + layout.gap, y = kHeight + layout.gap;
    const struct {
      const char* name;
      float x, y;
    } pieces[] = {{"lower_a", 0, 0}, {"lower_b", x, 0}, {"upper_a", 0, y}, {"upper_b", x, y}};
    for (const auto& p : pieces)
      addBox(layout.pieces, p.name, Vector(p.x, p.y, 0),
             Vector(p.x + kWidth, p.y + kHeight, kDepth));
    addBox(layout.item, "item", Vector(0, 0, 0), Vector(x + kWidth, y + kHeight, kDepth));
  }
  const struct {
    int layout;
    float force;
    bool collide;
    bool atTheSample;  // broken a step before the rest test samples places
  } cases[] = {
      {0, 0, false, false}, {0, 1, false, false}, {0, 5, false, false}, {0, 0, true, false},
      {0, 1, true, false},  {0, 5, true, false},  {1, 0, false, false}, {1, 1, false, false},
      {1, 5, false, false}, {1, 0, true, false},  {1, 1, true, false},  {1, 5, true, false},
      {0, 0, true, true},   {1, 0, false, true},  {1, 1, true, true},
  };
  for (const auto& c : cases) {
    const std::string pieces = layouts[c.layout].pieces, itemFile = layouts[c.layout].item;
    SCOPED_TRACE(pieces + " force " + std::to_string(c.force) + (c.collide ? " colliding" : "") +
                 (c.atTheSample ? " at the sample" : ""));
    delete engine->world;
    engine->world = new World;
    GameWorldLink()->LoadLevel(engine->world, "../Data/maps/tworooms.mpk");
    PhysicsWorld* world = engine->world->GetPhysicsWorld();
    ASSERT_NE(world, nullptr);
    // The item stands on the hall's floor, away from the pillar and walls.
    const Vector place(6, 0, 2);
    ASSERT_TRUE(Run("item = ENTITY.Create(1, '" + itemFile +
                    "', 'item') WORLD.AddEntity(item) ENTITY.SetPosition(item, 6, 0, 2) "
                    "ENTITY.PO_Create(item, 7)"));
    // Up to the step before the rest test's first sample.
    const float period = world->Impl().deactivatorPeriod;
    const int before = c.atTheSample ? int(std::floor(period / kStep)) - 1 : 30;
    for (int i = 0; i < before; ++i) world->Tick(kStep);
    // Broken as a script breaks it: the item goes at the end of the pass.
    ASSERT_TRUE(Run("ENTITY.ExplodeItem(item, '" + pieces + "', " + std::to_string(c.force) +
                    ", 2, 30, 1, nil, " + (c.collide ? "true" : "false") +
                    ") made = WORLD.GetLastExplodedEntities() ENTITY.Release(item)"));
    engine->world->DeleteDelayedEntities();
    ASSERT_EQ(LuaText("#made"), "4");
    std::vector<Entity*> made;
    for (int i = 1; i <= 4; ++i) {
      const std::string madeId = LuaText("made[" + std::to_string(i) + "]");
      Entity* piece = engine->world->GetEntityByIndex(std::stoi(madeId));
      ASSERT_NE(piece, nullptr);
      ASSERT_NE(piece->GetPhysicsObject(), nullptr);
      made.push_back(piece);
    }
    // Twice the rest test's period: the pieces have landed and been judged.
    for (int i = 0; i < int(2 * period / kStep) + 60; ++i) world->Tick(kStep);
    for (Entity* piece : made) {
      const char* name = piece->name.AsChar();
      const KitBody* body = piece->GetPhysicsObject()->GetHavokBody();
      ASSERT_NE(body, nullptr);
      const Vector at = body->GetCentreOfMassInWorld();
      const float onFloor = kHeight / 2 + kShell, onPiece = onFloor + kHeight;
      EXPECT_TRUE(std::fabs(at.y - onFloor) < 0.02f || std::fabs(at.y - onPiece) < 0.03f)
          << name << " rests at y " << at.y << " (on the floor " << onFloor << ", on a piece "
          << onPiece << ")";
      const Vector centre(place.x + kWidth, 0, place.z + kDepth / 2);
      EXPECT_LT((Vector(at.x, 0, at.z) - centre).Length(), 1.5f)
          << name << " lies near where the item stood: " << at.x << ", " << at.z;
      EXPECT_FALSE(body->IsActive()) << name << " sleeps";
    }
  }
}

}  // namespace
}  // namespace enginetest

// --- The scripts' mass factor of movable meshes -------------------------------------

namespace enginetest {
namespace {

// A level of movable boxes 1 m across (a hull of volume 1 weighs 100)
// whose names the scripts' Level_GetActiveMeshesData answers, with the
// world's mass scale 0.5.
class MeshMassFactorTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine->state = kStateSinglePlayer;
    physics.Init();
    engine->physics = &physics;
    ASSERT_TRUE(GScript.DoBuffer(
        "asked = {} "
        "local answers = { phys_two = 2, phys_one = 1, phys_text = '3', phys_nan = 0/0, "
        "  phys_negative = -4, phys_table = {}, physdest_crate_piece = 3, "
        "  [\"phys_o'quote\"] = 5 } "
        "function Level_GetActiveMeshesData(name) "
        "  table.insert(asked, name) "
        "  if name == 'phys_error' then error('no data') end "
        "  return answers[name] "
        "end",
        "=test"));
  }
  void TearDown() override {
    if (engine) {
      engine->network = nullptr;
      delete engine->world;
      engine->world = nullptr;
      engine->physics = nullptr;
    }
    EngineTest::TearDown();
  }
  // The level built; each mesh's mass by name.
  std::map<std::string, float> Build() {
    World* level = engine->world = new World;
    PhysicsWorld* world = physics.MakePhysicsWorld(level, 5.0f, 0.3f);
    level->SetPhysicsWorld(world);
    world->massScale = 0.5f;
    std::vector<WorldMesh*> meshes;
    float x = 0;
    for (const char* name : {"phys_two", "phys_one", "phys_text", "phys_nan", "phys_negative",
                             "phys_table", "phys_error", "phys_unknown", "phys_o'quote",
                             "physdest_crate_piece"}) {
      meshes.push_back(levelmesh::PlaceLevelBox(*level, name, Vector(x, 0, 0),
                                                Vector(x + 1, 1, 1), 0));
      x += 2;
    }
    GetWorldPhysicsLink().BuildLevelBodies(*level, world, "");
    std::map<std::string, float> masses;
    for (WorldMesh* mesh : meshes)
      if (PhysicsObject* object = mesh->GetPhysicsObject())
        masses[mesh->name.AsChar()] = object->GetMass();
    return masses;
  }

  PhysicsEngine physics;
};

TEST_F(MeshMassFactorTest, TheScriptsScaleEachMovableMeshOfALevelTheWorldScalesTheRest) {
  const std::map<std::string, float> expected = {
      {"phys_two", 200},      {"phys_one", 50},       {"phys_text", 300},
      {"phys_nan", 50},       {"phys_negative", 50},  {"phys_table", 50},
      {"phys_error", 50},     {"phys_unknown", 50},   {"phys_o'quote", 500},
      {"physdest_crate_piece", 300}};
  for (const int32_t device : {-1, int32_t(NetworkDevice2::kDeviceServer)}) {
    SCOPED_TRACE(device < 0 ? "no network device" : "a server");
    NetworkDevice2 network;
    if (device >= 0) {
      network.state = device;
      engine->network = &network;
    }
    ASSERT_TRUE(GScript.DoBuffer("asked = {}", "=test"));
    const std::map<std::string, float> masses = Build();
    ASSERT_EQ(masses.size(), expected.size());
    for (const auto& [name, mass] : expected) {
      SCOPED_TRACE(name);
      EXPECT_NEAR(masses.at(name), mass, mass * 1e-4f);
    }
    // Every name went to the scripts as it is, the one with a quote too.
    EXPECT_EQ(LuaText("#asked"), "10");
    EXPECT_EQ(LuaText("asked[9]"), "phys_o'quote");
    engine->network = nullptr;
    delete engine->world;
    engine->world = nullptr;
  }
  // A client takes the world's scale whatever its scripts would say.
  NetworkDevice2 client;
  client.state = NetworkDevice2::kDeviceConnected;
  engine->network = &client;
  ASSERT_TRUE(GScript.DoBuffer("asked = {}", "=test"));
  for (const auto& [name, mass] : Build()) {
    SCOPED_TRACE(name);
    EXPECT_NEAR(mass, 50, 50 * 1e-4f);
  }
  EXPECT_EQ(LuaText("#asked"), "0");
}

}  // namespace
}  // namespace enginetest
