/*
 * Implements the per-step behaviours that can be attached to a body. Each Apply reads the body's
 * present state, works out a correction and wakes the body before writing a force, impulse,
 * velocity or position, and the ones with a threshold return early without waking it. Impulses are
 * scaled by MassOf, so the linear ones change the velocity by the same amount whatever the body
 * weighs. The transporter differs in that it acts on the bodies touching its own.
 */
#include "physics/actions/PhysicsActions.h"

#include <cmath>

#include "physicskit/CollisionGroups.h"
#include "physics/world/PhysicsObjectLink.h"
#include "world/entities/Entity.h"

namespace {

// Offset from the line beyond which linear movement corrects.
constexpr float kLineTolerance = 0.005f;
// Velocity change per step and unit of offset of a soft linear movement.
constexpr float kSoftPull = 15.0f;
// The kind of a player's physics object, and the monster bit of its flags.
constexpr int kPlayerObjectKind = 100;
constexpr uint32_t kMonsterFlag = 2;

// Gives 0 for a body with no inverse mass, which turns the forces and impulses scaled by it into
// zero instead of dividing by zero.
float MassOf(const KitBody& body) {
  const float inverse = body.GetInverseMass();
  return inverse == 0 ? 0.0f : 1.0f / inverse;
}

Vector Normalised(const Vector& v) {
  const float length = v.Length();
  return length > 0 ? v * (1.0f / length) : v;
}

}  // namespace

bool IsActionKind(int kind) { return kind >= 0 && kind <= 7 && kind != 6; }

void WakeBody(KitBody& body) {
  if (!body.IsActive() && body.GetWorld()) body.Activate();
}

void GravityAction::Apply(KitWorld&, float) {
  KitBody& body = Body();
  if (body.GetMotion() == KitMotion::Keyframed) return;
  // With world gravity -10 and a wanted -4 the correction is -6; a mass of 2 then gets a force of
  // +12, an acceleration of +6, which leaves -4.
  const Vector force = -correction * MassOf(body);
  WakeBody(body);
  body.ApplyForce(force);
}

void SpeedDampingAction::Apply(KitWorld&, float) {
  KitBody& body = Body();
  const Vector v = body.GetLinearVelocity();
  const float speed = v.Length();
  float factor;
  // With maxSpeed 10, dampingSpeed 6 and damping 0.1, a speed of 20 becomes 10, 8 becomes 7.2 and
  // 5 is left alone. A clamped speed is not damped as well in the same step.
  if (speed >= maxSpeed)
    factor = maxSpeed / speed;
  else if (speed >= dampingSpeed)
    factor = 1.0f - damping;
  else
    return;
  WakeBody(body);
  body.SetLinearVelocity(v * factor);
}

LinearMovementAction::LinearMovementAction(KitBody& body, const Vector& dir, bool isSoft)
    : PhysicsAction(body),
      direction(Normalised(dir)),
      referencePoint(body.GetPosition()),
      soft(isSoft) {}

void LinearMovementAction::SetDirection(const Vector& dir) {
  direction = Normalised(dir);
  referencePoint = Body().GetPosition();
}

void LinearMovementAction::SetState(const Vector& dir, const Vector& reference, bool isSoft) {
  direction = dir;
  referencePoint = reference;
  soft = isSoft;
}

void LinearMovementAction::Apply(KitWorld&, float) {
  KitBody& body = Body();
  const Vector p = body.GetPosition();
  // Projects the body onto the line, which gives the nearest point only for a unit direction. With
  // a zero direction t is 0 and the foot is the reference point itself, so the body is held to
  // that point.
  const float t = (p - referencePoint).Dot(direction);
  const Vector foot = referencePoint + direction * t;
  const Vector d = foot - p;
  // Tested per axis, not by distance: an offset of (0.004, 0.004, 0) is about 0.0057 long and
  // still passes.
  if (std::fabs(d.x) <= kLineTolerance && std::fabs(d.y) <= kLineTolerance &&
      std::fabs(d.z) <= kLineTolerance)
    return;
  WakeBody(body);
  if (soft) {
    // The mass cancels out in the impulse, so an offset of 0.1 adds 1.5 to the velocity.
    body.ApplyLinearImpulse(d * (MassOf(body) * kSoftPull));
    return;
  }
  if (body.GetMotion() == KitMotion::Fixed && body.GetWorld()) return;
  body.SetPosition(foot);
}

void MaintainPositionAction::Apply(KitWorld&, float) {
  KitBody& body = Body();
  const Vector impulse = (target - body.GetPosition()) * (strength * MassOf(body));
  WakeBody(body);
  body.ApplyLinearImpulse(impulse);
}

void MaintainVelocityAction::Apply(KitWorld&, float) {
  KitBody& body = Body();
  WakeBody(body);
  // A strength of 1 reaches the target velocity in one step, and 0.25 closes a quarter of the gap
  // each step.
  body.ApplyLinearImpulse((target - body.GetLinearVelocity()) * (strength * MassOf(body)));
}

void MaintainAngularVelocityAction::Apply(KitWorld&, float) {
  KitBody& body = Body();
  // Scaled by the mass, not the inertia: the spin changes by strength x
  // mass x offset through the body's inverse inertia.
  const Vector impulse = (target - body.GetAngularVelocity()) * (strength * MassOf(body));
  WakeBody(body);
  body.ApplyAngularImpulse(impulse);
}

void TransporterAction::Apply(KitWorld& world, float) {
  KitBody& self = Body();
  if (self.GetWorld() != &world) return;
  const float tolerance = world.GetCollisionTolerance();
  KitAabb box = self.GetAabb();
  // Half the tolerance on each side, so the box becomes one full tolerance wider along each axis.
  const Vector grow(tolerance * 0.5f, tolerance * 0.5f, tolerance * 0.5f);
  box.min -= grow;
  box.max += grow;
  std::vector<KitBody*> overlapping;
  world.QueryAabb(box, overlapping);
  PhysicsObjectLink& link = GetPhysicsObjectLink();
  for (KitBody* other : overlapping) {
    // The query box encloses the transporter's own body, which must not carry itself.
    if (other == &self) continue;
    if (other->GetMotion() != KitMotion::Dynamic) continue;  // fixed or keyframed
    auto* entity = reinterpret_cast<Entity*>(GetBodyProperty(*other, BodyPropertyKey::Entity));
    if (!entity) continue;
    PhysicsObject* object = entity->GetPhysicsObject();
    const bool ragdoll = link.IsRagdoll(entity);
    if (!object && !ragdoll) continue;
    // An overlap of boxes only makes a body a candidate; contact within the tolerance decides.
    if (!world.AreTouching(self, *other, tolerance)) continue;
    const Vector v = other->GetLinearVelocity();
    // With no physics object this must be a ragdoll, as the test above let nothing else through.
    // It is finished here because the code below needs an object for its type and flags.
    if (!object) {
      link.SetRagdollVelocities(entity, target * 0.5f, Vector(0, 0, 0));
      continue;
    }
    if (link.Type(object) == kPlayerObjectKind) continue;
    WakeBody(*other);
    if (link.Flags(object) & kMonsterFlag) {
      if (ragdoll)
        other->ApplyLinearImpulse((target - v) * (MassOf(*other) * strength));
      else
        other->SetLinearVelocity(v + target * 0.5f);
    } else {
      // A blend of the two velocities: from rest, with target 4 and strength 0.25, the body moves
      // at 1 after the first step and 1.75 after the second.
      other->SetLinearVelocity(v * (1.0f - strength) + target * strength);
    }
  }
}

KitRef<PhysicsAction> MakeAction(ActionKind kind, KitBody& body) {
  const Vector zero(0, 0, 0);
  PhysicsAction* action = nullptr;
  switch (kind) {
    case ActionKind::Gravity: action = new GravityAction(body, zero); break;
    case ActionKind::SpeedDamping: action = new SpeedDampingAction(body, 0, 0, 0); break;
    // Unlike the other stored values, the reference point starts at the body's position, until
    // SetState replaces it.
    case ActionKind::LinearMovement: action = new LinearMovementAction(body, zero, false); break;
    case ActionKind::MaintainPosition: action = new MaintainPositionAction(body, zero, 0); break;
    case ActionKind::MaintainVelocity: action = new MaintainVelocityAction(body, zero, 0); break;
    case ActionKind::MaintainAngularVelocity:
      action = new MaintainAngularVelocityAction(body, zero, 0);
      break;
    case ActionKind::Transporter: action = new TransporterAction(body, zero, 0); break;
  }
  return KitRef<PhysicsAction>::Adopt(action);
}
