// An explosion's work in the physics world against the same work written
// out by hand over the same Bullet bodies:
//   Explosion500/ours       PhysicsWorld::Explosion among 500 physics
//                           objects (balls of entities, about 140 of them
//                           within the radius) and 100 pinned level boxes
//                           in ten rows of ten touching boxes, six rows
//                           within reach: the distance pass over the
//                           objects, the falloff, the pushes, the active
//                           meshes set off by distance (their nearest
//                           vertex taken, the placeholder out of the kit
//                           world, the object in, enabled and pushed), and
//                           the spreading through the touching boxes
//                           until no box comes (the six rows whole)
//   Explosion500/baseline   a hand-written loop over the same Bullet
//                           bodies: the same distances, falloff and
//                           impulses (applyCentralImpulse, applyImpulse at
//                           the nearest vertex), the placeholders taken
//                           out of the Bullet world and the boxes' bodies
//                           put in, the same spreading over the same
//                           boxes (goal: at most 1.3x)
// The scripts are not running, so the explosion's messages go nowhere on
// both sides. Each side starts every iteration from a scene made outside
// the timing; the baseline is timed in batches alternating with ours
// (counter "baseline"). Both sides are timed by the CPU time of the thread:
// one explosion lasts about a millisecond, and on a loaded machine a wall
// clock mostly measures the time slices other programs took meanwhile.
// The program fails unless both sides set off the same boxes (by their
// records' ids) and their bodies' linear and angular speeds summed agree to
// rounding: the same impulses at the same points. Not compared: the
// damage each body's message would carry (the scripts are not running, so
// ours is not kept) and the order in which boxes were set off.
#include <btBulletDynamicsCommon.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/system/diagnostics/EngineLog.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/ActiveMeshes.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "platform/physics/BulletInternal.h"
#include "system/ORVSystem.h"
#include "system/wiring/EngineWiring.h"
#include "tests/support/LevelMeshes.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"
#include "world/entities/Entity.h"
#include "world/registry/WorldPhysicsLink.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("Explosion500", 1.3);

namespace {

constexpr int kBalls = 500;
constexpr int kRows = 10;
constexpr int kBoxesInRow = 10;
constexpr float kBoxSide = 0.8f;
const Vector kCentre(0, 0.5f, 0);
constexpr float kRadius = 8;
constexpr float kStrength = 300;
constexpr float kDamage = 100;
constexpr float kHalfPi = 1.57079633f;
constexpr float kTouchTolerance = 0.005f;

// Balls on a 25 x 20 grid 1.2 apart around the centre, a metre up.
Vector BallPlace(int i) {
  return Vector(-14.4f + 1.2f * float(i % 25), 1.0f, -11.4f + 1.2f * float(i / 25));
}

// Rows along x, 3 apart along z, below the balls; a row's boxes touch.
Vector BoxCorner(int i) {
  return Vector(-4.0f + kBoxSide * float(i % kBoxesInRow), -3.0f,
                -13.5f + 3.0f * float(i / kBoxesInRow));
}

btRigidBody& Rigid(KitBody& body) { return static_cast<BulletBody&>(body).Rigid(); }

// The level: the boxes as its pinned meshes, the balls as objects of
// entities of their own, no gravity (nothing steps).
struct Scene {
  World level;
  PhysicsWorld* physics = nullptr;
  std::vector<std::unique_ptr<Entity>> balls;

  explicit Scene(PhysicsEngine& engine) {
    physics = engine.MakePhysicsWorld(&level, 5.0f, 0.3f);
    level.SetPhysicsWorld(physics);
    for (int i = 0; i < kRows * kBoxesInRow; ++i) {
      const std::string name = "physbox_pinned_" + std::to_string(i);
      const Vector lo = BoxCorner(i);
      levelmesh::PlaceLevelBox(level, name.c_str(), lo, lo + Vector(kBoxSide, kBoxSide, kBoxSide),
                               1);
    }
    GetWorldPhysicsLink().BuildLevelBodies(level, physics, "");
    physics->Start(true);
    physics->Impl().GetKitWorld().SetGravity(Vector(0, 0, 0));
    for (int i = 0; i < kBalls; ++i) {
      balls.push_back(std::make_unique<Entity>());
      PhysicsObject* object = physics->CreatePhysicsObject(
          BallPlace(i), Quaternion(1, 0, 0, 0), 1, balls.back().get(), 0.4f, -1, false);
      if (!object) std::abort();
      balls.back()->SetPhysicsObject(object);
    }
    if (physics->Impl().ActiveMeshes().Count() != kRows * kBoxesInRow) std::abort();
  }
  ~Scene() {
    for (auto& ball : balls) ball->SetPhysicsObject(nullptr);
  }

  btDiscreteDynamicsWorld& Bullet() const {
    return static_cast<BulletWorld&>(physics->Impl().GetKitWorld()).Dynamics();
  }
  // The balls' and the boxes' linear and angular speeds summed.
  double Speeds() {
    double sum = 0;
    auto add = [&sum](const PhysicsObject& object) {
      sum += object.GetVel().Length() + object.GetAngularVel().Length();
    };
    for (auto& ball : balls) add(*ball->GetPhysicsObject());
    const ActiveMeshTable& table = physics->Impl().ActiveMeshes();
    for (int i = 0; i < table.SlotCount(); ++i)
      if (PhysicsObject* object = table.SlotAt(i)) add(*object);
    return sum;
  }
  // The ids of the records set off (gone from the table), in order.
  std::vector<int> SetOff() const {
    const ActiveMeshTable& table = physics->Impl().ActiveMeshes();
    std::vector<bool> left(size_t(table.IdCount()), false);
    for (int i = 0; i < table.Count(); ++i) left[size_t(table.At(i).id)] = true;
    std::vector<int> ids;
    for (int id = 0; id < table.IdCount(); ++id)
      if (!left[size_t(id)]) ids.push_back(id);
    return ids;
  }
};

// What the baseline reads of a pinned box, taken from the scene before the
// timing.
struct BoxRecord {
  int id;
  btRigidBody* placeholder;
  btRigidBody* body;
  btVector3 centre;
  float radius;
  btVector3 min, max;
  std::vector<btVector3> vertices;
  bool setOff = false;
};

struct Baseline {
  btDiscreteDynamicsWorld& bullet;
  std::vector<btRigidBody*> balls;
  std::vector<BoxRecord> boxes;
  double damage = 0;

  explicit Baseline(Scene& scene) : bullet(scene.Bullet()) {
    for (auto& ball : scene.balls) balls.push_back(&Rigid(*ball->GetPhysicsObject()->GetHavokBody()));
    const ActiveMeshTable& table = scene.physics->Impl().ActiveMeshes();
    for (int i = 0; i < table.Count(); ++i) {
      const ActiveMesh& record = table.At(i);
      BoxRecord box{record.id, &Rigid(*record.body), &Rigid(*record.object->GetHavokBody()),
                    ToBullet(record.centre), record.boundingRadius,
                    ToBullet(record.mesh->worldBox.Min()), ToBullet(record.mesh->worldBox.Max()),
                    {}};
      for (int v = 0; v < record.mesh->vertices.Size(); ++v)
        box.vertices.push_back(ToBullet(record.mesh->vertices[v].position));
      boxes.push_back(std::move(box));
    }
  }

  void SetOff(BoxRecord& box, const btVector3& centre) {
    box.setOff = true;
    bullet.removeRigidBody(box.placeholder);
    bullet.addRigidBody(box.body);
    box.body->activate(true);
    float d = (box.centre - centre).length();
    btVector3 point = box.body->getCenterOfMassPosition();
    for (const btVector3& v : box.vertices) {
      const float dv = (v - centre).length();
      if (dv < d) {
        d = dv;
        point = v;
      }
    }
    const float k = std::max(0.0f, 1 - d / kRadius);
    damage += std::sin(k * kHalfPi) * kDamage;
    if (d > 0.0001f && k > 0)
      box.body->applyImpulse((point - centre).normalized() * (k * kStrength),
                             point - box.body->getCenterOfMassPosition());
  }

  static bool Touches(const BoxRecord& box, const std::vector<const BoxRecord*>& listed) {
    for (const BoxRecord* other : listed)
      if (box.min.x() <= other->max.x() + kTouchTolerance &&
          other->min.x() <= box.max.x() + kTouchTolerance &&
          box.min.y() <= other->max.y() + kTouchTolerance &&
          other->min.y() <= box.max.y() + kTouchTolerance &&
          box.min.z() <= other->max.z() + kTouchTolerance &&
          other->min.z() <= box.max.z() + kTouchTolerance)
        return true;
    return false;
  }

  void Explode() {
    const btVector3 centre = ToBullet(kCentre);
    for (btRigidBody* ball : balls) {
      const btVector3 c = ball->getCenterOfMassPosition();
      const float d = (c - centre).length();
      if (!(d < kRadius)) continue;
      const float k = 1 - d / kRadius;
      damage += std::sin(k * kHalfPi) * kDamage;
      if (d > 0.0001f) {
        ball->activate(true);
        ball->applyCentralImpulse((c - centre) / d * (k * kStrength));
      }
    }
    std::vector<const BoxRecord*> listed;
    for (BoxRecord& box : boxes)
      if ((box.centre - centre).length() < kRadius + box.radius) {
        listed.push_back(&box);
        SetOff(box, centre);
      }
    size_t before = 0;
    while (listed.size() > before) {
      before = listed.size();
      for (BoxRecord& box : boxes) {
        if (box.setOff || !Touches(box, listed)) continue;
        listed.push_back(&box);
        SetOff(box, centre);
      }
    }
  }

  // Back as the kit knew them, for the scene to be taken apart.
  void Undo() {
    for (BoxRecord& box : boxes)
      if (box.setOff) {
        bullet.removeRigidBody(box.body);
        bullet.addRigidBody(box.placeholder);
      }
  }

  std::vector<int> SetOff() const {
    std::vector<int> ids;
    for (const BoxRecord& box : boxes)
      if (box.setOff) ids.push_back(box.id);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  double Speeds() const {
    double sum = 0;
    auto add = [&sum](const btRigidBody& body) {
      sum += body.getLinearVelocity().length() + body.getAngularVelocity().length();
    };
    for (btRigidBody* ball : balls) add(*ball);
    for (const BoxRecord& box : boxes) add(*box.body);
    return sum;
  }
};

struct Bench {
  ORVSystem system;
  PhysicsEngine engine;
  TempFolder tree;
  std::unique_ptr<ScopedDirectory> bin;

  Bench() {
    GEngine = &system;
    system.state = kStateSinglePlayer;
    GEngineLog.SetTerminal(false);
    engine.Init();
    system.physics = &engine;
    tree.MakeFolders("bin");
    // The collision cache's folder (../Data/Maps/MOPPCode) lies beside it.
    bin = std::make_unique<ScopedDirectory>(tree / "bin");
  }
  ~Bench() {
    // The engine is ours, not the system's to free.
    system.physics = nullptr;
    GEngine = nullptr;
  }
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

// Seconds of CPU time this thread has used.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void Explosion500(benchmark::State& state) {
  Bench& bench = TheBench();
  double baselineTime = 0;
  double ourSpeeds = 0, baselineSpeeds = 0;
  std::vector<int> ourSetOff, baselineSetOff;
  for (auto _ : state) {
    {
      Scene scene(bench.engine);
      Baseline baseline(scene);
      const double start = ThreadSeconds();
      baseline.Explode();
      baselineTime += ThreadSeconds() - start;
      benchmark::DoNotOptimize(baseline.damage);
      baselineSpeeds = baseline.Speeds();
      baselineSetOff = baseline.SetOff();
      baseline.Undo();
    }
    Scene scene(bench.engine);
    const double start = ThreadSeconds();
    scene.physics->Explosion(kCentre, kStrength, kRadius, 0, 0, kDamage);
    state.SetIterationTime(ThreadSeconds() - start);
    ourSpeeds = scene.Speeds();
    ourSetOff = scene.SetOff();
  }
  // In the benchmark's unit (microseconds).
  state.counters["baseline"] = baselineTime * 1e6 / double(state.iterations());
  state.counters["set off"] = double(ourSetOff.size());
  if (ourSetOff != baselineSetOff ||
      !(std::fabs(ourSpeeds - baselineSpeeds) <= 1e-5 * std::fabs(baselineSpeeds))) {
    char why[200];
    std::snprintf(why, sizeof why,
                  "Explosion500: the two sides disagree (ours %d set off, speeds %.9g; baseline "
                  "%d, %.9g)",
                  int(ourSetOff.size()), ourSpeeds, int(baselineSetOff.size()), baselineSpeeds);
    FailBenchmark(state, why);
  }
}

}  // namespace

int main(int argc, char** argv) {
  WireEngine();
  benchmark::RegisterBenchmark("Explosion500/ours", Explosion500)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond)
      ->Iterations(60);
  const int status = RunBenchmarks(argc, argv,
                                   {"--benchmark_repetitions=5",
                                    "--benchmark_enable_random_interleaving=true",
                                    "--benchmark_report_aggregates_only=true"});
  return status;
}
