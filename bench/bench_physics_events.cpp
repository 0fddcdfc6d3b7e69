// Line traces and the world's listeners against the plain work:
//   RayCasts1000: 1,000 rays through a level of 500 ground meshes (the
//     sample level's kind of mesh, scaled up) with the line-trace collector
//     (ours: PhysicsWorld's trace through the kit, admission test and all)
//     against the same rays through the same meshes in a Bullet world used
//     directly, with Bullet's closest-hit callback (baseline). Counter
//     "hits" and "distance" (summed) show both found the same.
//   Step500Listeners: 120 steps of a physics world holding 500 bodies on a
//     level mesh with every listener installed (a collision reporter and
//     auto-deletion on every body, every body with the hard deactivator,
//     four region phantoms) against the same world with none. Counter
//     "height" shows both scenes moved alike.

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "bench/BenchRatio.h"
#include "physics/actions/HavokBody.h"
#include "physics/collide/RayCollectors.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/events/WorldListeners.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "platform/physics/BulletKit.h"
#include "tests/support/LevelGround.h"

namespace {

constexpr int kMeshes = 500;
constexpr int kRays = 1000;

const std::vector<LevelGround>& Grounds() {
  static std::vector<LevelGround> grounds = [] {
    std::vector<LevelGround> g;
    for (int i = 0; i < kMeshes; ++i)
      g.emplace_back(10 + i % 11, 0.1f, float(i % 25) * 8, float(i / 25) * 8, 0.5f);
    return g;
  }();
  return grounds;
}

// Rays from above the level down and across it, deterministic.
struct Ray {
  Vector from, to;
};
const std::vector<Ray>& Rays() {
  static std::vector<Ray> rays = [] {
    std::vector<Ray> r;
    uint32_t seed = 12345;
    auto next = [&] {
      seed = seed * 1664525u + 1013904223u;
      return float(seed >> 8) / float(1 << 24);
    };
    for (int i = 0; i < kRays; ++i) {
      const Vector from(next() * 200, 5 + next() * 5, next() * 160);
      const Vector to(next() * 200, -5, next() * 160);
      r.push_back({from, to});
    }
    return r;
  }();
  return rays;
}

struct KitLevel {
  PhysicsEngine engine;
  PhysicsWorld* world;
  KitLevel() : world(engine.MakePhysicsWorld(nullptr, 5, 0.3f)) {
    int i = 0;
    for (const LevelGround& g : Grounds())
      world->Impl().AddMeshBody(g.Geometry(), "", ("m" + std::to_string(i++)).c_str(), nullptr,
                                0.5f, 0.5f, -1);
  }
  ~KitLevel() { delete world; }
};

void BM_RayCasts_ours(benchmark::State& state) {
  KitLevel level;
  const KitWorld& world = level.world->Impl().GetKitWorld();
  int hits = 0;
  double distance = 0;
  for (auto _ : state) {
    hits = 0;
    distance = 0;
    for (const Ray& ray : Rays()) {
      RayCollector collector(RayCollectorKind::LineTrace);
      HitData hit;
      if (TraceRay(world, ray.from, ray.to, collector, hit)) {
        ++hits;
        distance += hit.distance;
      }
    }
    benchmark::DoNotOptimize(distance);
  }
  state.counters["hits"] = hits;
  state.counters["distance"] = distance;
}
BENCHMARK(BM_RayCasts_ours)->Name("RayCasts1000/ours")->Unit(benchmark::kMillisecond);

struct BulletLevel {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  std::vector<std::unique_ptr<btTriangleIndexVertexArray>> arrays;
  std::vector<std::unique_ptr<btBvhTriangleMeshShape>> shapes;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  BulletLevel() {
    for (const LevelGround& g : Grounds()) {
      btIndexedMesh part;
      part.m_numTriangles = int(g.indices.size() / 3);
      part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(g.indices.data());
      part.m_triangleIndexStride = 3 * sizeof(uint16_t);
      part.m_numVertices = int(g.vertices.size() / 8);
      part.m_vertexBase = reinterpret_cast<const unsigned char*>(g.vertices.data());
      part.m_vertexStride = 32;
      part.m_vertexType = PHY_FLOAT;
      part.m_indexType = PHY_SHORT;
      arrays.push_back(std::make_unique<btTriangleIndexVertexArray>());
      arrays.back()->addIndexedMesh(part, PHY_SHORT);
      shapes.push_back(std::make_unique<btBvhTriangleMeshShape>(arrays.back().get(), true, true));
      shapes.back()->setMargin(0.05f);
      btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shapes.back().get());
      bodies.push_back(std::make_unique<btRigidBody>(info));
      world.addRigidBody(bodies.back().get());
    }
    world.updateAabbs();
  }
  ~BulletLevel() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
  }
};

void BM_RayCasts_baseline(benchmark::State& state) {
  BulletLevel level;
  int hits = 0;
  double distance = 0;
  for (auto _ : state) {
    hits = 0;
    distance = 0;
    for (const Ray& ray : Rays()) {
      const btVector3 from(ray.from.x, ray.from.y, ray.from.z), to(ray.to.x, ray.to.y, ray.to.z);
      btCollisionWorld::ClosestRayResultCallback closest(from, to);
      level.world.rayTest(from, to, closest);
      if (closest.hasHit()) {
        ++hits;
        distance += closest.m_closestHitFraction * (to - from).length();
      }
    }
    benchmark::DoNotOptimize(distance);
  }
  state.counters["hits"] = hits;
  state.counters["distance"] = distance;
}
BENCHMARK(BM_RayCasts_baseline)->Name("RayCasts1000/baseline")->Unit(benchmark::kMillisecond);

// --- a step of 500 bodies with and without listeners --------------------------

constexpr int kBodies = 500;
constexpr int kSteps = 120;

const LevelGround& Floor() {
  static const LevelGround floor(60, 0.0f);
  return floor;
}

struct StepScene {
  PhysicsEngine engine;
  PhysicsWorld* world;
  std::vector<KitRef<KitBody>> bodies;
  explicit StepScene(bool listeners) : world(engine.MakePhysicsWorld(nullptr, 5, 0.3f)) {
    PhysicsWorldImpl& impl = world->Impl();
    impl.GetKitWorld().SetGravity(Vector(0, -9.81f, 0));
    impl.AddMeshBody(Floor().Geometry(), "", "floor", nullptr, 0.5f, 0.5f, -1);
    for (int i = 0; i < kBodies; ++i) {
      Vector offset;
      KitRef<KitBody> body = impl.CreateObjectBody(offset, 1.0f, uint32_t(i % 2), -1);
      KitTransform place;
      place.translation = Vector(float(i % 20) * 2.6f - 25, 2.0f + float(i / 100) * 3.0f,
                                 float((i / 20) % 5) * 5.2f - 12 + float(i % 2) * 1.3f);
      body->SetTransform(place);
      impl.GetKitWorld().AddBody(*body);
      bodies.push_back(body);
    }
    if (!listeners) return;
    for (const KitRef<KitBody>& body : bodies) {
      havok.push_back(std::make_unique<HavokBody>(body.Get(), &impl));
      havok.back()->SetReporter(0.5f, 1.0f, 1000.0f);
      WatchAutoDelete(*body);
      impl.deactivator.AddBody(*body);
    }
    PhysicsKit& kit = impl.Kit();
    for (int r = 0; r < 4; ++r) {
      KitRef<KitBoxShape> shape = kit.CreateBox(Vector(6, 3, 6));
      KitBodyDesc desc;
      desc.shape = shape.Get();
      desc.motion = KitMotion::Fixed;
      desc.transform.translation = Vector(float(r) * 12 - 18, 1, 0);
      regions.push_back(kit.CreateBody(desc));
      impl.AddRegion(reinterpret_cast<Entity*>(uintptr_t(r + 1)), *regions.back());
    }
  }
  ~StepScene() {
    havok.clear();
    delete world;
  }
  std::vector<std::unique_ptr<HavokBody>> havok;
  std::vector<KitRef<KitBody>> regions;
};

void StepBench(benchmark::State& state, bool listeners) {
  double height = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto scene = std::make_unique<StepScene>(listeners);
      state.ResumeTiming();
      for (int i = 0; i < kSteps; ++i) {
        scene->world->Impl().StepKit(1.0f / 60);
        scene->world->Impl().deactivator.Update(1.0f / 60);
      }
      state.PauseTiming();
      height = 0;
      for (const KitRef<KitBody>& b : scene->bodies) height += b->GetPosition().y;
    }
    state.ResumeTiming();
  }
  state.counters["height"] = height;
}
void BM_Step_ours(benchmark::State& state) { StepBench(state, true); }
void BM_Step_baseline(benchmark::State& state) { StepBench(state, false); }
BENCHMARK(BM_Step_ours)->Name("Step500Listeners/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step_baseline)->Name("Step500Listeners/baseline")->Unit(benchmark::kMillisecond);

}  // namespace

VEX_BENCH_MAIN()
