// The physics scene importer on a scene of 2,000 bodies, each a convex hull
// over a geometry of its own, every other one with a concave mesh as well
// (the shape of a large exported level or a crowd of ragdolls). Throughput is
// reported in bytes per second of scene file.
//
//   HkeGrammar   text import into a recording kit (the reader, the grammar,
//                the element tree and our own shape work, no physics
//                library beyond the hull computation the mass needs)
//                against a plain importer written for this one file: the
//                same words and numbers read, the geometries kept by name,
//                the same hulls computed and the same masses, centres and
//                inertia tensors (goal: at most 1.3x)
//   HkeBinary    the binary file of the same scene against the text one,
//                both into the recording kit
//   HkeBullet    the text import into Bullet against the plain importer
//                building the same Bullet world directly: the same hull
//                shapes with the same face planes, the same mesh shapes with
//                their trees, compounds, bodies in their principal frames
//                (goal: at most 1.3x)
//   HkeJoints    500 sphere bodies joined by 1,000 constraints of every kind
//                (a tenth breakable), imported into Bullet, against the same
//                bodies imported without the constraints and the same
//                constraints then built through the physics kit directly
//                (the kit's parameters and break thresholds, taken once from
//                an import): the baseline leaves out reading the joints and
//                turning the file's values into the kit's. Both must end
//                with the same constraints, breakable ones alike. The two
//                run in turn in every iteration, each timed by the CPU time
//                of the benchmark's thread.
//   HkePairs     a heap of 300 overlapping spheres with every pair of them
//                disabled (44,850 NO_COLLISION entries), imported into Bullet
//                and stepped once, against the same heap kept apart by the
//                collide-with-nothing group with the same entries read,
//                kept in a set, asked once each and dropped plainly beside
//                it: the pairs' cost against the least work they ask for
//
// The two sides of HkeGrammar and HkeBullet must end alike: the same number
// of bodies, hulls, meshes, planes and triangles, the same total mass and
// the same sum of inertia traces (to 0.1 %: Bullet rounds the hull corners
// the plain side integrates over). The plain importer leaves
// out what the scene does not use or a game maker's one-off reader would
// not do: other block kinds and versions, recovery from damaged files and
// the report, boxes found among the geometries (there are none here), the
// element tree and its lookups in any letter case, and the collision
// filter on the bodies' 32 groups (Bullet's own groups have 16 bits). Its
// Bullet world leaves out what the kit adds to a world beyond Bullet's
// defaults (its own collision agents, the overlap filter, the phantoms'
// pair callback, the warnings' drawer, the pre-step callback) and the
// kit's checks on what it is handed (finite values, usable rotations).
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/PlainHull.h"
#include "physicskit/scene/bodies/HkePrimitive.h"
#include "physicskit/scene/bodies/HkeRigidBody.h"
#include "physicskit/scene/constraints/HkeConstraint.h"
#include "physicskit/scene/reader/HkeKeywords.h"
#include "physicskit/scene/reader/HkeReport.h"
#include "physicskit/scene/reader/HkeTokenReader.h"
#include "physicskit/scene/world/HkeImporter.h"
#include "physicskit/scene/world/HkeWorld.h"
#include "platform/physics/BulletKit.h"
#include "tests/support/HkeSceneWriter.h"
#include "tests/support/RecordingKit.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("HkeGrammar", 1.3);
VEX_BENCH_GOAL("HkeBullet", 1.3);
VEX_BENCH_GOAL("HkeJoints", 1.3);
VEX_BENCH_GOAL("HkePairs", 1.3);
// The binary file is read no slower than the text one.
VEX_BENCH_GOAL("HkeBinary", 1);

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

// A scene imported into a new world of the kit.
struct Imported {
  Imported(PhysicsKit& kit, const std::string& bytes)
      : world(kit.CreateWorld(KitWorldDesc{})), scene(*world) {
    HkeReport report;
    HkeImporter::Import(Span(bytes), scene, report);
  }
  KitRef<KitWorld> world;
  HkeWorld scene;
};

const std::string& JointedBytes(bool joints) {
  static const std::string with =
      hkewrite::WriteScene(JointedScene(true), hkewrite::Encoding::kText);
  static const std::string without =
      hkewrite::WriteScene(JointedScene(false), hkewrite::Encoding::kText);
  return joints ? with : without;
}

// The constraints of the jointed scene as the kit is handed them: the
// bodies' places in the scene and the parameters, and the break threshold
// of a breakable one (0: none). Taken once from an import of the scene.
struct PlainJoint {
  int bodyA = -1, bodyB = -1;
  KitConstraintParams params;
  float thresholdSquared = 0;
};

const std::vector<PlainJoint>& PlainJoints() {
  static const std::vector<PlainJoint> joints = [] {
    std::vector<PlainJoint> out;
    const Imported imported(GetBulletKit(), JointedBytes(true));
    const HkeWorld& scene = imported.scene;
    std::unordered_map<const KitBody*, int> places;
    for (int i = 0; i < scene.CountRigidBodies(); ++i)
      places[scene.GetRigidBody(i)->GetKitBody()] = i;
    const auto place = [&](const KitBody* body) {
      const auto it = places.find(body);
      return it == places.end() ? -1 : it->second;
    };
    for (int i = 0; i < scene.CountConstraints(); ++i) {
      const HkeConstraint& c = *scene.GetConstraint(i);
      const KitConstraint& joint = *c.GetKitObject();
      out.push_back({place(joint.GetBody(0)), place(joint.GetBody(1)), joint.GetParams(),
                     c.IsBreakable() ? c.GetBreakableKitObject()->GetThresholdSquared() : 0});
    }
    return out;
  }();
  return joints;
}

// What a jointed world holds: its constraints, and the breakable ones.
struct JointCounts {
  int constraints = 0, breakable = 0;
};

JointCounts CountJoints(const KitWorld& world) {
  std::vector<KitConstraint*> all;
  world.GetConstraints(all);
  JointCounts counts;
  counts.constraints = int(all.size());
  for (const KitConstraint* c : all)
    if (c->GetType() == KitConstraintType::Breakable) ++counts.breakable;
  return counts;
}

void EndJoints(benchmark::State& state, bool ours, const JointCounts& counts) {
  if (counts.constraints != kJoints) FailBenchmark(state, "constraints went missing");
  CheckSidesAgree(state, "HkeJoints constraints", ours, counts.constraints);
  CheckSidesAgree(state, "HkeJoints breakable", ours, counts.breakable);
  state.counters["constraints"] = counts.constraints;
}

// Ours: the scene with its joints through the importer, the world torn
// down again; false when bodies or constraints went missing. With counts,
// the world's constraints are counted into them first.
bool ImportJointsOnce(JointCounts* counts) {
  const Imported imported(GetBulletKit(), JointedBytes(true));
  benchmark::DoNotOptimize(imported.world->GetConstraintCount());
  if (counts) *counts = CountJoints(*imported.world);
  return imported.scene.CountRigidBodies() == kJointBodies &&
         imported.scene.CountConstraints() == kJoints;
}

// The baseline: the scene without joints through the importer, then the
// same constraints built through the kit directly.
bool BuildJointsOnce(JointCounts* counts) {
  PhysicsKit& kit = GetBulletKit();
  const Imported imported(kit, JointedBytes(false));
  const HkeWorld& scene = imported.scene;
  KitWorld& world = *imported.world;
  if (scene.CountRigidBodies() != kJointBodies) return false;
  for (const PlainJoint& j : PlainJoints()) {
    KitConstraintDesc desc;
    desc.bodyA = j.bodyA < 0 ? nullptr : scene.GetRigidBody(j.bodyA)->GetKitBody();
    desc.bodyB = j.bodyB < 0 ? nullptr : scene.GetRigidBody(j.bodyB)->GetKitBody();
    desc.params = j.params;
    KitRef<KitConstraint> joint = kit.CreateConstraint(desc);
    if (!joint) continue;
    if (j.thresholdSquared > 0) {
      KitRef<KitBreakableConstraint> wrapper = kit.CreateBreakableConstraint(*joint);
      wrapper->SetThresholdSquared(j.thresholdSquared);
      world.AddConstraint(*wrapper);
    } else {
      world.AddConstraint(*joint);
    }
  }
  benchmark::DoNotOptimize(world.GetConstraintCount());
  if (counts) *counts = CountJoints(world);
  return true;
}

// Both sides once, counted, then in turn in every iteration, each timed by
// the CPU time of the benchmark's thread: a busy neighbour on the machine
// weighs on both alike.
void BM_HkeJoints(benchmark::State& state) {
  JointCounts ours, plain;
  if (!ImportJointsOnce(&ours) || !BuildJointsOnce(&plain))
    return FailBenchmark(state, "bodies or constraints went missing");
  EndJoints(state, true, ours);
  EndJoints(state, false, plain);
  TimeInAlternatingBatches<ThreadCpuClock>(
      state, [] { BuildJointsOnce(nullptr); }, [] { ImportJointsOnce(nullptr); });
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


// --- a plain importer of the crowd scene's text ------------------------------

// What the two sides of a crowd import ended with.
struct CrowdDigest {
  int bodies = 0, hulls = 0, meshes = 0, planes = 0, triangles = 0;
  double mass = 0, inertia = 0;  // sums over the bodies (inertia: the tensors' traces)
};

void CheckCrowd(benchmark::State& state, const std::string& pair, bool ours,
                const CrowdDigest& d) {
  CheckSidesAgree(state, pair + " bodies", ours, d.bodies);
  CheckSidesAgree(state, pair + " hulls", ours, d.hulls);
  CheckSidesAgree(state, pair + " meshes", ours, d.meshes);
  CheckSidesAgree(state, pair + " planes", ours, d.planes);
  CheckSidesAgree(state, pair + " triangles", ours, d.triangles);
  CheckSidesAgree(state, pair + " mass", ours, d.mass, 1e-6);
  // Bullet hands back its hull corners rounded; the kit takes the points
  // themselves: the tensors differ in the fourth digit.
  CheckSidesAgree(state, pair + " inertia", ours, d.inertia, 1e-3);
}

CrowdDigest DigestOf(const HkeWorld& scene) {
  CrowdDigest d;
  d.bodies = scene.CountRigidBodies();
  for (int i = 0; i < d.bodies; ++i) {
    const RigidBody& body = *scene.GetRigidBody(i);
    for (const auto& primitive : body.GetPrimitives()) {
      const KitShape* shape = primitive->GetShape();
      if (shape && shape->GetType() == KitShapeType::ConvexVertices) {
        ++d.hulls;
        d.planes += int(static_cast<const KitConvexHullShape*>(shape)->GetPlanes().size());
      } else if (shape && shape->GetType() == KitShapeType::BvTree) {
        ++d.meshes;
        d.triangles += int(static_cast<const KitMeshShape*>(shape)->GetTriangles().size());
      }
    }
    const KitMassProperties& mass = body.GetKitBody()->GetMassProperties();
    d.mass += mass.mass;
    d.inertia += mass.inertia[0][0] + mass.inertia[1][1] + mass.inertia[2][2];
  }
  return d;
}

namespace plain {

struct Geometry {
  std::vector<float> xyz;     // three per vertex
  std::vector<int> indices;   // three per triangle
};

struct Part {
  size_t geometry = 0;
  bool convex = false;
  float mass = 0;
  btTransform placement;  // in the body's frame
  int planes = 0;
  PolyhedronMass hull;  // of a convex part with mass
};

struct Body {
  btTransform transform;
  float friction = 0, restitution = 0;
  btVector3 linearVelocity, angularVelocity;
  bool active = true;
  uint32_t filter = 0;
  std::vector<Part> parts;
  float mass = 0;
  btVector3 centre{0, 0, 0};
  btMatrix3x3 inertia;  // about the centre, along the body's axes
};

struct Scene {
  btVector3 gravity{0, 0, 0};
  std::vector<Geometry> geometries;
  std::unordered_map<std::string, size_t> geometryNames;
  std::vector<Body> bodies;
  std::unordered_map<std::string, size_t> bodyNames;
};

// The file's words, one after another; a word that is not what the grammar
// wants clears ok.
class Words {
 public:
  // The words after the first byte (the encoding's letter).
  explicit Words(const std::string& text)
      : at_(text.data() + std::min<size_t>(text.size(), 1)), end_(text.data() + text.size()) {}

  bool ok = true;

  std::string_view Next() {
    while (at_ < end_ && IsBlank(*at_)) ++at_;
    const char* start = at_;
    while (at_ < end_ && !IsBlank(*at_)) ++at_;
    return {start, size_t(at_ - start)};
  }
  void Key(std::string_view key) { ok = Next() == key && ok; }
  float Float() {
    const std::string_view w = Next();
    float v = 0;
    ok = std::from_chars(w.data(), w.data() + w.size(), v).ec == std::errc() && ok;
    return v;
  }
  int Int() {
    const std::string_view w = Next();
    int v = 0;
    ok = std::from_chars(w.data(), w.data() + w.size(), v).ec == std::errc() && ok;
    return v;
  }
  bool Bool() { return Next() == "TRUE"; }
  btVector3 Vec() {
    const float x = Float();
    const float y = Float();
    const float z = Float();
    return {x, y, z};
  }
  btQuaternion Rotation() {
    const float angle = Float();
    const btVector3 axis = Vec();
    if (std::fabs(angle) < 0.00001f || axis.length() < 0.01f) return btQuaternion::getIdentity();
    return btQuaternion(axis.normalized(), angle);
  }

 private:
  static bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

  const char* at_;
  const char* end_;
};

void ReadGeometry(Words& in, Scene& scene) {
  in.Key("Inline");
  const std::string name(in.Next());
  Geometry g;
  const int vertices = in.Int();
  if (vertices < 0) in.ok = false;
  g.xyz.resize(size_t(std::max(vertices, 0)) * 3);
  for (float& f : g.xyz) f = in.Float();
  const int triangles = in.Int();
  if (triangles < 0) in.ok = false;
  g.indices.resize(size_t(std::max(triangles, 0)) * 3);
  for (int& i : g.indices) {
    i = in.Int();
    if (i < 0 || i >= vertices) in.ok = false;
  }
  in.Key("END_GEOMETRY");
  scene.geometryNames.emplace(name, scene.geometries.size());
  scene.geometries.push_back(std::move(g));
}

// A geometric primitive: its placement in the body, its geometry and, for a
// convex one, Bullet's hull of the geometry's points (its face planes when
// asked, its exact mass properties when it has mass).
void ReadPrimitive(Words& in, Scene& scene, int version, bool planes, Body& body,
                   const btTransform& frame) {
  in.Key("GeometricPrimitive");
  in.Next();
  Part part;
  in.Key("MASS");
  part.mass = in.Float();
  in.Key("ROTATION");
  const btQuaternion rotation = in.Rotation();
  in.Key("TRANSLATION");
  part.placement = frame * btTransform(rotation, in.Vec());
  if (version >= 1350) {
    in.Key("COLLISION_MASK");
    body.filter |= uint32_t(in.Int());
  }
  in.Key("GEOMETRY");
  const auto geometry = scene.geometryNames.find(std::string(in.Next()));
  if (geometry == scene.geometryNames.end()) {
    in.ok = false;
    return;
  }
  part.geometry = geometry->second;
  if (version >= 140) {
    in.Key("CONVEX");
    part.convex = in.Bool();
  }
  in.Key("COLLISIONS_DISABLED");
  in.Bool();
  in.Key("END_PRIMITIVE");
  const Geometry& g = scene.geometries[part.geometry];
  if (part.convex && g.xyz.size() >= 12) {
    btConvexHullComputer hull;
    hull.compute(g.xyz.data(), 12, int(g.xyz.size() / 3), 0, 0);
    if (planes) {
      std::vector<Plane> faces;
      FacePlanes(hull, faces);
      part.planes = int(faces.size());
    }
    if (part.mass > 0) part.hull = IntegrateHull(hull, part.mass);
  }
  body.parts.push_back(part);
}

// The body's mass, centre and inertia from its massive parts, each placed
// in the body's frame (parallel axes to the common centre).
void CombineMass(Body& body) {
  body.mass = 0;
  btVector3 weighted(0, 0, 0);
  for (const Part& part : body.parts) {
    if (part.mass <= 0) continue;
    const double* c = part.hull.centre;
    weighted += part.placement(btVector3(btScalar(c[0]), btScalar(c[1]), btScalar(c[2]))) *
                part.mass;
    body.mass += part.mass;
  }
  body.inertia = btMatrix3x3(0, 0, 0, 0, 0, 0, 0, 0, 0);
  if (body.mass <= 0) return;
  body.centre = weighted / body.mass;
  for (const Part& part : body.parts) {
    if (part.mass <= 0) continue;
    const double* c = part.hull.centre;
    const btVector3 d =
        part.placement(btVector3(btScalar(c[0]), btScalar(c[1]), btScalar(c[2]))) - body.centre;
    const auto& t = part.hull.inertia;
    btMatrix3x3 own;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) own[a][b] = btScalar(t[a][b]);
    const btMatrix3x3& r = part.placement.getBasis();
    const btMatrix3x3 placed = r * own * r.transpose();
    const btScalar m = part.mass, dd = d.length2();
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b)
        body.inertia[a][b] += placed[a][b] + m * ((a == b ? dd : 0) - d[a] * d[b]);
  }
}

void ReadBody(Words& in, Scene& scene, int version, bool planes) {
  const std::string name(in.Next());
  Body body;
  in.Key("ELLASTICITY");
  body.restitution = in.Float();
  in.Key("STATIC_FRICTION");
  body.friction = in.Float();
  in.Key("DYNAMIC_FRICTION");
  in.Float();
  in.Key("ROTATION");
  const btQuaternion rotation = in.Rotation();
  in.Key("TRANSLATION");
  const btVector3 translation = in.Vec();
  in.Key("LINEAR_VELOCITY");
  body.linearVelocity = in.Vec();
  in.Key("ANGULAR_VELOCITY");
  body.angularVelocity = in.Vec();
  in.Key("COLLISIONS_DISABLED");
  if (in.Bool()) body.filter |= 0x80000000u;
  in.Key("ACTIVE");
  body.active = in.Bool();
  in.Key("DISPLACEMENT");
  const btVector3 displacement = in.Vec();
  // The body's frame starts where the scene's body frame is displaced to.
  body.transform = btTransform(rotation, translation - quatRotate(rotation, displacement));
  const btTransform frame(btQuaternion::getIdentity(), displacement);
  std::string_view word = in.Next();
  if (word == "DISPLAY_BODY") {
    in.Next();
    if (version >= 160) {
      in.Key("CASTS_SHADOWS");
      in.Bool();
    }
    word = in.Next();
  }
  for (; word == "BEGIN_PRIMITIVE" && in.ok; word = in.Next())
    ReadPrimitive(in, scene, version, planes, body, frame);
  in.ok = word == "END_RIGID_BODY" && !body.parts.empty() && in.ok;
  CombineMass(body);
  scene.bodyNames.emplace(name, scene.bodies.size());
  scene.bodies.push_back(std::move(body));
}

void ReadCollection(Words& in, Scene& scene, int version, bool planes) {
  in.Key("RBCollection");
  in.Next();
  in.Key("ODE_SOLVER");
  in.Next();
  in.Key("REFRESH_RATE");
  in.Float();
  for (std::string_view word = in.Next(); in.ok && word != "END_COLLECTION"; word = in.Next()) {
    if (word == "BEGIN_RIGID_BODY")
      ReadBody(in, scene, version, planes);
    else
      in.ok = false;
  }
}

void ReadSubspace(Words& in, Scene& scene, int version, bool planes) {
  in.Next();
  in.Key("GRAVITY");
  scene.gravity = in.Vec();
  in.Key("TOLERANCE");
  in.Float();
  if (version >= 1340) {
    in.Key("HAS_DEACTIVATOR");
    if (in.Bool()) {
      in.Key("DEACTIVATOR_SHORT_FREQUENCY");
      in.Float();
      in.Key("DEACTIVATOR_LONG_FREQUENCY");
      in.Float();
    }
  }
  in.Key("RESOLVER");
  in.Next();
  for (std::string_view word = in.Next(); in.ok && word != "END_SUBSPACE"; word = in.Next()) {
    if (word == "BEGIN_COLLECTION")
      ReadCollection(in, scene, version, planes);
    else
      in.ok = false;
  }
}

// The scene of the text; false for anything this one file does not hold.
// With planes, each hull's face planes are found as well.
bool Import(const std::string& text, Scene& scene, bool planes) {
  if (text.empty() || text[0] != 'A') return false;
  Words in(text);
  in.Key("BEGIN_WORLD");
  in.Next();
  in.Key("VERSION");
  const int version = in.Int();
  in.Key("WORLD_SCALE");
  in.Float();
  for (std::string_view word = in.Next(); in.ok && word != "END_WORLD"; word = in.Next()) {
    if (word == "BEGIN_GEOMETRY")
      ReadGeometry(in, scene);
    else if (word == "BEGIN_SUBSPACE")
      ReadSubspace(in, scene, version, planes);
    else
      in.ok = false;
  }
  return in.ok;
}

CrowdDigest DigestOf(const Scene& scene) {
  CrowdDigest d;
  d.bodies = int(scene.bodies.size());
  for (const Body& body : scene.bodies) {
    for (const Part& part : body.parts) {
      if (part.convex) {
        ++d.hulls;
        d.planes += part.planes;
      } else {
        ++d.meshes;
        d.triangles += int(scene.geometries[part.geometry].indices.size() / 3);
      }
    }
    d.mass += body.mass;
    d.inertia += body.inertia[0][0] + body.inertia[1][1] + body.inertia[2][2];
  }
  return d;
}

// The scene's Bullet world, made directly: the configuration the kit's
// worlds use, a hull shape per convex part, a mesh shape with its quantised
// tree per concave one, a compound where a body has several parts or a part
// away from the body's origin, and each movable body kept in the principal
// frame of its inertia (its shape offset in a compound when that frame is
// not the body's own).
class World {
 public:
  explicit World(Scene& scene) {
    dynamics_.setGravity(scene.gravity);
    dynamics_.setForceUpdateAllAabbs(false);
    for (Body& body : scene.bodies) Add(scene, body);
  }
  ~World() {
    while (!bodies_.empty()) {
      dynamics_.removeRigidBody(bodies_.back().get());
      bodies_.pop_back();
    }
  }

  int CountBodies() const { return dynamics_.getNumCollisionObjects(); }

 private:
  btCollisionShape* Keep(std::unique_ptr<btCollisionShape> shape) {
    shapes_.push_back(std::move(shape));
    return shapes_.back().get();
  }

  btCollisionShape* PartShape(Scene& scene, const Part& part) {
    Geometry& g = scene.geometries[part.geometry];
    if (part.convex) {
      auto hull = std::make_unique<btConvexHullShape>(g.xyz.data(), int(g.xyz.size() / 3), 12);
      hull->setMargin(0.01f);
      hull->recalcLocalAabb();
      return Keep(std::move(hull));
    }
    arrays_.push_back(std::make_unique<btTriangleIndexVertexArray>(
        int(g.indices.size() / 3), g.indices.data(), 12, int(g.xyz.size() / 3), g.xyz.data(),
        12));
    return Keep(std::make_unique<btBvhTriangleMeshShape>(arrays_.back().get(), true, true));
  }

  static bool NearIdentity(const btTransform& t) {
    const btMatrix3x3& r = t.getBasis();
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b)
        if (!(std::fabs(r[a][b] - (a == b ? 1 : 0)) <= 0.001f)) return false;
    const btVector3& d = t.getOrigin();
    return std::fabs(d.x()) <= 0.001f && std::fabs(d.y()) <= 0.001f && std::fabs(d.z()) <= 0.001f;
  }

  void Add(Scene& scene, Body& body) {
    btCollisionShape* shape = nullptr;
    if (body.parts.size() == 1 && NearIdentity(body.parts[0].placement)) {
      shape = PartShape(scene, body.parts[0]);
    } else {
      auto compound = std::make_unique<btCompoundShape>(body.parts.size() > 8,
                                                        int(body.parts.size()));
      for (const Part& part : body.parts)
        compound->addChildShape(NearIdentity(part.placement) ? btTransform::getIdentity()
                                                             : part.placement,
                                PartShape(scene, part));
      shape = Keep(std::move(compound));
    }
    btTransform principal = btTransform::getIdentity();
    btVector3 moments(0, 0, 0);
    if (body.mass > 0) {
      btMatrix3x3 axes = btMatrix3x3::getIdentity();
      btMatrix3x3 tensor = body.inertia;
      tensor.diagonalize(axes, btScalar(1e-7), 32);
      principal = btTransform(axes, body.centre);
      moments = btVector3(tensor[0][0], tensor[1][1], tensor[2][2]);
    }
    if (!(principal.getOrigin() == btVector3(0, 0, 0) &&
          principal.getBasis() == btMatrix3x3::getIdentity())) {
      const btTransform inverse = principal.inverse();
      auto offset = std::make_unique<btCompoundShape>(false);
      if (shape->isCompound()) {
        auto* compound = static_cast<btCompoundShape*>(shape);
        for (int i = 0; i < compound->getNumChildShapes(); ++i)
          offset->addChildShape(inverse * compound->getChildTransform(i),
                                compound->getChildShape(i));
      } else {
        offset->addChildShape(inverse, shape);
      }
      shape = Keep(std::move(offset));
    }
    btRigidBody::btRigidBodyConstructionInfo info(body.mass, nullptr, shape, moments);
    info.m_friction = body.friction;
    info.m_restitution = std::clamp(body.restitution, 0.0f, 1.0f);
    info.m_angularDamping = 0.05f;
    bodies_.push_back(std::make_unique<btRigidBody>(info));
    btRigidBody& rigid = *bodies_.back();
    rigid.setCenterOfMassTransform(body.transform * principal);
    if (body.mass > 0) {
      rigid.setLinearVelocity(body.linearVelocity);
      rigid.setAngularVelocity(body.angularVelocity);
    }
    dynamics_.addRigidBody(&rigid);
    if (!body.active) rigid.setActivationState(ISLAND_SLEEPING);
  }

  btDefaultCollisionConfiguration configuration_;
  btCollisionDispatcher dispatcher_{&configuration_};
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld dynamics_{&dispatcher_, &broadphase_, &solver_, &configuration_};
  std::vector<std::unique_ptr<btTriangleIndexVertexArray>> arrays_;
  std::vector<std::unique_ptr<btCollisionShape>> shapes_;
  std::vector<std::unique_ptr<btRigidBody>> bodies_;
};

}  // namespace plain

void BM_HkeGrammar_ours(benchmark::State& state) {
  const std::string& bytes = SceneBytes(hkewrite::Encoding::kText);
  RecordingKit kit;
  kit.recording = false;
  bool first = true;
  for (auto _ : state) {
    KitRef<KitWorld> world = kit.CreateWorld(KitWorldDesc{});
    HkeWorld scene(*world);
    HkeReport report;
    HkeImporter::Import(Span(bytes), scene, report);
    if (first) CheckCrowd(state, "HkeGrammar", true, DigestOf(scene));
    first = false;
    benchmark::DoNotOptimize(scene.GetRigidBody(kBodies - 1));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_HkeGrammar_baseline(benchmark::State& state) {
  const std::string& bytes = SceneBytes(hkewrite::Encoding::kText);
  bool first = true;
  for (auto _ : state) {
    plain::Scene scene;
    if (!plain::Import(bytes, scene, false)) FailBenchmark(state, "the plain importer failed");
    if (first) CheckCrowd(state, "HkeGrammar", false, plain::DigestOf(scene));
    first = false;
    benchmark::DoNotOptimize(scene.bodies.back());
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
  const std::string& bytes = SceneBytes(hkewrite::Encoding::kText);
  bool first = true;
  for (auto _ : state) {
    KitRef<KitWorld> world = GetBulletKit().CreateWorld(KitWorldDesc{});
    HkeWorld scene(*world);
    HkeReport report;
    HkeImporter::Import(Span(bytes), scene, report);
    if (first) {
      const CrowdDigest digest = DigestOf(scene);
      CheckCrowd(state, "HkeBullet", true, digest);
      state.counters["planes"] = digest.planes;
    }
    first = false;
    benchmark::DoNotOptimize(world->GetBodyCount());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_HkeBullet_baseline(benchmark::State& state) {
  const std::string& bytes = SceneBytes(hkewrite::Encoding::kText);
  bool first = true;
  for (auto _ : state) {
    plain::Scene scene;
    if (!plain::Import(bytes, scene, true)) FailBenchmark(state, "the plain importer failed");
    plain::World world(scene);
    if (world.CountBodies() != kBodies) FailBenchmark(state, "bodies went missing");
    if (first) CheckCrowd(state, "HkeBullet", false, plain::DigestOf(scene));
    first = false;
    benchmark::DoNotOptimize(world.CountBodies());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

}  // namespace

BENCHMARK(BM_HkeGrammar_ours)->Name("HkeGrammar/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HkeGrammar_baseline)->Name("HkeGrammar/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HkeBinary_ours)->Name("HkeBinary/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HkeBinary_baseline)->Name("HkeBinary/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HkeBullet_ours)->Name("HkeBullet/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HkeBullet_baseline)->Name("HkeBullet/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HkeJoints)->Name("HkeJoints/ours")->UseManualTime();
BENCHMARK(BM_HkePairs_ours)->Name("HkePairs/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HkePairs_baseline)->Name("HkePairs/baseline")->Unit(benchmark::kMillisecond);

// Ratios by the thread's CPU time: steadier than wall time on a loaded
// machine.
int main(int argc, char** argv) { return RunBenchmarks(argc, argv, {}, true); }
