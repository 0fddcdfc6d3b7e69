// The physics world's line traces against Bullet's own ray test:
//   Traces1000: 1,000 segments through the sample level (loaded as the
//     engine loads it) with 400 crates standing in its rooms, a quarter shown
//     to traces, and four player bodies; the segments go through the
//     physics world's four traces in turn (LineTrace, LineTraceHitPlayer,
//     LineTraceFirstHit, LineTraceFixedGeom). The baseline casts the same
//     segments through the same Bullet world with rayTest and a
//     closest-hit callback, which tests every body and filters nothing.
//     Counter "hits" shows how many segments hit on each side (they differ
//     by what the filters leave out).

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/SampleLevelPhysics.h"
#include "physics/collide/RayCollectors.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "platform/physics/BulletInternal.h"
#include "core/system/engine/EngineSeams.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"
#include "world/entities/Entity.h"

namespace {

constexpr int kRays = 1000;
constexpr int kCrates = 400;
constexpr int kPlayers = 4;

// A fixed sequence of numbers in [0, 1).
struct Sequence {
  uint32_t state = 12345;
  float Next() {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1u << 24);
  }
};

struct Level {
  TempFolder tree;
  PhysicsEngine engine;
  World world;
  std::vector<std::unique_ptr<Entity>> owners;
  std::vector<Vector> from, to;

  Level() {
    PhysicsWorld* physics = LoadSampleLevel(tree, engine, world);
    PhysicsWorldImpl& impl = physics->Impl();
    KitAabb box = impl.StaticMeshAt(0).GetAabb();
    for (int i = 1; i < impl.StaticMeshCount(); ++i) {
      const KitAabb b = impl.StaticMeshAt(i).GetAabb();
      box.min = Vector(std::min(box.min.x, b.min.x), std::min(box.min.y, b.min.y),
                       std::min(box.min.z, b.min.z));
      box.max = Vector(std::max(box.max.x, b.max.x), std::max(box.max.y, b.max.y),
                       std::max(box.max.z, b.max.z));
    }
    Sequence random;
    auto inside = [&] {
      return Vector(box.min.x + (box.max.x - box.min.x) * random.Next(),
                    box.min.y + (box.max.y - box.min.y) * random.Next(),
                    box.min.z + (box.max.z - box.min.z) * random.Next());
    };
    for (int i = 0; i < kCrates + kPlayers; ++i) {
      owners.push_back(std::make_unique<Entity>());
      const bool player = i >= kCrates;
      PhysicsObject* object = physics->CreatePhysicsObject(inside(), Quaternion(1, 0, 0, 0),
                                                           player ? PhysicsObject::kPlayerKind : 1,
                                                           owners.back().get(), 0.3f, -1, false);
      if (!object) std::abort();
      if (i % 4 == 0 && !player) object->EnableLineTraceCollision(true);
      owners.back()->SetPhysicsObject(object);
    }
    for (int i = 0; i < kRays; ++i) {
      from.push_back(inside());
      to.push_back(inside());
    }
  }
  ~Level() {
    for (auto& owner : owners) owner->SetPhysicsObject(nullptr);
  }
};

Level& TheLevel() {
  static Level level;
  return level;
}

void BM_Traces1000_ours(benchmark::State& state) {
  Level& level = TheLevel();
  const PhysicsWorld& physics = *level.world.GetPhysicsWorld();
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    HitData hit;
    for (int i = 0; i < kRays; ++i) {
      const Vector& from = level.from[size_t(i)];
      const Vector& to = level.to[size_t(i)];
      switch (i % 4) {
        case 0:
          hits += physics.LineTrace(from, to, hit);
          break;
        case 1:
          hits += physics.LineTraceHitPlayer(from, to, hit);
          break;
        case 2:
          hits += physics.LineTraceFirstHit(from, to, hit);
          break;
        default:
          hits += physics.LineTraceFixedGeom(from, to, hit);
          break;
      }
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
}
BENCHMARK(BM_Traces1000_ours)->Name("Traces1000/ours")->Unit(benchmark::kMicrosecond);

void BM_Traces1000_baseline(benchmark::State& state) {
  Level& level = TheLevel();
  btDiscreteDynamicsWorld& bullet =
      static_cast<BulletWorld&>(level.world.GetPhysicsWorld()->Impl().GetKitWorld()).Dynamics();
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (int i = 0; i < kRays; ++i) {
      const btVector3 from = ToBullet(level.from[size_t(i)]);
      const btVector3 to = ToBullet(level.to[size_t(i)]);
      btCollisionWorld::ClosestRayResultCallback callback(from, to);
      bullet.rayTest(from, to, callback);
      hits += callback.hasHit();
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
}
BENCHMARK(BM_Traces1000_baseline)->Name("Traces1000/baseline")->Unit(benchmark::kMicrosecond);

}  // namespace

VEX_BENCH_MAIN()
