// The welded hull of a point cloud: points read from scene files may lie
// anywhere, or be no number at all.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "physics/world/HullPoints.h"
#include "platform/physics/BulletKit.h"

namespace {

std::vector<Vector> Cube(float size, const Vector& at) {
  std::vector<Vector> points;
  for (int i = 0; i < 8; ++i)
    points.push_back(at + Vector(i & 1 ? size : 0, i & 2 ? size : 0, i & 4 ? size : 0));
  return points;
}

TEST(HullPoints, PointsCloseTogetherAreWeldedIntoOneCorner) {
  std::vector<Vector> points = Cube(1, Vector(0, 0, 0));
  points.push_back(Vector(0.00001f, 0, 0));
  std::vector<Vector> corners;
  std::vector<Plane> planes;
  ASSERT_TRUE(BuildWeldedHull(GetBulletKit(), points, corners, planes));
  EXPECT_EQ(corners.size(), 8u);
}

// Coordinates far past any cell the weld can number, and ones that are no
// number, never overflow the weld's cell numbers; a hull the kit cannot
// make leaves both lists empty.
TEST(HullPoints, FarAndNonFinitePointsAreWeldedWithoutOverflow) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Vector extras[] = {Vector(-2.6e32f, 0, 0), Vector(3e38f, 3e38f, -3e38f), Vector(nan, 0, 0),
                           Vector(0, inf, 0), Vector(1e12f, 0, 0)};
  for (const Vector& extra : extras) {
    SCOPED_TRACE(testing::Message() << extra.x << " " << extra.y << " " << extra.z);
    std::vector<Vector> points = Cube(1, Vector(0, 0, 0));
    points.push_back(extra);
    points.push_back(extra);
    std::vector<Vector> corners;
    std::vector<Plane> planes;
    const bool built = BuildWeldedHull(GetBulletKit(), points, corners, planes);
    EXPECT_EQ(built, !corners.empty());
    EXPECT_EQ(built, !planes.empty());
  }
}

}  // namespace
