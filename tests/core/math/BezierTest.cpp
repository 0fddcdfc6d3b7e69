#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/math/Bezier.h"

namespace {

// Points (i, 0, 0) for i = 0 ... n span the straight run x = n t: the weights
// of every t in [0, 1) must still sum to one for a long list, where the plain
// powers (1 - t)^n underflow.
TEST(Bezier, ALongStraightRunStaysStraight) {
  std::vector<Vector> points;
  for (int i = 0; i <= 1000; ++i) points.push_back(Vector(float(i), 0, 0));
  for (float t : {0.0f, 0.001f, 0.25f, 0.5f, 0.95f, 0.999f, 0.99999994f}) {
    const Vector p = BezierPoint(points.data(), int(points.size()), t);
    EXPECT_NEAR(p.x, 1000.0 * t, 1e-3 * 1000.0 * t + 1e-4) << t;
    EXPECT_EQ(p.y, 0.0f);
  }
}

TEST(Bezier, ParametersOutsideTheNumbersAreSafe) {
  const Vector points[] = {{0, 0, 0}, {1, 1, 1}, {2, 0, 4}};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(std::isnan(BezierPoint(points, 3, nan).x));
  EXPECT_EQ(BezierPoint(points, 3, inf), points[2]);
  EXPECT_FALSE(std::isfinite(BezierPoint(points, 3, -inf).x));
  EXPECT_EQ(BezierPoint(points, 0, 0.5f), Vector(0, 0, 0));
  EXPECT_EQ(BezierPoint(nullptr, 3, 2.0f), Vector(0, 0, 0));
}

}  // namespace
