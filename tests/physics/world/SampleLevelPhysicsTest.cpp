#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/base/EngineRand.h"
#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "core/system/diagnostics/EngineLog.h"
#include "physics/character/MPPlayerController.h"
#include "physics/collide/RayCollectors.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/object/MPMissileController.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "physicskit/CollisionGroups.h"
#include "system/ORVSystem.h"
#include "system/links/EngineLinks.h"
#include "system/links/GameWorldLink.h"
#include "tests/support/SampleGameTree.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"
#include "world/registry/WorldPhysicsLink.h"

namespace {

// The sample level loaded as the engine's start-up loads it ("+map"), in a
// game tree of its own: its fixed meshes become fixed bodies, their trees
// are written to the cache on the first load and read back on the second,
// and a ball dropped into the hall lands on its floor.
TEST(SampleLevelPhysics, TheLevelStandsInItsPhysicsWorldAndItsTreesAreCached) {
  SampleGameTree tree;
  ASSERT_TRUE(tree.ready) << "the build writes the sample level";

  PhysicsEngine engine;
  engine.Init();
  int fixedBodies = 0;
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    World world;
    GameWorldLink()->LoadLevel(&world, "../Data/maps/tworooms.mpk");
    PhysicsWorld* physics = world.GetPhysicsWorld();
    ASSERT_NE(physics, nullptr);
    EXPECT_FALSE(physics->IsPaused()) << "started once the level stands";
    PhysicsWorldImpl& impl = physics->Impl();
    EXPECT_GT(impl.StaticMeshCount(), 3);
    if (load == 0) {
      fixedBodies = impl.StaticMeshCount();
      EXPECT_EQ(impl.treesBuilt, fixedBodies);
      EXPECT_EQ(impl.treesCached, 0);
    } else {
      EXPECT_EQ(impl.StaticMeshCount(), fixedBodies);
      EXPECT_EQ(impl.treesBuilt, 0) << "every tree comes from the cache";
      EXPECT_EQ(impl.treesCached, fixedBodies);
    }
    EXPECT_TRUE(GFileMan.TestDirectory("../Data/Maps/MOPPCode/tworooms.mpk"));
    // The bar across the doorway is a barrier that line traces skip.
    int barriers = 0;
    for (int i = 0; i < impl.StaticMeshCount(); ++i)
      if ((impl.StaticMeshAt(i).GetFilterWord() & 31) == 22) {
        ++barriers;
        EXPECT_TRUE(HasBodyProperty(impl.StaticMeshAt(i), BodyPropertyKey::NoLineTrace));
      }
    EXPECT_EQ(barriers, 1);

    Vector offset;
    KitRef<KitBody> ball = impl.CreateObjectBody(offset, 1.0f, 1, -1);
    KitTransform place;
    place.translation = Vector(2, 2.5f, 2);
    ball->SetTransform(place);
    impl.GetKitWorld().AddBody(*ball);
    for (int i = 0; i < 180; ++i) impl.StepKit(1.0f / 60);
    EXPECT_NEAR(ball->GetPosition().y, 1.1f, 0.1f) << "on the hall's floor";
    impl.GetKitWorld().RemoveBody(*ball);
  }

  // The level file made newer than its cache: the next load empties the
  // level's cache folder and builds every tree again (the level's time is
  // read again for each load).
  const char* stale = "../Data/Maps/MOPPCode/tworooms.mpk/stale1.mopp";
  GFile* file = GFileMan.CreateFileWriter(stale);
  ASSERT_NE(file, nullptr);
  file->Write("x", 1);
  GFileMan.Close(file);
  const time_t later = time(nullptr) + 3600;
  const utimbuf times{later, later};
  ASSERT_EQ(utime("../data/maps/tworooms.mpk", &times), 0);
  World world;
  GameWorldLink()->LoadLevel(&world, "../Data/maps/tworooms.mpk");
  ASSERT_NE(world.GetPhysicsWorld(), nullptr);
  const PhysicsWorldImpl& impl = world.GetPhysicsWorld()->Impl();
  EXPECT_EQ(impl.treesBuilt, fixedBodies);
  EXPECT_EQ(impl.treesCached, 0);
  EXPECT_FALSE(GFileMan.FileExist(stale));
}

// What a level's physics world holds and answers, line by line: each
// fixed body (its mesh, group, friction, restitution, bounds, whether it is
// in the kit world), the bodies in the kit world, line traces across the
// level from above and from the side, and the bodies in boxes tiling it.
std::string MeshNameOf(const KitBody* body) {
  const auto* owner =
      reinterpret_cast<Entity*>(body ? GetBodyProperty(*body, BodyPropertyKey::Entity) : 0);
  const WorldMesh* mesh = owner ? owner->AsMesh() : nullptr;
  return mesh ? mesh->name.AsChar() : owner ? "an entity" : "-";
}

std::vector<std::string> PictureOf(World& world) {
  std::vector<std::string> lines;
  PhysicsWorld* physics = world.GetPhysicsWorld();
  if (!physics) return lines;
  const PhysicsWorldImpl& impl = physics->Impl();
  char line[512];
  KitAabb level{Vector(1e9f, 1e9f, 1e9f), Vector(-1e9f, -1e9f, -1e9f)};
  for (int i = 0; i < impl.StaticMeshCount(); ++i) {
    const KitBody& body = impl.StaticMeshAt(i);
    const KitAabb box = body.GetAabb();
    std::snprintf(line, sizeof line,
                  "body %s group %u friction %g restitution %g %s %g %g %g %g %g %g",
                  MeshNameOf(&body).c_str(), body.GetFilterWord(), body.GetFriction(),
                  body.GetRestitution(), body.GetWorld() ? "in" : "out", box.min.x, box.min.y,
                  box.min.z, box.max.x, box.max.y, box.max.z);
    lines.push_back(line);
    level.min = Vector(std::min(level.min.x, box.min.x), std::min(level.min.y, box.min.y),
                       std::min(level.min.z, box.min.z));
    level.max = Vector(std::max(level.max.x, box.max.x), std::max(level.max.y, box.max.y),
                       std::max(level.max.z, box.max.z));
  }
  lines.push_back("kit bodies " + std::to_string(impl.GetKitWorld().GetBodyCount()));
  constexpr int kSteps = 24;
  const Vector size = level.max - level.min;
  for (int i = 0; i <= kSteps; ++i)
    for (int j = 0; j <= kSteps; ++j) {
      const float u = float(i) / kSteps, v = float(j) / kSteps;
      const Vector down(level.min.x + u * size.x, level.max.y + 1, level.min.z + v * size.z);
      const Vector across(level.min.x - 1, level.min.y + v * size.y, level.min.z + u * size.z);
      for (const auto& [from, to] : {std::pair{down, down + Vector(0.3f, -size.y - 2, -0.2f)},
                                     std::pair{across, across + Vector(size.x + 2, 0.1f, 0.2f)}}) {
        HitData hit;
        if (physics->LineTrace(from, to, hit))
          std::snprintf(line, sizeof line, "trace %d %d: %s %g at %g %g %g facing %g %g %g", i, j,
                        MeshNameOf(hit.body).c_str(), hit.distance, hit.point.x, hit.point.y,
                        hit.point.z, hit.normal.x, hit.normal.y, hit.normal.z);
        else
          std::snprintf(line, sizeof line, "trace %d %d: nothing", i, j);
        lines.push_back(line);
      }
    }
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      KitAabb tile;
      tile.min = level.min + Vector(size.x * float(i) / 6, 0, size.z * float(j) / 6);
      tile.max = tile.min + Vector(size.x / 6, size.y, size.z / 6);
      std::vector<KitBody*> found;
      impl.GetKitWorld().QueryAabb(tile, found);
      std::vector<std::string> names;
      for (const KitBody* body : found) names.push_back(MeshNameOf(body));
      std::sort(names.begin(), names.end());
      std::string text = "tile " + std::to_string(i) + " " + std::to_string(j) + ":";
      for (const std::string& name : names) text += " " + name;
      lines.push_back(text);
    }
  return lines;
}

// The sample level loaded with no cache, with the cache its first load
// wrote, and with that cache damaged in its middle (some trees rebuilt)
// gives one world: the same bodies, shapes and answers.
TEST(SampleLevelPhysics, ALevelLoadedWithOrWithoutItsCacheIsTheSameWorld) {
  SampleGameTree tree;
  ASSERT_TRUE(tree.ready) << "the build writes the sample level";
  PhysicsEngine engine;
  engine.Init();
  const auto load = [&](int built, int cached) {
    World world;
    GameWorldLink()->LoadLevel(&world, "../Data/maps/tworooms.mpk");
    EXPECT_NE(world.GetPhysicsWorld(), nullptr);
    if (!world.GetPhysicsWorld()) return std::vector<std::string>{};
    const PhysicsWorldImpl& impl = world.GetPhysicsWorld()->Impl();
    if (built >= 0) {
      EXPECT_EQ(impl.treesBuilt, built);
    }
    if (cached >= 0) {
      EXPECT_EQ(impl.treesCached, cached);
    }
    return PictureOf(world);
  };
  const std::vector<std::string> cold = load(-1, 0);
  ASSERT_GT(cold.size(), 600u);
  int fixed = 0;
  for (const std::string& line : cold) fixed += line.rfind("body ", 0) == 0 ? 1 : 0;
  int hits = 0;
  for (const std::string& line : cold) hits += line.find(": nothing") == std::string::npos ? 1 : 0;
  EXPECT_GT(hits, 400) << "the traces meet the level";
  EXPECT_EQ(load(0, fixed), cold) << "every tree from the cache";

  const std::string file = tree.tree / "data/maps/MOPPCode/tworooms.mpk/level.vxc";
  std::string bytes = TempFolder::Read(file);
  ASSERT_GT(bytes.size(), 1000u);
  for (size_t at = bytes.size() / 2; at < bytes.size() / 2 + 64; ++at) bytes[at] = char(~bytes[at]);
  tree.tree.Write("data/maps/MOPPCode/tworooms.mpk/level.vxc", bytes);
  std::vector<std::string> damaged;
  {
    World world;
    GameWorldLink()->LoadLevel(&world, "../Data/maps/tworooms.mpk");
    ASSERT_NE(world.GetPhysicsWorld(), nullptr);
    const PhysicsWorldImpl& impl = world.GetPhysicsWorld()->Impl();
    EXPECT_GE(impl.treesBuilt, 1);
    EXPECT_LT(impl.treesBuilt, fixed) << "only the trees the damage spoiled";
    damaged = PictureOf(world);
  }
  EXPECT_EQ(damaged, cold);
  EXPECT_EQ(load(0, fixed), cold) << "written whole again";
}

// The level's pack written again with its hall floor raised: within the
// second its cache was written (the times alike, so the cache is not stale)
// the raised floor finds no tree of its own and only it is built; a pack
// newer than the cache has every tree built. Either way the floor stands
// where the pack now puts it.
TEST(SampleLevelPhysics, AChangedLevelGetsTreesOfItsOwnMeshes) {
  SampleGameTree tree;
  ASSERT_TRUE(tree.ready) << "the build writes the sample level";
  PhysicsEngine engine;
  engine.Init();
  const char* pack = "../Data/maps/tworooms.mpk";
  const Vector above(2, 2.5f, 2);
  std::string floorName;
  // The pack written through the engine's writer, with the floor raised by
  // rise.
  const auto write = [&](float rise) {
    World level;
    level.LoadMeshPak(pack);
    DynamicArray<WorldMesh*> meshes;
    const DynamicArray<Entity*>& table = *level.KindTable(kEntityMesh);
    for (int i = 0; i < table.Size(); ++i) {
      const WorldMesh* from = table[i] ? table[i]->AsMesh() : nullptr;
      if (!from) continue;
      WorldMesh* mesh = new WorldMesh(*from);
      mesh->indices = from->indices;
      if (floorName == mesh->name.AsChar())
        for (int v = 0; v < mesh->vertices.Size(); ++v) mesh->vertices[v].position.y += rise;
      mesh->RecomputeBox();
      meshes.Add(mesh);
    }
    ASSERT_EQ(World::SaveMeshPakArray("../data/maps/tworooms.mpk", meshes), 1);
    for (int i = 0; i < meshes.Size(); ++i) delete meshes[i];
  };
  // The height of the floor under `above` after a load that built and took
  // from the cache so many trees (-1: any); fixed counts the fixed bodies.
  const auto floorHeight = [&](int built, int cached, int* fixed = nullptr) {
    World world;
    GameWorldLink()->LoadLevel(&world, pack);
    EXPECT_NE(world.GetPhysicsWorld(), nullptr);
    if (!world.GetPhysicsWorld()) return 0.0f;
    const PhysicsWorldImpl& impl = world.GetPhysicsWorld()->Impl();
    if (built >= 0) {
      EXPECT_EQ(impl.treesBuilt, built);
    }
    if (cached >= 0) {
      EXPECT_EQ(impl.treesCached, cached);
    }
    if (fixed) *fixed = impl.StaticMeshCount();
    HitData hit;
    EXPECT_TRUE(world.GetPhysicsWorld()->LineTrace(above, above - Vector(0, 5, 0), hit));
    if (floorName.empty()) floorName = MeshNameOf(hit.body);
    EXPECT_EQ(MeshNameOf(hit.body), floorName);
    return hit.point.y;
  };
  floorHeight(-1, 0);
  ASSERT_FALSE(floorName.empty());
  write(0.0f);  // the same level through the same writer
  const std::string level = tree.tree / "data/maps/tworooms.mpk";
  const std::string cache = tree.tree / "data/maps/MOPPCode/tworooms.mpk/level.vxc";
  struct stat st;
  ASSERT_EQ(stat(cache.c_str(), &st), 0);
  const timespec written[2] = {st.st_mtim, st.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, level.c_str(), written, 0), 0);
  int fixed = 0;
  const float ground = floorHeight(0, -1, &fixed);

  write(0.5f);
  ASSERT_EQ(utimensat(AT_FDCWD, level.c_str(), written, 0), 0);
  EXPECT_NEAR(floorHeight(1, fixed - 1), ground + 0.5f, 1e-4f);

  const time_t later = time(nullptr) + 3600;
  const utimbuf times{later, later};
  ASSERT_EQ(utime(level.c_str(), &times), 0);
  EXPECT_NEAR(floorHeight(fixed, 0), ground + 0.5f, 1e-4f);
}

// The hall's floor under a point, found by a line trace down.
WorldMesh* FloorUnder(World& world, const Vector& at) {
  Entity* hit = GetWorldPhysicsLink().LineTraceEntity(world, at, at - Vector(0, 5, 0));
  return hit ? hit->AsMesh() : nullptr;
}

int FixedBodiesInTheKitWorld(const PhysicsWorldImpl& impl) {
  int in = 0;
  for (int i = 0; i < impl.StaticMeshCount(); ++i) in += impl.StaticMeshAt(i).GetWorld() ? 1 : 0;
  return in;
}

// A level mesh deleted by the scripts takes its fixed body out of the
// physics world: nothing stands on the freed floor and no trace names it
// (its body stays listed, so a save's entries keep their order).
TEST(SampleLevelPhysics, ADeletedLevelMeshTakesItsFixedBodyOutOfThePhysicsWorld) {
  SampleGameTree tree;
  ASSERT_TRUE(tree.ready) << "the build writes the sample level";
  PhysicsEngine engine;
  engine.Init();
  World world;
  GameWorldLink()->LoadLevel(&world, "../Data/maps/tworooms.mpk");
  ASSERT_NE(world.GetPhysicsWorld(), nullptr);
  PhysicsWorldImpl& impl = world.GetPhysicsWorld()->Impl();
  const Vector above(2, 2.5f, 2);
  WorldMesh* floor = FloorUnder(world, above);
  ASSERT_NE(floor, nullptr);
  const int listed = impl.StaticMeshCount();
  const int inWorld = FixedBodiesInTheKitWorld(impl);

  world.DeleteEntity(floor);
  EXPECT_EQ(impl.StaticMeshCount(), listed);
  EXPECT_EQ(FixedBodiesInTheKitWorld(impl), inWorld - 1);
  EXPECT_EQ(FloorUnder(world, above), nullptr);
  Vector offset;
  KitRef<KitBody> ball = impl.CreateObjectBody(offset, 1.0f, 1, -1);
  KitTransform place;
  place.translation = above;
  ball->SetTransform(place);
  impl.GetKitWorld().AddBody(*ball);
  for (int i = 0; i < 60; ++i) impl.StepKit(1.0f / 60);
  EXPECT_LT(ball->GetPosition().y, 0.5f) << "falls through where the floor was";
  impl.GetKitWorld().RemoveBody(*ball);
  // A save written now has an entry for the body and loads back.
  GMemFile file;
  ASSERT_TRUE(file.OpenGrowable("physics", "", nullptr));
  ASSERT_TRUE(world.GetPhysicsWorld()->SavePhysicsWorld(&file));
  file.Seek(0, SEEK_SET);
  EXPECT_TRUE(world.GetPhysicsWorld()->LoadPhysicsWorld(&file));
  EXPECT_EQ(FixedBodiesInTheKitWorld(impl), inWorld - 1);
}

// A save's fixed-body entries give their meshes only the switches play
// changes: an entry carrying the run-time flag (which the release of
// run-time entities would delete the mesh for) or render bits leaves the
// mesh's own; an entry whose mesh differs in what the map pack gave it was
// saved on another level and refuses the section before anything changes.
TEST(SampleLevelPhysics, ASavesFixedBodyEntriesRestoreOnlyWhatPlayChanges) {
  SampleGameTree tree;
  ASSERT_TRUE(tree.ready) << "the build writes the sample level";
  PhysicsEngine engine;
  engine.Init();
  World world;
  GameWorldLink()->LoadLevel(&world, "../Data/maps/tworooms.mpk");
  PhysicsWorld* physics = world.GetPhysicsWorld();
  ASSERT_NE(physics, nullptr);
  PhysicsWorldImpl& impl = physics->Impl();
  WorldMesh* floor = FloorUnder(world, Vector(2, 2.5f, 2));
  ASSERT_NE(floor, nullptr);
  const KitBody* floorBody = impl.FindStaticMeshBody(floor, true);
  int entry = -1;
  for (int i = 0; i < impl.StaticMeshCount(); ++i)
    if (&impl.StaticMeshAt(i) == floorBody) entry = i;
  ASSERT_GE(entry, 0);
  const int32_t floorId = floor->id;
  const uint32_t own = floor->flags;
  ASSERT_EQ(own & (kEntityHidden | kEntityMadeAtRunTime | kMeshWater), 0u);

  floor->flags |= kEntityHidden;
  GMemFile saved;
  ASSERT_TRUE(saved.OpenGrowable("physics", "", nullptr));
  ASSERT_TRUE(physics->SavePhysicsWorld(&saved));
  GMemFile settings;
  ASSERT_TRUE(settings.OpenGrowable("settings", "", nullptr));
  ASSERT_TRUE(impl.ActiveMeshes().SaveSettings(&settings));
  // Token, settings, count, then 11 bytes an entry: group, flags, ...
  const size_t flagsAt = 2 + size_t(settings.GetSize()) + 4 + size_t(entry) * 11 + 1;
  const std::vector<unsigned char> bytes(saved.GetPtr(), saved.GetPtr() + saved.GetSize());

  const struct {
    const char* what;
    uint32_t set, clear;
    bool loads;
  } cases[] = {{"as saved", 0, 0, true},
               {"with the run-time flag", kEntityMadeAtRunTime, 0, true},
               {"with render bits", kMeshBuffersNotReady | kMeshStreamFromTangents, 0, true},
               {"of a water mesh", kMeshWater, 0, false},
               {"of a mesh without collision", kMeshNoCollision, 0, false},
               {"of a movable mesh", kMeshPhysical | kMeshDynamic, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    floor->flags = own;
    std::vector<unsigned char> changed = bytes;
    uint32_t flags = 0;
    std::memcpy(&flags, &changed[flagsAt], 4);
    ASSERT_EQ(flags & kEntityHidden, uint32_t(kEntityHidden));
    flags = (flags | c.set) & ~c.clear;
    std::memcpy(&changed[flagsAt], &flags, 4);
    GMemFile file;
    ASSERT_TRUE(file.Open(changed.data(), long(changed.size()), false));
    // The check a load makes first gives the same answer and changes
    // nothing.
    EXPECT_EQ(physics->LoadPhysicsWorld(&file, RecordPass::kCheck), c.loads);
    EXPECT_EQ(floor->flags, own);
    file.Seek(0, SEEK_SET);
    EXPECT_EQ(physics->LoadPhysicsWorld(&file), c.loads);
    EXPECT_EQ(floor->flags, c.loads ? own | kEntityHidden : own);
  }
  // The floor stays the level's own: releasing what was made at run time
  // leaves it.
  world.ReleaseWithoutMap();
  EXPECT_EQ(world.GetEntityByIndex(floorId), floor);
}

// Missiles in a multiplayer state in the sample level, as PO_SetMissile
// gives them: the physics world's fixed steps fly them; one that stops on
// hits stops at the wall between the rooms, a bouncing one stays in the
// hall, and two worlds loaded apart fly them to the same bits.
// The engine told it is a server, and the physics engine, while it lives
// (the engine before it is back after).
struct ServerPhysics {
  ORVSystem system;
  ORVSystem* previous = GEngine;
  PhysicsEngine engine;
  ServerPhysics() {
    GEngine = &system;
    system.state = kStateServer;
    engine.Init();
  }
  ~ServerPhysics() { GEngine = previous; }
  ServerPhysics(const ServerPhysics&) = delete;
  ServerPhysics& operator=(const ServerPhysics&) = delete;
};

struct MissileFlights {
  struct Flight {
    MissileState state;
    int bounces = 0;
  };
  std::vector<Flight> flights;
};

MissileFlights FlyInSampleLevel() {
  MissileFlights out;
  World world;
  GameWorldLink()->LoadLevel(&world, "../Data/maps/tworooms.mpk");
  PhysicsWorld* physics = world.GetPhysicsWorld();
  if (!physics) return out;
  struct Launch {
    Vector at, velocity;
    int kind;
  };
  const Launch launches[] = {
      {Vector(2, 2, 6.5f), Vector(12, 0, 0), 0},     // into the wall between the rooms
      {Vector(2, 2, 2), Vector(6, 3, -1.5f), 2},     // falls and bounces about
      {Vector(6, 3, 6), Vector(-4, 1, -7), 4},       // bounces ever faster
      {Vector(1, 1, 1), Vector(3, 0.5f, 3.2f), 1},   // at the pillar, then falls
      {Vector(5, 2, 1.5f), Vector(9, -2, 2.5f), 5},  // through the doorway, no bounce
  };
  std::vector<PhysicsObject*> missiles;
  for (const Launch& l : launches) {
    PhysicsObject* object =
        physics->CreatePhysicsObject(l.at, Quaternion(1, 0, 0, 0), 1, nullptr, 0.1f, 10, false);
    if (!object) continue;
    object->GetHavokBody()->SetLinearVelocity(l.velocity);
    object->SetMPMissileController(l.kind);
    missiles.push_back(object);
  }
  out.flights.resize(missiles.size());
  std::vector<Vector> last(missiles.size());
  for (size_t i = 0; i < missiles.size(); ++i) last[i] = missiles[i]->GetVel();
  for (int frame = 0; frame < 300; ++frame) {
    physics->Tick(1.0f / 60);
    for (size_t i = 0; i < missiles.size(); ++i) {
      const Vector v = missiles[i]->GetVel();
      if (v.x * last[i].x < 0 || v.z * last[i].z < 0 || (v.y > 0 && last[i].y < 0))
        ++out.flights[i].bounces;
      last[i] = v;
    }
  }
  for (size_t i = 0; i < missiles.size(); ++i) {
    out.flights[i].state = missiles[i]->Flight()->Controller()->state;
    delete missiles[i];
  }
  return out;
}

TEST(SampleLevelPhysics, MissilesFlyBounceAndStopInTheLevelAlikeOnTwoWorlds) {
  SampleGameTree tree;
  ASSERT_TRUE(tree.ready) << "the build writes the sample level";
  ServerPhysics server;
  const MissileFlights a = FlyInSampleLevel();
  const MissileFlights b = FlyInSampleLevel();
  ASSERT_EQ(a.flights.size(), 5u);
  ASSERT_EQ(b.flights.size(), 5u);
  for (size_t i = 0; i < a.flights.size(); ++i) {
    const MissileState& x = a.flights[i].state;
    const MissileState& y = b.flights[i].state;
    SCOPED_TRACE(i);
    EXPECT_EQ(std::memcmp(&x.position, &y.position, sizeof x.position), 0);
    EXPECT_EQ(std::memcmp(x.velocity, y.velocity, sizeof x.velocity), 0);
    EXPECT_EQ(x.flags, y.flags);
    EXPECT_EQ(x.ageMs, y.ageMs);
    EXPECT_EQ(a.flights[i].bounces, b.flights[i].bounces);
  }
  // Stopped at the wall between the rooms (x 8; the level's surfaces are
  // 0.05 thick).
  const MissileState& stopper = a.flights[0].state;
  EXPECT_EQ(stopper.flags & MissileFlags::kStopped, MissileFlags::kStopped);
  EXPECT_GT(stopper.position.x, 8 - 0.1f - 0.06f);
  EXPECT_LT(stopper.position.x, 8 - 0.1f);
  // Bounced about and never left the rooms (x 0 .. 16, y 0 .. 4, z 0 .. 8).
  const MissileState& bouncer = a.flights[1].state;
  EXPECT_GE(a.flights[1].bounces, 3);
  EXPECT_GT(bouncer.position.x, 0);
  EXPECT_LT(bouncer.position.x, 16);
  EXPECT_GT(bouncer.position.y, 0);
  EXPECT_LT(bouncer.position.y, 4);
  EXPECT_GT(bouncer.position.z, 0);
  EXPECT_LT(bouncer.position.z, 8);
  // Bounciness 1.5 throws it back ever faster.
  EXPECT_GE(a.flights[2].bounces, 3);
  EXPECT_GT(a.flights[0].state.ageMs, 4000) << "every fixed step flew them";
}


// Bouncing missiles in the sample level: kind 2 falls and bounces, kind 4
// (bounciness 1.5) soon flies at the most the velocity record holds, and
// often gets stuck for a moment in a corner. Two peers whose other users of
// the engine's generator differ fly them to the same bits, and none passes
// a wall or the floor (the skylight's open shaft lets some out above the
// hall's ceiling).
TEST(SampleLevelPhysics, BouncingMissilesFlyAlikeOnPeersAndStayInsideTheWalls) {
  SampleGameTree tree;
  ASSERT_TRUE(tree.ready) << "the build writes the sample level";
  ServerPhysics server;
  struct Launch {
    int kind;
    Vector at, velocity;
  };
  std::vector<Launch> launches;
  std::mt19937 random(5);
  std::uniform_real_distribution<float> unit(0, 1);
  for (int n = 0; n < 24; ++n) {
    const Vector at(2 + 12 * unit(random), 1 + 2 * unit(random), 1 + 6 * unit(random));
    const Vector velocity(30 * unit(random) - 15, 16 * unit(random) - 8, 30 * unit(random) - 15);
    launches.push_back({n % 2 ? 4 : 2, at, velocity});
  }
  // Outside the walls or below the floor (above the ceiling may be the
  // skylight's way out).
  auto outside = [](const Vec4& p) {
    return p.y < 0 || (p.y < 4 && (p.x < 0 || p.x > 16 || p.z < 0 || p.z > 8));
  };
  struct Flight {
    std::vector<MissileState> seconds;
    bool escaped = false;
  };
  auto fly = [&](unsigned seed) {
    std::vector<Flight> flights;
    World world;
    GameWorldLink()->LoadLevel(&world, "../Data/maps/tworooms.mpk");
    PhysicsWorld* physics = world.GetPhysicsWorld();
    if (!physics) return flights;
    EngineSrand(seed);
    for (const Launch& l : launches) {
      Flight flight;
      PhysicsObject* object =
          physics->CreatePhysicsObject(l.at, Quaternion(1, 0, 0, 0), 1, nullptr, 0.1f, 10, false);
      object->GetHavokBody()->SetLinearVelocity(l.velocity);
      object->SetMPMissileController(l.kind);
      const MissileState& state = object->Flight()->Controller()->state;
      for (int frame = 1; frame <= 60 * 8; ++frame) {
        // The rest of a peer's engine draws numbers of its own.
        for (unsigned k = 0; k < seed; ++k) EngineRand();
        physics->Tick(1.0f / 60);
        if (outside(state.position)) flight.escaped = true;
        if (frame % 60 == 0) flight.seconds.push_back(state);
      }
      delete object;
      flights.push_back(std::move(flight));
    }
    return flights;
  };
  const std::vector<Flight> a = fly(1), b = fly(7);
  ASSERT_EQ(a.size(), launches.size());
  ASSERT_EQ(b.size(), launches.size());
  int fast = 0;
  for (size_t i = 0; i < launches.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "launch " << i << ", kind " << launches[i].kind);
    EXPECT_FALSE(a[i].escaped);
    ASSERT_EQ(a[i].seconds.size(), b[i].seconds.size());
    for (size_t t = 0; t < a[i].seconds.size(); ++t) {
      const MissileState& x = a[i].seconds[t];
      const MissileState& y = b[i].seconds[t];
      EXPECT_EQ(std::memcmp(&x.position, &y.position, sizeof x.position), 0) << t + 1 << " s";
      EXPECT_EQ(std::memcmp(x.velocity, y.velocity, sizeof x.velocity), 0) << t + 1 << " s";
    }
    for (const MissileState& s : a[i].seconds)
      if (std::abs(s.velocity[0]) == 32767 || std::abs(s.velocity[1]) == 32767) ++fast;
  }
  EXPECT_GT(fast, 0) << "kind 4 reaches the record's highest speed";
}

// A box of the sample's (a ball of size 0.4) that a server's player runs
// at and shoves into the store's east wall or its north-east corner, and
// along it, the player's commands arriving one a step or, as over a late
// link, a bunch at once (its body then jumps in one step as far as the
// bunch walks). The box never leaves the store: through a wall, the floor
// or the ceiling (squeezed against a wall by the player's keyframed box, it
// used to pass the wall and fall for good).
TEST(SampleLevelPhysics, ABoxAPlayerShovesIntoTheWallsStaysInTheLevel) {
  SampleGameTree tree;
  ASSERT_TRUE(tree.ready) << "the build writes the sample level";
  ServerPhysics server;
  struct Case {
    const char* what;
    Vector player, box;
    int16_t yaw;  // 16384: +x; 8192: +x and +z; 12000: mostly +x
    int bunch;    // commands that arrive together
  };
  const Case cases[] = {
      {"into the east wall, steadily", {12.5f, 1.2f, 4.0f}, {14.0f, 0.5f, 4.0f}, 16384, 1},
      {"into the east wall, in bunches", {12.5f, 1.2f, 4.0f}, {14.0f, 0.5f, 4.0f}, 16384, 6},
      {"into the north-east corner, in bunches", {12.0f, 1.2f, 4.0f}, {13.5f, 0.5f, 5.5f}, 8192, 6},
      {"into the east wall at a slant, in bunches", {12.0f, 1.2f, 3.0f}, {13.5f, 0.5f, 3.67f}, 12000, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World world;
    GameWorldLink()->LoadLevel(&world, "../Data/maps/tworooms.mpk");
    PhysicsWorld* physics = world.GetPhysicsWorld();
    ASSERT_NE(physics, nullptr);
    Entity* p = world.CreateEntity(kEntityBase, nullptr, "player");
    world.AddEntity(p);
    PhysicsObject* player = physics->CreatePhysicsObject(
        c.player, Quaternion(1, 0, 0, 0), PhysicsObject::kPlayerKind, p, 1.0f, -1, false);
    p->SetPhysicsObject(player);
    Entity* b = world.CreateEntity(kEntityBase, nullptr, "box");
    world.AddEntity(b);
    PhysicsObject* box = physics->CreatePhysicsObject(c.box, Quaternion(1, 0, 0, 0), 1, b, 0.4f, -1, false);
    b->SetPhysicsObject(box);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(player->CharacterController(), nullptr);
    float low = 1e9f, east = -1e9f, north = -1e9f;
    for (int round = 0; round < 240 / c.bunch; ++round) {
      for (int i = 0; i < c.bunch; ++i) {
        PlayerInput command;
        command.msec = 16;
        command.buttons = PlayerInput::kForward;
        command.yaw = c.yaw;
        player->MultiPlayerActionNonPhysic(&command, false, false);
      }
      physics->Tick(0.016f * float(c.bunch));
      const Vector at = box->GetPosition();
      low = std::min(low, at.y);
      east = std::max(east, at.x);
      north = std::max(north, at.z);
    }
    EXPECT_GT((box->GetPosition() - c.box).Length(), 0.5f) << "the player moved the box";
    EXPECT_GT(low, 0.0f) << "the box went through the floor";
    EXPECT_LT(east, 16.0f) << "the box went through the east wall";
    EXPECT_LT(north, 8.0f) << "the box went through the north wall";
  }
}

}  // namespace
