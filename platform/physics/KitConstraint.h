#pragma once
// KitConstraint: a joint of the physics kit between two bodies, or between
// one body and the world's fixed anchor.
//
// A constraint is made by PhysicsKit::CreateConstraint from a plain
// description (KitConstraintDesc): the two bodies and the parameters of its
// type. The constraint keeps that description unchanged, so callers read the
// values it was built from (GetParams), whatever the library does with them.
// It holds a reference on each body; it acts once added to the world its
// bodies are in (KitWorld::AddConstraint), which then holds a reference on
// it. Removing a body from a world removes the constraints on it.
//
// Frames. Every point and direction of the parameters is given in the frame
// of its body's origin (the frame the body is placed by, KitBody.h). A side
// whose body is null is the world's fixed anchor: its points and directions
// are world-space values.
//
// Angles are radians. Directions need not be unit: the kit normalises them.
// A constraint is refused (null, and an error report) when a value is not a
// finite number, when a direction it cannot do without is zero, when both
// bodies are null or the same body, or when a body is of another kit.
//
// A breakable constraint (PhysicsKit::CreateBreakableConstraint) wraps
// another: adding the wrapper to a world adds the wrapped joint with a break
// threshold. The wrapper keeps its threshold squared, as scene files state
// it; it breaks once the joint needs a larger impulse than the threshold's
// square root in one step, and stays broken: the joint stops acting and the
// world reports it among the events of that step.

#include <cfloat>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "platform/physics/KitMath.h"
#include "platform/physics/KitObject.h"

class KitBody;
class KitWorld;
class PhysicsKit;

// The pivots of the two sides stay together; rotation is free.
struct KitBallAndSocketParams {
  Vector pivotA{0, 0, 0};
  Vector pivotB{0, 0, 0};
};

// The pivots stay length apart.
struct KitStiffSpringParams {
  Vector pivotA{0, 0, 0};
  Vector pivotB{0, 0, 0};
  float length = 0;
};

// A ball-and-socket whose attached side (B) may twist about its twist axis
// within [twistMin, twistMax] and swing that axis within a cone of
// coneHalfAngle about the reference side's (A) twist axis, and within
// [planeMin, planeMax] out of the reference plane (the plane whose normal is
// the reference plane axis; positive towards the plane axis). The plane axes
// are made perpendicular to the twist axes. Defaults: the limits a ragdoll
// joint gets when nothing else is said (30, 81 and 30 degrees).
struct KitRagdollParams {
  Vector pivotA{0, 0, 0};
  Vector pivotB{0, 0, 0};
  Vector planeA{0, 0, 1};
  Vector planeB{0, 0, 1};
  Vector twistA{1, 0, 0};
  Vector twistB{1, 0, 0};
  float coneHalfAngle = 0.5236f;
  float planeMin = -0.5236f;
  float planeMax = 0.5236f;
  float twistMin = -1.4137f;
  float twistMax = 1.4137f;
};

// A ball-and-socket that also keeps the two axes together: rotation about
// the axis only.
struct KitHingeParams {
  Vector pivotA{0, 0, 0};
  Vector pivotB{0, 0, 0};
  Vector axisA{0, 0, 1};
  Vector axisB{0, 0, 1};
};

// A hinge whose angle stays within [minAngle, maxAngle]. The angle is that
// of perpB from perpA about the axis (0 where they meet); the
// perpendiculars are made perpendicular to the axes, and one is chosen when
// a perpendicular is zero or lies along its axis.
struct KitLimitedHingeParams {
  Vector pivotA{0, 0, 0};
  Vector pivotB{0, 0, 0};
  Vector axisA{0, 0, 1};
  Vector axisB{0, 0, 1};
  Vector perpA{1, 0, 0};
  Vector perpB{1, 0, 0};
  float minAngle = -3.14159265f;
  float maxAngle = 3.14159265f;
};

// A wheel (side A) on a chassis (side B). The wheel spins freely about its
// spin axis, which is kept along the chassis's spin axis turned by
// steeringAngle about the chassis's steering axis. The wheel's pivot moves
// along the chassis's suspension axis only, within [suspensionMin,
// suspensionMax] of the chassis pivot, pulled back towards it by a spring of
// suspensionStrength (force per length) and suspensionDamping (force per
// speed). Steering and suspension are separate axes.
struct KitWheelParams {
  Vector pivotA{0, 0, 0};
  Vector pivotB{0, 0, 0};
  Vector spinA{1, 0, 0};
  Vector spinB{1, 0, 0};
  Vector suspensionB{0, 1, 0};
  Vector steeringB{0, 1, 0};
  float suspensionMin = -0.5f;
  float suspensionMax = 0.5f;
  float suspensionStrength = 0;
  float suspensionDamping = 0;
  float steeringAngle = 0;
};

// The attached side (A) slides along the reference side's (B) axis without
// turning. The slide position is the distance of pivotA from pivotB along
// the reference axis, kept within [minimum, maximum]; limits at the largest
// float magnitudes mean no limit. Friction (a force) resists sliding.
struct KitPrismaticParams {
  Vector pivotA{0, 0, 0};
  Vector pivotB{0, 0, 0};
  Vector axisA{1, 0, 0};
  Vector axisB{1, 0, 0};
  Vector perpA{0, 1, 0};
  Vector perpB{0, 1, 0};
  float minimum = -FLT_MAX;
  float maximum = FLT_MAX;
  float friction = 0;
};

// Three orthonormal axes, the columns of a rotation matrix.
struct KitBasis {
  Vector columns[3] = {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)};

  static KitBasis From(const KitQuat& rotation) {
    KitBasis b;
    for (Vector& c : b.columns) c = rotation.Rotate(c);
    return b;
  }
};

// A generic constraint, written parameter by parameter. Each Set answers a
// handle through which the parameter's values read back (GetParameter):
// pivots 3 floats, bases 9 floats (column by column), limits 2 floats
// (minimum, maximum). Without ConstrainAllLinear the pivots may drift
// apart; an axis without a limit turns freely. Angular limits bound the
// rotation of basis B in basis A about each of basis A's axes (0 twist, 1
// and 2 the two swings).
class KitGenericParams {
 public:
  int SetPivotA(const Vector& pivot);
  int SetPivotB(const Vector& pivot);
  void ConstrainAllLinear() { linearLocked_ = true; }
  int SetAngularBasisA(const KitBasis& basis);
  int SetAngularBasisB(const KitBasis& basis);
  // -1 (and nothing set) for an axis other than 0, 1 or 2.
  int SetAngularLimit(int axis, float minimum, float maximum);

  // The values behind a handle; empty for a handle this description did
  // not give.
  std::span<const float> GetParameter(int handle) const;

  // What the kit builds from.
  Vector GetPivotA() const { return pivotA_; }
  Vector GetPivotB() const { return pivotB_; }
  bool IsLinearLocked() const { return linearLocked_; }
  const KitBasis& GetBasisA() const { return basisA_; }
  const KitBasis& GetBasisB() const { return basisB_; }
  // False when the axis turns freely.
  bool GetAngularLimit(int axis, float& minimum, float& maximum) const;
  std::span<const float> GetValues() const { return values_; }

 private:
  struct Parameter {
    uint16_t offset;
    uint16_t count;
  };
  int Add(const float* values, int count);
  int AddBasis(const KitBasis& basis);

  std::vector<float> values_;
  std::vector<Parameter> parameters_;
  Vector pivotA_{0, 0, 0};
  Vector pivotB_{0, 0, 0};
  KitBasis basisA_;
  KitBasis basisB_;
  bool linearLocked_ = false;
  int limits_[3] = {-1, -1, -1};  // the handle of each axis's limit
};

enum class KitConstraintType : uint8_t {
  BallAndSocket,
  StiffSpring,
  Ragdoll,
  Hinge,
  LimitedHinge,
  Wheel,
  Prismatic,
  Generic,
  Breakable,  // a wrapper (KitBreakableConstraint)
};

// One alternative per type, in KitConstraintType's order.
using KitConstraintParams =
    std::variant<KitBallAndSocketParams, KitStiffSpringParams, KitRagdollParams, KitHingeParams,
                 KitLimitedHingeParams, KitWheelParams, KitPrismaticParams, KitGenericParams>;

struct KitConstraintDesc {
  KitBody* bodyA = nullptr;  // null: the world's fixed anchor
  KitBody* bodyB = nullptr;
  KitConstraintParams params;
};

class KitConstraint : public KitObject {
 public:
  // A serial number, unique for the process and increasing with creation.
  uint64_t GetId() const { return id_; }
  KitConstraintType GetType() const { return type_; }
  virtual PhysicsKit& GetKit() const = 0;
  // Side 0 (A) or 1 (B); null for the world's fixed anchor.
  KitBody* GetBody(int side) const { return bodies_[side].Get(); }
  // The world the constraint acts in, or null.
  KitWorld* GetWorld() const { return world_; }
  // The description's parameters (a wrapper answers its joint's).
  virtual const KitConstraintParams& GetParams() const { return params_; }
  template <class Params>
  const Params* GetParamsOf() const {
    return std::get_if<Params>(&GetParams());
  }
  // A word for the engine (the kit only keeps it): the owner of the
  // constraint, 0 when none.
  uintptr_t userData = 0;

 protected:
  explicit KitConstraint(const KitConstraintDesc& desc);
  // A wrapper over joint: same bodies, type Breakable.
  explicit KitConstraint(const KitConstraint& joint, KitConstraintType type);
  ~KitConstraint() override;

 private:
  friend class KitWorld;
  const uint64_t id_;
  const KitConstraintType type_;
  KitRef<KitBody> bodies_[2];
  KitConstraintParams params_;
  KitWorld* world_ = nullptr;
};

class KitBreakableConstraint : public KitConstraint {
 public:
  KitConstraint& GetConstraint() const { return *joint_; }
  const KitConstraintParams& GetParams() const override { return joint_->GetParams(); }

  // The threshold squared: SetThresholdSquared(9) breaks at an impulse of 3.
  float GetThresholdSquared() const { return thresholdSquared_; }
  virtual void SetThresholdSquared(float squared) { thresholdSquared_ = squared; }
  bool IsBroken() const { return broken_; }

 protected:
  explicit KitBreakableConstraint(KitConstraint& joint)
      : KitConstraint(joint, KitConstraintType::Breakable), joint_(&joint) {}
  void MarkBroken() { broken_ = true; }

 private:
  KitRef<KitConstraint> joint_;
  float thresholdSquared_ = FLT_MAX;
  bool broken_ = false;
};

// What every kit checks before it builds a constraint: false (and an error
// report naming the fault) for a description the header above refuses.
bool KitCheckConstraint(const KitConstraintDesc& desc);

// A unit vector perpendicular to the unit axis: of the axis's components the
// one of smallest magnitude (x against y first, y winning only when smaller,
// then z only when smaller than that winner) is dropped and the other two
// swapped with one negated: x: (0, z, -y); y: (z, 0, -x); z: (-y, x, 0)
// when x won the first comparison, (y, -x, 0) when y did. Zero stays zero.
Vector KitPerpendicular(const Vector& axis);
