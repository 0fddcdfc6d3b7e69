/*
 * Checks vectors, matrices, quaternions, planes, boxes, convex volumes and the engine's random
 * numbers, partly on hand-worked values and partly on properties that must hold for seeded random
 * input. ExpectNear compares by component, Bits exposes a float's representation, and Randoms
 * supplies repeatable rotations and ranges. Matrices act on row vectors, with the translation in
 * row 3, and quaternions are given as w, x, y, z. EngineRand keeps state between calls, so the
 * tests that use it seed it first.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "core/base/EngineRand.h"
#include "core/math/BoundingBox.h"
#include "core/math/ConvexVolume.h"
#include "core/math/Matrix.h"
#include "core/math/Plane.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

namespace {

constexpr float kPiF = 3.14159265358979f;

// The tolerance is absolute, so it has to grow with the size of the values compared. A failure is
// reported at the line in this helper, not at the caller's.
void ExpectNear(const Vector& a, const Vector& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// The row and column are printed because a failure inside the loop would not show which entry
// differed. A tolerance of 0 asks for equal values.
void ExpectNear(const Matrix& a, const Matrix& b, float tolerance = 1e-4f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << r << "," << c;
}

uint32_t Bits(float f) {
  uint32_t u;
  // Copying the bytes reads the representation without breaking the aliasing rules, as a pointer
  // cast would.
  std::memcpy(&u, &f, 4);
  return u;
}

// Deterministic random matrices and quaternions for the property tests.
struct Randoms {
  // The seed is fixed and each test makes its own Randoms, so a failing round comes back on the
  // next run whatever other tests ran before it.
  std::mt19937 engine{12345};
  float Uniform(float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(engine);
  }
  Vector Direction() {
    Vector v(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
    return v.Normalize() > 0 ? v : Vector(0, 0, 1);
  }
  // Four components from [-1, 1] are scaled to unit length. Should all of them be zero, Normalize
  // turns the quaternion into the identity, so the result is still a rotation.
  Quaternion Rotation() {
    Quaternion q(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
    q.Normalize();
    return q;
  }
};

// A return of 0 means the vector was too short to have a direction and was not changed; callers
// can test the result instead of dividing by a tiny length.
TEST(Vector, NormalizeReturnsLengthOrLeavesTinyVectorsAlone) {
  Vector tiny(0, 0, 1e-8f);
  EXPECT_EQ(tiny.Normalize(), 0.0f);
  EXPECT_EQ(tiny, Vector(0, 0, 1e-8f));

  Vector v(3, 4, 0);
  EXPECT_FLOAT_EQ(v.Normalize(), 5.0f);
  ExpectNear(v, Vector(0.6f, 0.8f, 0));
}

// The axis with the smallest magnitude wins, so -0.5 beats 1 and -5 in the last case. With all
// three equal the answer is z, and 0 in x leaves no tie to settle between the other two.
TEST(Vector, MinorAxisTiesGoToTheLaterAxis) {
  const struct {
    Vector in, axis;
  } cases[] = {
      {{1, 1, 1}, {0, 0, 1}},
      {{0, 2, 2}, {1, 0, 0}},
      {{2, 1, 3}, {0, 1, 0}},
      {{-5, 1, -0.5f}, {0, 0, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.in.GetMinorAxis(), c.axis);
}

TEST(Vector, CrossFollowsTheRightHandRule) {
  EXPECT_EQ(Vector(1, 0, 0).Cross(Vector(0, 1, 0)), Vector(0, 0, 1));
  EXPECT_EQ(Vector(0, 1, 0).Cross(Vector(1, 0, 0)), Vector(0, 0, -1));
}

// The second point only gives the direction: the answer (5, 0, 0) lies five times as far along as
// that point.
TEST(Vector, ClosestPointOnLineIsNotClampedToTheSegment) {
  ExpectNear(Vector::ClosestPointOnLine(Vector(5, 3, 0), Vector(0, 0, 0), Vector(1, 0, 0)),
             Vector(5, 0, 0));
}

// A point takes the translation in row 3 and a direction does not, so normals and velocities go
// through RotateVector.
TEST(Matrix, TranslationMovesPointsButNotDirections) {
  Matrix t;
  t.Translation(Vector(1, 2, 3));
  EXPECT_EQ(t.TransformPoint(Vector(0, 0, 0)), Vector(1, 2, 3));
  EXPECT_EQ(t.RotateVector(Vector(1, 0, 0)), Vector(1, 0, 0));
}

// Positive angles turn x to y, y to z and z to x. The same matrix is reused without a reset, so
// each rotation has to overwrite what the one before it left.
TEST(Matrix, RotationsActOnRowVectors) {
  Matrix m;
  ExpectNear(m.RotationZ(kPiF / 2).RotateVector(Vector(1, 0, 0)), Vector(0, 1, 0));
  ExpectNear(m.RotationX(kPiF / 2).RotateVector(Vector(0, 1, 0)), Vector(0, 0, 1));
  ExpectNear(m.RotationY(kPiF / 2).RotateVector(Vector(0, 0, 1)), Vector(1, 0, 0));
}

// The axis-angle rotation: a principal axis is taken by its sign (a
// negative axis turns the other way), a tiny axis gives the identity, and a
// general axis, of any length, turns vectors across it by the angle and
// leaves the axis itself alone.
TEST(Matrix, SetRotationAxisTurnsAboutAnyAxisAndTheNegativeAxesTheOtherWay) {
  const float a = 0.6f;
  Matrix m, expected;
  ExpectNear(m.SetRotationAxis(a, 0, 0, 0), expected.Identity());
  // An axis of about 0.00007 in length is not zero but still counts as none; normalising it would
  // magnify rounding into an arbitrary direction.
  ExpectNear(m.SetRotationAxis(a, 0, 0.00005f, 0.00005f), expected.Identity());
  const struct {
    Vector axis;
    Vector reference;
    float sign;
  } flips[] = {{Vector(0, -1, 0), Vector(0, 1, 0), -1},
               {Vector(-1, 0, 0), Vector(1, 0, 0), -1},
               {Vector(0, 0, -3), Vector(0, 0, 1), -1},
               {Vector(0, 2, 0), Vector(0, 1, 0), 1}};
  // The negative cases are compared with the positive axis and the negated angle. The lengths 3
  // and 2 show that a principal axis is used without its length scaling the result.
  for (const auto& f : flips) {
    Matrix reference;
    reference.SetRotationAxis(f.sign * a, f.reference.x, f.reference.y, f.reference.z);
    ExpectNear(m.SetRotationAxis(a, f.axis.x, f.axis.y, f.axis.z), reference);
  }
  // The principal shortcuts agree with the general formula near them.
  Matrix general;
  ExpectNear(m.SetRotationAxis(a, 0, 0, 1), general.SetRotationAxis(a, 1e-7f, 0, 1), 1e-5f);
  ExpectNear(m.SetRotationAxis(a, 1, 0, 0), general.SetRotationAxis(a, 1, 1e-7f, 0), 1e-5f);
  ExpectNear(m.SetRotationAxis(a, 0, 1, 0), general.SetRotationAxis(a, 0, 1, 1e-7f), 1e-5f);
  // A general axis: the axis stays, a vector across it keeps its length
  // and turns by the angle.
  m.SetRotationAxis(a, 2, 2, 0);
  // (1, 1, 0) runs along the axis (2, 2, 0), so the rotation must leave it alone.
  ExpectNear(m.RotateVector(Vector(1, 1, 0)), Vector(1, 1, 0));
  const Vector across = m.RotateVector(Vector(0, 0, 1));
  EXPECT_NEAR(across.Length(), 1.0f, 1e-5f);
  // The dot product of a unit vector with its turned self is the cosine of the angle, here cos 0.6
  // = 0.825. That fixes the size of the turn but not its direction.
  EXPECT_NEAR(across.Dot(Vector(0, 0, 1)), std::cos(a), 1e-5f);
  EXPECT_EQ(m.m[3][3], 1.0f);
  EXPECT_EQ(m.m[0][3], 0.0f);
}

// With row vectors, v * (A * B) applies A first. The order shows in the numbers: moving first
// gives (11, 0, 0), which then turns to (0, 11, 0), not (10, 1, 0).
TEST(Matrix, ProductAppliesTheLeftMatrixFirst) {
  Matrix rotate, move;
  rotate.RotationZ(kPiF / 2);
  move.Translation(Vector(10, 0, 0));
  // Rotate (1,0,0) to (0,1,0), then move it.
  ExpectNear((rotate * move).TransformPoint(Vector(1, 0, 0)), Vector(10, 1, 0));
  ExpectNear((move * rotate).TransformPoint(Vector(1, 0, 0)), Vector(0, 11, 0));
}

// Both operands are the same object here. Writing entries straight into it would change values
// that later rows and columns still have to read. The tolerance of 0 demands the same result as
// the separate product.
TEST(Matrix, MultiplyInPlaceReadsBothOperandsFirst) {
  Matrix a;
  a.RotationY(0.3f) *= Matrix().Translation(Vector(1, 2, 3));
  const Matrix expected = a * a;
  a *= a;
  ExpectNear(a, expected, 0);
}

// The order is X, then Y, then Z, each one transposed, which for a rotation means turned the other
// way. Mixing EulerToMatrix with RotationX, RotationY and RotationZ without the transpose reverses
// the angles.
TEST(Matrix, EulerToMatrixUsesTheTransposedRotations) {
  Matrix rz;
  rz.RotationZ(0.7f);
  ExpectNear(EulerToMatrix(0, 0, 0.7f), rz.GetTransposed());
  Matrix rx, ry;
  ExpectNear(
      EulerToMatrix(0.2f, 0.5f, 0.7f),
      rx.RotationX(0.2f).GetTransposed() * ry.RotationY(0.5f).GetTransposed() * rz.GetTransposed());
}

// The second row is all zeros, which makes the determinant 0. Inverse then returns the identity
// instead of dividing by it, so a caller who needs to know has to look at the determinant.
TEST(Matrix, SingularMatrixInvertsToIdentity) {
  Matrix m(1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3);
  EXPECT_EQ(m.Determinant(), 0.0f);
  ExpectNear(m.Inverse(), GIdentityMatrix, 0);
}

TEST(Matrix, InverseUndoesRandomAffineTransforms) {
  Randoms random;
  for (int i = 0; i < 200; ++i) {
    Matrix m = random.Rotation().ToMatrix();
    Matrix scale;
    // Scales stay at 0.2 or above, which keeps the determinant at 0.008 or more and well away from
    // the singular case, where the inverse would not undo anything.
    scale.Scaling(
        Vector(random.Uniform(0.2f, 4), random.Uniform(0.2f, 4), random.Uniform(0.2f, 4)));
    Matrix move;
    move.Translation(
        Vector(random.Uniform(-50, 50), random.Uniform(-50, 50), random.Uniform(-50, 50)));
    // Scale first, then rotate, then move. The tolerance is wider than the default because offsets
    // of up to 50 enlarge the rounding error.
    m = scale * m * move;
    ExpectNear(m * m.Inverse(), GIdentityMatrix, 1e-3f);
    const Vector p(random.Uniform(-10, 10), random.Uniform(-10, 10), random.Uniform(-10, 10));
    ExpectNear(m.Inverse().TransformPoint(m.TransformPoint(p)), p, 1e-3f);
  }
}

// 2 * 3 * 4 = 24. The second check reuses the matrix, so it also needs RotationX to replace the
// scales; otherwise the determinant would not come back to 1.
TEST(Matrix, DeterminantOfScalingIsTheProductOfTheScales) {
  Matrix m;
  EXPECT_FLOAT_EQ(m.Scaling(Vector(2, 3, 4)).Determinant(), 24.0f);
  EXPECT_FLOAT_EQ(m.RotationX(1.1f).Determinant(), 1.0f);
}

// The eye is 10 away from the target, so the target lands at z = 10 in view space. The point one
// unit above the eye lands at y = 1, which shows that the eye becomes the origin and up stays up.
TEST(Matrix, LookAtPutsTheTargetOnThePositiveZAxis) {
  Matrix view;
  view.LookAt(Vector(0, 0, 10), Vector(0, 0, 0), Vector(0, 1, 0));
  ExpectNear(view.TransformPoint(Vector(0, 0, 0)), Vector(0, 0, 10));
  ExpectNear(view.TransformPoint(Vector(0, 1, 10)), Vector(0, 1, 0));
}

// The direction to the target is +z. Row 0 is up x forward, (0, 1, 0) x (0, 0, 1) = (1, 0, 0), and
// row 3 holds the position, so the matrix places an object in the world rather than building a
// view.
TEST(Matrix, FaceTowardsPointsRowTwoAtTheTarget) {
  Matrix m;
  m.FaceTowards(Vector(1, 1, 1), Vector(1, 1, 5), Vector(0, 1, 0));
  ExpectNear(m.GetRow(2), Vector(0, 0, 1));
  ExpectNear(m.GetRow(0), Vector(1, 0, 0));
  ExpectNear(m.GetRow(3), Vector(1, 1, 1));
  EXPECT_EQ(m.m[3][3], 1.0f);
}

// The normal has to arrive in its row unchanged, hence the exact comparison. A determinant of +1
// rules out a mirrored basis, which orthogonal unit rows alone would allow.
TEST(Matrix, BasisFromNormalPlacesTheNormalInTheNamedRow) {
  const Vector n = Vector(1, 2, 3).GetNormalized();
  Matrix x, y, z;
  x.BasisFromNormalX(n);
  y.BasisFromNormalY(n);
  z.BasisFromNormal(n);
  EXPECT_EQ(x.GetRow(0), n);
  EXPECT_EQ(y.GetRow(1), n);
  EXPECT_EQ(z.GetRow(2), n);
  EXPECT_NEAR(z.Determinant(), 1.0f, 1e-5f);  // right-handed and orthonormal
}

// Opposite corners of the box are enough here: left, bottom and near go to -1, right, top and far
// to +1. Depth therefore covers -1 to 1, not 0 to 1.
TEST(Matrix, OrthoMapsTheBoxToTheUnitCube) {
  Matrix m;
  m.Ortho(0, 640, 0, 480, 1, 100);
  // Looking down -z: the near plane at z = -n, the far plane at z = -f.
  ExpectNear(m.TransformPoint(Vector(0, 0, -1)), Vector(-1, -1, -1));
  ExpectNear(m.TransformPoint(Vector(640, 480, -100)), Vector(1, 1, 1));
}

// Rows 0 and 1 are brought to unit length and the skewed row (9, 9, 9) is replaced by one at right
// angles to them. The translation (4, 5, 6) must be gone too, or the comparison with the identity
// would fail.
TEST(Matrix, OrthonormalizeRebuildsRowTwo) {
  Matrix m(2, 0, 0, 0, 0, 3, 0, 0, 9, 9, 9, 0, 4, 5, 6, 1);
  Matrix r = m.GetRotationPart();
  ExpectNear(r, GIdentityMatrix);
}

// i * j = k and j * i = -k. SameRotation treats a quaternion and its negative as equal, so the
// sign of z is checked separately; without that a swapped product would pass.
TEST(Quaternion, HamiltonProductOfBasisUnits) {
  const Quaternion i(0, 1, 0, 0), j(0, 0, 1, 0), k(0, 0, 0, 1);
  const Quaternion ij = i * j;
  EXPECT_TRUE(ij.SameRotation(k));
  EXPECT_EQ(ij.z, 1.0f);
  const Quaternion ji = j * i;
  EXPECT_EQ(ji.z, -1.0f);
}

TEST(Quaternion, MatrixRoundTripHoldsUpToSign) {
  Randoms random;
  for (int i = 0; i < 500; ++i) {
    const Quaternion q = random.Rotation();
    const Quaternion back = Quaternion::FromMatrix(q.ToMatrix());
    // q and -q give the same matrix, so the conversion may return either. The dot product tells
    // which one came back before the components are compared.
    const float sign = back.Dot(q) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(back.w * sign, q.w, 1e-4f);
    EXPECT_NEAR(back.x * sign, q.x, 1e-4f);
    EXPECT_NEAR(back.y * sign, q.y, 1e-4f);
    EXPECT_NEAR(back.z * sign, q.z, 1e-4f);
  }
}

// Two separate ways to rotate must agree, in direction as well as in amount. The length check
// catches a quaternion formula that scales the vector.
TEST(Quaternion, RotateAgreesWithTheRotationMatrix) {
  Randoms random;
  for (int i = 0; i < 100; ++i) {
    const Quaternion q = random.Rotation();
    const Vector v(random.Uniform(-5, 5), random.Uniform(-5, 5), random.Uniform(-5, 5));
    ExpectNear(q.Rotate(v), q.ToMatrix().RotateVector(v), 1e-5f);
    EXPECT_NEAR(q.Rotate(v).Length(), v.Length(), 1e-4f);
  }
}

TEST(Quaternion, EulerRoundTripAwayFromTheSingularity) {
  Randoms random;
  for (int i = 0; i < 500; ++i) {
    // The middle angle stays within 1.4, short of pi / 2 = 1.571. There the first and third angles
    // turn about the same axis and can no longer be told apart. Inside that range the middle angle
    // is unique, so it can be compared directly further down.
    const float ax = random.Uniform(-3, 3), ay = random.Uniform(-1.4f, 1.4f),
                az = random.Uniform(-3, 3);
    const Vector angles = Quaternion::FromEuler(ax, ay, az).GetEuler();
    // Compare rotations, not angles: the same rotation has more than one
    // angle triple.
    const Quaternion again = Quaternion::FromEuler(angles.x, angles.y, angles.z);
    const Quaternion q = Quaternion::FromEuler(ax, ay, az);
    EXPECT_NEAR(std::fabs(again.Dot(q)), 1.0f, 1e-4f) << ax << " " << ay << " " << az;
    EXPECT_NEAR(angles.y, ay, 1e-3f);
  }
}

// SameRotation allows no tolerance, so the two functions must produce the same components up to a
// common sign, not merely close ones.
TEST(Quaternion, FromEulerAndSetEulerAgree) {
  Quaternion q;
  q.SetEuler(0.1f, 0.2f, 0.3f);
  const Quaternion f = Quaternion::FromEuler(0.1f, 0.2f, 0.3f);
  EXPECT_TRUE(q.SameRotation(f));
}

// The second input is the negative of the first and stands for the same rotation. Blending the two
// as given would cancel to zero at the halfway point; flipping one of them first gives q again.
TEST(Quaternion, SlerpTakesTheShorterArc) {
  const Quaternion q = Quaternion::FromEuler(0.3f, 0.4f, 0.5f);
  const Quaternion minus(-q.w, -q.x, -q.y, -q.z);
  const Quaternion half = Quaternion::Slerp(q, minus, 0.5f);
  EXPECT_NEAR(half.w, q.w, 1e-6f);
  EXPECT_NEAR(half.x, q.x, 1e-6f);
  EXPECT_NEAR(half.y, q.y, 1e-6f);
  EXPECT_NEAR(half.z, q.z, 1e-6f);
}

// The weights are plainly 0.75 and 0.25, giving w = 0.999975 and x = 0.0025. Close to equal inputs
// the arc formula divides by a sine near zero, which the linear blend avoids. The result is not
// brought back to unit length, since that would shift w beyond the comparison.
TEST(Quaternion, SlerpBlendsNearlyEqualRotationsLinearly) {
  const Quaternion a(1, 0, 0, 0);
  const Quaternion b(0.9999f, 0.01f, 0, 0);
  const Quaternion mid = Quaternion::Slerp(a, b, 0.25f);
  EXPECT_FLOAT_EQ(mid.w, 0.75f * 1 + 0.25f * 0.9999f);
  EXPECT_FLOAT_EQ(mid.x, 0.25f * 0.01f);
}

TEST(Quaternion, SlerpEndsAtItsInputsAndStaysUnit) {
  Randoms random;
  for (int i = 0; i < 100; ++i) {
    const Quaternion a = random.Rotation(), b = random.Rotation();
    const Quaternion start = Quaternion::Slerp(a, b, 0), end = Quaternion::Slerp(a, b, 1);
    // Either input may come back negated when the shorter arc is taken, so the ends are compared
    // as rotations, through the absolute dot product.
    EXPECT_NEAR(std::fabs(start.Dot(a)), 1.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(end.Dot(b)), 1.0f, 1e-4f);
    const Quaternion mid = Quaternion::Slerp(a, b, 0.37f);
    EXPECT_NEAR(mid.Dot(mid), 1.0f, 1e-3f);
  }
}

// A zero quaternion becomes the identity and reports 0, unlike a tiny Vector, which is left as it
// was. Otherwise the old length is returned, here the root of 9 + 16 = 25.
TEST(Quaternion, NormalizeCases) {
  Quaternion zero(0, 0, 0, 0);
  EXPECT_EQ(zero.Normalize(), 0.0f);
  EXPECT_TRUE(zero.SameRotation(Quaternion(1, 0, 0, 0)));
  EXPECT_EQ(zero.w, 1.0f);

  Quaternion unit(0, 1, 0, 0);
  EXPECT_EQ(unit.Normalize(), 1.0f);

  Quaternion q(0, 3, 0, 4);
  EXPECT_FLOAT_EQ(q.Normalize(), 5.0f);
  EXPECT_FLOAT_EQ(q.x, 0.6f);
  EXPECT_FLOAT_EQ(q.z, 0.8f);
}

// One step of the last bit, or a stray 1e-30, already makes the answer false. A test by dot
// product would miss both, because they vanish in rounding.
TEST(Quaternion, SameRotationIsExact) {
  EXPECT_TRUE(Quaternion(1, 0, 0, 0).SameRotation(Quaternion(-1, 0, 0, 0)));
  const float last = std::nextafter(0.5f, 1.0f);
  EXPECT_FALSE(Quaternion(0.5f, 0.5f, 0.5f, 0.5f).SameRotation(Quaternion(0.5f, 0.5f, 0.5f, last)));
  EXPECT_FALSE(Quaternion(1, 0, 0, 0).SameRotation(Quaternion(-1, 0, 0, 1e-30f)));
}

// A quaternion holds half the angle, so a quarter turn gives w = cos(pi / 4) = 0.707. Through
// ToMatrix it sends x to -y, while RotationZ with the same angle sends x to +y; the two
// conventions turn opposite ways.
TEST(Quaternion, RotateByAxisAngleComposesOnTheRight) {
  Quaternion q(1, 0, 0, 0);
  q.RotateByAxisAngle(kPiF / 2, Vector(0, 0, 1));
  EXPECT_NEAR(q.w, std::cos(kPiF / 4), 1e-6f);
  EXPECT_NEAR(q.z, std::sin(kPiF / 4), 1e-6f);
  ExpectNear(q.ToMatrix().RotateVector(Vector(1, 0, 0)), Vector(0, -1, 0));
}

// The normal is (b - a) x (c - a), so counter-clockwise points face the viewer. d is normal .
// point: with the normal (0, 0, -1) and points at z = 5 it is -5.
TEST(Plane, ThroughThreePointsFollowsTheWinding) {
  const Plane p(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));
  EXPECT_EQ(p.normal, Vector(0, 0, 1));
  EXPECT_EQ(p.d, 0.0f);
  const Plane flipped(Vector(0, 0, 5), Vector(0, 1, 5), Vector(1, 0, 5));
  EXPECT_EQ(flipped.normal, Vector(0, 0, -1));
  EXPECT_EQ(flipped.d, -5.0f);
}

// The distance is 7 - 2 = 5, and the point moves back by that much along the normal; x and z stay.
TEST(Plane, ProjectPointLandsOnThePlane) {
  const Plane p(Vector(0, 1, 0), 2);
  EXPECT_EQ(p.ProjectPoint(Vector(3, 7, -1)), Vector(3, 2, -1));
}

// The values bracket the limits: a normal component may differ by 0.00005 but not 0.0002, and the
// distance by 0.005 but not 0.02.
TEST(Plane, EqualsUsesSeparateTolerancesForNormalAndDistance) {
  const Plane a(0, 0, 1, 10);
  EXPECT_TRUE(a.Equals(Plane(0, 0.00005f, 1, 10.005f)));
  EXPECT_FALSE(a.Equals(Plane(0, 0.0002f, 1, 10)));
  EXPECT_FALSE(a.Equals(Plane(0, 0, 1, 10.02f)));
}

TEST(Plane, TransformPlaneFollowsTheDocumentedFormula) {
  Matrix move;
  move.Translation(Vector(0, 0, 3));
  // (n', d') = (n - row3 * d, -(column3 . n - m33 d)).
  const Plane moved = move.TransformPlane(Plane(0, 0, 1, 2));
  EXPECT_EQ(moved.normal, Vector(0, 0, 1 - 3 * 2));
  EXPECT_EQ(moved.d, 2.0f);
}

// The two patterns are the largest finite float and its negative, with min above max. Any finite
// point then replaces both ends, so AddPoint needs no special case for the first one.
TEST(BoundingBox, EmptyBoxHasTheExtremeBitPatterns) {
  BoundingBox box;
  box.Reset();
  EXPECT_EQ(Bits(box.min.x), 0x7F7FFFFFu);
  EXPECT_EQ(Bits(box.max.z), 0xFF7FFFFFu);
  box.AddPoint(Vector(1, -2, 3));
  EXPECT_EQ(box.min, Vector(1, -2, 3));
  EXPECT_EQ(box.max, Vector(1, -2, 3));
}

// Classify gives 2 when the other box lies wholly inside, itself included, 1 for overlap or
// contact and 0 when they are apart. Intersects must agree with any nonzero result.
TEST(BoundingBox, ClassifyAndIntersectIncludeTheBounds) {
  const BoundingBox a(Vector(0, 0, 0), Vector(2, 2, 2));
  const struct {
    BoundingBox b;
    int expected;
  } cases[] = {
      {a, 2},
      {{{0.5f, 0.5f, 0.5f}, {1, 1, 1}}, 2},
      {{{1, 1, 1}, {3, 3, 3}}, 1},
      {{{2, 0, 0}, {3, 1, 1}}, 1},  // touching counts
      {{{2.1f, 0, 0}, {3, 1, 1}}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(a.Classify(c.b), c.expected);
    EXPECT_EQ(a.Intersects(c.b), c.expected != 0);
  }
  EXPECT_TRUE(a.Contains(Vector(2, 0, 1)));
  EXPECT_FALSE(a.Contains(Vector(2.001f, 0, 1)));
  EXPECT_EQ(a.GetCenter(), Vector(1, 1, 1));
}

// Turned by 45 degrees, the corner (1, 1) lies at distance 1.414 along an axis, so the box grows
// to that extent in x and y. Its z range is unchanged, and x is centred on 10 after the move.
TEST(BoundingBox, TransformBoundsTheRotatedCorners) {
  const BoundingBox box(Vector(-1, -1, -1), Vector(1, 1, 1));
  Matrix m;
  m.RotationZ(kPiF / 4);
  m *= Matrix().Translation(Vector(10, 0, 0));
  const BoundingBox out = box.Transform(m);
  const float r = std::sqrt(2.0f);
  ExpectNear(out.min, Vector(10 - r, -r, -1));
  ExpectNear(out.max, Vector(10 + r, r, 1));
}

// The carried box is exactly the one around the eight carried corners, bit
// for bit: for scaled, rotated and moved boxes, flat boxes, and boxes and
// matrices with infinities and NaNs in them.
TEST(BoundingBox, TransformGivesExactlyTheCornersBox) {
  // The plain reference: the three bits of c choose min or max per axis, so 0 to 7 visits all
  // eight corners.
  auto corners = [](const BoundingBox& box, const Matrix& m) {
    BoundingBox out;
    out.Reset();
    for (int c = 0; c < 8; ++c)
      out.AddPoint(m.TransformPoint(Vector((c & 1) ? box.max.x : box.min.x,
                                           (c & 2) ? box.max.y : box.min.y,
                                           (c & 4) ? box.max.z : box.min.z)));
    return out;
  };
  // Comparing bytes lets a NaN equal the same NaN and tells -0 from +0, neither of which == would
  // do.
  auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; };
  uint32_t seed = 12345;
  auto next = [&seed] {
    // The unsigned arithmetic wraps by definition, so the sequence is the same everywhere. The low
    // 8 bits are dropped, and the result lies between -1000 / 97 and 1000 / 97, about 10.3 either
    // way, negative scales included.
    seed = seed * 1664525u + 1013904223u;
    return float(int(seed >> 8) % 2001 - 1000) / 97.0f;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int round = 0; round < 2000; ++round) {
    Quaternion q(next(), next(), next(), next());
    q.Normalize();
    Matrix m = q.ToMatrix();
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m.m[r][c] *= next();
    m.SetRow(3, Vector(next(), next(), next()), 1.0f);
    Vector a(next(), next(), next()), b(next(), next(), next());
    if (round % 7 == 0) b.y = a.y;  // flat
    // The odd values come at different prime intervals, so they occur alone and in combination:
    // round 77 is both flat and infinite. The column is limited to 0 to 2, because column 3 is not
    // part of the rotation.
    if (round % 11 == 0) m.m[round % 3][round % 4 == 3 ? 2 : round % 4] = inf;
    if (round % 13 == 0) a.z = -inf;
    if (round % 17 == 0) m.m[1][round % 3] = nan;
    if (round % 19 == 0) a.x = nan;
    BoundingBox box;
    box.Reset();
    // fmin and fmax return the other operand when one is NaN, so a NaN in a.x gives a box that is
    // flat at b.x on that axis.
    box.min = Vector(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z));
    box.max = Vector(std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z));
    // An empty box has the largest finite floats as its corners, which can overflow once they are
    // scaled. Transform has to match the corner method there too, so a shortcut for empty boxes
    // would need the same results.
    if (round % 23 == 0) box.Reset();  // an empty box
    const BoundingBox want = corners(box, m);
    const BoundingBox got = box.Transform(m);
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(same((&got.min.x)[i], (&want.min.x)[i])) << round << " min " << i;
      EXPECT_TRUE(same((&got.max.x)[i], (&want.max.x)[i])) << round << " max " << i;
    }
  }
}

// Sixteen planes fill the volume and the next Add returns false. After the assignment slot 1 still
// has its old d of 1, so code must not read past count. The copy constructor differs: it brings
// along the unused slots.
TEST(ConvexVolume, AssignmentCopiesOnlyThePlanesInUse) {
  ConvexVolume a;
  a.Add(Plane(1, 0, 0, 1));
  ConvexVolume b;
  for (int i = 0; i < 16; ++i) b.Add(Plane(0, 1, 0, float(i)));
  EXPECT_FALSE(b.Add(Plane(0, 0, 1, 0)));
  b = a;
  EXPECT_EQ(b.count, 1);
  EXPECT_EQ(b.planes[1].d, 1.0f) << "slots past the count are left alone";
  const ConvexVolume c(b);
  EXPECT_EQ(c.planes[5].d, 5.0f) << "the copy constructor copies every slot";
}

// A box gives 2 when wholly inside, 1 when it crosses a plane and 0 when it is beyond one: centred
// at x = 3 its near side is 2.5, past the plane at 1.
TEST(ConvexVolume, PointAndBoxTests) {
  ConvexVolumeResizable cube;
  EXPECT_TRUE(cube.PointTest(Vector(1e9f, 0, 0))) << "an empty list holds every point";
  const Vector normals[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vector& n : normals) cube.Add(Plane(n, 1));
  EXPECT_TRUE(cube.PointTest(Vector(1, 0, 0))) << "on a plane is inside";
  EXPECT_FALSE(cube.PointTest(Vector(1.01f, 0, 0)));
  EXPECT_EQ(cube.BoxTest(Vector(0, 0, 0), Vector(0.5f, 0.5f, 0.5f)), 2);
  EXPECT_EQ(cube.BoxTest(Vector(1, 0, 0), Vector(0.5f, 0.5f, 0.5f)), 1);
  EXPECT_EQ(cube.BoxTest(Vector(3, 0, 0), Vector(0.5f, 0.5f, 0.5f)), 0);

  ConvexVolumeResizable copy;
  copy = cube;
  // Clearing the source after the assignment shows that the copy owns its planes; shared storage
  // or a shared count would empty both.
  cube.Clear();
  EXPECT_EQ(copy.Size(), 6);
  EXPECT_FALSE(copy.PointTest(Vector(0, 0, 2)));

  ConvexVolume fixed;
  for (const Vector& n : normals) fixed.Add(Plane(n, 1));
  EXPECT_EQ(fixed.BoxTest(Vector(0, 0, 0.9f), Vector(0.5f, 0.5f, 0.5f)), 1);
}

}  // namespace

namespace {

// Seeding must set the whole state: after 100008 draws the same seed has to replay the first eight
// values. The largest draw must pass 32000, which a generator stuck in a smaller range would never
// reach.
TEST(EngineRand, StaysInTheFifteenBitRangeAndRepeatsForASeed) {
  EngineSrand(42);
  int first[8];
  int largest = 0;
  for (int& value : first) value = EngineRand();
  for (int i = 0; i < 100000; ++i) {
    const int value = EngineRand();
    ASSERT_GE(value, 0);
    ASSERT_LE(value, EngineRandMax);
    if (value > largest) largest = value;
  }
  EXPECT_GT(largest, 32000);
  EngineSrand(42);
  for (int value : first) EXPECT_EQ(EngineRand(), value);
}

TEST(Vector, RandomDirectionsAreUnitAndSpread) {
  EngineSrand(7);
  Vector sum(0, 0, 0);
  for (int i = 0; i < 2000; ++i) {
    Vector v;
    v.SetRandomDirection();
    ASSERT_NEAR(v.Length(), 1.0f, 1e-5f);
    sum += v;
  }
  // Evenly spread directions nearly cancel, leaving a mean of around 1 / sqrt(2000) = 0.02.
  // Directions spread evenly over just one half of the sphere would leave about 0.5.
  EXPECT_LT((sum / 2000).Length(), 0.1f);
}

}  // namespace
