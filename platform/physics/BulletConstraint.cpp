// Kit constraints over Bullet's joints. Ball-and-socket and hinges are
// Bullet's own; the ragdoll, prismatic and generic constraints are Bullet's
// 6-DoF joint (btGeneric6DofSpring2Constraint) with per-axis limits; the
// stiff spring and the wheel are joints of our own (Bullet has neither).
// Frames are kept in each body's centre-of-mass frame, which is where
// Bullet keeps a body (see BulletBody.cpp); Place() computes them again
// whenever a body's frame changes.

#include <algorithm>
#include <cmath>

#include "platform/physics/BulletInternal.h"

namespace {

constexpr btScalar kPi = SIMD_PI;

btVector3 UnitOr(const btVector3& v, const btVector3& fallback) {
  const btScalar length = v.length();
  return length > btScalar(1e-7) ? v / length : fallback;
}

// A rotation whose column 'main' is axis (unit) and whose column 'second'
// is guide made perpendicular to it (any perpendicular when guide is zero
// or along the axis); the third column completes a right-handed frame.
btMatrix3x3 BasisFrom(const btVector3& axis, const btVector3& guide, int main, int second) {
  btVector3 columns[3];
  const btVector3 a = UnitOr(axis, btVector3(1, 0, 0));
  btVector3 p = guide - a * a.dot(guide);
  if (p.length2() <= btScalar(1e-12)) {
    btVector3 q;
    btPlaneSpace1(a, p, q);
  }
  p.normalize();
  columns[main] = a;
  columns[second] = p;
  const int third = 3 - main - second;
  // Right-handed: column k = column (k + 1) % 3 x column (k + 2) % 3.
  columns[third] = (third == (main + 1) % 3) ? p.cross(a) : a.cross(p);
  btMatrix3x3 m;
  m.setValue(columns[0].x(), columns[1].x(), columns[2].x(), columns[0].y(), columns[1].y(),
             columns[2].y(), columns[0].z(), columns[1].z(), columns[2].z());
  return m;
}

// One side of a joint: a body's Bullet object and the map from its origin's
// frame into its centre-of-mass frame, or the fixed anchor (world frame).
struct Side {
  btRigidBody* rigid;
  btTransform toCentre;

  explicit Side(KitBody* body) {
    BulletBody* b = body ? BulletBody::Of(*body) : nullptr;
    rigid = b ? &b->Rigid() : &btTypedConstraint::getFixedBody();
    toCentre = b ? b->CentreFromBody() : btTransform::getIdentity();
  }
  btVector3 Point(const Vector& p) const { return toCentre * ToBullet(p); }
  btVector3 Direction(const Vector& d) const { return toCentre.getBasis() * ToBullet(d); }
  btTransform Frame(const Vector& pivot, const btMatrix3x3& basis) const {
    return btTransform(toCentre.getBasis() * basis, Point(pivot));
  }
};

btScalar ClampAngle(float angle) { return btClamped(btScalar(angle), -kPi, kPi); }

// Joints of our own share how they write rows and keep Bullet's ERP/CFM
// parameters.
class RowJoint : public btTypedConstraint {
 public:
  RowJoint(btRigidBody& a, btRigidBody& b) : btTypedConstraint(D6_CONSTRAINT_TYPE, a, b) {}

  void setParam(int num, btScalar value, int) override {
    if (num == BT_CONSTRAINT_ERP || num == BT_CONSTRAINT_STOP_ERP)
      erp_ = value;
    else
      cfm_ = value;
  }
  btScalar getParam(int num, int) const override {
    return num == BT_CONSTRAINT_ERP || num == BT_CONSTRAINT_STOP_ERP ? erp_ : cfm_;
  }
  int calculateSerializeBufferSize() const override { return 0; }
  const char* serialize(void*, btSerializer*) const override { return nullptr; }

 protected:
  // The speed at which an error of 'error' is taken out.
  btScalar Correction(const btConstraintInfo2* info, btScalar error) const {
    return info->fps * (erp_ >= 0 ? erp_ : info->erp) * error;
  }
  // Row r: the velocity of A's point (lever ra) minus B's point (lever rb)
  // along d is driven to speed.
  void LinearRow(btConstraintInfo2* info, int r, const btVector3& d, const btVector3& ra,
                 const btVector3& rb, btScalar speed) const {
    const int at = r * info->rowskip;
    const btVector3 angularA = ra.cross(d), angularB = rb.cross(d);
    for (int i = 0; i < 3; ++i) {
      info->m_J1linearAxis[at + i] = d[i];
      info->m_J1angularAxis[at + i] = angularA[i];
      if (info->m_J2linearAxis) info->m_J2linearAxis[at + i] = -d[i];
      if (info->m_J2angularAxis) info->m_J2angularAxis[at + i] = -angularB[i];
    }
    info->m_constraintError[at] = speed;
    if (cfm_ >= 0) info->cfm[at] = cfm_;
  }
  // Row r: A's angular velocity minus B's about axis is driven to speed.
  void AngularRow(btConstraintInfo2* info, int r, const btVector3& axis, btScalar speed) const {
    const int at = r * info->rowskip;
    for (int i = 0; i < 3; ++i) {
      info->m_J1angularAxis[at + i] = axis[i];
      if (info->m_J2angularAxis) info->m_J2angularAxis[at + i] = -axis[i];
    }
    info->m_constraintError[at] = speed;
    if (cfm_ >= 0) info->cfm[at] = cfm_;
  }

  btScalar erp_ = -1;  // below 0: the solver's
  btScalar cfm_ = -1;  // below 0: the solver's
};

// One row: the distance between the two pivots is held at the length.
class StiffSpringJoint final : public RowJoint {
 public:
  using RowJoint::RowJoint;
  void Set(const btVector3& pivotA, const btVector3& pivotB, btScalar length) {
    pivotA_ = pivotA;
    pivotB_ = pivotB;
    length_ = length;
  }

  void getInfo1(btConstraintInfo1* info) override {
    info->m_numConstraintRows = 1;
    info->nub = 5;
  }
  void getInfo2(btConstraintInfo2* info) override {
    const btTransform& ta = m_rbA.getCenterOfMassTransform();
    const btTransform& tb = m_rbB.getCenterOfMassTransform();
    const btVector3 pa = ta * pivotA_, pb = tb * pivotB_;
    const btVector3 between = pb - pa;
    const btScalar distance = between.length();
    // Pivots on top of each other give no line: keep the last one.
    if (distance > btScalar(1e-6)) direction_ = between / distance;
    // (A's point - B's point) . direction is the rate the distance shrinks.
    LinearRow(info, 0, direction_, pa - ta.getOrigin(), pb - tb.getOrigin(),
              Correction(info, distance - length_));
  }

 private:
  btVector3 pivotA_{0, 0, 0}, pivotB_{0, 0, 0};
  btVector3 direction_{1, 0, 0};
  btScalar length_ = 0;
};

// A wheel (Bullet's B) on a chassis (Bullet's A). Rows: the wheel pivot
// stays on the chassis's suspension line (two rows across it), the wheel's
// spin axis stays along the chassis's (two rows across it), and, when
// needed, the suspension limit and the suspension spring along the line.
class WheelJoint final : public RowJoint {
 public:
  using RowJoint::RowJoint;
  struct Frame {
    btVector3 pivotChassis, pivotWheel;
    btVector3 spinChassis, spinWheel, suspension;  // unit
    btScalar minimum, maximum, strength, damping;
  };
  void Set(const Frame& frame) { frame_ = frame; }

  void getInfo1(btConstraintInfo1* info) override {
    Measure();
    limit_ = travel_ < frame_.minimum ? -1 : travel_ > frame_.maximum ? 1 : 0;
    spring_ = frame_.strength != 0 || frame_.damping != 0;
    info->m_numConstraintRows = 4 + (limit_ != 0) + spring_;
    info->nub = 6 - info->m_numConstraintRows;
  }

  void getInfo2(btConstraintInfo2* info) override {
    Measure();
    const btVector3 offset = wheelPoint_ - chassisPoint_;
    btVector3 across[2];
    btPlaneSpace1(suspension_, across[0], across[1]);
    for (int i = 0; i < 2; ++i)
      LinearRow(info, i, across[i], leverChassis_, leverWheel_,
                Correction(info, offset.dot(across[i])));
    const btVector3 spinChassis = m_rbA.getCenterOfMassTransform().getBasis() * frame_.spinChassis;
    const btVector3 spinWheel = m_rbB.getCenterOfMassTransform().getBasis() * frame_.spinWheel;
    const btVector3 turn = spinChassis.cross(spinWheel);
    btPlaneSpace1(spinChassis, across[0], across[1]);
    for (int i = 0; i < 2; ++i)
      AngularRow(info, 2 + i, across[i], Correction(info, turn.dot(across[i])));
    int row = 4;
    if (limit_ != 0) {
      // Pushes only: the wheel back up to the minimum or down to the maximum.
      const btScalar bound = limit_ < 0 ? frame_.minimum : frame_.maximum;
      const btVector3 d = suspension_ * btScalar(limit_);
      LinearRow(info, row, d, leverChassis_, leverWheel_,
                Correction(info, (travel_ - bound) * btScalar(limit_)));
      info->m_lowerLimit[row * info->rowskip] = 0;
      info->m_upperLimit[row * info->rowskip] = SIMD_INFINITY;
      ++row;
    }
    if (spring_) {
      // The spring's impulse for this step, given exactly: the row aims at
      // a speed it cannot reach and is held to that impulse.
      const btVector3 pointSpeed =
          m_rbB.getVelocityInLocalPoint(leverWheel_) - m_rbA.getVelocityInLocalPoint(leverChassis_);
      const btScalar force =
          -frame_.strength * travel_ - frame_.damping * pointSpeed.dot(suspension_);
      const btScalar impulse = force / info->fps;
      // Positive impulses here push the wheel out along the suspension.
      LinearRow(info, row, -suspension_, leverChassis_, leverWheel_,
                force > 0 ? btScalar(1e4) : btScalar(-1e4));
      info->m_lowerLimit[row * info->rowskip] = std::min(btScalar(0), impulse);
      info->m_upperLimit[row * info->rowskip] = std::max(btScalar(0), impulse);
    }
  }

 private:
  void Measure() {
    const btTransform& chassis = m_rbA.getCenterOfMassTransform();
    const btTransform& wheel = m_rbB.getCenterOfMassTransform();
    chassisPoint_ = chassis * frame_.pivotChassis;
    wheelPoint_ = wheel * frame_.pivotWheel;
    leverChassis_ = chassisPoint_ - chassis.getOrigin();
    leverWheel_ = wheelPoint_ - wheel.getOrigin();
    suspension_ = chassis.getBasis() * frame_.suspension;
    travel_ = (wheelPoint_ - chassisPoint_).dot(suspension_);
  }

  Frame frame_{};
  btVector3 chassisPoint_, wheelPoint_, leverChassis_, leverWheel_, suspension_;
  btScalar travel_ = 0;
  int limit_ = 0;
  bool spring_ = false;
};

btGeneric6DofSpring2Constraint* NewSixDof(btRigidBody& a, btRigidBody& b) {
  return new btGeneric6DofSpring2Constraint(a, b, btTransform::getIdentity(),
                                            btTransform::getIdentity(), RO_XYZ);
}

}  // namespace

BulletConstraint::BulletConstraint(const KitConstraintDesc& desc) : KitConstraint(desc) {
  // Prismatic and wheel joints keep their reference side (the chassis) as
  // Bullet's first body, where Bullet measures slides and limits.
  const bool swap =
      GetType() == KitConstraintType::Prismatic || GetType() == KitConstraintType::Wheel;
  btRigidBody& a = *Side(GetBody(swap ? 1 : 0)).rigid;
  btRigidBody& b = *Side(GetBody(swap ? 0 : 1)).rigid;
  switch (GetType()) {
    case KitConstraintType::BallAndSocket:
      joint_.reset(new btPoint2PointConstraint(a, b, btVector3(0, 0, 0), btVector3(0, 0, 0)));
      break;
    case KitConstraintType::StiffSpring:
      joint_.reset(new StiffSpringJoint(a, b));
      break;
    case KitConstraintType::Hinge:
    case KitConstraintType::LimitedHinge:
      joint_.reset(
          new btHingeConstraint(a, b, btTransform::getIdentity(), btTransform::getIdentity()));
      break;
    case KitConstraintType::Wheel:
      joint_.reset(new WheelJoint(a, b));
      break;
    default:
      joint_.reset(NewSixDof(a, b));
      break;
  }
  Place();
}

BulletConstraint::~BulletConstraint() = default;

void BulletConstraint::Place() {
  const Side sa(GetBody(0)), sb(GetBody(1));
  switch (GetType()) {
    case KitConstraintType::BallAndSocket: {
      const auto& p = *GetParamsOf<KitBallAndSocketParams>();
      auto& joint = static_cast<btPoint2PointConstraint&>(*joint_);
      joint.setPivotA(sa.Point(p.pivotA));
      joint.setPivotB(sb.Point(p.pivotB));
      break;
    }
    case KitConstraintType::StiffSpring: {
      const auto& p = *GetParamsOf<KitStiffSpringParams>();
      static_cast<StiffSpringJoint&>(*joint_).Set(sa.Point(p.pivotA), sb.Point(p.pivotB), p.length);
      break;
    }
    case KitConstraintType::Ragdoll: {
      // Twist along x, the plane axis along z: y swings out of the plane,
      // z swings within it.
      const auto& p = *GetParamsOf<KitRagdollParams>();
      auto& joint = static_cast<btGeneric6DofSpring2Constraint&>(*joint_);
      joint.setFrames(sa.Frame(p.pivotA, BasisFrom(ToBullet(p.twistA), ToBullet(p.planeA), 0, 2)),
                      sb.Frame(p.pivotB, BasisFrom(ToBullet(p.twistB), ToBullet(p.planeB), 0, 2)));
      const btScalar cone = btClamped(btScalar(p.coneHalfAngle), btScalar(0), kPi);
      for (int i = 0; i < 3; ++i) joint.setLimit(i, 0, 0);
      joint.setLimit(3, ClampAngle(p.twistMin), ClampAngle(p.twistMax));
      // A positive plane angle turns the twist axis towards the plane axis,
      // which is a negative turn about y.
      joint.setLimit(4, std::max(-cone, -ClampAngle(p.planeMax)),
                     std::min(cone, -ClampAngle(p.planeMin)));
      joint.setLimit(5, -cone, cone);
      break;
    }
    case KitConstraintType::Hinge: {
      // Bullet's hinge turns about z of its frames; the plain hinge has no
      // zero angle to keep, so any perpendicular serves.
      const auto& p = *GetParamsOf<KitHingeParams>();
      static_cast<btHingeConstraint&>(*joint_).setFrames(
          sa.Frame(p.pivotA, BasisFrom(ToBullet(p.axisA), btVector3(0, 0, 0), 2, 0)),
          sb.Frame(p.pivotB, BasisFrom(ToBullet(p.axisB), btVector3(0, 0, 0), 2, 0)));
      break;
    }
    case KitConstraintType::LimitedHinge: {
      const auto& p = *GetParamsOf<KitLimitedHingeParams>();
      auto& joint = static_cast<btHingeConstraint&>(*joint_);
      joint.setFrames(sa.Frame(p.pivotA, BasisFrom(ToBullet(p.axisA), ToBullet(p.perpA), 2, 0)),
                      sb.Frame(p.pivotB, BasisFrom(ToBullet(p.axisB), ToBullet(p.perpB), 2, 0)));
      // Bullet measures the angle of A from B: the limits turn around.
      joint.setLimit(-ClampAngle(p.maxAngle), -ClampAngle(p.minAngle));
      break;
    }
    case KitConstraintType::Wheel: {
      const auto& p = *GetParamsOf<KitWheelParams>();
      WheelJoint::Frame f;
      f.pivotWheel = sa.Point(p.pivotA);
      f.pivotChassis = sb.Point(p.pivotB);
      f.spinWheel = UnitOr(sa.Direction(p.spinA), btVector3(1, 0, 0));
      btVector3 spin = UnitOr(sb.Direction(p.spinB), btVector3(1, 0, 0));
      const btVector3 steering = sb.Direction(p.steeringB);
      if (p.steeringAngle != 0 && steering.length2() > btScalar(1e-12))
        spin = spin.rotate(steering.normalized(), p.steeringAngle);
      f.spinChassis = spin;
      f.suspension = UnitOr(sb.Direction(p.suspensionB), btVector3(0, 1, 0));
      f.minimum = p.suspensionMin;
      f.maximum = p.suspensionMax;
      f.strength = p.suspensionStrength;
      f.damping = p.suspensionDamping;
      static_cast<WheelJoint&>(*joint_).Set(f);
      break;
    }
    case KitConstraintType::Prismatic: {
      // Bullet's A is the reference side (B of the description); the slide
      // runs along x of its frame.
      const auto& p = *GetParamsOf<KitPrismaticParams>();
      auto& joint = static_cast<btGeneric6DofSpring2Constraint&>(*joint_);
      joint.setFrames(sb.Frame(p.pivotB, BasisFrom(ToBullet(p.axisB), ToBullet(p.perpB), 0, 1)),
                      sa.Frame(p.pivotA, BasisFrom(ToBullet(p.axisA), ToBullet(p.perpA), 0, 1)));
      const bool limited = p.minimum > -FLT_MAX || p.maximum < FLT_MAX;
      joint.setLimit(0, limited ? p.minimum : 1, limited ? p.maximum : -1);
      for (int i = 1; i < 6; ++i) joint.setLimit(i, 0, 0);
      joint.enableMotor(0, p.friction > 0);
      joint.setTargetVelocity(0, 0);
      joint.setMaxMotorForce(0, std::max(p.friction, 0.0f));
      break;
    }
    case KitConstraintType::Generic: {
      const auto& p = *GetParamsOf<KitGenericParams>();
      auto basis = [](const KitBasis& k) {
        const Vector* c = k.columns;
        btMatrix3x3 m;
        m.setValue(c[0].x, c[1].x, c[2].x, c[0].y, c[1].y, c[2].y, c[0].z, c[1].z, c[2].z);
        return m;
      };
      auto& joint = static_cast<btGeneric6DofSpring2Constraint&>(*joint_);
      joint.setFrames(sa.Frame(p.GetPivotA(), basis(p.GetBasisA())),
                      sb.Frame(p.GetPivotB(), basis(p.GetBasisB())));
      for (int i = 0; i < 3; ++i) {
        joint.setLimit(i, p.IsLinearLocked() ? 0 : 1, p.IsLinearLocked() ? 0 : -1);
        float minimum, maximum;
        if (p.GetAngularLimit(i, minimum, maximum))
          joint.setLimit(3 + i, ClampAngle(minimum), ClampAngle(maximum));
        else
          joint.setLimit(3 + i, 1, -1);
      }
      break;
    }
    case KitConstraintType::Breakable:
      break;
  }
}

BulletBreakable::BulletBreakable(BulletConstraint& joint) : KitBreakableConstraint(joint) {}

BulletConstraint& BulletBreakable::Joint() const {
  return static_cast<BulletConstraint&>(GetConstraint());
}

void BulletBreakable::SetThresholdSquared(float squared) {
  KitBreakableConstraint::SetThresholdSquared(squared);
  if (GetWorld()) Arm(true);
}

void BulletBreakable::Arm(bool on) {
  const float squared = GetThresholdSquared();
  const btScalar threshold =
      on && squared >= 0 && std::isfinite(squared) ? btSqrt(btScalar(squared)) : SIMD_INFINITY;
  Joint().Joint().setBreakingImpulseThreshold(threshold);
}

bool BulletBreakable::PollBroken() {
  if (IsBroken() || Joint().Joint().isEnabled()) return false;
  MarkBroken();
  return true;
}

KitRef<KitConstraint> BulletKit::CreateConstraint(const KitConstraintDesc& desc) {
  if (!KitCheckConstraint(desc)) return nullptr;
  for (KitBody* body : {desc.bodyA, desc.bodyB})
    if (body && !BulletBody::Of(*body)) {
      KIT_REPORT_ERROR("Bullet kit", "constraint: a body of another kit");
      return nullptr;
    }
  return KitRef<KitConstraint>::Adopt(new BulletConstraint(desc));
}

KitRef<KitBreakableConstraint> BulletKit::CreateBreakableConstraint(KitConstraint& joint) {
  BulletConstraint* bullet = BulletConstraint::Of(joint);
  if (!bullet || bullet->GetWorld() || bullet->inWorld) {
    KIT_REPORT_ERROR("Bullet kit",
                     "breakable constraint: the joint is of another kit, a wrapper, or in a world");
    return nullptr;
  }
  return KitRef<KitBreakableConstraint>::Adopt(new BulletBreakable(*bullet));
}
