/*
 * Builds force actions for physics bodies and computes what each one adds per call. Create turns
 * away bad parameters with a report and an empty reference, so Apply can work on finite numbers
 * without checking again. The two-sided actions wrap their bodies in ActionSide, measure B
 * relative to A, then give A the result and B its negative. The motor drives a single body with no
 * counter-torque elsewhere. The time step is ignored throughout, since forces and torques are
 * handed over rather than impulses.
 */
#include "platform/physics/KitActions.h"

#include <cmath>

#include "platform/physics/KitReport.h"

namespace {

// A null b passes the identity test, because &a is never null; that is how world-anchored actions
// and the motor get through.
bool Accept(bool ok, const KitBody& a, const KitBody* b, const char* what) {
  if (ok && &a != b) return true;
  KIT_REPORT_ERROR("Physics kit", what);
  return false;
}

// One side of a two-sided action: a body, or the world's fixed anchor.
struct ActionSide {
  // Null means the world anchor: pivots are then already world positions, velocities are zero, and
  // pushes and turns are dropped.
  KitBody* body;

  Vector WorldPoint(const Vector& pivot) const {
    return body ? body->GetTransform().Apply(pivot) : pivot;
  }
  // Takes a world point. The spin term needs the arm from the centre of mass, not from the body's
  // origin.
  Vector VelocityAt(const Vector& point) const {
    if (!body) return Vector(0, 0, 0);
    return body->GetLinearVelocity() +
           body->GetAngularVelocity().Cross(point - body->GetCentreOfMassInWorld());
  }
  Vector AngularVelocity() const { return body ? body->GetAngularVelocity() : Vector(0, 0, 0); }
  KitQuat Rotation() const { return body ? body->GetRotation() : KitQuat(); }
  void Push(const Vector& force, const Vector& point) const {
    if (body) body->ApplyForceAt(force, point);
  }
  void Turn(const Vector& torque) const {
    if (body) body->ApplyTorque(torque);
  }
};

}  // namespace

KitRef<KitSpringAction> KitSpringAction::Create(KitBody& a, KitBody* b, const KitSpringParams& p) {
  const bool ok = Finite(p.pivotA) && Finite(p.pivotB) && Finite(p.restLength) &&
                  Finite(p.strength) && Finite(p.damping);
  if (!Accept(ok, a, b, "spring: a value is not finite, or both sides are one body")) return {};
  return KitRef<KitSpringAction>::Adopt(new KitSpringAction(a, b, p));
}

void KitSpringAction::Apply(KitWorld&, float) {
  const ActionSide a{GetBody(0)}, b{GetBody(1)};
  const Vector pa = a.WorldPoint(params_.pivotA);
  const Vector pb = b.WorldPoint(params_.pivotB);
  Vector direction = pb - pa;
  const float length = direction.Normalize();
  if (length == 0) return;  // no line to pull along
  const float stretch = length - params_.restLength;
  // A stretch of exactly zero passes, leaving damping alone to act. A disabled direction loses its
  // damping too.
  if ((stretch > 0 && !params_.onExtension) || (stretch < 0 && !params_.onCompression)) return;
  // Positive while the pivots separate, so damping then adds to the pull. With strength 10, rest
  // length 2, length 3 and no motion, A is pulled towards B with force 10.
  const float apart = (b.VelocityAt(pb) - a.VelocityAt(pa)).Dot(direction);
  const Vector force = direction * (params_.strength * stretch + params_.damping * apart);
  a.Push(force, pa);
  b.Push(-force, pb);
}

KitRef<KitDashpotAction> KitDashpotAction::Create(KitBody& a, KitBody* b,
                                                  const KitDashpotParams& p) {
  const bool ok = Finite(p.pivotA) && Finite(p.pivotB) && Finite(p.strength) && Finite(p.damping);
  if (!Accept(ok, a, b, "dashpot: a value is not finite, or both sides are one body")) return {};
  return KitRef<KitDashpotAction>::Adopt(new KitDashpotAction(a, b, p));
}

void KitDashpotAction::Apply(KitWorld&, float) {
  const ActionSide a{GetBody(0)}, b{GetBody(1)};
  const Vector pa = a.WorldPoint(params_.pivotA);
  const Vector pb = b.WorldPoint(params_.pivotB);
  // No rest length and no division by distance, so coinciding pivots need no early return. Damping
  // resists relative motion in every direction, not just along the line.
  const Vector force =
      (pb - pa) * params_.strength + (b.VelocityAt(pb) - a.VelocityAt(pa)) * params_.damping;
  a.Push(force, pa);
  b.Push(-force, pb);
}

KitRef<KitAngularDashpotAction> KitAngularDashpotAction::Create(KitBody& a, KitBody* b,
                                                                const KitAngularDashpotParams& p) {
  const bool ok = Finite(p.rotation) && Finite(p.strength) && Finite(p.damping);
  if (!Accept(ok, a, b, "angular dashpot: a value is not finite, or both sides are one body"))
    return {};
  return KitRef<KitAngularDashpotAction>::Adopt(new KitAngularDashpotAction(a, b, p));
}

void KitAngularDashpotAction::Apply(KitWorld&, float) {
  const ActionSide a{GetBody(0)}, b{GetBody(1)};
  // How far B is turned past where it should be, as a world rotation.
  KitQuat error = b.Rotation() * (a.Rotation() * params_.rotation).Conjugate();
  // q and -q are the same rotation; a non-negative w picks the short way round. With w = -0.5 the
  // angle would be 240 degrees; flipped, it is 120 about the opposite axis.
  if (error.w < 0) error = KitQuat(-error.x, -error.y, -error.z, -error.w);
  Vector axis(error.x, error.y, error.z);
  const float sine = axis.Normalize();
  const float angle = 2.0f * std::atan2(sine, error.w);
  const Vector torque = axis * (params_.strength * angle) +
                        (b.AngularVelocity() - a.AngularVelocity()) * params_.damping;
  a.Turn(torque);
  b.Turn(-torque);
}

KitRef<KitMotorAction> KitMotorAction::Create(KitBody& body, const KitMotorParams& p) {
  const bool ok = Finite(p.axis) && Finite(p.angularSpeed) && Finite(p.gain);
  if (!Accept(ok, body, nullptr, "motor: a value is not finite")) return {};
  return KitRef<KitMotorAction>::Adopt(new KitMotorAction(body, p));
}

void KitMotorAction::Apply(KitWorld&, float) {
  if (!params_.active) return;
  KitBody& body = *GetBody(0);
  const Vector axis = body.GetRotation().Rotate(params_.axis);
  const float speed = body.GetAngularVelocity().Dot(axis);
  // Proportional to the speed error: gain 2, target 10 and speed 7 give torque 6. Above the target
  // the sign flips and the motor brakes.
  body.ApplyTorque(axis * (params_.gain * (params_.angularSpeed - speed)));
}
