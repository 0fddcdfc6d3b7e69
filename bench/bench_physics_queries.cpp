// The physics world's line traces against Bullet's own ray test:
//   Traces1000: 1,000 segments through the sample level (loaded as the
//     engine loads it) with 400 crates standing in its rooms, a quarter shown
//     to traces, and four player bodies; the segments go through the
//     physics world's four traces in turn (LineTrace, LineTraceHitPlayer,
//     LineTraceFirstHit, LineTraceFixedGeom). The baseline casts the same
//     segments through the same Bullet world with rayTest and Bullet's
//     closest-hit callback, filtered alike: each body's admission by the
//     four traces is decided once beforehand and looked up by the callback
//     for every candidate, and the first-hit trace stops at its first hit.
//     It leaves out reading the bodies' properties and owners at each
//     candidate, and the hit's entity and normalised normal. Counter "hits"
//     must be the same on both sides.

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/SampleLevelPhysics.h"
#include "physics/collide/RayCollectors.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "platform/physics/BulletInternal.h"
#include "system/links/EngineLinks.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"
#include "world/entities/Entity.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("Traces1000", 1.3);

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
  CheckSidesAgree(state, "Traces1000", true, hits);
}
BENCHMARK(BM_Traces1000_ours)->Name("Traces1000/ours")->Unit(benchmark::kMicrosecond);

// The traces in the order the segments take them.
constexpr RayCollectorKind kTraceKinds[4] = {RayCollectorKind::LineTrace,
                                              RayCollectorKind::HitPlayer,
                                              RayCollectorKind::FirstHit,
                                              RayCollectorKind::FixedGeometry};

// Bit k: the body may be hit by the trace kTraceKinds[k].
using Admissions = std::unordered_map<const btCollisionObject*, uint8_t>;

Admissions AdmissionsOf(btDiscreteDynamicsWorld& bullet) {
  Admissions admissions;
  const btCollisionObjectArray& objects = bullet.getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) {
    const BulletBody* body = BulletBody::Of(objects[i]);
    uint8_t bits = 0;
    for (int k = 0; body && k < 4; ++k)
      if (RayCollectorAdmits(kTraceKinds[k], *body, false, false)) bits |= uint8_t(1 << k);
    admissions[objects[i]] = bits;
  }
  return admissions;
}

// Bullet's closest hit among the admitted bodies; with first set, any
// admitted hit ends the cast.
struct AdmittedClosest : btCollisionWorld::ClosestRayResultCallback {
  AdmittedClosest(const btVector3& from, const btVector3& to, const Admissions& admissions,
                  uint8_t bit, bool first)
      : ClosestRayResultCallback(from, to), admissions(admissions), bit(bit), first(first) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto it = admissions.find(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return it != admissions.end() && (it->second & bit);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorld) override {
    const btScalar fraction = ClosestRayResultCallback::addSingleResult(result, normalInWorld);
    if (first) m_closestHitFraction = 0;
    return first ? 0 : fraction;
  }
  const Admissions& admissions;
  const uint8_t bit;
  const bool first;
};

void BM_Traces1000_baseline(benchmark::State& state) {
  Level& level = TheLevel();
  btDiscreteDynamicsWorld& bullet =
      static_cast<BulletWorld&>(level.world.GetPhysicsWorld()->Impl().GetKitWorld()).Dynamics();
  const Admissions admissions = AdmissionsOf(bullet);
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (int i = 0; i < kRays; ++i) {
      const btVector3 from = ToBullet(level.from[size_t(i)]);
      const btVector3 to = ToBullet(level.to[size_t(i)]);
      AdmittedClosest callback(from, to, admissions, uint8_t(1 << (i % 4)),
                               kTraceKinds[i % 4] == RayCollectorKind::FirstHit);
      bullet.rayTest(from, to, callback);
      hits += callback.hasHit();
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
  CheckSidesAgree(state, "Traces1000", false, hits);
}
BENCHMARK(BM_Traces1000_baseline)->Name("Traces1000/baseline")->Unit(benchmark::kMicrosecond);

}  // namespace

VEX_BENCH_MAIN()
