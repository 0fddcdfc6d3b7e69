/*
 * Pins down the conventions of the kit's math by applying rotations, transforms and boxes to
 * points with known results. Quaternion and transform products act right operand first, and each
 * is checked against the same steps done one by one.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "platform/physics/KitMath.h"

namespace {

void ExpectMathNear(const Vector& a, const Vector& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST(KitMath, QuarterTurnAboutYCarriesXToMinusZ) {
  const KitQuat q = KitQuat::FromAxisAngle(Vector(0, 1, 0), std::numbers::pi_v<float> / 2);
  ExpectMathNear(q.Rotate(Vector(1, 0, 0)), Vector(0, 0, -1));
  ExpectMathNear(q.Conjugate().Rotate(Vector(0, 0, -1)), Vector(1, 0, 0));
  // q * r rotates by r first.
  const KitQuat r = KitQuat::FromAxisAngle(Vector(1, 0, 0), std::numbers::pi_v<float> / 2);
  ExpectMathNear((q * r).Rotate(Vector(0, 1, 0)), q.Rotate(r.Rotate(Vector(0, 1, 0))));
}

TEST(KitMath, TransformsComposeRightToLeftAndInvert) {
  const KitTransform a(KitQuat::FromAxisAngle(Vector(0, 0, 1), 0.7f), Vector(1, 2, 3));
  // The axis is already of unit length (0.36 + 0.64 = 1), and its tilt keeps the two rotations
  // from commuting, so a swapped product order would fail.
  const KitTransform b(KitQuat::FromAxisAngle(Vector(0.6f, 0.8f, 0), -1.3f), Vector(-4, 0.5f, 2));
  const Vector p(0.3f, -2, 5);
  ExpectMathNear((a * b).Apply(p), a.Apply(b.Apply(p)));
  ExpectMathNear(a.Inverse().Apply(a.Apply(p)), p);
  ExpectMathNear((a * a.Inverse()).translation, Vector(0, 0, 0));
  ExpectMathNear(a.Rotate(Vector(1, 0, 0)), a.Apply(Vector(1, 0, 0)) - a.translation);
}

TEST(KitMath, BoxesOverlapWhenTheyShareABoundary) {
  const KitAabb unit{Vector(0, 0, 0), Vector(1, 1, 1)};
  EXPECT_TRUE(unit.Overlaps({Vector(1, 1, 1), Vector(2, 2, 2)}));
  // A gap on one axis is enough to separate boxes: x misses by 0.01 although y and z overlap.
  EXPECT_FALSE(unit.Overlaps({Vector(1.01f, 0, 0), Vector(2, 1, 1)}));
  EXPECT_TRUE(unit.Contains({Vector(0, 0, 0), Vector(1, 0.5f, 1)}));
  EXPECT_FALSE(unit.Contains({Vector(-0.1f, 0, 0), Vector(1, 1, 1)}));
}

}  // namespace
