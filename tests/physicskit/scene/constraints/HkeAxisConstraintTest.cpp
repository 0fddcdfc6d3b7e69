/*
 * Imports scenes with hinge, wheel and prismatic constraints and compares the parameters that
 * reach the kit with values worked out by hand. Joined supplies two bodies to tie together: a is
 * turned a quarter about z, and b's frame adjustment adds 0.1 on y, so a value put into the wrong
 * body's frame comes out different. Newer hinge and wheel blocks give pivots and axes in body
 * frames, older ones in world space, and both layouts are covered. The last test steps the world
 * to see an imported hinge keep its limits in motion.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "physicskit/scene/constraints/HkeAxisConstraints.h"
#include "physicskit/scene/constraints/HkeConstraint.h"
#include "tests/physicskit/scene/SceneTestSupport.h"

namespace {

using hkewrite::Encoding;

// A wrong count is recorded and the run goes on, since gtest's ASSERT macros need a function that
// returns void. The reference points into the import, so it must not outlive run.
const HkeConstraint& Only(const SceneImport& run) {
  EXPECT_EQ(run.scene.CountConstraints(), 1) << run.report.GetText();
  return *run.scene.GetConstraint(0);
}

// Body A is b here, and b's adjustment adds 0.1 on y: the pivot (0.5, 0, 0) becomes (0.5, 0.1, 0),
// while directions are not shifted. Side A is brought to unit length, (0, 0, 2) to (0, 0, 1) and
// (3, 0, 0) to (1, 0, 0), and side B keeps the lengths from the file. The expected values are the
// same for both frictions.
TEST(HkeAxisConstraintTest, HingeIsPlainOrLimitedAsTheBlockSays) {
  hkewrite::HingeConstraint hinge;
  hinge.bodyA = "b";
  hinge.bodyB = "a";
  hinge.positionA = Vector(0.5f, 0, 0);
  hinge.directionA = Vector(0, 0, 2);
  hinge.directionB = Vector(0, 0, 2);
  hinge.perpendicularA = Vector(3, 0, 0);
  hinge.perpendicularB = Vector(0, 3, 0);
  for (bool limited : {false, true}) {
    for (float friction : {0.0f, 7.0f}) {
      hinge.limited = limited;
      hinge.minAngle = -0.25f;
      hinge.maxAngle = 1.25f;
      hinge.friction = friction;
      SceneImport run;
      run.Run(hkewrite::WriteScene(Joined({hinge}), Encoding::kText));
      const auto& c = static_cast<const HingeConstraint&>(Only(run));
      EXPECT_EQ(c.IsLimited(), limited);
      if (!limited) {
        // The perpendiculars are read and not used.
        const auto& p = ParamsOf<KitHingeParams>(c);
        ExpectNear(p.pivotA, Vector(0.5f, 0.1f, 0));
        EXPECT_EQ(p.axisA, Vector(0, 0, 1));  // A's axis made unit
        EXPECT_EQ(p.axisB, Vector(0, 0, 2));  // B's as read
        continue;
      }
      const auto& p = ParamsOf<KitLimitedHingeParams>(c);
      EXPECT_EQ(p.minAngle, -0.25f);
      EXPECT_EQ(p.maxAngle, 1.25f);
      EXPECT_EQ(p.axisA, Vector(0, 0, 1));
      EXPECT_EQ(p.perpA, Vector(1, 0, 0));
      EXPECT_EQ(p.perpB, Vector(0, 3, 0));
    }
  }
}

// Older hinge blocks give a world pivot and axis: each body gets them in
// its own kit frame, and the limited hinge a perpendicular to match.
TEST(HkeAxisConstraintTest, OlderHingesPlaceTheWorldAxisInEachBody) {
  hkewrite::HingeConstraint hinge;
  hinge.bodyA = "a";
  hinge.bodyB = "b";
  hinge.worldPosition = Vector(0.5f, 2, 0);
  hinge.worldDirection = Vector(0, 1, 0);
  for (bool limited : {false, true}) {
    hinge.limited = limited;
    for (Encoding encoding : {Encoding::kText, Encoding::kBinary}) {
      SceneImport run;
      run.Run(hkewrite::WriteScene(Joined({hinge}, 1330), encoding));
      const HkeConstraint& c = Only(run);
      const KitTransform a = run.Body(0)->GetKitBody()->GetTransform();
      const KitTransform b = run.Body(1)->GetKitBody()->GetTransform();
      // The plain and the limited hinge have separate parameter types, so the values they share
      // are copied out and checked once below.
      Vector pivotA, pivotB, axisA, axisB;
      if (limited) {
        const auto& p = ParamsOf<KitLimitedHingeParams>(c);
        pivotA = p.pivotA, pivotB = p.pivotB, axisA = p.axisA, axisB = p.axisB;
        // The perpendicular is derived from the axis: (0, 1, 0) gives (0, 0, -1), the same result
        // that the prismatic table further down expects for that axis.
        ExpectNear(a.Rotate(p.perpA), Vector(0, 0, -1));
        ExpectNear(b.Rotate(p.perpB), Vector(0, 0, -1));
      } else {
        const auto& p = ParamsOf<KitHingeParams>(c);
        pivotA = p.pivotA, pivotB = p.pivotB, axisA = p.axisA, axisB = p.axisB;
      }
      // Points go through the whole placement, directions through its rotation only. Because a is
      // turned a quarter about z, the world axis (0, 1, 0) is held in a as (1, 0, 0).
      ExpectNear(a.Apply(pivotA), Vector(0.5f, 2, 0));
      ExpectNear(b.Apply(pivotB), Vector(0.5f, 2, 0));
      ExpectNear(a.Rotate(axisA), Vector(0, 1, 0));
      ExpectNear(b.Rotate(axisB), Vector(0, 1, 0));
    }
  }
}

TEST(HkeAxisConstraintTest, WheelTakesTheWheelFirstAndItsSuspensionLimits) {
  hkewrite::WheelConstraint wheel;
  wheel.chassis = "b";
  wheel.wheel = "a";
  wheel.pointInChassis = Vector(1, -0.5f, 0);
  wheel.pointInWheel = Vector(0.25f, 0, 0);
  wheel.hingeInChassis = Vector(0, 0, 1);
  wheel.hingeInWheel = Vector(1, 0, 0);
  wheel.steeringInChassis = Vector(0, 1, 0);
  wheel.suspensionInChassis = Vector(0, 1, 0.5f);
  wheel.suspensionMin = -0.125f;
  wheel.suspensionMax = 0.375f;
  // Holds copies, because each import and the parameters it owns are gone at the end of its pass
  // through the loop.
  std::vector<KitWheelParams> seen;
  for (float unused : {0.0f, 3.0f}) {
    // The friction and spin values change nothing.
    wheel.suspensionFriction = wheel.spinVelocity = wheel.spinGain = wheel.spinFriction = unused;
    SceneImport run;
    run.Run(hkewrite::WriteScene(Joined({wheel}), Encoding::kBinary));
    const HkeConstraint& c = Only(run);
    EXPECT_EQ(c.GetBodyA(), run.Body(1));  // the chassis
    EXPECT_EQ(c.GetBodyB(), run.Body(0));  // the wheel
    // The scene constraint has the chassis as body A, but the kit constraint takes the wheel as
    // body 0. The A values below therefore belong to the wheel and the B values to the chassis.
    EXPECT_EQ(c.GetKitObject()->GetBody(0), run.Body(0)->GetKitBody());
    EXPECT_EQ(c.GetKitObject()->GetBody(1), run.Body(1)->GetKitBody());
    const auto& p = ParamsOf<KitWheelParams>(c);
    ExpectNear(p.pivotA, Vector(0.25f, 0, 0));
    ExpectNear(p.pivotB, Vector(1, -0.4f, 0));  // through b's adjustment
    EXPECT_EQ(p.spinA, Vector(1, 0, 0));
    EXPECT_EQ(p.spinB, Vector(0, 0, 1));
    EXPECT_EQ(p.steeringB, Vector(0, 1, 0));
    EXPECT_EQ(p.suspensionB, Vector(0, 1, 0.5f));
    EXPECT_EQ(p.suspensionMin, -0.125f);
    EXPECT_EQ(p.suspensionMax, 0.375f);
    // Strength and damping stay 0 in the second pass too, where the file's friction and gain are
    // 3.
    EXPECT_EQ(p.suspensionStrength, 0);
    EXPECT_EQ(p.suspensionDamping, 0);
    seen.push_back(p);
  }
  EXPECT_EQ(seen[0].pivotB, seen[1].pivotB);
}

TEST(HkeAxisConstraintTest, OneBodiedWheelRunsOnTheWorld) {
  hkewrite::WheelConstraint wheel;
  wheel.twoBodied = false;
  wheel.wheel = "b";
  wheel.pointInChassis = Vector(1, 1.5f, 0);  // a world point
  wheel.hingeInChassis = Vector(0, 0, 1);
  SceneImport run;
  run.Run(hkewrite::WriteScene(Joined({wheel}), Encoding::kText));
  const HkeConstraint& c = Only(run);
  // A missing chassis stands for the world: its point and axis are taken as they are and compared
  // exactly. The wheel's pivot still goes through b's adjustment, which puts it at 0.1 on y.
  EXPECT_EQ(c.GetBodyA(), nullptr);
  EXPECT_EQ(c.GetKitObject()->GetBody(1), nullptr);
  const auto& p = ParamsOf<KitWheelParams>(c);
  EXPECT_EQ(p.pivotB, Vector(1, 1.5f, 0));
  EXPECT_EQ(p.spinB, Vector(0, 0, 1));
  ExpectNear(p.pivotA, Vector(0, 0.1f, 0));
}

// Older wheel blocks give the pivot, spin and suspension axes in world
// space; the wheel steers about its suspension axis.
TEST(HkeAxisConstraintTest, OlderWheelsPlaceTheWorldAxesInEachBody) {
  hkewrite::WheelConstraint wheel;
  wheel.chassis = "a";
  wheel.wheel = "b";
  wheel.worldPosition = Vector(1, 1.5f, 0);
  wheel.worldSpin = Vector(0, 0, 1);
  wheel.worldSuspension = Vector(0, 1, 0);
  SceneImport run;
  run.Run(hkewrite::WriteScene(Joined({wheel}, 1340), Encoding::kText));
  const auto& p = ParamsOf<KitWheelParams>(Only(run));
  const KitTransform chassis = run.Body(0)->GetKitBody()->GetTransform();
  const KitTransform w = run.Body(1)->GetKitBody()->GetTransform();
  ExpectNear(w.Apply(p.pivotA), Vector(1, 1.5f, 0));
  ExpectNear(chassis.Apply(p.pivotB), Vector(1, 1.5f, 0));
  ExpectNear(w.Rotate(p.spinA), Vector(0, 0, 1));
  ExpectNear(chassis.Rotate(p.spinB), Vector(0, 0, 1));
  ExpectNear(chassis.Rotate(p.suspensionB), Vector(0, 1, 0));
  EXPECT_EQ(p.steeringB, p.suspensionB);
}

// The smallest component of the slide axis is set to 0, the other two are swapped with one of them
// negated, and the result is made unit. For (1, 2, 3) that is (0, 3, -2) / sqrt(13), and 2 * 3 - 3
// * 2 = 0 shows the right angle. The sign is fixed by the table as well: (3, 2, 1) gives (2, -3,
// 0) but (2, 3, 1) gives (-3, 2, 0).
TEST(HkeAxisConstraintTest, PrismaticPerpendicularFollowsTheSmallestComponent) {
  struct Case {
    Vector slide;
    Vector axis;
    Vector perpendicular;
  };
  // 1 + 4 + 9 = 14, so this factor makes a permutation of (1, 2, 3) unit length.
  const float third = 1.0f / std::sqrt(14.0f);
  const std::vector<Case> cases = {
      {Vector(0, 0, 3), Vector(0, 0, 1), Vector(0, 1, 0)},
      {Vector(1, 0, 0), Vector(1, 0, 0), Vector(0, 0, -1)},
      {Vector(0, 2, 0), Vector(0, 1, 0), Vector(0, 0, -1)},
      {Vector(1, 2, 3), Vector(1, 2, 3) * third, Vector(0, 3, -2) * (1 / std::sqrt(13.0f))},
      {Vector(3, 2, 1), Vector(3, 2, 1) * third, Vector(2, -3, 0) * (1 / std::sqrt(13.0f))},
      {Vector(2, 3, 1), Vector(2, 3, 1) * third, Vector(-3, 2, 0) * (1 / std::sqrt(13.0f))},
      {Vector(3, 1, 2), Vector(3, 1, 2) * third, Vector(2, 0, -3) * (1 / std::sqrt(13.0f))},
  };
  for (const Case& c : cases) {
    hkewrite::PrismaticConstraint prismatic;
    prismatic.reference = "a";
    prismatic.attached = "b";
    prismatic.slide = c.slide;
    SceneImport run;
    run.Run(hkewrite::WriteScene(Joined({prismatic}), Encoding::kText));
    const auto& p = ParamsOf<KitPrismaticParams>(Only(run));
    ExpectNear(p.axisB, c.axis);
    ExpectNear(p.perpB, c.perpendicular);
  }
}

// The attached body's pivot is its origin; the reference body's is where
// that origin sits in it, and the attached body's axes are the reference
// ones seen from the attached body.
TEST(HkeAxisConstraintTest, PrismaticFramesMapTheAttachedBodyIntoTheReference) {
  hkewrite::PrismaticConstraint prismatic;
  prismatic.reference = "b";
  prismatic.attached = "a";
  prismatic.rotation = {1.5707964f, Vector(0, 1, 0)};
  prismatic.translation = Vector(1, 0, 0);
  prismatic.slide = Vector(0, 0, 2);
  SceneImport run;
  run.Run(hkewrite::WriteScene(Joined({prismatic}), Encoding::kBinary));
  const HkeConstraint& c = Only(run);
  EXPECT_EQ(c.GetKitObject()->GetBody(0), run.Body(0)->GetKitBody());  // attached first
  const auto& p = ParamsOf<KitPrismaticParams>(c);
  EXPECT_EQ(p.pivotA, Vector(0, 0, 0));
  ExpectNear(p.pivotB, Vector(1, 0.1f, 0));  // b's adjustment after the file's transform
  // Side B gets the slide axis as a unit vector, while side A keeps the file's length of 2.
  // Undoing the quarter turn about y takes z to -x, so (0, 0, 2) is seen from the attached body as
  // (-2, 0, 0); the perpendicular lies along y and does not change.
  ExpectNear(p.axisB, Vector(0, 0, 1));
  // The quarter turn about y takes the attached x to the reference -z.
  ExpectNear(p.axisA, Vector(-2, 0, 0));
  ExpectNear(p.perpB, Vector(0, 1, 0));
  ExpectNear(p.perpA, Vector(0, 1, 0));
}

TEST(HkeAxisConstraintTest, PrismaticSlidesWithoutLimitsUnlessTheBlockGivesThem) {
  struct Case {
    int32_t version;
    bool limited;
    float minimum, maximum, friction;
  };
  // The scene carries the same limits and friction for each row, but they count only when the
  // version has the keys and limited is set. Otherwise the whole float range stands for no limit
  // and the friction is 0.
  const std::vector<Case> cases = {
      {1370, true, -0.5f, 2, 0.25f},
      {1370, false, -FLT_MAX, FLT_MAX, 0},
      {1369, true, -FLT_MAX, FLT_MAX, 0},  // no limit keys before 1370
      {1320, true, -FLT_MAX, FLT_MAX, 0},
  };
  for (const Case& c : cases) {
    hkewrite::PrismaticConstraint prismatic;
    prismatic.twoBodied = false;
    prismatic.attached = "a";
    prismatic.limited = c.limited;
    prismatic.minimum = -0.5f;
    prismatic.maximum = 2;
    prismatic.friction = 0.25f;
    SceneImport run;
    run.Run(hkewrite::WriteScene(Joined({prismatic}, c.version), Encoding::kText));
    EXPECT_TRUE(run.Printed().empty()) << c.version;
    const HkeConstraint& c0 = Only(run);
    EXPECT_EQ(c0.GetBodyA(), nullptr) << c.version;  // TWO_BODIED at every version
    const auto& p = ParamsOf<KitPrismaticParams>(c0);
    EXPECT_EQ(p.minimum, c.minimum) << c.version;
    EXPECT_EQ(p.maximum, c.maximum) << c.version;
    EXPECT_EQ(p.friction, c.friction) << c.version;
  }
  EXPECT_EQ(FLT_MAX, 3.40282347e+38f);
}

// A door hinged to a fixed frame, imported into Bullet: pushed up, it swings
// to its upper limit, falls back and rests on its lower limit, turning
// about the hinge's axis alone.
TEST(HkeAxisConstraintTest, HingedPairSwingsWithinItsLimits) {
  // The frame has no mass and so is fixed. The door's centre lies at x = 1 and its pivot at -1
  // from there, which puts the hinge at the world origin and the door at angle 0. The radii add up
  // to 0.6, less than the distance of 1, so the spheres do not touch.
  hkewrite::Body frame = SphereBody("frame", 0, 0.2f);
  hkewrite::Body door = SphereBody("door", 1, 0.4f);
  door.translation = Vector(1, 0, 0);
  hkewrite::HingeConstraint hinge;
  hinge.bodyA = "frame";
  hinge.bodyB = "door";
  hinge.positionB = Vector(-1, 0, 0);
  hinge.limited = true;
  hinge.minAngle = -0.5f;
  hinge.maxAngle = 0.8f;
  hkewrite::Scene scene = SceneOf({frame, door});
  hkewrite::SolverAction solver;
  solver.constraints = {hinge};
  scene.subspaces[0].actions = {solver};
  SceneImport run;
  run.Run(hkewrite::WriteScene(scene, Encoding::kText));
  ASSERT_EQ(run.world->GetConstraintCount(), 1);
  KitBody& body = *run.Body(1)->GetKitBody();
  // Turning about the hinge at 4 per second.
  body.SetAngularVelocity(Vector(0, 0, 4));
  // One unit from the hinge, 4 radians per second is a speed of 4, so the starting motion already
  // agrees with the joint.
  body.SetLinearVelocity(Vector(0, 4, 0));
  float highest = 0, lowest = 0;
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(run.world->Step(1.0f / 60));
    const Vector arm = body.GetRotation().Rotate(Vector(1, 0, 0));
    // The limits keep the angle far from plus or minus pi, where atan2 would jump.
    const float angle = std::atan2(arm.y, arm.x);
    highest = std::max(highest, angle);
    lowest = std::min(lowest, angle);
    EXPECT_NEAR(arm.z, 0, 0.01f);
    // The pivots part a little only when the door hits a limit.
    EXPECT_LT((body.GetTransform().Apply(Vector(-1, 0, 0))).Length(), 0.05f);
  }
  // The bounds leave room around 0.8 and -0.5, because a stepped simulation does not meet a limit
  // exactly. After 300 steps, or 5 seconds, the door must have settled on the lower one.
  EXPECT_GT(highest, 0.7f);
  EXPECT_LT(highest, 0.85f);
  EXPECT_LT(lowest, -0.45f);
  EXPECT_GT(lowest, -0.55f);
  const Vector arm = body.GetRotation().Rotate(Vector(1, 0, 0));
  EXPECT_NEAR(std::atan2(arm.y, arm.x), -0.5f, 0.05f);
}

}  // namespace
