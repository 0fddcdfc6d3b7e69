// The physics world's level work against the same work done the plain way:
//   LevelLoad500: the sample level scaled up (its level meshes laid out
//     again side by side until the pack holds 500), loaded whole through
//     the game's loader (the world's LoadLevel: the pack read, the level's
//     Init, its physics world with a fixed body for each mesh) with the
//     collision cache warm (ours: every tree read back from its file)
//     against the same load with the cache emptied first (baseline: every
//     tree built and written, what the first load costs). The goal is a
//     warm load well under the cold one.
//   LevelTrees500: the same level's fixed bodies alone, made again by the
//     physics world (ReloadWorld: the level's cache file read, its time
//     against the level file's, each mesh's tree taken from it or built,
//     the body; the file written when a tree was built), warm against
//     cold as above.
//     Both pairs check the trees each side took from the cache and built
//     (counters "cached", "built": warm builds none, cold reads none), and
//     that both made the same number of fixed bodies.
//   WorldStep500: 120 steps of a physics world holding 500 object bodies
//     (250 single spheres, 250 sphere stacks with their foot ray, size 1)
//     dropped on a level mesh, against the same scene stepped by Bullet
//     directly: the same shapes as Bullet shapes, the same masses, the
//     kit's own sphere-against-triangle contacts, its foot ray's contacts
//     (the ray cast against the floor or the stack under it, holding the
//     ray's end on that surface), its walk of a mesh's triangles (each met
//     through its whole shell, which Bullet's own walk does not count) and
//     its geometric mean of friction and restitution (without them Bullet
//     computes other contacts: met as a
//     thin capsule, a foot ray lets its stack topple over, and the scenes
//     part within a second); it leaves out the
//     group filter, the event drain, the kit's per-body bookkeeping and
//     what the kit adds to Bullet's continuous collision (its compound
//     bodies' fast steps swept, bodies deep in the floor looked at).
//     The scenes are built outside the timing; counter "height" (the
//     bodies' heights summed at the end) must agree within rounding.
//   ObjectStep500: the same 120 steps with the 500 bodies made as physics
//     objects of entities (PhysicsWorld::CreatePhysicsObject), stepped as a
//     frame steps them: the world's Tick (each object's Tick around the kit
//     step) and UpdateEntities (each entity follows its body), against the
//     same objects' bodies stepped bare by the kit (no object or entity
//     work). The world has been stepping at the frame rate already, so its
//     steps are the frame's, as the baseline's are. Counter "height" (the
//     bodies' heights summed) must be the same on both sides.

#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/SampleLevelPhysics.h"
#include "core/system/diagnostics/EngineLog.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "platform/physics/BulletInternal.h"
#include "platform/physics/BulletKit.h"
#include "platform/physics/KitMass.h"
#include "system/links/EngineLinks.h"
#include "system/links/GameWorldLink.h"
#include "tests/support/LevelGround.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"
#include "world/entities/Entity.h"
#include "world/level/WorldMesh.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("LevelLoad500", 0.25);
VEX_BENCH_GOAL("LevelTrees500", 0.25);
VEX_BENCH_GOAL("WorldStep500", 1.1);
VEX_BENCH_GOAL("ObjectStep500", 1.2);
VEX_BENCH_GOAL("LevelFirstLoad growth", 1.3);

namespace {

constexpr int kMeshes = 500;
constexpr int kBodies = 500;
constexpr int kSteps = 120;
constexpr float kStep = 1.0f / 60;

using Ground = LevelGround;

// The sample level's meshes, copied along x until there are `meshes`, as
// the map pack "bigrooms.mpk" in a game tree of its own (with Bin/ to run
// in); the collision cache lands in its Data/Maps/MOPPCode/bigrooms.mpk/.
struct BigLevel {
  static constexpr const char* kMap = "../data/maps/bigrooms.mpk";
  TempFolder tree;
  PhysicsEngine engine;

  explicit BigLevel(int meshCount = kMeshes) {
    CopySampleLevel(tree);
    ScopedDirectory bin(tree / "bin");
    engine.Init();
    World level;
    level.LoadMeshPak("../data/maps/tworooms.mpk");
    const DynamicArray<Entity*>& table = *level.KindTable(kEntityMesh);
    std::vector<const WorldMesh*> sampleMeshes;
    for (int i = 0; i < table.Size(); ++i)
      if (const WorldMesh* mesh = table[i] ? table[i]->AsMesh() : nullptr)
        sampleMeshes.push_back(mesh);
    if (sampleMeshes.empty()) std::abort();
    DynamicArray<WorldMesh*> meshes;
    for (int i = 0; i < meshCount; ++i) {
      const WorldMesh& from = *sampleMeshes[size_t(i) % sampleMeshes.size()];
      const int copy = i / int(sampleMeshes.size());
      WorldMesh* mesh = new WorldMesh(from);
      mesh->indices = from.indices;
      mesh->name = (std::string(from.name.AsChar()) + "_" + std::to_string(copy)).c_str();
      for (int v = 0; v < mesh->vertices.Size(); ++v)
        mesh->vertices[v].position.x += float(copy) * 20.0f;
      mesh->RecomputeBox();
      meshes.Add(mesh);
    }
    if (World::SaveMeshPakArray(kMap, meshes) != 1) std::abort();
    for (int i = 0; i < meshes.Size(); ++i) delete meshes[i];
  }
  // The cache root as the file manager made it (it keeps the case it was
  // given for folders it makes).
  void EmptyCache() const { std::filesystem::remove_all(tree / "data/maps/MOPPCode"); }
};

struct TreeCounts {
  int bodies = 0, cached = 0, built = 0;
};

TreeCounts CountsOf(const World& world) {
  const PhysicsWorld* physics = world.GetPhysicsWorld();
  if (!physics) return {};
  const PhysicsWorldImpl& impl = physics->Impl();
  return {impl.StaticMeshCount(), impl.treesCached, impl.treesBuilt};
}

// Each side's trees came the way its cache lets them (warm: all read back;
// cold: all built), and the two made the same bodies.
void CheckTrees(benchmark::State& state, const char* pair, bool warm, const TreeCounts& counts,
                int iterations) {
  state.counters["bodies"] = counts.bodies;
  state.counters["cached"] = double(counts.cached) / iterations;
  state.counters["built"] = double(counts.built) / iterations;
  if (counts.bodies < kMeshes / 2 || (warm ? counts.built : counts.cached) != 0)
    FailBenchmark(state, std::string(pair) + (warm ? ": the warm cache built " : ": the cold cache read ") +
                             std::to_string(warm ? counts.built : counts.cached) + " trees");
  CheckSidesAgree(state, pair, warm, counts.bodies);
}

using Clock = std::chrono::steady_clock;

void LevelLoad500(benchmark::State& state, bool warm) {
  GEngineLog.SetTerminal(false);
  BigLevel level;
  ScopedDirectory bin(level.tree / "bin");
  if (warm) {  // fills the cache
    World world;
    GameWorldLink()->LoadLevel(&world, BigLevel::kMap);
  }
  TreeCounts counts;
  int iterations = 0;
  for (auto _ : state) {
    if (!warm) level.EmptyCache();
    auto world = std::make_unique<World>();
    const Clock::time_point start = Clock::now();
    GameWorldLink()->LoadLevel(world.get(), BigLevel::kMap);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    const TreeCounts loaded = CountsOf(*world);
    counts = {loaded.bodies, counts.cached + loaded.cached, counts.built + loaded.built};
    ++iterations;
  }
  CheckTrees(state, "LevelLoad500", warm, counts, std::max(iterations, 1));
}
BENCHMARK_CAPTURE(LevelLoad500, ours, true)
    ->Name("LevelLoad500/ours")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LevelLoad500, baseline, false)
    ->Name("LevelLoad500/baseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void LevelTrees500(benchmark::State& state, bool warm) {
  GEngineLog.SetTerminal(false);
  BigLevel level;
  ScopedDirectory bin(level.tree / "bin");
  World world;
  GameWorldLink()->LoadLevel(&world, BigLevel::kMap);  // fills the cache
  PhysicsWorld* physics = world.GetPhysicsWorld();
  if (!physics) {
    FailBenchmark(state, "LevelTrees500: the level has no physics world");
    return;
  }
  PhysicsWorldImpl& impl = physics->Impl();
  impl.treesBuilt = impl.treesCached = 0;
  for (auto _ : state) {
    if (!warm) level.EmptyCache();
    const Clock::time_point start = Clock::now();
    physics->ReloadWorld();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  CheckTrees(state, "LevelTrees500", warm, CountsOf(world),
             std::max(int(state.iterations()), 1));
}
BENCHMARK_CAPTURE(LevelTrees500, ours, true)
    ->Name("LevelTrees500/ours")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LevelTrees500, baseline, false)
    ->Name("LevelTrees500/baseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first load of a level of n meshes (the sample level's, copied as
// above) with no collision cache: every tree built and its file written.
// The time per mesh at the largest size over that at the smallest is
// printed (1.00x: the load grows with its meshes); every tree must have
// been built.
void LevelFirstLoad(benchmark::State& state) {
  GEngineLog.SetTerminal(false);
  const int meshes = int(state.range(0));
  BigLevel level(meshes);
  ScopedDirectory bin(level.tree / "bin");
  int built = 0, bodies = 0;
  for (auto _ : state) {
    level.EmptyCache();
    auto world = std::make_unique<World>();
    const Clock::time_point start = Clock::now();
    GameWorldLink()->LoadLevel(world.get(), BigLevel::kMap);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    const TreeCounts counts = CountsOf(*world);
    built = counts.built;
    bodies = counts.bodies;
  }
  state.counters["built"] = built;
  if (built != bodies || bodies < meshes / 2)
    FailBenchmark(state, "LevelFirstLoad: " + std::to_string(built) + " trees built for " +
                             std::to_string(bodies) + " bodies");
}
BENCHMARK(LevelFirstLoad)
    ->Name("LevelFirstLoad/growth")
    ->Arg(100)->Arg(400)->Arg(1600)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// --- a world of 500 object bodies on a level mesh ---------------------------

// Both sides read a body's origin back from its centre of mass, each its
// own way.
constexpr double kRounding = 1e-6;

const Ground& Floor() {
  static const Ground floor(60, 0.0f);
  return floor;
}

Vector BodyPlace(int i) {
  return Vector(float(i % 20) * 2.6f - 25, 2.0f + float(i / 100) * 3.0f,
                float((i / 20) % 5) * 2.6f * 2 - 12 + float(i % 2) * 1.3f);
}
uint32_t BodyKind(int i) { return i % 2 ? 0 : 1; }

struct WorldScene {
  PhysicsEngine engine;
  PhysicsWorld* world;
  std::vector<KitRef<KitBody>> bodies;
  WorldScene() : world(engine.MakePhysicsWorld(nullptr, 5, 0.3f)) {
    PhysicsWorldImpl& impl = world->Impl();
    impl.GetKitWorld().SetGravity(Vector(0, -9.81f, 0));
    // No cache folder: the tree is built, and not written.
    impl.AddMeshBody(Floor().Geometry(), "", nullptr, 0.5f, 0.5f, -1);
    for (int i = 0; i < kBodies; ++i) {
      Vector offset;
      KitRef<KitBody> body = impl.CreateObjectBody(offset, 1.0f, BodyKind(i), -1);
      KitTransform place;
      place.translation = BodyPlace(i);
      body->SetTransform(place);
      impl.GetKitWorld().AddBody(*body);
      bodies.push_back(body);
    }
  }
  ~WorldScene() { delete world; }
};

void BM_WorldStep500_ours(benchmark::State& state) {
  double height = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto scene = std::make_unique<WorldScene>();
      state.ResumeTiming();
      for (int i = 0; i < kSteps; ++i) scene->world->Impl().StepKit(kStep);
      state.PauseTiming();
      height = 0;
      for (const KitRef<KitBody>& b : scene->bodies) height += b->GetPosition().y;
    }
    state.ResumeTiming();
  }
  state.counters["height"] = height;
  CheckSidesAgree(state, "WorldStep500", true, height, kRounding);
}
BENCHMARK(BM_WorldStep500_ours)->Name("WorldStep500/ours")->Unit(benchmark::kMillisecond);

btVector3 Bt(const Vector& v) { return btVector3(v.x, v.y, v.z); }

struct BulletScene {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  btTriangleIndexVertexArray arrays;
  std::unique_ptr<btBvhTriangleMeshShape> floorShape;
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<float> originAboveCentre;  // per object body

  // The kit's shapes of a kind, built from Bullet's parts: a sphere, or a
  // compound of the sphere stack (a compound of spheres) and the foot ray
  // (the kit's ray shape, cast by its own contacts), with the body's frame
  // at its centre of mass.
  btCollisionShape* KindShape(uint32_t kind, btVector3& inertia, float& mass) {
    const float f = 0.2f;
    mass = 10000.0f * f * f * f;
    if (kind == 1) {
      shapes.push_back(std::make_unique<btSphereShape>(5.5f * f));
      shapes.back()->calculateLocalInertia(mass, inertia);
      return shapes.back().get();
    }
    const float ys[4] = {-3.15f, -0.5f, 2.5f, 4.5f}, rs[4] = {1.65f, 2, 2, 1};
    auto stack = std::make_unique<btCompoundShape>(false, 4);
    std::vector<KitSphere> spheres;
    for (int i = 0; i < 4; ++i) {
      shapes.push_back(std::make_unique<btSphereShape>(rs[i] * f));
      stack->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, ys[i] * f, 0)),
                           shapes.back().get());
      spheres.push_back({Vector(0, ys[i] * f, 0), rs[i] * f});
    }
    const btVector3 ends[2] = {btVector3(0, -4.8f * f, 0), btVector3(0, -5.5f * f, 0)};
    auto ray = std::make_unique<BulletRayCapsule>(ends, 0.01f);
    // Centre of mass and inertia from the spheres, as the kit computes them.
    KitRef<KitMultiSphereShape> kitStack = GetBulletKit().CreateMultiSphere(spheres);
    const KitMassProperties m = KitShapeMass(*kitStack, mass);
    inertia = btVector3(m.inertia[0][0], m.inertia[1][1], m.inertia[2][2]);
    originAboveCentre.back() = -m.centreOfMass.y;
    const btTransform shift(btQuaternion::getIdentity(), -Bt(m.centreOfMass));
    auto whole = std::make_unique<btCompoundShape>(false, 2);
    whole->addChildShape(shift, stack.get());
    whole->addChildShape(shift, ray.get());
    shapes.push_back(std::move(stack));
    shapes.push_back(std::move(ray));
    shapes.push_back(std::move(whole));
    return shapes.back().get();
  }

  BulletScene() {
    RegisterSphereTriangleAgents(dispatcher);
    RegisterRayAgents(dispatcher);
    RegisterShellMeshAgents(dispatcher);
    world.setGravity(btVector3(0, -9.81f, 0));
    world.setForceUpdateAllAabbs(false);
    const Ground& f = Floor();
    btIndexedMesh part;
    part.m_numTriangles = int(f.indices.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(f.indices.data());
    part.m_triangleIndexStride = 3 * sizeof(uint16_t);
    part.m_numVertices = int(f.vertices.size() / 8);
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(f.vertices.data());
    part.m_vertexStride = 32;
    part.m_vertexType = PHY_FLOAT;
    part.m_indexType = PHY_SHORT;
    arrays.addIndexedMesh(part, PHY_SHORT);
    floorShape = std::make_unique<btBvhTriangleMeshShape>(&arrays, true, true);
    floorShape->setMargin(0.05f);
    btRigidBody::btRigidBodyConstructionInfo floor(0, nullptr, floorShape.get());
    floor.m_friction = 0.5f;
    floor.m_restitution = 0.5f;
    bodies.push_back(std::make_unique<btRigidBody>(floor));
    world.addRigidBody(bodies.back().get());
    for (int i = 0; i < kBodies; ++i) {
      btVector3 inertia;
      float mass;
      originAboveCentre.push_back(0);
      btCollisionShape* shape = KindShape(BodyKind(i), inertia, mass);
      btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
      info.m_friction = BodyKind(i) == 1 ? 0.5f : 1.0f;
      info.m_restitution = BodyKind(i) == 1 ? 0.9f : 0.0f;
      info.m_startWorldTransform.setIdentity();
      info.m_startWorldTransform.setOrigin(Bt(BodyPlace(i)) -
                                           btVector3(0, originAboveCentre.back(), 0));
      bodies.push_back(std::make_unique<btRigidBody>(info));
      world.addRigidBody(bodies.back().get());
    }
  }
  ~BulletScene() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
  }
};

// Friction and restitution of a contact as the kit combines them, the
// geometric mean, for as long as it is in place (Bullet's own rule is the
// product).
btScalar GeometricMean(btScalar a, btScalar b) { return btSqrt(btMax(a * b, btScalar(0))); }
btScalar MeanFriction(const btCollisionObject* a, const btCollisionObject* b) {
  return GeometricMean(a->getFriction(), b->getFriction());
}
btScalar MeanRestitution(const btCollisionObject* a, const btCollisionObject* b) {
  return GeometricMean(a->getRestitution(), b->getRestitution());
}
struct KitCombining {
  CalculateCombinedCallback friction = gCalculateCombinedFrictionCallback;
  CalculateCombinedCallback restitution = gCalculateCombinedRestitutionCallback;
  KitCombining() {
    gCalculateCombinedFrictionCallback = MeanFriction;
    gCalculateCombinedRestitutionCallback = MeanRestitution;
  }
  ~KitCombining() {
    gCalculateCombinedFrictionCallback = friction;
    gCalculateCombinedRestitutionCallback = restitution;
  }
};

void BM_WorldStep500_baseline(benchmark::State& state) {
  GetBulletKit();  // the kit puts its own rules in place once; these go over them
  const KitCombining combining;
  double height = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto scene = std::make_unique<BulletScene>();
      state.ResumeTiming();
      for (int i = 0; i < kSteps; ++i) scene->world.stepSimulation(kStep, 0, kStep);
      state.PauseTiming();
      height = 0;
      for (size_t b = 1; b < scene->bodies.size(); ++b)
        height += (scene->bodies[b]->getWorldTransform() *
                   btVector3(0, scene->originAboveCentre[b - 1], 0))
                      .y();
    }
    state.ResumeTiming();
  }
  state.counters["height"] = height;
  CheckSidesAgree(state, "WorldStep500", false, height, kRounding);
}
BENCHMARK(BM_WorldStep500_baseline)
    ->Name("WorldStep500/baseline")
    ->Unit(benchmark::kMillisecond);


// --- the same bodies as physics objects, stepped as a frame steps them ------

struct ObjectScene {
  PhysicsEngine engine;
  PhysicsWorld* world;
  std::vector<std::unique_ptr<Entity>> entities;
  ObjectScene() : world(engine.MakePhysicsWorld(nullptr, 5, 0.3f)) {
    PhysicsWorldImpl& impl = world->Impl();
    impl.GetKitWorld().SetGravity(Vector(0, -9.81f, 0));
    impl.AddMeshBody(Floor().Geometry(), "", nullptr, 0.5f, 0.5f, -1);
    for (int i = 0; i < kBodies; ++i) {
      entities.push_back(std::make_unique<Entity>());
      PhysicsObject* object = world->CreatePhysicsObject(
          BodyPlace(i), Quaternion(1, 0, 0, 0), BodyKind(i), entities.back().get(), 1.0f, -1, false);
      if (!object) std::abort();
      entities.back()->SetPhysicsObject(object);
    }
    world->Start(true);
    impl.stepLength = kStep;
  }
  ~ObjectScene() {
    for (auto& entity : entities) entity->SetPhysicsObject(nullptr);
    delete world;
  }
};

// Builds a fresh scene outside the timing for every iteration and times
// kSteps calls of step on it; "height" sums the bodies' heights at the end.
template <class Step>
void StepObjectScene(benchmark::State& state, bool ours, Step step) {
  double height = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto scene = std::make_unique<ObjectScene>();
      state.ResumeTiming();
      for (int i = 0; i < kSteps; ++i) step(*scene->world);
      state.PauseTiming();
      height = 0;
      for (const auto& entity : scene->entities)
        height += entity->GetPhysicsObject()->GetPosition().y;
    }
    state.ResumeTiming();
  }
  state.counters["height"] = height;
  CheckSidesAgree(state, "ObjectStep500", ours, height);
}

void BM_ObjectStep500_ours(benchmark::State& state) {
  StepObjectScene(state, true, [](PhysicsWorld& world) {
    world.Tick(kStep);
    world.UpdateEntities(0);
  });
}
BENCHMARK(BM_ObjectStep500_ours)->Name("ObjectStep500/ours")->Unit(benchmark::kMillisecond);

// The same bodies, made alike, stepped bare: the kit's step alone.
void BM_ObjectStep500_baseline(benchmark::State& state) {
  StepObjectScene(state, false, [](PhysicsWorld& world) { world.Impl().StepKit(kStep); });
}
BENCHMARK(BM_ObjectStep500_baseline)
    ->Name("ObjectStep500/baseline")
    ->Unit(benchmark::kMillisecond);

}  // namespace

VEX_BENCH_MAIN()
