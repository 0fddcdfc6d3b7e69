#include <gtest/gtest.h>

#include <numbers>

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
