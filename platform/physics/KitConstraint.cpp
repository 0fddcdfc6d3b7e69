/*
 * Records what a joint is made from and checks it before a kit builds it. KitCheckConstraint
 * passes whichever parameters the variant holds through a Gather overload into one common form, so
 * the same loops test every type. Generic parameters go into one flat float array, and their
 * handles index a table of offsets and counts into it.
 */
#include "platform/physics/KitConstraint.h"

#include <cmath>
#include <cstdio>

#include "platform/physics/KitBody.h"
#include "platform/physics/KitReport.h"

namespace {

uint64_t lastConstraintId = 0;

// Works on the squared length: up to about 1e-7 long counts as zero. A NaN compares false, so
// Finite has to be tested first.
bool Zero(const Vector& v) { return v.LengthSq() <= 1e-14f; }

bool Refuse(const char* what) {
  KIT_REPORT_ERROR("Physics kit", what);
  return false;
}

// Every point, direction and number of one type's parameters, and the
// directions it cannot do without.
struct Values {
  std::vector<Vector> vectors;
  std::vector<float> numbers;
  // These must have length as well as be finite; a zero plane, perpendicular or steering direction
  // goes in vectors and passes.
  std::vector<Vector> axes;
};

Values Gather(const KitBallAndSocketParams& p) { return {{p.pivotA, p.pivotB}, {}, {}}; }
Values Gather(const KitStiffSpringParams& p) { return {{p.pivotA, p.pivotB}, {p.length}, {}}; }
Values Gather(const KitRagdollParams& p) {
  return {{p.pivotA, p.pivotB, p.planeA, p.planeB},
          {p.coneHalfAngle, p.planeMin, p.planeMax, p.twistMin, p.twistMax},
          {p.twistA, p.twistB}};
}
Values Gather(const KitHingeParams& p) { return {{p.pivotA, p.pivotB}, {}, {p.axisA, p.axisB}}; }
Values Gather(const KitLimitedHingeParams& p) {
  return {{p.pivotA, p.pivotB, p.perpA, p.perpB}, {p.minAngle, p.maxAngle}, {p.axisA, p.axisB}};
}
Values Gather(const KitWheelParams& p) {
  return {{p.pivotA, p.pivotB, p.steeringB},
          {p.suspensionMin, p.suspensionMax, p.suspensionStrength, p.suspensionDamping,
           p.steeringAngle},
          {p.spinA, p.spinB, p.suspensionB}};
}
Values Gather(const KitPrismaticParams& p) {
  return {{p.pivotA, p.pivotB, p.perpA, p.perpB},
          {p.minimum, p.maximum, p.friction},
          {p.axisA, p.axisB}};
}
// Takes every value written, also those a later Set replaced, so a NaN once set still refuses the
// constraint after it is overwritten.
Values Gather(const KitGenericParams& p) {
  Values v;
  v.numbers.assign(p.GetValues().begin(), p.GetValues().end());
  return v;
}

}  // namespace

// Only appends: on an empty description, SetPivotA then SetAngularLimit give handle 0 (offset 0,
// count 3) and handle 1 (offset 3, count 2). Setting a parameter again gives a new handle, and the
// old one still reads the old values.
int KitGenericParams::Add(const float* values, int count) {
  const Parameter parameter{uint16_t(values_.size()), uint16_t(count)};
  values_.insert(values_.end(), values, values + count);
  parameters_.push_back(parameter);
  return int(parameters_.size()) - 1;
}

int KitGenericParams::SetPivotA(const Vector& pivot) {
  pivotA_ = pivot;
  // Reads x, y and z as an array, so Vector must keep them adjacent and in that order.
  return Add(&pivot.x, 3);
}

int KitGenericParams::SetPivotB(const Vector& pivot) {
  pivotB_ = pivot;
  return Add(&pivot.x, 3);
}

int KitGenericParams::AddBasis(const KitBasis& basis) {
  float values[9];
  for (int c = 0; c < 3; ++c) {
    values[3 * c] = basis.columns[c].x;
    values[3 * c + 1] = basis.columns[c].y;
    values[3 * c + 2] = basis.columns[c].z;
  }
  return Add(values, 9);
}

int KitGenericParams::SetAngularBasisA(const KitBasis& basis) {
  basisA_ = basis;
  return AddBasis(basis);
}

int KitGenericParams::SetAngularBasisB(const KitBasis& basis) {
  basisB_ = basis;
  return AddBasis(basis);
}

int KitGenericParams::SetAngularLimit(int axis, float minimum, float maximum) {
  if (axis < 0 || axis > 2) return -1;
  const float values[2] = {minimum, maximum};
  limits_[axis] = Add(values, 2);
  return limits_[axis];
}

std::span<const float> KitGenericParams::GetParameter(int handle) const {
  if (handle < 0 || handle >= int(parameters_.size())) return {};
  const Parameter& p = parameters_[size_t(handle)];
  return std::span<const float>(values_).subspan(p.offset, p.count);
}

bool KitGenericParams::GetAngularLimit(int axis, float& minimum, float& maximum) const {
  if (axis < 0 || axis > 2 || limits_[axis] < 0) return false;
  const std::span<const float> limit = GetParameter(limits_[axis]);
  minimum = limit[0];
  maximum = limit[1];
  return true;
}

// The variant's index becomes the type, so the order of the alternatives matters: KitRagdollParams
// has index 2, which is Ragdoll.
KitConstraint::KitConstraint(const KitConstraintDesc& desc)
    : id_(++lastConstraintId),
      type_(KitConstraintType(desc.params.index())),
      bodies_{KitRef<KitBody>(desc.bodyA), KitRef<KitBody>(desc.bodyB)},
      params_(desc.params) {}

// params_ stays at its default here; KitBreakableConstraint overrides GetParams to answer its
// joint's.
KitConstraint::KitConstraint(const KitConstraint& joint, KitConstraintType type)
    : id_(++lastConstraintId),
      type_(type),
      bodies_{KitRef<KitBody>(joint.GetBody(0)), KitRef<KitBody>(joint.GetBody(1))} {}

KitConstraint::~KitConstraint() = default;

bool KitCheckConstraint(const KitConstraintDesc& desc) {
  // Two null sides would also compare equal below, so this test comes first to report the right
  // fault.
  if (!desc.bodyA && !desc.bodyB) return Refuse("constraint: neither side has a body");
  if (desc.bodyA == desc.bodyB) return Refuse("constraint: both sides are the same body");
  if (desc.bodyA && desc.bodyB && &desc.bodyA->GetKit() != &desc.bodyB->GetKit())
    return Refuse("constraint: the bodies belong to different kits");
  const Values values = std::visit([](const auto& p) { return Gather(p); }, desc.params);
  for (const Vector& v : values.vectors)
    if (!Finite(v)) return Refuse("constraint: a point or direction is not a finite number");
  for (const Vector& v : values.axes) {
    if (!Finite(v)) return Refuse("constraint: a point or direction is not a finite number");
    if (Zero(v)) return Refuse("constraint: an axis it needs has no length");
  }
  for (float v : values.numbers)
    if (!Finite(v)) return Refuse("constraint: a limit or length is not a finite number");
  return true;
}

// Swapping two components and negating one makes the dot product with axis zero. Dropping the
// smallest leaves a unit axis enough length to normalise. Ties matter: (0, 0, 1) drops x and gives
// (0, 1, 0), while (1, 0, 0) drops y, since z only equals it, and gives (0, 0, -1).
Vector KitPerpendicular(const Vector& axis) {
  const float x = std::fabs(axis.x), y = std::fabs(axis.y), z = std::fabs(axis.z);
  const bool yWon = y < x;
  Vector perpendicular;
  if (z < (yWon ? y : x))
    perpendicular = yWon ? Vector(axis.y, -axis.x, 0) : Vector(-axis.y, axis.x, 0);
  else if (yWon)
    perpendicular = Vector(axis.z, 0, -axis.x);
  else
    perpendicular = Vector(0, axis.z, -axis.y);
  perpendicular.Normalize();
  return perpendicular;
}
