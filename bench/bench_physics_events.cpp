// Line traces and the world's listeners against the plain work:
//   RayCasts1000: 1,000 rays through a level of 500 ground meshes (the
//     sample level's kind of mesh, scaled up) with the line-trace collector
//     (ours: PhysicsWorld's trace through the kit, admission test and all)
//     against the same rays through the same meshes in a Bullet world used
//     directly, with Bullet's closest-hit callback (baseline). Counters
//     "hits" and "distance" (summed) must be the same on both sides.
//   Step500Listeners: 11 s of steps (660 at 60 a second: the hard
//     deactivator compares positions every 5 s, so its second sample puts
//     the settled islands to sleep) of a physics world holding 500 physics
//     objects of entities dropped on a level mesh that has an entity too,
//     with every listener installed (collision callbacks on every object,
//     so each contact fast enough builds its "COLLISION_WITH_OTHER_ENTITY"
//     message for the scripts' Game_GetMsg, auto-deletion watched on every
//     body, every body with the hard deactivator, four regions whose
//     phantoms send "REGION_ENTERED" and "REGION_LEFT")
//     against the same world with none. The deactivator changes what the
//     world does (it stops islands Bullet would let creep), so the baseline
//     puts the same bodies to sleep after the same steps, replayed from a
//     run of ours made beforehand, and its world holds the regions' phantoms
//     (their part of the broad phase is on both sides), though no one reads
//     them: it leaves out the deactivator's samples
//     and island searches, the contact reports and messages, the region
//     phantoms and the auto-deletion watch, which are what is measured.
//     Counter "messages" gives the messages ours built, "asleep" the bodies
//     asleep at the end; "height" (the bodies' heights summed) and the
//     bodies asleep must be the same on both sides. The two sides run in
//     turn in every iteration, each on a scene made for it beforehand,
//     timed by the CPU time of the benchmark's thread: a busy neighbour on
//     the machine weighs on both alike.
//   HardDeactivatorSample/growth/<n>: one position sample of the hard
//     deactivator over n registered bodies, awake and still, in piles of
//     four touching spheres (islands of four) in a kit world without
//     gravity that has stepped once (so the islands are known): every body
//     is a candidate, its island is looked up and put to sleep. The bodies
//     are woken again between samples, untimed. Printed as the time per
//     body at the largest size over that at the smallest (1.00x: linear);
//     every body must end asleep.

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/BenchRatio.h"
#include "physics/actions/HavokBody.h"
#include "physics/collide/RayCollectors.h"
#include "core/script/Script.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/events/HardDeactivator.h"
#include "physics/events/WorldListeners.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "platform/physics/BulletKit.h"
#include "platform/physics/KitMass.h"
#include "tests/support/LevelGround.h"
#include "world/entities/Entity.h"
#include "world/regions/WorldRegion.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("Step500Listeners", 1.15);
VEX_BENCH_GOAL("RayCasts1000", 1.2);
VEX_BENCH_GOAL("HardDeactivatorSample growth", 1.3);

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
    for (const LevelGround& g : Grounds())
      world->Impl().AddMeshBody(g.Geometry(), "", nullptr, 0.5f, 0.5f, -1);
  }
  ~KitLevel() { delete world; }
};

// The distances are summed in float steps on one side, double on the other.
void CheckRaysAgree(benchmark::State& state, bool ours, int hits, double distance) {
  CheckSidesAgree(state, "RayCasts1000 hits", ours, hits);
  CheckSidesAgree(state, "RayCasts1000 distance", ours, distance, 1e-5);
}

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
  CheckRaysAgree(state, true, hits, distance);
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
  CheckRaysAgree(state, false, hits, distance);
}
BENCHMARK(BM_RayCasts_baseline)->Name("RayCasts1000/baseline")->Unit(benchmark::kMillisecond);

// --- a step of 500 objects with and without listeners ------------------------

constexpr int kBodies = 500;
constexpr int kSteps = 660;
constexpr float kStep = 1.0f / 60;

const LevelGround& Floor() {
  static const LevelGround floor(60, 0.0f);
  return floor;
}

// The scripts' end of the collision messages: counts them.
void PrepareScripts() {
  static const bool ready = [] {
    GScript.Init();
    GScript.DoString("messages = 0 function Game_GetMsg(name) messages = messages + 1 end");
    return true;
  }();
  (void)ready;
}

double MessagesHeard() {
  lua_State* L = GScript.GetState();
  lua_getfield(L, LUA_GLOBALSINDEX, "messages");
  const double messages = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return messages;
}

struct StepScene {
  PhysicsEngine engine;
  PhysicsWorld* world;
  Entity level;
  std::vector<std::unique_ptr<Entity>> entities;
  std::vector<KitRef<KitBody>> regions;
  std::vector<std::unique_ptr<WorldRegion>> regionEntities;
  std::vector<KitRef<KitPhantom>> phantoms;

  explicit StepScene(bool listeners) : world(engine.MakePhysicsWorld(nullptr, 5, 0.3f)) {
    PhysicsWorldImpl& impl = world->Impl();
    impl.GetKitWorld().SetGravity(Vector(0, -9.81f, 0));
    impl.AddMeshBody(Floor().Geometry(), "", &level, 0.5f, 0.5f, -1);
    for (int i = 0; i < kBodies; ++i) {
      entities.push_back(std::make_unique<Entity>());
      const Vector place(float(i % 20) * 2.6f - 25, 2.0f + float(i / 100) * 3.0f,
                         float((i / 20) % 5) * 5.2f - 12 + float(i % 2) * 1.3f);
      PhysicsObject* object = world->CreatePhysicsObject(
          place, Quaternion(1, 0, 0, 0), uint32_t(i % 2), entities.back().get(), 1.0f, -1, false);
      if (!object) std::abort();
      entities.back()->SetPhysicsObject(object);
    }
    world->Start(true);
    if (listeners)
      for (const auto& entity : entities) {
        PhysicsObject* object = entity->GetPhysicsObject();
        object->SetCollisionCallbacks(true, 0.5f, 1.0f, 1000.0f);
        object->SetHardDeactivator();
        WatchAutoDelete(*Body(*entity));
      }
    PhysicsKit& kit = impl.Kit();
    for (int r = 0; r < 4; ++r) {
      KitRef<KitBoxShape> shape = kit.CreateBox(Vector(6, 3, 6));
      KitBodyDesc desc;
      desc.shape = shape.Get();
      desc.motion = KitMotion::Fixed;
      desc.transform.translation = Vector(float(r) * 12 - 18, 1, 0);
      regions.push_back(kit.CreateBody(desc));
      if (listeners) {
        regionEntities.push_back(std::make_unique<WorldRegion>());
        impl.AddRegion(regionEntities.back().get(), *regions.back());
      } else {
        // The phantom alone, read by no one: it changes the order of
        // Bullet's pairs, and with it what the world does.
        phantoms.push_back(
            impl.GetKitWorld().AddPhantom(*shape, regions.back()->GetTransform()));
      }
    }
  }
  ~StepScene() {
    for (auto& entity : entities) entity->SetPhysicsObject(nullptr);
    delete world;
    regions.clear();
  }
  static KitBody* Body(const Entity& entity) {
    return entity.GetPhysicsObject()->GetHavokBody();
  }
};

// The objects (by index) the deactivator put to sleep after each step of
// a run of ours.
const std::vector<std::vector<int>>& DeactivatorSleeps() {
  static const std::vector<std::vector<int>> sleeps = [] {
    std::vector<std::vector<int>> steps(kSteps);
    StepScene scene(true);
    std::vector<bool> active(kBodies);
    for (int i = 0; i < kSteps; ++i) {
      scene.world->Impl().StepKit(kStep);
      for (int b = 0; b < kBodies; ++b)
        active[size_t(b)] = StepScene::Body(*scene.entities[size_t(b)])->IsActive();
      scene.world->Impl().deactivator.Update(kStep);
      for (int b = 0; b < kBodies; ++b)
        if (active[size_t(b)] && !StepScene::Body(*scene.entities[size_t(b)])->IsActive())
          steps[size_t(i)].push_back(b);
    }
    return steps;
  }();
  return sleeps;
}

// The 660 steps of a scene: ours with its deactivator's samples, the
// baseline putting the same bodies to sleep after the same steps.
void RunSteps(StepScene& scene, bool listeners, const std::vector<std::vector<int>>& sleeps) {
  PhysicsWorldImpl& impl = scene.world->Impl();
  for (int i = 0; i < kSteps; ++i) {
    impl.StepKit(kStep);
    if (listeners) {
      impl.deactivator.Update(kStep);
    } else {
      for (int b : sleeps[size_t(i)]) StepScene::Body(*scene.entities[size_t(b)])->Deactivate();
    }
  }
}

double Heights(const StepScene& scene, int& asleep) {
  double height = 0;
  asleep = 0;
  for (const auto& entity : scene.entities) {
    height += entity->GetPhysicsObject()->GetPosition().y;
    asleep += !StepScene::Body(*entity)->IsActive();
  }
  return height;
}

// Each iteration makes both scenes (untimed), then runs the baseline's
// steps and ours, each timed by the CPU time of the benchmark's thread, so
// a busy neighbour on the machine weighs on both sides alike.
void BM_Step(benchmark::State& state) {
  PrepareScripts();
  const std::vector<std::vector<int>>& sleeps = DeactivatorSleeps();
  std::unique_ptr<StepScene> ours, plain;
  double heardBefore = 0;
  TimeInAlternatingBatches<ThreadCpuClock>(
      state,
      [&] {
        ours.reset();
        plain.reset();
        plain = std::make_unique<StepScene>(false);
        ours = std::make_unique<StepScene>(true);
        heardBefore = MessagesHeard();
      },
      [&] { RunSteps(*plain, false, sleeps); }, [&] { RunSteps(*ours, true, sleeps); });
  if (!ours) return;
  const double messages = MessagesHeard() - heardBefore;
  int asleep = 0, plainAsleep = 0;
  const double height = Heights(*ours, asleep), plainHeight = Heights(*plain, plainAsleep);
  state.counters["height"] = height;
  state.counters["messages"] = messages;
  state.counters["asleep"] = asleep;
  if (messages == 0) FailBenchmark(state, "Step500Listeners: no collision message");
  CheckSidesAgree(state, "Step500Listeners", true, height);
  CheckSidesAgree(state, "Step500Listeners", false, plainHeight);
  CheckSidesAgree(state, "Step500Listeners asleep", true, asleep);
  CheckSidesAgree(state, "Step500Listeners asleep", false, plainAsleep);
}
BENCHMARK(BM_Step)->Name("Step500Listeners/ours")->UseManualTime();

// --- the hard deactivator's sample as it grows --------------------------------

void BM_HardDeactivatorSample(benchmark::State& state) {
  const int count = int(state.range(0));
  PhysicsKit& kit = GetBulletKit();
  KitWorldDesc worldDesc;
  KitRef<KitWorld> world = kit.CreateWorld(worldDesc);
  world->SetGravity(Vector(0, 0, 0));
  KitRef<KitSphereShape> sphere = kit.CreateSphere(0.5f);
  std::vector<KitRef<KitBody>> bodies;
  HardDeactivator deactivator(5.0f, 0.01f);
  for (int i = 0; i < count; ++i) {
    // Piles 3 m apart on a square grid, four spheres touching in a row.
    const int pile = i / 4, side = int(std::ceil(std::sqrt(double(count) / 4)));
    KitBodyDesc desc;
    desc.shape = sphere.Get();
    desc.mass = KitSphereMass(0.5f, 1.0f);
    desc.transform.translation =
        Vector(float(pile % side) * 6.0f + float(i % 4) * 0.99f, 0.0f, float(pile / side) * 3.0f);
    KitRef<KitBody> body = kit.CreateBody(desc);
    world->AddBody(*body);
    deactivator.AddBody(*body);
    bodies.push_back(body);
  }
  world->Step(1.0f / 60);
  int asleep = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (KitRef<KitBody>& body : bodies) body->Activate();
    state.ResumeTiming();
    deactivator.Update(5.0f);
  }
  for (KitRef<KitBody>& body : bodies) asleep += !body->IsActive();
  state.counters["asleep"] = asleep;
  if (asleep != count) FailBenchmark(state, "HardDeactivatorSample: bodies left awake");
  for (KitRef<KitBody>& body : bodies) world->RemoveBody(*body);
}
BENCHMARK(BM_HardDeactivatorSample)
    ->Name("HardDeactivatorSample/growth")
    ->Arg(500)->Arg(2000)->Arg(8000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

VEX_BENCH_MAIN()
