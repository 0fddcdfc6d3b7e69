// The physics scene importer on a scene of 2,000 bodies, each a convex hull
// over a geometry of its own, every other one with a concave mesh as well
// (the shape of a large exported level or a crowd of ragdolls). Throughput is
// reported in bytes per second of scene file.
//
//   HkeGrammar   text import into a recording kit (the reader, the grammar,
//                the element tree and our own shape work, no physics
//                library) against the bare token reader walking the same
//                bytes word by word
//   HkeBinary    the binary file of the same scene against the text one,
//                both into the recording kit
//   HkeBullet    the text import into Bullet against the recording kit: the
//                physics library's share (hulls, trees, bodies)
//   HkeJoints    500 sphere bodies joined by 1,000 constraints of every kind
//                (a tenth breakable), imported into Bullet, against the same
//                bodies without the constraints: the constraints' own cost,
//                reading and building the joints
//   HkePairs     a heap of 300 overlapping spheres with every pair of them
//                disabled (44,850 NO_COLLISION entries), imported into Bullet
//                and stepped once, against the same heap kept apart by the
//                collide-with-nothing group with the same entries read,
//                kept in a set, asked once each and dropped plainly beside
//                it: the pairs' cost against the least work they ask for
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bench/BenchRatio.h"
#include "physicskit/scene/bodies/HkeRigidBody.h"
#include "physicskit/scene/reader/HkeKeywords.h"
#include "physicskit/scene/reader/HkeReport.h"
#include "physicskit/scene/reader/HkeTokenReader.h"
#include "physicskit/scene/world/HkeImporter.h"
#include "physicskit/scene/world/HkeWorld.h"
#include "platform/physics/BulletKit.h"
#include "tests/support/HkeSceneWriter.h"
#include "tests/support/RecordingKit.h"

namespace {

constexpr int kBodies = 2000;

hkewrite::Scene CrowdScene() {
  hkewrite::Scene scene = hkewrite::SceneOf({});
  std::vector<hkewrite::Body>& bodies = scene.subspaces[0].collections[0].bodies;
  for (int i = 0; i < kBodies; ++i) {
    const std::string n = std::to_string(i);
    scene.geometries.push_back(hkewrite::BallGeometry("hull_" + n, 0.4f + 0.0001f * i));
    hkewrite::Body body;
    body.name = "body_" + n;
    body.translation = Vector(float(i % 50) * 2, float(i / 50) * 2, 0);
    body.rotation = {0.01f * float(i % 300), Vector(0, 1, 0)};
    body.primitives.push_back(hkewrite::PrimitiveOver("hull_" + n, 1 + 0.001f * i, true));
    if (i % 2 == 0) {
      scene.geometries.push_back(hkewrite::GridGeometry("mesh_" + n, 2, -0.5f));
      body.primitives.push_back(hkewrite::PrimitiveOver("mesh_" + n, 0, false));
      body.primitives.back().translation = Vector(0, -0.1f, 0);
    }
    bodies.push_back(body);
  }
  return scene;
}

const std::string& SceneBytes(hkewrite::Encoding encoding) {
  static const hkewrite::Scene scene = CrowdScene();
  static const std::string text = hkewrite::WriteScene(scene, hkewrite::Encoding::kText);
  static const std::string binary = hkewrite::WriteScene(scene, hkewrite::Encoding::kBinary);
  return encoding == hkewrite::Encoding::kText ? text : binary;
}

std::span<const uint8_t> Span(const std::string& bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

void Import(benchmark::State& state, PhysicsKit& kit, hkewrite::Encoding encoding) {
  const std::string& bytes = SceneBytes(encoding);
  for (auto _ : state) {
    KitRef<KitWorld> world = kit.CreateWorld(KitWorldDesc{});
    HkeWorld scene(*world);
    HkeReport report;
    HkeImporter::Import(Span(bytes), scene, report);
    if (scene.CountRigidBodies() != kBodies) FailBenchmark(state, "bodies went missing");
    benchmark::DoNotOptimize(scene.GetRigidBody(kBodies - 1));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void RecordedImport(benchmark::State& state, hkewrite::Encoding encoding) {
  RecordingKit kit;
  kit.recording = false;
  Import(state, kit, encoding);
}

constexpr int kJointBodies = 500;
constexpr int kJoints = 1000;

// 500 spheres in a row; with joints, 1,000 constraints of the seven kinds
// between bodies a little apart, every tenth breakable.
hkewrite::Scene JointedScene(bool joints) {
  hkewrite::Scene scene = hkewrite::SceneOf({});
  for (int i = 0; i < kJointBodies; ++i) {
    hkewrite::Body body = hkewrite::SphereBody("body_" + std::to_string(i), 1, 0.4f);
    body.translation = Vector(float(i), 0, 0);
    scene.subspaces[0].collections[0].bodies.push_back(body);
  }
  if (!joints) return scene;
  hkewrite::SolverAction solver;
  for (int i = 0; i < kJoints; ++i) {
    const std::string a = "body_" + std::to_string(i % kJointBodies);
    const std::string b = "body_" + std::to_string((i + 1 + i / kJointBodies) % kJointBodies);
    hkewrite::BreakableKeys breakable;
    breakable.on = i % 10 == 0;
    breakable.linearStrength = 50;
    switch (i % 7) {
      case 0: {
        hkewrite::PointToPointConstraint c;
        c.bodyA = a, c.bodyB = b, c.pointA = Vector(0.5f, 0, 0), c.breakable = breakable;
        solver.constraints.push_back(c);
        break;
      }
      case 1: {
        hkewrite::StiffSpringConstraint c;
        c.bodyA = a, c.bodyB = b, c.length = 1, c.breakable = breakable;
        solver.constraints.push_back(c);
        break;
      }
      case 2: {
        hkewrite::LimitedPointToPointConstraint c;
        c.bodyA = a, c.bodyB = b, c.positionA = Vector(0.5f, 0, 0), c.breakable = breakable;
        solver.constraints.push_back(c);
        break;
      }
      case 3: {
        hkewrite::RagdollConstraint c;
        c.reference = a, c.attached = b, c.coneMin = 0.1f, c.breakable = breakable;
        solver.constraints.push_back(c);
        break;
      }
      case 4: {
        hkewrite::HingeConstraint c;
        c.bodyA = a, c.bodyB = b, c.limited = i % 2 == 0, c.breakable = breakable;
        solver.constraints.push_back(c);
        break;
      }
      case 5: {
        hkewrite::WheelConstraint c;
        c.chassis = a, c.wheel = b, c.breakable = breakable;
        solver.constraints.push_back(c);
        break;
      }
      default: {
        hkewrite::PrismaticConstraint c;
        c.reference = a, c.attached = b, c.limited = true, c.breakable = breakable;
        solver.constraints.push_back(c);
        break;
      }
    }
  }
  scene.subspaces[0].actions.push_back(solver);
  return scene;
}

void ImportJoints(benchmark::State& state, bool joints) {
  static const std::string with =
      hkewrite::WriteScene(JointedScene(true), hkewrite::Encoding::kText);
  static const std::string without =
      hkewrite::WriteScene(JointedScene(false), hkewrite::Encoding::kText);
  const std::string& bytes = joints ? with : without;
  for (auto _ : state) {
    KitRef<KitWorld> world = GetBulletKit().CreateWorld(KitWorldDesc{});
    HkeWorld scene(*world);
    HkeReport report;
    HkeImporter::Import(Span(bytes), scene, report);
    if (scene.CountRigidBodies() != kJointBodies ||
        scene.CountConstraints() != (joints ? kJoints : 0))
      FailBenchmark(state, "bodies or constraints went missing");
    benchmark::DoNotOptimize(world->GetConstraintCount());
  }
  state.counters["constraints"] = joints ? kJoints : 0;
}

constexpr int kHeapBodies = 300;

// kHeapBodies spheres around one point, none colliding with another: every
// pair disabled by name, or every body in the collide-with-nothing group.
hkewrite::Scene HeapScene(bool pairs) {
  hkewrite::Scene scene = hkewrite::SceneOf({});
  hkewrite::Collection& collection = scene.subspaces[0].collections[0];
  for (int i = 0; i < kHeapBodies; ++i) {
    hkewrite::Body body = hkewrite::SphereBody("body_" + std::to_string(i), 1, 0.5f);
    body.translation = Vector(0.001f * float(i % 17), 0.001f * float(i), 0);
    body.collisionsDisabled = !pairs;
    collection.bodies.push_back(body);
  }
  if (pairs)
    for (int i = 0; i < kHeapBodies; ++i)
      for (int j = i + 1; j < kHeapBodies; ++j)
        collection.noCollisions.emplace_back("body_" + std::to_string(i),
                                             "body_" + std::to_string(j));
  return scene;
}

// The NO_COLLISION entries of the heap as the scene file writes them, in a
// text stream of their own.
std::string PairEntries() {
  std::string text = "A";
  for (int i = 0; i < kHeapBodies; ++i)
    for (int j = i + 1; j < kHeapBodies; ++j)
      text += "\nNO_COLLISION body_" + std::to_string(i) + " body_" + std::to_string(j);
  return text;
}

// The sideways speed of every body after the step and the disabled pairs
// the step left standing.
struct HeapOutcome {
  float sideways = 0;
  int bodies = 0;
  int pairs = 0;
};

HeapOutcome Outcome(const HkeWorld& scene, int pairs) {
  HeapOutcome outcome;
  outcome.bodies = scene.CountRigidBodies();
  outcome.pairs = pairs;
  for (int i = 0; i < outcome.bodies; ++i) {
    const Vector v = scene.GetRigidBody(i)->GetKitBody()->GetLinearVelocity();
    outcome.sideways += std::fabs(v.x) + std::fabs(v.z);
  }
  return outcome;
}

void CheckHeap(benchmark::State& state, const HeapOutcome& outcome) {
  // The same outcome either way: every body in, every pair kept, none
  // pushed sideways by another (each only falls).
  if (outcome.bodies != kHeapBodies || outcome.sideways != 0 ||
      outcome.pairs != kHeapBodies * (kHeapBodies - 1) / 2)
    FailBenchmark(state, "bodies or pairs went missing, or bodies touched");
}

void BM_HkePairs_ours(benchmark::State& state) {
  static const std::string bytes =
      hkewrite::WriteScene(HeapScene(true), hkewrite::Encoding::kText);
  for (auto _ : state) {
    KitRef<KitWorld> world = GetBulletKit().CreateWorld(KitWorldDesc{});
    HkeWorld scene(*world);
    HkeReport report;
    HkeImporter::Import(Span(bytes), scene, report);
    world->Step(1.0f / 60);
    CheckHeap(state, Outcome(scene, scene.GetPairFilter().GetPairCount()));
    benchmark::DoNotOptimize(world->GetBodyCount());
  }
  state.counters["pairs"] = kHeapBodies * (kHeapBodies - 1) / 2;
}

// The pairs' work done plainly beside the heap kept apart by the group: the
// same entries read by the same token reader, the names found in a map of
// the bodies, the pairs kept in a set, each asked once (as the world asks
// each pair that comes close) and all dropped with the world. It leaves out
// what the pairs' filter owes the bodies: a reference held on each body of
// a pair, and listening to them so a body that leaves takes its pairs.
void BM_HkePairs_baseline(benchmark::State& state) {
  static const std::string bytes =
      hkewrite::WriteScene(HeapScene(false), hkewrite::Encoding::kText);
  static const std::string entries = PairEntries();
  struct PairHash {
    size_t operator()(const std::pair<const KitBody*, const KitBody*>& p) const {
      return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
    }
  };
  for (auto _ : state) {
    KitRef<KitWorld> world = GetBulletKit().CreateWorld(KitWorldDesc{});
    HkeWorld scene(*world);
    HkeReport report;
    HkeImporter::Import(Span(bytes), scene, report);
    std::unordered_map<std::string, const KitBody*> byName;
    for (int i = 0; i < scene.CountRigidBodies(); ++i)
      byName[scene.GetRigidBody(i)->GetName()] = scene.GetRigidBody(i)->GetKitBody();
    std::unordered_set<std::pair<const KitBody*, const KitBody*>, PairHash> pairs;
    HkeTokenReader reader(Span(entries));
    HkeToken token;
    char names[2][kHkeNameSize];
    reader.ReadToken(token);
    while (token.Is(hke::NO_COLLISION)) {
      reader.ReadString(names[0]);
      reader.ReadString(names[1]);
      const auto a = byName.find(names[0]), b = byName.find(names[1]);
      if (a != byName.end() && b != byName.end())
        pairs.insert(std::minmax(a->second, b->second));
      reader.ReadToken(token);
    }
    world->Step(1.0f / 60);
    int kept = 0;
    for (int i = 0; i < kHeapBodies; ++i)
      for (int j = i + 1; j < kHeapBodies; ++j)
        kept += int(pairs.count(std::minmax(scene.GetRigidBody(i)->GetKitBody(),
                                            scene.GetRigidBody(j)->GetKitBody())));
    CheckHeap(state, Outcome(scene, kept));
    benchmark::DoNotOptimize(world->GetBodyCount());
  }
  state.counters["pairs"] = kHeapBodies * (kHeapBodies - 1) / 2;
}

void BM_HkeJoints_ours(benchmark::State& state) { ImportJoints(state, true); }
void BM_HkeJoints_baseline(benchmark::State& state) { ImportJoints(state, false); }

void BM_HkeGrammar_ours(benchmark::State& state) {
  RecordedImport(state, hkewrite::Encoding::kText);
}

void BM_HkeGrammar_baseline(benchmark::State& state) {
  const std::string& bytes = SceneBytes(hkewrite::Encoding::kText);
  for (auto _ : state) {
    HkeTokenReader reader(Span(bytes));
    HkeToken token;
    uint32_t sum = 0;
    while (reader.IsGood()) {
      reader.ReadToken(token);
      sum += token.hash;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_HkeBinary_ours(benchmark::State& state) {
  RecordedImport(state, hkewrite::Encoding::kBinary);
}

void BM_HkeBinary_baseline(benchmark::State& state) {
  RecordedImport(state, hkewrite::Encoding::kText);
}

void BM_HkeBullet_ours(benchmark::State& state) {
  Import(state, GetBulletKit(), hkewrite::Encoding::kText);
}

void BM_HkeBullet_baseline(benchmark::State& state) {
  RecordedImport(state, hkewrite::Encoding::kText);
}

}  // namespace

BENCHMARK(BM_HkeGrammar_ours)->Name("HkeGrammar/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HkeGrammar_baseline)->Name("HkeGrammar/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HkeBinary_ours)->Name("HkeBinary/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HkeBinary_baseline)->Name("HkeBinary/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HkeBullet_ours)->Name("HkeBullet/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HkeBullet_baseline)->Name("HkeBullet/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HkeJoints_ours)->Name("HkeJoints/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HkeJoints_baseline)->Name("HkeJoints/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HkePairs_ours)->Name("HkePairs/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HkePairs_baseline)->Name("HkePairs/baseline")->Unit(benchmark::kMillisecond);

// Ratios by the thread's CPU time: steadier than wall time on a loaded
// machine.
int main(int argc, char** argv) { return RunBenchmarks(argc, argv, {}, true); }
