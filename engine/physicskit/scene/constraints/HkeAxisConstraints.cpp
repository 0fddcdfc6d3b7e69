/*
 * Reads hinge, wheel and prismatic blocks and hands the kit their pivots and axes in the frames of
 * the two kit bodies. Each Import reads the opening, the bodies and the joint's keys in file
 * order, converts the values and ends in Finish. Values given in a scene body's frame go through
 * that body's frame adjustment; world values go through the inverse of the kit body's placement,
 * which already contains the adjustment, so a value must take just one of the two ways. A failed
 * ReadBody has already dealt with the rest of the block, so Import returns at once.
 */
#include "physicskit/scene/constraints/HkeAxisConstraints.h"

#include <cfloat>

#include "physicskit/scene/bodies/HkeRigidBody.h"
#include "physicskit/scene/reader/HkeKeywords.h"
#include "physicskit/scene/reader/HkeReport.h"

namespace {

// A world point and direction in a kit body's frame, by where it is placed.
struct Local {
  Vector point;
  Vector direction;
};

// A point takes the whole inverse, a direction just its rotation. For a body standing unrotated at
// (5, 0, 0), the point (7, 0, 0) becomes (2, 0, 0) and the direction (1, 0, 0) stays the same.
Local FromWorld(const KitTransform& placement, const Vector& point, const Vector& direction) {
  const KitTransform inverse = placement.Inverse();
  return {inverse.Apply(point), inverse.Rotate(direction)};
}

}  // namespace

bool HingeConstraint::Import(HkeTokenReader& reader, HkeReport& report) {
  static constexpr char kUnknown[] = "Unknown Rigidbody in Hinge: %s";
  ReadOpening(reader, report, "HINGE CONSTRAINT", kPlain);
  if (!ReadBody(reader, report, hke::RIGID_BODY_A, bodyA_, kUnknown)) return true;
  if (twoBodied_ && !ReadBody(reader, report, hke::RIGID_BODY_B, bodyB_, kUnknown)) return true;
  const bool bodyFrames = reader.GetVersion() >= 1370;
  // Index 0 is body A and 1 is body B; an older block first puts its world values into slot 0.
  Vector pivot[2] = {}, axis[2] = {}, perpendicular[2] = {};
  Breakable breakable;
  if (bodyFrames) {
    reader.ReadKey(hke::HINGE_POS_IN_A, pivot[0]);
    reader.ReadKey(hke::HINGE_POS_IN_B, pivot[1]);
    reader.ReadKey(hke::HINGE_DIR_IN_A, axis[0]);
    reader.ReadKey(hke::HINGE_DIR_IN_B, axis[1]);
    reader.ReadKey(hke::HINGE_DIR_PERP_IN_A, perpendicular[0]);
    reader.ReadKey(hke::HINGE_DIR_PERP_IN_B, perpendicular[1]);
    breakable = ReadBreakable(reader);
  } else {
    reader.ReadKey(hke::WORLD_HINGE_POS, pivot[0]);
    reader.ReadKey(hke::WORLD_HINGE_DIR, axis[0]);
  }
  float minimum = 0, maximum = 0, friction = 0;
  reader.ReadKey(hke::IS_LIMITED, limited_);
  if (limited_) {
    reader.ReadKey(hke::LIMIT_MIN_ANGLE, minimum);
    reader.ReadKey(hke::LIMIT_MAX_ANGLE, maximum);
    reader.ReadKey(hke::LIMIT_FRICTION, friction);
  }

  if (bodyFrames) {
    // Only A's directions are made unit here; the kit takes B's as they are.
    axis[0] = axis[0].GetNormalized();
    perpendicular[0] = perpendicular[0].GetNormalized();
    const RigidBody* bodies[2] = {bodyA_, bodyB_};
    for (int side = 0; side < 2; ++side) {
      pivot[side] = AdjustPoint(bodies[side], pivot[side]);
      axis[side] = AdjustDirection(bodies[side], axis[side]);
      perpendicular[side] = AdjustDirection(bodies[side], perpendicular[side]);
    }
  } else {
    // One world pivot and axis, seen from each body as it is placed.
    const Vector worldPivot = pivot[0], worldAxis = axis[0];
    // Chosen once in world space and then turned into both frames, so that the two sides'
    // perpendiculars are one direction at the bodies' present placement.
    const Vector worldPerpendicular = KitPerpendicular(worldAxis.GetNormalized());
    const RigidBody* bodies[2] = {bodyA_, bodyB_};
    for (int side = 0; side < 2; ++side) {
      const KitTransform placement = PlacementOf(bodies[side]);
      const Local local = FromWorld(placement, worldPivot, worldAxis);
      // This overwrites the world value in slot 0, which is why side 1 works from the copies made
      // before the loop.
      pivot[side] = local.point;
      axis[side] = local.direction;
      perpendicular[side] = placement.Inverse().Rotate(worldPerpendicular);
    }
  }
  KitConstraintParams params = KitHingeParams{pivot[0], pivot[1], axis[0], axis[1]};
  if (limited_)
    params = KitLimitedHingeParams{pivot[0],         pivot[1],         axis[0], axis[1],
                                   perpendicular[0], perpendicular[1], minimum, maximum};
  return Finish({KitBodyOf(bodyA_), KitBodyOf(bodyB_), params}, breakable, reader, report);
}

bool WheelConstraint::Import(HkeTokenReader& reader, HkeReport& report) {
  ReadOpening(reader, report, "Wheel CONSTRAINT", kPlain);
  if (twoBodied_ && !ReadBody(reader, report, hke::RIGID_BODY_CHASSIS, bodyA_,
                              "Unknown Chassis Rigidbody in Wheel Constraint: %s"))
    return true;
  if (!ReadBody(reader, report, hke::RIGID_BODY_WHEEL, bodyB_,
                "Unknown Wheel Rigidbody in Wheel Constraint: %s"))
    return true;
  const bool bodyFrames = reader.GetVersion() >= 1370;
  KitWheelParams params;  // A the wheel, B the chassis
  Breakable breakable;
  if (bodyFrames) {
    // bodyA_ is the chassis but the kit's A side is the wheel, so a chassis key fills a B field.
    reader.ReadKey(hke::POINT_IN_CHASSIS, params.pivotB);
    reader.ReadKey(hke::POINT_IN_WHEEL, params.pivotA);
    reader.ReadKey(hke::HINGE_IN_CHASSIS, params.spinB);
    reader.ReadKey(hke::HINGE_IN_WHEEL, params.spinA);
    reader.ReadKey(hke::STEERING_IN_CHASSIS, params.steeringB);
    reader.ReadKey(hke::SUSPENSION_IN_CHASSIS, params.suspensionB);
    breakable = ReadBreakable(reader);
  } else {
    Vector pivot{0, 0, 0}, spin{0, 0, 0}, suspension{0, 0, 0};
    reader.ReadKey(hke::WORLD_CONSTRAINT_POS, pivot);
    reader.ReadKey(hke::WORLD_SPIN_AXIS, spin);
    reader.ReadKey(hke::WORLD_SUSPENSION_AXIS, suspension);
    // For a chassis that is the world, PlacementOf gives the identity, and the world values pass
    // through unchanged.
    const KitTransform wheel = PlacementOf(bodyB_), chassis = PlacementOf(bodyA_);
    const Local inWheel = FromWorld(wheel, pivot, spin);
    const Local inChassis = FromWorld(chassis, pivot, spin);
    params.pivotA = inWheel.point;
    params.spinA = inWheel.direction;
    params.pivotB = inChassis.point;
    params.spinB = inChassis.direction;
    params.suspensionB = chassis.Inverse().Rotate(suspension);
    // These files name no steering axis: the wheel steers about its
    // suspension axis, as a kingpin does.
    params.steeringB = params.suspensionB;
  }
  float unused = 0;
  reader.ReadKey(hke::SUSPENSION_MIN, params.suspensionMin);
  reader.ReadKey(hke::SUSPENSION_MAX, params.suspensionMax);
  reader.ReadKey(hke::SUSPENSION_FRICTION, unused);
  reader.ReadKey(hke::SPIN_VELOCITY, unused);
  reader.ReadKey(hke::SPIN_GAIN, unused);
  reader.ReadKey(hke::SPIN_FRICTION, unused);

  // The wheel's values go with bodyB_ and the chassis's with bodyA_. Values from an older block
  // are in the kit frames already and would be shifted twice.
  if (bodyFrames) {
    params.pivotA = AdjustPoint(bodyB_, params.pivotA);
    params.spinA = AdjustDirection(bodyB_, params.spinA);
    params.pivotB = AdjustPoint(bodyA_, params.pivotB);
    params.spinB = AdjustDirection(bodyA_, params.spinB);
    params.suspensionB = AdjustDirection(bodyA_, params.suspensionB);
    params.steeringB = AdjustDirection(bodyA_, params.steeringB);
  }
  return Finish({KitBodyOf(bodyB_), KitBodyOf(bodyA_), params}, breakable, reader, report);
}

bool PrismaticConstraint::Import(HkeTokenReader& reader, HkeReport& report) {
  ReadOpening(reader, report, "PRISMATIC CONSTRAINT", kAlwaysTwoBodied);
  if (twoBodied_ && !ReadBody(reader, report, hke::RIGID_BODY_REFERENCE, bodyA_,
                              "Unknown Reference Rigidbody in Prismatic: %s"))
    return true;
  if (!ReadBody(reader, report, hke::RIGID_BODY_ATTACHED, bodyB_,
                "Unknown Attached Rigidbody in Prismatic: %s"))
    return true;
  KitTransform attachedInReference;
  Vector slide{0, 0, 0};
  reader.ReadKey(hke::B_TO_A_ROTATION, attachedInReference.rotation);
  reader.ReadKey(hke::B_TO_A_TRANSLATION, attachedInReference.translation);
  reader.ReadKey(hke::SLIDE_DIRECTION_RELATIVE_TO_A, slide);
  KitPrismaticParams params;  // A the attached body, B the reference
  Breakable breakable;
  if (reader.GetVersion() >= 1370) {
    // Here the breakable keys come before the limits. An older block reads neither and keeps the
    // limits KitPrismaticParams starts with.
    breakable = ReadBreakable(reader);
    bool limited = false;
    reader.ReadKey(hke::IS_LIMITED, limited);
    if (limited) {
      reader.ReadKey(hke::LIMIT_MIN, params.minimum);
      reader.ReadKey(hke::LIMIT_MAX, params.maximum);
      reader.ReadKey(hke::LIMIT_FRICTION, params.friction);
    }
  }

  // T maps the attached kit body's frame into the reference kit body's.
  KitTransform t = attachedInReference;
  if (bodyA_) {
    t = bodyA_->GetFrameAdjustment() * t;
    slide = bodyA_->GetFrameAdjustment().Rotate(slide);
  }
  // The attached body's adjustment is undone first, then the file's transform applies, then the
  // reference's adjustment. With no rotation, a file translation of (3, 0, 0), reference
  // displacement (1, 0, 0) and attached displacement (0, 2, 0), t moves by (4, -2, 0).
  t = t * bodyB_->GetFrameAdjustment().Inverse();
  const KitQuat back = t.rotation.Conjugate();
  params.pivotA = Vector(0, 0, 0);
  // Both pivots are the attached kit body's origin, seen from the reference here.
  params.pivotB = t.Apply(Vector(0, 0, 0));
  params.axisB = slide.GetNormalized();
  params.axisA = back.Rotate(slide);
  params.perpB = KitPerpendicular(params.axisB);
  // Carrying perpB over, instead of choosing a second perpendicular, makes the two sides agree at
  // the pose the file gives.
  params.perpA = back.Rotate(params.perpB);
  return Finish({KitBodyOf(bodyB_), KitBodyOf(bodyA_), params}, breakable, reader, report);
}
