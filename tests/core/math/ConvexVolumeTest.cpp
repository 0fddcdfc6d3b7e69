// Convex volumes: the box and point rules at their edges (both containers),
// the planes of a clip matrix, the view volume through an opening of any
// number of points, and the resizable volume's storage.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/math/ConvexVolume.h"

namespace {

// The unit cube [-1, 1]^3 as outward planes, in both containers.
struct Cube {
  ConvexVolume fixed;
  ConvexVolumeResizable resizable;
  Cube() {
    const Vector normals[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vector& n : normals) {
      fixed.Add(Plane(n, 1));
      resizable.Add(Plane(n, 1));
    }
  }
};

TEST(ConvexVolume, BoxTestEdgesHoldForBothContainers) {
  const Cube cube;
  struct Case {
    const char* name;
    Vector centre, half;
    int result;
  } cases[] = {
      {"inside", {0, 0, 0}, {0.5f, 0.5f, 0.5f}, 2},
      {"touching a plane from inside", {0.5f, 0, 0}, {0.5f, 0.5f, 0.5f}, 2},
      {"touching a plane from outside", {1.5f, 0, 0}, {0.5f, 0.5f, 0.5f}, 1},
      {"crossing", {1, 0, 0}, {0.5f, 0.5f, 0.5f}, 1},
      {"outside", {1.6f, 0, 0}, {0.5f, 0.5f, 0.5f}, 0},
      {"a point box on a plane", {1, 0, 0}, {0, 0, 0}, 2},
      {"a point box past a plane", {1.0001f, 0, 0}, {0, 0, 0}, 0},
      // Crossing the first planes does not keep the last one from refusing.
      {"crossing x, outside -z", {1, 0, -3}, {0.5f, 0.5f, 0.5f}, 0},
      {"around the whole cube", {0, 0, 0}, {5, 5, 5}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cube.fixed.BoxTest(c.centre, c.half), c.result) << c.name;
    EXPECT_EQ(cube.resizable.BoxTest(c.centre, c.half), c.result) << c.name;
  }
  EXPECT_TRUE(cube.resizable.PointTest(Vector(1, 1, 1))) << "a corner is on three planes";
  EXPECT_FALSE(cube.resizable.PointTest(Vector(1, 1, 1.0001f)));

  const ConvexVolumeResizable empty;
  EXPECT_EQ(empty.BoxTest(Vector(1e6f, 0, 0), Vector(1, 1, 1)), 2);
  EXPECT_TRUE(empty.PointTest(Vector(-1e6f, 3, 0)));
  EXPECT_EQ(ConvexVolume().BoxTest(Vector(1e6f, 0, 0), Vector(1, 1, 1)), 2);
}

TEST(ConvexVolume, ResizableClearKeepsItsStorageForTheNextPlanes) {
  ConvexVolumeResizable volume;
  volume.Clear();  // nothing to do
  EXPECT_EQ(volume.Size(), 0);
  for (int i = 0; i < 20; ++i) volume.Add(Plane(1, 0, 0, float(i)));
  EXPECT_EQ(volume.Capacity(), 32);
  volume.Clear();
  EXPECT_EQ(volume.Size(), 0);
  EXPECT_EQ(volume.Capacity(), 32);
  volume.Add(Plane(0, 1, 0, 2));
  EXPECT_EQ(volume.Capacity(), 32);
  EXPECT_EQ(volume[0].d, 2.0f);
}

TEST(ConvexVolume, ClipMatrixPlanesComeOutwardNormalisedInTheirOrder) {
  // The identity's clip space: x and y within +-w, z within 0..w.
  const ConvexVolume volume = ConvexVolume::FromClipMatrix(GIdentityMatrix);
  ASSERT_EQ(volume.count, 6);
  const float r = 1 / std::sqrt(2.0f);
  const Plane expected[6] = {{-1, 0, 0, 1}, {1, 0, 0, 1},  {0, 1, 0, 1},
                             {0, -1, 0, 1}, {0, 0, -1, 0}, {0, 0, 1, 1}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(volume.planes[i].normal.x, expected[i].normal.x, 1e-6f) << i;
    EXPECT_NEAR(volume.planes[i].normal.y, expected[i].normal.y, 1e-6f) << i;
    EXPECT_NEAR(volume.planes[i].normal.z, expected[i].normal.z, 1e-6f) << i;
    EXPECT_NEAR(volume.planes[i].d, expected[i].d, 1e-6f) << i;
  }
  // With w = z (a perspective) the side planes lean, normalised.
  const ConvexVolume leaning =
      ConvexVolume::FromClipMatrix(Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0));
  EXPECT_NEAR(leaning.planes[0].normal.x, -r, 1e-6f);
  EXPECT_NEAR(leaning.planes[0].normal.z, -r, 1e-6f);
  EXPECT_EQ(leaning.planes[0].d, 0.0f);
}

// A regular n-gon in the plane z = -10, wound counter-clockwise so that its
// three-point plane faces the eye at the origin (normal +z), and the volume
// through it.
ConvexVolume Opening(int n, std::vector<Vector>& points) {
  points.clear();
  for (int i = 0; i < n; ++i) {
    const float a = 2 * 3.14159265f * float(i) / float(n);
    points.push_back(Vector(5 * std::cos(a), 5 * std::sin(a), -10));
  }
  const Plane opening(points[0], points[1], points[2]);
  return ConvexVolume::ThroughOpening(Vector(0, 0, 0), opening, points.data(), n,
                                      Plane(0, 0, -1, 1000));
}

TEST(ConvexVolume, TheVolumeThroughAnOpeningNeverPassesSixteenPlanesNorCutsTheView) {
  std::vector<Vector> points;
  for (int n : {3, 8, 14, 15, 20, 32}) {
    SCOPED_TRACE(n);
    const ConvexVolume volume = Opening(n, points);
    ASSERT_EQ(volume.count, std::min(n + 2, 16));
    EXPECT_NEAR(volume.planes[0].normal.z, 1.0f, 1e-5f) << "the opening's own plane first";
    EXPECT_EQ(volume.planes[volume.count - 1].d, 1000.0f) << "the far plane last";
    // Everything seen through the opening stays inside, wherever the
    // dropped edges were: points on the rays through the opening's corners
    // and its centre, beyond it.
    for (const Vector& corner : points)
      for (float t : {1.01f, 2.0f, 50.0f})
        EXPECT_TRUE(volume.PointTest(Vector(corner.x * 0.99f, corner.y * 0.99f, corner.z) * t));
    EXPECT_TRUE(volume.PointTest(Vector(0, 0, -30)));
    // Before the opening, and well off to the side, is outside.
    EXPECT_FALSE(volume.PointTest(Vector(0, 0, -5)));
    EXPECT_FALSE(volume.PointTest(Vector(0, 0, -2000)));
    if (n <= 14) {
      EXPECT_FALSE(volume.PointTest(Vector(40, 0, -20)));
    }
  }
}

}  // namespace
