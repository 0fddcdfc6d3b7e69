// The physics kit against Bullet used directly, on the same scenes:
//   Boxes1000OnMesh: 1,000 boxes dropped in a 10 x 10 x 10 block onto a fixed
//     triangle-mesh floor, built and stepped 300 times at 60 Hz;
//   Rays10000: 10,000 rays (down onto the floor and across the block) cast
//     through the kit's collector, against ClosestRayResultCallback;
//   ConvexHull/4000, /16000: a convex primitive made of that many points on a
//     sphere (every point a hull vertex), as a scene file's import makes it:
//     the hull's planes, the kit's hull shape and its mass properties; the
//     baseline is Bullet's own hull computation and hull shape on the same
//     points, the face planes written plainly (one of each set of faces
//     whose planes are equal) and the exact mass properties of the
//     polyhedron (volume, centre, inertia tensor by integration over its
//     faces), checked to agree with ours (the same planes in the same
//     order, the same mass properties).
// Both sides of the box scene run the same simulation, step for step, so that
// the ratio is the kit's own cost: friction 1 and restitution 0 combine to
// the same values by the kit's geometric mean and by Bullet's product, and
// the baseline world updates bounds of moving bodies only, as the kit's
// worlds do. The counter "height" (the sum of the boxes' heights at the end)
// must be the same on both sides, and the hulls' planes and mass properties
// must agree.

#include <LinearMath/btConvexHullComputer.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/PlainHull.h"
#include "platform/physics/BulletKit.h"
#include "platform/physics/KitMass.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("Boxes1000OnMesh", 1.05);
VEX_BENCH_GOAL("Rays10000", 1.3);
VEX_BENCH_GOAL("ConvexHull", 1.3);

namespace {

constexpr int kFloorCells = 40;
constexpr int kSide = 10;  // boxes per row, rows per layer, layers
constexpr float kHalf = 0.5f;
constexpr float kStep = 1.0f / 60;
constexpr int kSteps = 300;
constexpr int kRays = 10000;

struct Floor {
  std::vector<Vector> vertices;
  std::vector<int> indices;
  Floor() {
    const float half = kFloorCells * 0.5f;
    for (int z = 0; z <= kFloorCells; ++z)
      for (int x = 0; x <= kFloorCells; ++x)
        vertices.push_back(Vector(x - half, 0.05f * std::sin(x * 0.7f + z * 0.3f), z - half));
    for (int z = 0; z < kFloorCells; ++z)
      for (int x = 0; x < kFloorCells; ++x) {
        const int a = z * (kFloorCells + 1) + x, b = a + 1, c = a + kFloorCells + 1, d = c + 1;
        indices.insert(indices.end(), {a, c, b, b, c, d});
      }
  }
};

const Floor& TheFloor() {
  static const Floor floor;
  return floor;
}

Vector BoxPosition(int i) {
  const int x = i % kSide, z = (i / kSide) % kSide, y = i / (kSide * kSide);
  return Vector((x - kSide / 2) * 1.3f + 0.1f * (y % 2), 1.0f + y * 1.25f, (z - kSide / 2) * 1.3f);
}

// Rays: half straight down onto the floor through the block, half across it.
void RayEnds(int i, Vector& from, Vector& to) {
  const float u = float(i % 100) / 100.0f - 0.5f, v = float(i / 100) / 100.0f - 0.5f;
  if (i % 2 == 0) {
    from = Vector(u * 16, 30, v * 16);
    to = Vector(u * 16, -1, v * 16);
  } else {
    from = Vector(-20, 1 + (v + 0.5f) * 12, u * 14);
    to = Vector(20, 1 + (0.5f - v) * 12, u * 14 + 3);
  }
}

// --- through the kit --------------------------------------------------------

struct KitScene {
  KitRef<KitWorld> world;
  KitRef<KitMeshShape> floorShape;
  KitRef<KitBoxShape> boxShape;
  std::vector<KitRef<KitBody>> bodies;

  KitScene() {
    PhysicsKit& kit = GetBulletKit();
    world = kit.CreateWorld(KitWorldDesc());
    const Floor& f = TheFloor();
    KitMeshDesc mesh;
    mesh.vertices = f.vertices.data();
    mesh.vertexCount = int(f.vertices.size());
    mesh.indices = f.indices.data();
    mesh.indexSize = 4;
    mesh.triangleStride = 12;
    mesh.triangleCount = int(f.indices.size() / 3);
    floorShape = kit.CreateMesh(mesh);
    KitBodyDesc floor;
    floor.shape = floorShape.Get();
    floor.motion = KitMotion::Fixed;
    floor.friction = 1;
    floor.restitution = 0;
    bodies.push_back(kit.CreateBody(floor));
    world->AddBody(*bodies.back());
    boxShape = kit.CreateBox(Vector(kHalf, kHalf, kHalf));
    KitBodyDesc box;
    box.shape = boxShape.Get();
    box.mass = KitBoxMass(Vector(kHalf, kHalf, kHalf), 1);
    box.friction = 1;
    box.restitution = 0;
    for (int i = 0; i < kSide * kSide * kSide; ++i) {
      box.transform.translation = BoxPosition(i);
      bodies.push_back(kit.CreateBody(box));
      world->AddBody(*bodies.back());
    }
  }
};

void BM_Boxes1000OnMesh_ours(benchmark::State& state) {
  double height = 0;
  for (auto _ : state) {
    KitScene scene;
    for (int i = 0; i < kSteps; ++i) scene.world->Step(kStep);
    height = 0;
    for (const KitRef<KitBody>& b : scene.bodies) height += b->GetPosition().y;
  }
  state.counters["height"] = height;
  CheckSidesAgree(state, "Boxes1000OnMesh", true, height);
}
BENCHMARK(BM_Boxes1000OnMesh_ours)->Name("Boxes1000OnMesh/ours")->Unit(benchmark::kMillisecond);

void BM_Rays10000_ours(benchmark::State& state) {
  KitScene scene;
  for (auto _ : state) {
    int hits = 0;
    for (int i = 0; i < kRays; ++i) {
      Vector from, to;
      RayEnds(i, from, to);
      KitRayCollector collector;
      scene.world->CastRay(from, to, collector);
      hits += collector.hit.body != nullptr;
    }
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_Rays10000_ours)->Name("Rays10000/ours")->Unit(benchmark::kMillisecond);

// --- Bullet directly --------------------------------------------------------

btVector3 Bt(const Vector& v) { return btVector3(v.x, v.y, v.z); }

struct BulletScene {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  btTriangleIndexVertexArray arrays;
  std::unique_ptr<btBvhTriangleMeshShape> floorShape;
  btBoxShape boxShape{btVector3(kHalf, kHalf, kHalf)};
  std::vector<std::unique_ptr<btRigidBody>> bodies;

  BulletScene() {
    world.setGravity(btVector3(0, -9.81f, 0));
    world.setForceUpdateAllAabbs(false);
    const Floor& f = TheFloor();
    btIndexedMesh part;
    part.m_numTriangles = int(f.indices.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(f.indices.data());
    part.m_triangleIndexStride = 3 * sizeof(int);
    part.m_numVertices = int(f.vertices.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(f.vertices.data());
    part.m_vertexStride = sizeof(Vector);
    part.m_vertexType = PHY_FLOAT;
    arrays.addIndexedMesh(part, PHY_INTEGER);
    floorShape = std::make_unique<btBvhTriangleMeshShape>(&arrays, true, true);
    const btScalar friction = 1, restitution = 0;
    btRigidBody::btRigidBodyConstructionInfo floor(0, nullptr, floorShape.get());
    floor.m_friction = friction;
    floor.m_restitution = restitution;
    bodies.push_back(std::make_unique<btRigidBody>(floor));
    world.addRigidBody(bodies.back().get());
    btVector3 inertia;
    boxShape.calculateLocalInertia(1, inertia);
    btRigidBody::btRigidBodyConstructionInfo box(1, nullptr, &boxShape, inertia);
    box.m_friction = friction;
    box.m_restitution = restitution;
    box.m_angularDamping = 0.05f;
    for (int i = 0; i < kSide * kSide * kSide; ++i) {
      box.m_startWorldTransform.setIdentity();
      box.m_startWorldTransform.setOrigin(Bt(BoxPosition(i)));
      bodies.push_back(std::make_unique<btRigidBody>(box));
      world.addRigidBody(bodies.back().get());
    }
  }
  ~BulletScene() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
  }
};

void BM_Boxes1000OnMesh_baseline(benchmark::State& state) {
  double height = 0;
  for (auto _ : state) {
    BulletScene scene;
    for (int i = 0; i < kSteps; ++i) scene.world.stepSimulation(kStep, 0, kStep);
    height = 0;
    for (const auto& b : scene.bodies) height += b->getWorldTransform().getOrigin().y();
  }
  state.counters["height"] = height;
  CheckSidesAgree(state, "Boxes1000OnMesh", false, height);
}
BENCHMARK(BM_Boxes1000OnMesh_baseline)
    ->Name("Boxes1000OnMesh/baseline")
    ->Unit(benchmark::kMillisecond);

void BM_Rays10000_baseline(benchmark::State& state) {
  BulletScene scene;
  for (auto _ : state) {
    int hits = 0;
    for (int i = 0; i < kRays; ++i) {
      Vector from, to;
      RayEnds(i, from, to);
      btCollisionWorld::ClosestRayResultCallback callback(Bt(from), Bt(to));
      scene.world.rayTest(Bt(from), Bt(to), callback);
      hits += callback.hasHit();
    }
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_Rays10000_baseline)->Name("Rays10000/baseline")->Unit(benchmark::kMillisecond);

// --- large convex hulls -----------------------------------------------------

// Points spread evenly over the unit sphere (a Fibonacci spiral).
std::vector<Vector> SpherePoints(int count) {
  std::vector<Vector> points;
  for (int i = 0; i < count; ++i) {
    const float z = 1 - 2 * (i + 0.5f) / float(count), r = std::sqrt(1 - z * z);
    const float a = float(i) * 2.39996323f;
    points.push_back(Vector(r * std::cos(a), r * std::sin(a), z));
  }
  return points;
}

void BM_ConvexHull_ours(benchmark::State& state) {
  const std::vector<Vector> points = SpherePoints(int(state.range(0)));
  PhysicsKit& kit = GetBulletKit();
  size_t planes = 0;
  for (auto _ : state) {
    KitRef<KitConvexHullShape> hull = kit.CreateConvexHull(points, {});
    const KitMassProperties mass = KitShapeMass(*hull, 1);
    benchmark::DoNotOptimize(mass);
    planes = hull->GetPlanes().size();
  }
  state.counters["planes"] = double(planes);
}
BENCHMARK(BM_ConvexHull_ours)
    ->Name("ConvexHull/ours")
    ->Arg(4000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond);

// The baseline's hull (Bullet's computation), face planes and exact mass
// properties, without the kit's shape: the same work the import does,
// written plainly.
PolyhedronMass BaselineHull(const std::vector<Vector>& points, std::vector<Plane>& planes,
                            size_t& faces) {
  btConvexHullComputer computer;
  computer.compute(&points[0].x, int(sizeof(Vector)), int(points.size()), 0, 0);
  FacePlanes(computer, planes);
  btConvexHullShape shape(&computer.vertices[0].x(), computer.vertices.size(), sizeof(btVector3));
  benchmark::DoNotOptimize(shape.getNumPoints());
  faces = size_t(computer.faces.size());
  return IntegrateHull(computer, 1);
}

// The same planes in the same order, each within Plane::Equals' tolerances.
bool SamePlanes(std::span<const Plane> ours, const std::vector<Plane>& plain) {
  if (ours.size() != plain.size()) return false;
  for (size_t i = 0; i < ours.size(); ++i)
    if (!ours[i].Equals(plain[i])) return false;
  return true;
}

bool SameMass(const KitMassProperties& ours, const PolyhedronMass& plain) {
  const auto near = [](double a, double b, double scale) {
    return std::fabs(a - b) <= 1e-3 * scale;
  };
  bool same = near(ours.volume, plain.volume, plain.volume);
  const double size = std::cbrt(plain.volume);
  const float centre[3] = {ours.centreOfMass.x, ours.centreOfMass.y, ours.centreOfMass.z};
  for (int i = 0; i < 3; ++i) same = same && near(centre[i], plain.centre[i], size);
  const double scale = plain.inertia[0][0];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) same = same && near(ours.inertia[i][j], plain.inertia[i][j], scale);
  return same;
}

void BM_ConvexHull_baseline(benchmark::State& state) {
  const std::vector<Vector> points = SpherePoints(int(state.range(0)));
  size_t faces = 0;
  std::vector<Plane> planes;
  {
    PhysicsKit& kit = GetBulletKit();
    KitRef<KitConvexHullShape> hull = kit.CreateConvexHull(points, {});
    const bool same = SameMass(KitShapeMass(*hull, 1), BaselineHull(points, planes, faces));
    state.counters["same_mass"] = same ? 1 : 0;
    if (!same) FailBenchmark(state, "our mass properties differ from the exact integration's");
    const bool samePlanes = SamePlanes(hull->GetPlanes(), planes);
    state.counters["same_planes"] = samePlanes ? 1 : 0;
    if (!samePlanes) FailBenchmark(state, "our hull planes differ from the plain face planes");
  }
  for (auto _ : state) benchmark::DoNotOptimize(BaselineHull(points, planes, faces));
  state.counters["faces"] = double(faces);
  state.counters["planes"] = double(planes.size());
}
BENCHMARK(BM_ConvexHull_baseline)
    ->Name("ConvexHull/baseline")
    ->Arg(4000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Ratios by the thread's CPU time: steadier than wall time on a loaded
// machine.
int main(int argc, char** argv) { return RunBenchmarks(argc, argv, {}, true); }
