#include <LinearMath/btConvexHullComputer.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <random>

#include "platform/physics/KitMass.h"
#include "tests/platform/physics/KitTestSupport.h"

namespace {

void ExpectInertia(const KitMassProperties& m, float xx, float yy, float zz,
                   float tolerance = 1e-4f) {
  EXPECT_NEAR(m.inertia[0][0], xx, tolerance);
  EXPECT_NEAR(m.inertia[1][1], yy, tolerance);
  EXPECT_NEAR(m.inertia[2][2], zz, tolerance);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (r != c) {
        EXPECT_NEAR(m.inertia[r][c], 0, tolerance) << r << c;
      }
}

void ExpectSame(const KitMassProperties& a, const KitMassProperties& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.mass, b.mass, tolerance);
  EXPECT_NEAR(a.centreOfMass.x, b.centreOfMass.x, tolerance);
  EXPECT_NEAR(a.centreOfMass.y, b.centreOfMass.y, tolerance);
  EXPECT_NEAR(a.centreOfMass.z, b.centreOfMass.z, tolerance);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.inertia[r][c], b.inertia[r][c], tolerance) << r << c;
}

TEST(KitMass, SolidSphereAndBox) {
  const KitMassProperties sphere = KitSphereMass(2, 5);
  EXPECT_FLOAT_EQ(sphere.mass, 5);
  ExpectInertia(sphere, 8, 8, 8);  // 2/5 m r^2
  EXPECT_NEAR(sphere.volume, 32.0f / 3 * std::numbers::pi_v<float>, 1e-3f);

  const KitMassProperties box = KitBoxMass(Vector(1, 2, 3), 6);
  ExpectInertia(box, 2 * (4 + 9), 2 * (1 + 9), 2 * (1 + 4));  // m/3 (b^2 + c^2)
  EXPECT_FLOAT_EQ(box.volume, 48);
}

TEST(KitMass, AHullOrAClosedMeshWeighsAsTheSolidItBounds) {
  const Vector cube[8] = {Vector(-1, -1, -1), Vector(1, -1, -1), Vector(-1, 1, -1),
                          Vector(1, 1, -1),   Vector(-1, -1, 1), Vector(1, -1, 1),
                          Vector(-1, 1, 1),   Vector(1, 1, 1)};
  KitRef<KitConvexHullShape> hull = Kit().CreateConvexHull(cube, {});
  ExpectSame(KitShapeMass(*hull, 3), KitBoxMass(Vector(1, 1, 1), 3));

  // A tetrahedron's centre is the mean of its corners; its volume a sixth.
  const Vector tetra[4] = {Vector(1, 1, 1), Vector(3, 1, 1), Vector(1, 3, 1), Vector(1, 1, 3)};
  const KitMassProperties t = KitShapeMass(*Kit().CreateConvexHull(tetra, {}), 1);
  EXPECT_NEAR(t.volume, 8.0f / 6, 1e-4f);
  EXPECT_NEAR(t.centreOfMass.x, 1.5f, 1e-4f);
  EXPECT_NEAR(t.centreOfMass.z, 1.5f, 1e-4f);

  // The cube as 12 triangles, wound outwards or inwards alike.
  std::vector<uint32_t> outward = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                   2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  for (bool flip : {false, true}) {
    std::vector<uint32_t> indices = outward;
    if (flip)
      for (size_t i = 0; i < indices.size(); i += 3) std::swap(indices[i + 1], indices[i + 2]);
    KitMeshDesc desc;
    desc.vertices = cube;
    desc.vertexCount = 8;
    desc.indices = indices.data();
    desc.indexSize = 4;
    desc.triangleStride = 12;
    desc.triangleCount = 12;
    KitRef<KitMeshShape> mesh = Kit().CreateMesh(desc);
    ExpectSame(KitShapeMass(*mesh, 3), KitBoxMass(Vector(1, 1, 1), 3));
  }
}

// Points spread over the unit sphere, the same every run.
std::vector<Vector> SpherePoints(int count) {
  std::mt19937 random(7);
  std::normal_distribution<float> normal;
  std::vector<Vector> points;
  while (int(points.size()) < count) {
    const Vector p(normal(random), normal(random), normal(random));
    if (p.Length() > 1e-3f) points.push_back(p * (1.0f / p.Length()));
  }
  return points;
}

// Volume, first and second moment (unit density) of a closed surface of
// outward triangles, by the divergence theorem: tetrahedra from the origin.
struct ExactHull {
  double volume = 0;
  double first[3] = {};
  double second[3][3] = {};
  void Add(const double a[3], const double b[3], const double c[3]) {
    const double d = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                     a[2] * (b[0] * c[1] - b[1] * c[0]);
    volume += d / 6;
    for (int r = 0; r < 3; ++r) {
      first[r] += d / 24 * (a[r] + b[r] + c[r]);
      for (int k = 0; k < 3; ++k)
        second[r][k] += d / 120 *
                        (a[r] * a[k] + b[r] * b[k] + c[r] * c[k] +
                         (a[r] + b[r] + c[r]) * (a[k] + b[k] + c[k]));
    }
  }
};

// The hull's faces by brute force (points in general position): every
// triangle of points with all others on one side, wound outwards.
ExactHull HullByBruteForce(const std::vector<Vector>& points) {
  ExactHull out;
  const size_t n = points.size();
  const auto at = [&](size_t i, double v[3]) {
    v[0] = points[i].x, v[1] = points[i].y, v[2] = points[i].z;
  };
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      for (size_t k = j + 1; k < n; ++k) {
        double a[3], b[3], c[3];
        at(i, a), at(j, b), at(k, c);
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double nrm[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                               u[0] * v[1] - u[1] * v[0]};
        int above = 0, below = 0;
        for (size_t m = 0; m < n; ++m) {
          if (m == i || m == j || m == k) continue;
          const double side = nrm[0] * (points[m].x - a[0]) + nrm[1] * (points[m].y - a[1]) +
                              nrm[2] * (points[m].z - a[2]);
          (side > 0 ? above : below)++;
        }
        if (above && below) continue;
        if (above) out.Add(a, c, b); else out.Add(a, b, c);
      }
  return out;
}

// The same over the faces of Bullet's hull computer, whose corners are
// rounded a little (so it serves as a reference to a looser tolerance).
ExactHull HullByBulletFaces(const std::vector<Vector>& points) {
  btConvexHullComputer hull;
  hull.compute(&points[0].x, int(sizeof(Vector)), int(points.size()), 0, 0);
  ExactHull out;
  for (int f = 0; f < hull.faces.size(); ++f) {
    std::vector<btVector3> loop;
    const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
    const btConvexHullComputer::Edge* e = first;
    do {
      loop.push_back(hull.vertices[e->getSourceVertex()]);
      e = e->getNextEdgeOfFace();
    } while (e != first);
    for (size_t i = 1; i + 1 < loop.size(); ++i) {
      const double a[3] = {loop[0].x(), loop[0].y(), loop[0].z()};
      const double b[3] = {loop[i].x(), loop[i].y(), loop[i].z()};
      const double c[3] = {loop[i + 1].x(), loop[i + 1].y(), loop[i + 1].z()};
      out.Add(a, b, c);
    }
  }
  return out;
}

TEST(KitMass, AHullOfManyPointsWeighsAsThePolyhedronTheyBound) {
  struct Case {
    int count;
    bool bruteForce;
    double tolerance;  // relative
  };
  for (const Case& test : {Case{8, true, 1e-5}, Case{60, true, 1e-5}, Case{4000, false, 2e-3}}) {
    SCOPED_TRACE(test.count);
    const std::vector<Vector> points = SpherePoints(test.count);
    const ExactHull exact = test.bruteForce ? HullByBruteForce(points) : HullByBulletFaces(points);
    const double mass = 5;
    const KitMassProperties m = KitShapeMass(*Kit().CreateConvexHull(points, {}), float(mass));
    EXPECT_NEAR(m.volume, exact.volume, test.tolerance * exact.volume);
    EXPECT_NEAR(m.mass, mass, 1e-5);
    const float found[3] = {m.centreOfMass.x, m.centreOfMass.y, m.centreOfMass.z};
    double centre[3];
    for (int r = 0; r < 3; ++r) {
      centre[r] = exact.first[r] / exact.volume;
      EXPECT_NEAR(found[r], centre[r], test.tolerance);
    }
    // Inertia about the centre: trace(C) I - C, with C the second moment
    // about the centre, scaled to the mass.
    double c[3][3];
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k)
        c[r][k] = (exact.second[r][k] - centre[r] * centre[k] * exact.volume) * mass / exact.volume;
    const double trace = c[0][0] + c[1][1] + c[2][2];
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(m.inertia[r][k], (r == k ? trace : 0) - c[r][k], 10 * test.tolerance * mass)
            << r << k;
  }
}

// Every value alike to the last bit.
void ExpectIdentical(const KitMassProperties& a, const KitMassProperties& b) {
  const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
  EXPECT_EQ(bits(a.mass), bits(b.mass));
  EXPECT_EQ(bits(a.volume), bits(b.volume));
  EXPECT_EQ(bits(a.centreOfMass.x), bits(b.centreOfMass.x));
  EXPECT_EQ(bits(a.centreOfMass.y), bits(b.centreOfMass.y));
  EXPECT_EQ(bits(a.centreOfMass.z), bits(b.centreOfMass.z));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(bits(a.inertia[r][c]), bits(b.inertia[r][c])) << r << c;
}

// A hull the kit computes keeps the faces it found; a hull given its planes
// has none kept, so its mass builds the hull again. Both weigh the same to
// the last bit, solids and the shapes without volume that weigh as their
// bounds alike.
TEST(KitMass, AHullWeighsTheSameFromItsKeptFacesAsFromItsHullBuiltAgain) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> unit(-1, 1);
  std::vector<Vector> cloud;  // inner points, and each corner given twice
  for (int i = 0; i < 400; ++i) cloud.push_back(Vector(unit(random), unit(random), unit(random)));
  for (int i = 0; i < 40; ++i) cloud.push_back(cloud[size_t(i) * 7]);
  std::vector<Vector> stretched = SpherePoints(3000);
  for (Vector& p : stretched) p = Vector(p.x * 40 + 1000, p.y * 0.3f, p.z * 5 - 300);
  std::vector<Vector> flat;
  for (int i = 0; i < 30; ++i) flat.push_back(Vector(unit(random), 2, unit(random)));
  const Vector cube[] = {Vector(-1, -1, -1), Vector(1, -1, -1), Vector(-1, 1, -1),
                         Vector(1, 1, -1),   Vector(-1, -1, 1), Vector(1, -1, 1),
                         Vector(-1, 1, 1),   Vector(1, 1, 1),   Vector(0.2f, 0.1f, 0)};
  const Vector three[] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)};
  struct Case {
    const char* what;
    std::span<const Vector> points;
    bool solid;
  };
  const std::vector<Vector> sphere = SpherePoints(4000);
  const Case cases[] = {{"cube with an inner point", cube, true},
                        {"cloud with repeated points", cloud, true},
                        {"sphere", sphere, true},
                        {"stretched sphere far from the origin", stretched, true},
                        {"flat", flat, false},
                        {"three points", three, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KitRef<KitConvexHullShape> made = Kit().CreateConvexHull(c.points, {});
    ASSERT_TRUE(made);
    ASSERT_NE(made->GetFaces(), nullptr);
    EXPECT_EQ(made->GetFaces()->ends.empty(), !c.solid);
    std::vector<Plane> planes(made->GetPlanes().begin(), made->GetPlanes().end());
    if (planes.empty()) planes.push_back(Plane(0, 1, 0, 2));
    KitRef<KitConvexHullShape> given = Kit().CreateConvexHull(c.points, planes);
    ASSERT_TRUE(given);
    EXPECT_EQ(given->GetFaces(), nullptr);
    for (float mass : {1.0f, 7.25f}) ExpectIdentical(KitShapeMass(*made, mass), KitShapeMass(*given, mass));
  }
}

// A hull shape of another kit, which checks nothing it is given.
class ForeignHull final : public KitConvexHullShape {
 public:
  explicit ForeignHull(std::vector<Vector> points)
      : KitConvexHullShape(std::move(points), {}, 0) {}
  KitAabb GetAabb(const KitTransform&) const override { return {}; }
};

// Bullet's hull builder crashes on a point that is not a number: such a
// hull is reported, not built again for its mass.
TEST(KitMass, AHullOfAnotherKitWithAPointThatIsNotANumberIsReportedNotBuilt) {
  ReportScope scope;
  KitRef<ForeignHull> hull = KitRef<ForeignHull>::Adopt(new ForeignHull(
      {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1), Vector(NAN, 0.5f, 1)}));
  EXPECT_EQ(hull->GetFaces(), nullptr);
  KitShapeMass(*hull, 1);
  EXPECT_EQ(scope.reports->entries.size(), 1u);
}

TEST(KitMass, AShapeWithoutVolumeStillGetsAUsableTensor) {
  KitRef<KitMeshShape> floor = MakeFloorMesh(4, 2);
  const KitMassProperties m = KitShapeMass(*floor, 10);
  EXPECT_FLOAT_EQ(m.mass, 10);
  EXPECT_NEAR(m.centreOfMass.y, 2, 1e-5f);
  for (int i = 0; i < 3; ++i) EXPECT_GT(m.inertia[i][i], 0);
}

TEST(KitMass, PartsShareTheMassByVolume) {
  KitRef<KitSphereShape> small = Kit().CreateSphere(1);
  KitRef<KitSphereShape> big = Kit().CreateSphere(2);  // eight times the volume
  const KitCompoundChild children[] = {{small.Get(), KitTransform(KitQuat(), Vector(-3, 0, 0))},
                                       {big.Get(), KitTransform(KitQuat(), Vector(3, 0, 0))}};
  KitRef<KitCompoundShape> compound = Kit().CreateCompound(children);
  const KitMassProperties m = KitShapeMass(*compound, 9);
  EXPECT_NEAR(m.mass, 9, 1e-5f);
  EXPECT_NEAR(m.centreOfMass.x, (1 * -3.0f + 8 * 3.0f) / 9, 1e-4f);

  // The same from the parts' own properties.
  const KitPlacedMass parts[] = {{KitSphereMass(1, 1), KitTransform(KitQuat(), Vector(-3, 0, 0))},
                                 {KitSphereMass(2, 8), KitTransform(KitQuat(), Vector(3, 0, 0))},
                                 {KitMassProperties(), KitTransform()}};  // massless: nothing
  ExpectSame(KitCombineMass(parts), m, 1e-3f);

  const KitSphere spheres[] = {{Vector(-3, 0, 0), 1}, {Vector(3, 0, 0), 2}};
  ExpectSame(KitShapeMass(*Kit().CreateMultiSphere(spheres), 9), m, 1e-3f);
}

TEST(KitMass, CombiningTurnsAndMovesTensors) {
  // A box turned a quarter about z swaps its x and y moments; moved by d it
  // gains m d^2 about the perpendicular axes (parallel axes).
  const KitMassProperties box = KitBoxMass(Vector(2, 1, 0.5f), 3);
  const KitPlacedMass turned[] = {
      {box, KitTransform(KitQuat::FromAxisAngle(Vector(0, 0, 1), std::numbers::pi_v<float> / 2),
                         Vector(0, 0, 0))}};
  const KitMassProperties t = KitCombineMass(turned);
  ExpectInertia(t, box.inertia[1][1], box.inertia[0][0], box.inertia[2][2]);

  const KitPlacedMass pair[] = {{box, KitTransform(KitQuat(), Vector(0, 2, 0))},
                                {box, KitTransform(KitQuat(), Vector(0, -2, 0))}};
  const KitMassProperties p = KitCombineMass(pair);
  EXPECT_FLOAT_EQ(p.mass, 6);
  EXPECT_NEAR(p.centreOfMass.y, 0, 1e-6f);
  ExpectInertia(p, 2 * (box.inertia[0][0] + 3 * 4), 2 * box.inertia[1][1],
                2 * (box.inertia[2][2] + 3 * 4));
}

}  // namespace
