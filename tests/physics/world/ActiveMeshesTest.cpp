// Active meshes in a real physics world: a small level of destructible
// ("statdest") boxes with their "physdest" pieces and "pinned" boxes,
// built by the level rebuild; explosions set them off by distance and
// through touching boxes, groups are switched, timed out and saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/GFile.h"
#include "core/script/Script.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/ActiveMeshes.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "system/ORVSystem.h"
#include "tests/support/BothFileForms.h"
#include "tests/support/LevelMeshes.h"
#include "tests/support/ScriptMessages.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"
#include "world/registry/WorldPhysicsLink.h"

namespace {

using Bytes = std::vector<unsigned char>;

int EntityId(const Entity* e) { return e ? e->id : 0; }

// The world the test's script function deletes entities in.
World* gLevel = nullptr;

// lua (id): deletes the entity, as a script's ENTITY.Release would.
int DeleteEntityById(lua_State* L) {
  Script script(L);
  if (Entity* e = gLevel ? gLevel->GetEntityByIndex(script.GetInt(1, 0)) : nullptr)
    gLevel->DeleteEntity(e);
  return 0;
}

// One box of a test level: its name, corners and mesh group.
struct Part {
  const char* name;
  Vector lo, hi;
  int group;
};

class ActiveMeshesTest : public testing::Test {
 protected:
  void SetUp() override {
    previousEngine = GEngine;
    GEngine = &system;
    system.state = kStateSinglePlayer;
    previousIds = SetScriptEntityIdFn(EntityId);
    ASSERT_TRUE(GScript.Init());
    RecordScriptMessages();
    GScript.RegisterFunction("DeleteEntityById", DeleteEntityById);
    physics.Init();
    system.physics = &physics;
  }
  void TearDown() override {
    for (World* level : levels) delete level;
    gLevel = nullptr;
    system.physics = nullptr;
    GScript.Release();
    SetScriptEntityIdFn(previousIds);
    GEngine = previousEngine;
  }

  // A level of boxes (outward faces) with the names' roles, rebuilt into
  // its physics world, without gravity.
  World* MakeLevel(const std::vector<Part>& parts) {
    auto* level = new World;
    levels.push_back(level);
    gLevel = level;
    level->SetPhysicsWorld(physics.MakePhysicsWorld(level, 5.0f, 0.3f));
    for (const Part& part : parts)
      levelmesh::PlaceLevelBox(*level, part.name, part.lo, part.hi, part.group);
    GetWorldPhysicsLink().BuildLevelBodies(*level, level->GetPhysicsWorld(), "");
    level->GetPhysicsWorld()->Start(true);
    level->GetPhysicsWorld()->Impl().GetKitWorld().SetGravity(Vector(0, 0, 0));
    return level;
  }
  static PhysicsWorld& Physics(World* level) { return *level->GetPhysicsWorld(); }
  static ActiveMeshTable& Table(World* level) { return Physics(level).Impl().ActiveMeshes(); }
  static WorldMesh* Mesh(World* level, const char* name) {
    Entity* e = level->GetEntityByName(name);
    if (e) return e->AsMesh();
    const DynamicArray<Entity*>* meshes = level->KindTable(kEntityMesh);
    for (int i = 0; meshes && i < meshes->Size(); ++i)
      if ((*meshes)[i] && std::strcmp((*meshes)[i]->name.AsChar(), name) == 0)
        return (*meshes)[i]->AsMesh();
    return nullptr;
  }
  static int RowOf(World* level, const char* name) {
    const ActiveMeshTable& table = Table(level);
    for (int i = 0; i < table.Count(); ++i)
      if (std::strcmp(table.At(i).mesh->name.AsChar(), name) == 0) return i;
    return -1;
  }
  static Bytes Save(World* level) {
    return WrittenToBothForms([&](GFile* file) { return Physics(level).SavePhysicsWorld(file); });
  }
  static bool Load(World* level, const Bytes& bytes) {
    GMemFile file;
    void* block = std::malloc(bytes.size() + 1);
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    file.Open(block, long(bytes.size()), true);
    return Physics(level).LoadPhysicsWorld(&file);
  }

  ORVSystem system;
  ORVSystem* previousEngine = nullptr;
  int (*previousIds)(const Entity*) = nullptr;
  PhysicsEngine physics;
  std::vector<World*> levels;
};

// A crate that breaks into two pieces, and a pinned crate beside it.
const std::vector<Part> kCrates = {
    {"level01_statdest_crate2Shape", Vector(0, 0, 0), Vector(1, 1, 1), 4},
    {"physdest_crate2_part01", Vector(0, 0, 0), Vector(0.5f, 1, 1), 4},
    {"physdest_crate2_part02", Vector(0.5f, 0, 0), Vector(1, 1, 1), 4},
    {"physcrate_pinned", Vector(5, 0, 0), Vector(6, 1, 1), 5},
};

// --- Level set-up -----------------------------------------------------------------------

TEST(ActiveMeshPrefix, TheStatdestTagBecomesPhysdestAndTheFirstShapeGoes) {
  const std::string longName = std::string(300, 'x') + "_statdest_" + std::string(300, 'y');
  const struct {
    std::string name, prefix;
  } cases[] = {
      {"level01_statdest_crate2Shape", "physdest_crate2"},
      {"a_statdest_Shape_b", "physdest__b"},
      // "Shape" goes before any "shape"; "shape" only when there is none.
      {"statdest_boxshape_Shape", "physdest_boxshape_"},
      {"statdest_boxshape", "physdest_box"},
      {"statdest", "physdest"},
      {"crate_pinned", ""},
      {"", ""},
      // Names of any length keep their whole prefix.
      {longName, "physdest_" + std::string(300, 'y')},
  };
  for (const auto& c : cases) EXPECT_EQ(ActiveMeshTable::PiecePrefix(c.name), c.prefix) << c.name;
}

TEST_F(ActiveMeshesTest, TheRebuildListsActiveMeshesAndAttachesPiecesByPrefix) {
  World* level = MakeLevel(kCrates);
  const ActiveMeshTable& table = Table(level);
  ASSERT_EQ(table.Count(), 2);
  EXPECT_EQ(table.IdCount(), 2);
  EXPECT_EQ(table.PendingCount(), 0);
  const ActiveMesh& crate = table.At(RowOf(level, "level01_statdest_crate2Shape"));
  const ActiveMesh& pinned = table.At(RowOf(level, "physcrate_pinned"));
  EXPECT_EQ(crate.object, nullptr);
  ASSERT_EQ(crate.pieces.size(), 2u);
  EXPECT_NEAR(crate.boundingRadius, std::sqrt(3.0f) / 2, 1e-5f) << "half the box's diagonal";
  EXPECT_NEAR(crate.centre.x, 0.5f, 1e-5f);
  ASSERT_TRUE(crate.body);
  EXPECT_TRUE(crate.body->GetWorld()) << "the placeholder stands in the kit world";
  EXPECT_EQ(crate.timeToRemove, -1.0f);
  // The pieces wait out of the level, their objects out of the kit world.
  for (const ActiveMesh::Part& piece : crate.pieces) {
    EXPECT_EQ(piece.mesh->GetWorld(), nullptr);
    ASSERT_NE(piece.mesh->GetPhysicsObject(), nullptr);
    EXPECT_FALSE(piece.mesh->GetPhysicsObject()->IsEnabled());
  }
  // The pinned crate's object waits behind its placeholder.
  ASSERT_NE(pinned.object, nullptr);
  EXPECT_FALSE(pinned.object->IsEnabled());
  EXPECT_TRUE(pinned.body && pinned.body->GetWorld());
  // Both pieces and the pinned crate have slots; the slot gives the entity.
  EXPECT_EQ(table.SlotCount(), 3);
  EXPECT_EQ(Physics(level).GetEntityByActiveMeshIndex(2), Mesh(level, "physcrate_pinned"));
  EXPECT_EQ(Physics(level).GetEntityByActiveMeshIndex(3), nullptr);
  EXPECT_EQ(Physics(level).GetEntityByActiveMeshIndex(-1), nullptr);
}

TEST_F(ActiveMeshesTest, PendingPiecesAreTakenFirstThenFromTheEndAndTheFirstPrefixWins) {
  World* level = MakeLevel({});
  ActiveMeshTable& table = Table(level);
  table.level = nullptr;
  std::vector<WorldMesh*> owned;
  const auto mesh = [&](const char* name) {
    owned.push_back(levelmesh::Box(name, Vector(0, 0, 0), Vector(1, 1, 1), false));
    return owned.back();
  };
  table.AddRecord(*mesh("a_statdest_rock"), nullptr, nullptr);
  table.AddRecord(*mesh("b_statdest_rockShape_big"), nullptr, nullptr);
  for (const char* piece : {"physdest_rock_P1", "physdest_rock_P2", "physdest_rock_P3",
                            "physdest_rock_big_P4", "stray", "physdest_rock_P5"})
    table.AddPendingPiece(*mesh(piece));
  table.AttachPendingPieces();
  std::vector<std::string> first, second;
  for (const ActiveMesh::Part& p : table.At(0).pieces) first.push_back(p.mesh->name.AsChar());
  for (const ActiveMesh::Part& p : table.At(1).pieces) second.push_back(p.mesh->name.AsChar());
  // Examined P1, P5, stray, P4, P3, P2; "physdest_rock_big_P4" holds both
  // prefixes and goes to the first record.
  EXPECT_EQ(first, (std::vector<std::string>{"physdest_rock_P1", "physdest_rock_P5",
                                             "physdest_rock_big_P4", "physdest_rock_P3",
                                             "physdest_rock_P2"}));
  EXPECT_TRUE(second.empty());
  EXPECT_EQ(table.PendingCount(), 0);
  EXPECT_EQ(table.IdCount(), 2);
  table.Clear();
  for (WorldMesh* m : owned) delete m;
}

// --- Setting off ------------------------------------------------------------------------

TEST_F(ActiveMeshesTest, APinnedMeshAtHalfTheRadiusGetsHalfTheForceAndNoPushAtTheRadius) {
  World* level = MakeLevel(kCrates);
  WorldMesh* pinned = Mesh(level, "physcrate_pinned");
  PhysicsObject* object = pinned->GetPhysicsObject();
  ASSERT_NE(object, nullptr);
  // Above the top face's centre: the nearest vertex (a top corner, at
  // distance d) is nearer than the box's centre.
  const Vector centre(5.5f, 3, 0.5f);
  float d = 0;
  Vector corner;
  ASSERT_TRUE(pinned->GetClosestPoint(centre, d, corner));
  ASSERT_NEAR(d, std::sqrt(4.5f), 1e-5f);
  const float strength = 4.0f * object->GetMass();

  struct Case {
    float radius;
    float share;  // of the strength, and of the speed
  };
  for (const Case c : {Case{2 * d, 0.5f}, Case{d, 0.0f}}) {
    SCOPED_TRACE(c.radius);
    World* fresh = c.share > 0 ? level : MakeLevel(kCrates);
    PhysicsObject* o = Mesh(fresh, "physcrate_pinned")->GetPhysicsObject();
    TakeScriptMessages();
    Physics(fresh).Explosion(centre, strength, c.radius, 7, 8, 10.0f);
    EXPECT_EQ(RowOf(fresh, "physcrate_pinned"), -1) << "set off";
    EXPECT_TRUE(o->IsEnabled());
    o->EffectForces();
    // The push from the centre through the corner, at the corner.
    EXPECT_NEAR(o->GetVel().Length(), 4.0f * c.share, 1e-3f);
    if (c.share > 0) {
      EXPECT_LT(o->GetVel().y, 0) << "away from the blast";
    }
    const std::vector<std::string> got = TakeScriptMessages();
    ASSERT_EQ(got.size(), 1u);
    const std::string expected = "EXPLOSION " + std::to_string(Mesh(fresh, "physcrate_pinned")->id);
    EXPECT_EQ(got[0].substr(0, expected.size()), expected);
    // Damage sin(share x pi / 2) x 10: 7.071 at half the radius, 0 at it.
    const std::string damage = got[0].substr(got[0].rfind(' ') + 1);
    EXPECT_NEAR(std::stof(damage), 10.0f * std::sin(c.share * 1.5707964f), 1e-3f) << got[0];
  }
}

// A pinned "autodelete" mesh, once set off, stays awake until it goes (its
// removal time drawn, 10 to 19 s without settings): at rest it neither
// falls asleep nor is put to sleep, where the same mesh without the tag
// sleeps within the kit's rest time.
TEST_F(ActiveMeshesTest, ASetOffAutodeleteMeshStaysAwakeUntilItGoes) {
  World* level = MakeLevel({{"physcrate_pinned", Vector(0, 0, 0), Vector(1, 1, 1), 5},
                            {"physcrate_pinned_autodelete", Vector(4, 0, 0), Vector(5, 1, 1), 5}});
  Physics(level).Explosion(Vector(2.5f, 0.5f, 0.5f), 1.0f, 4.0f, 0, 0, 0.0f);
  const struct {
    const char* name;
    bool awake;
  } cases[] = {{"physcrate_pinned", false}, {"physcrate_pinned_autodelete", true}};
  for (const auto& c : cases) {
    WorldMesh* mesh = Mesh(level, c.name);
    ASSERT_NE(mesh, nullptr) << c.name;
    ASSERT_EQ(RowOf(level, c.name), -1) << c.name << " set off";
    PhysicsObject* object = mesh->GetPhysicsObject();
    ASSERT_NE(object, nullptr);
    object->ZeroVelocity();
    object->ZeroAngularVelocity();
    if (c.awake) {
      EXPECT_GE(mesh->timeToDie, 10.0f);
      EXPECT_LT(mesh->timeToDie, 20.0f);
    } else {
      EXPECT_EQ(mesh->timeToDie, -1.0f);
    }
  }
  for (int tick = 0; tick < 5 * 60; ++tick) Physics(level).Tick(1.0f / 60);
  for (const auto& c : cases) {
    KitBody* body = Mesh(level, c.name)->GetPhysicsObject()->GetHavokBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->IsActive(), c.awake) << c.name;
    body->Deactivate();
    EXPECT_EQ(body->IsActive(), c.awake) << c.name << ", put to sleep";
  }
}

// The set-off "autodelete" mesh is still kept awake in the level a save
// loads it into; a record written before the object's flags held the
// switch (the bit clear) still loads, and the body may sleep again.
TEST_F(ActiveMeshesTest, ASetOffAutodeleteMeshIsKeptAwakeAfterALoad) {
  const std::vector<Part> parts = {{"physcrate_pinned_autodelete", Vector(4, 0, 0),
                                    Vector(5, 1, 1), 5}};
  World* played = MakeLevel(parts);
  Physics(played).Explosion(Vector(2.5f, 0.5f, 0.5f), 1.0f, 4.0f, 0, 0, 0.0f);
  ASSERT_TRUE(Mesh(played, parts[0].name)->GetPhysicsObject()->KeptAwake());
  const Bytes saved = Save(played);
  // The object's record: kind 7, its size, the record's tag, its flags.
  std::vector<size_t> flagsAt;
  for (size_t i = 0; i + 14 <= saved.size(); ++i) {
    uint32_t flags = 0;
    std::memcpy(&flags, &saved[i + 10], 4);
    if (saved[i] == 7 && !saved[i + 1] && !saved[i + 2] && !saved[i + 3] &&
        saved[i + 8] == 0x46 && saved[i + 9] == 0x5E && (flags & PhysicsObject::kNeverSleeps))
      flagsAt.push_back(i + 10);
  }
  ASSERT_EQ(flagsAt.size(), 1u);
  Bytes older = saved;
  older[flagsAt[0] + 1] &= uint8_t(~(PhysicsObject::kNeverSleeps >> 8));

  const struct {
    const char* what;
    const Bytes& bytes;
    bool awake;
  } cases[] = {{"this save", saved, true}, {"a save without the switch", older, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    World* loaded = MakeLevel(parts);
    ASSERT_TRUE(Load(loaded, c.bytes));
    PhysicsObject* object = Mesh(loaded, parts[0].name)->GetPhysicsObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->KeptAwake(), c.awake);
    KitBody* body = object->GetHavokBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->NeverSleeps(), c.awake);
    object->ZeroVelocity();
    object->ZeroAngularVelocity();
    for (int tick = 0; tick < 5 * 60; ++tick) Physics(loaded).Tick(1.0f / 60);
    EXPECT_EQ(body->IsActive(), c.awake);
    // Saved again, the record says the same.
    const Bytes again = Save(loaded);
    EXPECT_EQ(again.size(), saved.size());
    uint32_t flags = 0;
    std::memcpy(&flags, &again[flagsAt[0]], 4);
    EXPECT_EQ((flags & PhysicsObject::kNeverSleeps) != 0, c.awake);
  }
}

TEST_F(ActiveMeshesTest, ObjectsAreToldFirstThenPinnedMeshesAndExplodeMeshOnlyWithCallbacks) {
  for (const bool callbacks : {true, false}) {
    SCOPED_TRACE(callbacks);
    World* level = MakeLevel(kCrates);
    PhysicsWorld& world = Physics(level);
    if (callbacks)
      world.ActiveMeshGroupSetActivationSettings(4, true, 0.6f, 8, 150, 5000, 0, 10, 0);
    // An ordinary object between the crates.
    auto* ball = new Entity;
    level->AddEntity(ball);
    PhysicsObject* ballObject = world.CreatePhysicsObject(
        Vector(3, 0.5f, 0.5f), Quaternion(1, 0, 0, 0), 1, ball, 0.2f, -1, false);
    ball->SetPhysicsObject(ballObject);
    TakeScriptMessages();
    world.Explosion(Vector(3, 0.5f, 0.5f), 100, 10, 1, 2, 5);
    std::vector<std::string> got = TakeScriptMessages();
    std::vector<std::string> heads;
    for (const std::string& m : got) heads.push_back(m.substr(0, m.find(' ', m.find(' ') + 1)));
    std::vector<std::string> expected = {"EXPLOSION " + std::to_string(ball->id)};
    // Table order: the crate first, then the pinned crate.
    if (callbacks) expected.push_back("EXPLODEMESH 4");
    expected.push_back("EXPLOSION " + std::to_string(Mesh(level, "physcrate_pinned")->id));
    EXPECT_EQ(heads, expected);
    if (callbacks) {
      EXPECT_EQ(got[1], "EXPLODEMESH 4 3 0.5 0.5");
    }
    // The crate left the level for its pieces, which move away.
    EXPECT_EQ(Table(level).Count(), 0);
    WorldMesh* crate = Mesh(level, "level01_statdest_crate2Shape");
    EXPECT_EQ(crate->GetWorld(), nullptr);
    for (const char* name : {"physdest_crate2_part01", "physdest_crate2_part02"}) {
      WorldMesh* piece = Mesh(level, name);
      ASSERT_NE(piece, nullptr);
      EXPECT_EQ(piece->GetWorld(), level);
      EXPECT_TRUE(piece->GetPhysicsObject()->IsEnabled());
      // Without settings, 10 to 19 seconds; the group's own is 10.
      EXPECT_GE(piece->timeToDie, 10.0f);
      EXPECT_LT(piece->timeToDie, callbacks ? 10.001f : 20.0f);
      piece->GetPhysicsObject()->EffectForces();
      EXPECT_LT(piece->GetPhysicsObject()->GetVel().x, 0) << name << " flies away from x = 3";
    }
  }
}

TEST_F(ActiveMeshesTest, SettingOffSpreadsThroughBoxesTouchingWithinTheTolerance) {
  // A is reached by the blast; B lies 0.004 from A (touching), C 0.01 from
  // B (not touching).
  const std::vector<Part> row = {{"a_statdest_w", Vector(0, 0, 0), Vector(1, 1, 1), 1},
                                 {"b_statdest_w", Vector(1.004f, 0, 0), Vector(2, 1, 1), 2},
                                 {"c_statdest_w", Vector(2.01f, 0, 0), Vector(3, 1, 1), 2}};
  const Vector blast(-1, 0.5f, 0.5f);
  struct Case {
    const char* what;
    void (*prepare)(PhysicsWorld&);
    std::vector<const char*> left;
  };
  const Case cases[] = {
      {"spreads to the touching box only", [](PhysicsWorld&) {}, {"c_statdest_w"}},
      {"A does not spread",
       [](PhysicsWorld& w) { w.ActiveMeshGroupRecurrentActivationEnable(1, false); },
       {"b_statdest_w", "c_statdest_w"}},
      {"B is disabled",
       [](PhysicsWorld& w) { w.ActiveMeshGroupEnable(2, false); },
       {"b_statdest_w", "c_statdest_w"}},
      {"out of the horizontal reach",
       [](PhysicsWorld& w) { w.SetActiveMeshMaxRecursiveActivationDistance(-5); },
       {"b_statdest_w", "c_statdest_w"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World* level = MakeLevel(row);
    c.prepare(Physics(level));
    Physics(level).Explosion(blast, 10, 1, 0, 0, 0);
    std::vector<std::string> left;
    for (int i = 0; i < Table(level).Count(); ++i)
      left.push_back(Table(level).At(i).mesh->name.AsChar());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, std::vector<std::string>(c.left.begin(), c.left.end()));
  }
  // A group's own activation sets off a disabled group, and spreads.
  World* level = MakeLevel(row);
  Physics(level).ActiveMeshGroupEnable(1, false);
  Physics(level).Explosion(blast, 10, 1, 0, 0, 0);
  EXPECT_EQ(Table(level).Count(), 3) << "a disabled record is never set off by explosions";
  Physics(level).ActiveMeshGroupActivate(1);
  ASSERT_EQ(Table(level).Count(), 1);
  EXPECT_STREQ(Table(level).At(0).mesh->name.AsChar(), "c_statdest_w");

  // A chain listed from its far end is followed to its end: a box set off
  // reaches those listed before it in the next round, those after it in
  // the same one.
  World* chain = MakeLevel({{"d_statdest_w", Vector(3, 0, 0), Vector(4, 1, 1), 1},
                            {"c_statdest_w", Vector(2, 0, 0), Vector(3, 1, 1), 1},
                            {"b_statdest_w", Vector(1, 0, 0), Vector(2, 1, 1), 1},
                            {"a_statdest_w", Vector(0, 0, 0), Vector(1, 1, 1), 1}});
  Physics(chain).Explosion(blast, 10, 1, 0, 0, 0);
  EXPECT_EQ(Table(chain).Count(), 0);
}

TEST_F(ActiveMeshesTest, AMeshDeletedByAScriptHearingOfTheBlastIsNeverFollowed) {
  World* level = MakeLevel(kCrates);
  PhysicsWorld& world = Physics(level);
  auto* ball = new Entity;
  level->AddEntity(ball);
  ball->SetPhysicsObject(world.CreatePhysicsObject(Vector(3, 0.5f, 0.5f), Quaternion(1, 0, 0, 0), 1,
                                                   ball, 0.2f, -1, false));
  // Hearing of the ball, the script deletes the pinned crate and a piece.
  GScript.DoString(
      "local record = Game_GetMsg "
      "function Game_GetMsg(m, id, ...) record(m, id, ...) "
      "if m == 'EXPLOSION' and id == %d then DeleteEntityById(%d) DeleteEntityById(%d) end end",
      ball->id, Mesh(level, "physcrate_pinned")->id, Mesh(level, "physdest_crate2_part01")->id);
  TakeScriptMessages();
  world.Explosion(Vector(3, 0.5f, 0.5f), 100, 10, 1, 2, 5);
  const std::vector<std::string> got = TakeScriptMessages();
  ASSERT_EQ(got.size(), 1u) << "the deleted crate is named in no message";
  EXPECT_EQ(Table(level).Count(), 0);
  EXPECT_EQ(Mesh(level, "physdest_crate2_part02")->GetWorld(), level);
}

// --- Groups and removal -------------------------------------------------------------------

TEST_F(ActiveMeshesTest, SettingsSetTwiceLeaveOneEntryAndStaticBodiesFollowTheirGroup) {
  World* level = MakeLevel(kCrates);
  PhysicsWorld& world = Physics(level);
  world.ActiveMeshGroupSetActivationSettings(4, true, 1, 2, 3, 4, 5, 6, 7);
  world.ActiveMeshGroupSetActivationSettings(4, false, 7, 6, 5, 4, 3, 2, 1);
  ASSERT_EQ(Table(level).AllSettings().size(), 1u);
  const ActivationSettings* s = Table(level).Settings(4);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->callbacks);
  EXPECT_EQ(s->messageInterval, 7);
  EXPECT_EQ(s->autoDeleteSpread, 1);

  const ActiveMesh& crate = Table(level).At(RowOf(level, "level01_statdest_crate2Shape"));
  world.ActiveMeshGroupStaticMeshEnable(4, false);
  EXPECT_FALSE(crate.body->GetWorld());
  world.ActiveMeshGroupSetCollisionGroup(4, 9);
  EXPECT_EQ(crate.body->GetFilterWord() & 31, 9u);
  world.ActiveMeshGroupStaticMeshEnable(4, true);
  EXPECT_TRUE(crate.body->GetWorld());
}

TEST_F(ActiveMeshesTest, TimersCountTheTimeThatPassedAndZeroRemovesAtOnce) {
  World* level = MakeLevel(kCrates);
  PhysicsWorld& world = Physics(level);
  WorldMesh* crate = Mesh(level, "level01_statdest_crate2Shape");
  KitBody* placeholder = Table(level).At(RowOf(level, crate->name.AsChar())).body.Get();
  world.ActiveMeshGroupSetTimeToRemove(4, 2.0f, 0.0f);
  // Checks once more than a second has gathered (at 1.5 s and 3 s),
  // reducing by all of it: gone at the second check.
  for (int i = 0; i < 3; ++i) world.Tick(0.5f);
  EXPECT_NE(RowOf(level, crate->name.AsChar()), -1) << "0.5 s left";
  for (int i = 0; i < 3; ++i) world.Tick(0.5f);
  EXPECT_EQ(RowOf(level, crate->name.AsChar()), -1);
  EXPECT_FALSE(placeholder->GetWorld());
  EXPECT_TRUE(crate->flags & kEntityHidden);
  EXPECT_EQ(Mesh(level, "physdest_crate2_part01"), nullptr) << "pieces deleted with it";

  // A negative time is removed at the next check; time 0 at once.
  world.ActiveMeshGroupSetTimeToRemove(5, -3.0f, 0.0f);
  EXPECT_EQ(Table(level).At(0).timeToRemove, 1e-8f);
  world.Tick(0.6f);
  EXPECT_EQ(Table(level).Count(), 1);
  world.Tick(0.6f);
  EXPECT_EQ(Table(level).Count(), 0);

  World* other = MakeLevel(kCrates);
  WorldMesh* pinned = Mesh(other, "physcrate_pinned");
  ASSERT_NE(pinned->GetPhysicsObject(), nullptr);
  Physics(other).ActiveMeshGroupSetTimeToRemove(5, 0.0f, 3.0f);
  EXPECT_EQ(Table(other).Count(), 1);
  EXPECT_EQ(pinned->GetPhysicsObject(), nullptr) << "its object deleted";
  EXPECT_EQ(Table(other).SlotAt(2), nullptr) << "and its slot emptied";
  // Spread keeps each timer within time +- spread.
  Physics(other).ActiveMeshGroupSetTimeToRemove(4, 5.0f, 1.0f);
  EXPECT_GE(Table(other).At(0).timeToRemove, 4.0f);
  EXPECT_LE(Table(other).At(0).timeToRemove, 6.0f);
}

// --- Save games -------------------------------------------------------------------------

TEST_F(ActiveMeshesTest, ASaveTakenAfterTheCrateBrokeLoadsBackBroken) {
  World* played = MakeLevel(kCrates);
  Physics(played).ActiveMeshGroupSetActivationSettings(9, true, 1, 2, 3, 4, 5, 6, 7);
  Physics(played).ActiveMeshGroupSetActivationSettings(4, false, 1, 2, 3, 4, 5, 6, 7);
  Physics(played).ActiveMeshGroupEnable(5, false);
  Physics(played).Explosion(Vector(0.5f, 2, 0.5f), 50, 3, 0, 0, 0);
  ASSERT_EQ(Table(played).Count(), 1) << "the crate broke; the pinned one is disabled";
  for (int i = 0; i < 10; ++i) Physics(played).Tick(0.05f);
  const Vector piecePlace =
      Mesh(played, "physdest_crate2_part01")->GetPhysicsObject()->GetPosition();
  const Bytes saved = Save(played);

  World* loaded = MakeLevel(kCrates);
  ASSERT_TRUE(Load(loaded, saved));
  // Settings in group order.
  ASSERT_EQ(Table(loaded).AllSettings().size(), 2u);
  EXPECT_EQ(Table(loaded).AllSettings().begin()->first, 4);
  // The crate's record is gone, the crate out of the level and its
  // placeholder out of the kit world; its pieces are back in play where
  // they were.
  ASSERT_EQ(Table(loaded).Count(), 1);
  EXPECT_EQ(Table(loaded).At(0).flags, ActiveMesh::kDisabled);
  WorldMesh* crate = Mesh(loaded, "level01_statdest_crate2Shape");
  EXPECT_EQ(crate->GetWorld(), nullptr);
  EXPECT_FALSE(Physics(loaded).Impl().FindStaticMeshBody(crate, false)->GetWorld());
  for (const char* name : {"physdest_crate2_part01", "physdest_crate2_part02"}) {
    WorldMesh* piece = Mesh(loaded, name);
    EXPECT_EQ(piece->GetWorld(), loaded) << name;
    EXPECT_TRUE(piece->GetPhysicsObject()->IsEnabled()) << name;
    EXPECT_EQ(piece->timeToDie, Mesh(played, name)->timeToDie) << name;
  }
  EXPECT_NEAR(
      (Mesh(loaded, "physdest_crate2_part01")->GetPhysicsObject()->GetPosition() - piecePlace)
          .Length(),
      0, 0.05f);
  // The same save again reads the same.
  EXPECT_EQ(Save(loaded).size(), saved.size());
}

TEST_F(ActiveMeshesTest, ARecordOfAnotherLevelIsRefusedBeforeItsRecordsChange) {
  World* played = MakeLevel(kCrates);
  Physics(played).ActiveMeshGroupSetTimeToRemove(4, 30.0f, 0.0f);
  const Bytes saved = Save(played);
  // The ids' part is the last: count, then per id a byte and, when
  // present, id, two flags and the timer (10 bytes).
  const size_t ids = saved.size() - 4 - 2 * 11;
  int32_t count = 0;
  std::memcpy(&count, &saved[ids], 4);
  ASSERT_EQ(count, 2);
  const auto altered = [&](size_t at, std::vector<unsigned char> bytes) {
    Bytes b = saved;
    for (size_t i = 0; i < bytes.size(); ++i) b[at + i] = bytes[i];
    return b;
  };
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"one id more", altered(ids, {3, 0, 0, 0})},
      {"an id out of order", altered(ids + 5, {1, 0, 0, 0})},
      {"a flag that is no bool", altered(ids + 9, {2})},
      {"cut short", Bytes(saved.begin(), saved.end() - 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    World* level = MakeLevel(kCrates);
    EXPECT_FALSE(Load(level, c.bytes));
    ASSERT_EQ(Table(level).Count(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Table(level).At(i).timeToRemove, -1.0f);
  }
  World* level = MakeLevel(kCrates);
  EXPECT_TRUE(Load(level, saved));
  EXPECT_EQ(Table(level).At(0).timeToRemove, 30.0f);
}

}  // namespace
