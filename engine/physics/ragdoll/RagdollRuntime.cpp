// The ragdoll at run time (RagdollPhysics.h): its life from pinned to
// simulating and back, the operations on the whole ragdoll and on one
// joint's body, its share of the world's explosions and its state as a
// RagdollData value.
//
// Explosions. An explosion at c of strength s and radius r reaches the free
// bodies of an active ragdoll that explosions move. A body is measured from
// its centre of mass P, or from the point of its surface the line from c to
// P meets when c lies within 3r; within r it takes the impulse
// (1 - d / r) x s / (all the ragdoll's bodies) away from c, at that point
// (or through its centre of mass when the point is the centre), and the
// damage share is sin((1 - d / r) x pi / 2) x damage. The largest share is
// the caller's to tell the scripts ("EXPLOSION").

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

#include "core/math/Finite.h"
#include "physics/actions/PhysicsActions.h"
#include "physics/collide/RayCollectors.h"
#include "physics/engine/PhysicsTweaks.h"
#include "physics/object/PhysicsObject.h"
#include "physics/ragdoll/RagdollData.h"
#include "physics/ragdoll/RagdollDescription.h"
#include "physics/ragdoll/RagdollPhysics.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "physicskit/CollisionGroups.h"
#include "world/entities/Entity.h"

int RagdollPhysics::rotatingGroupCounter = 0;

Vector RagdollPhysics::HeldPlace(const Vector& place) {
  const float e = PhysicsWorldImpl::kExtent;
  return Vector(std::clamp(place.x, -e, e), std::clamp(place.y, -e, e), std::clamp(place.z, -e, e));
}

Vector RagdollPhysics::HeldSpeed(const Vector& velocity) {
  if (!(velocity.Length() > kMaxSpeed)) return velocity;
  // Brought near 1 first: the square of a component past 1e19 is infinite.
  const float largest =
      std::max({std::fabs(velocity.x), std::fabs(velocity.y), std::fabs(velocity.z)});
  const Vector direction = velocity / largest;
  return direction * (kMaxSpeed / direction.Length());
}

namespace {

constexpr float kHalfPi = 1.5707964f;
// A world explosion reaches no body further than this from its centre.
constexpr float kWorldBlastReach = 50.0f;

// A fixed body in the world is never moved, nor is any body to a place or
// rotation that is not a finite number.
void Place(KitBody& body, const KitTransform& place) {
  const KitQuat& q = place.rotation;
  if (!Finite(place.translation) || !Finite(Quaternion(q.w, q.x, q.y, q.z))) return;
  WakeBody(body);
  if (body.GetMotion() == KitMotion::Fixed && body.GetWorld()) return;
  KitTransform held = place;
  held.translation = RagdollPhysics::HeldPlace(place.translation);
  body.SetTransform(held);
}

void GiveVelocities(KitBody& body, const Vector& linear, const Vector& angular) {
  if (!Finite(linear) || !Finite(angular)) return;
  WakeBody(body);
  body.SetLinearVelocity(RagdollPhysics::HeldSpeed(linear));
  body.SetAngularVelocity(RagdollPhysics::HeldSpeed(angular));
}

bool Pinned(const KitBody& body) { return body.GetMotion() == KitMotion::Keyframed; }

void Pin(KitBody& body, bool on) {
  if (body.GetMotion() == KitMotion::Fixed) return;
  body.SetMotion(on ? KitMotion::Keyframed : KitMotion::Dynamic);
}

// 1 / inverse mass: 0 for a pinned or fixed body.
float MassOf(const KitBody& body) {
  const float inverse = body.GetInverseMass();
  return inverse > 0 ? 1 / inverse : 0;
}

// The body's mass becomes m, its inertia scaled alike.
void SetMassOf(KitBody& body, float m) {
  KitMassProperties mass = body.GetMassProperties();
  if (!(m > 0) || !std::isfinite(m) || !(mass.mass > 0)) return;
  const float k = m / mass.mass;
  for (auto& row : mass.inertia)
    for (float& value : row) value *= k;
  mass.mass = m;
  body.SetMassProperties(mass);
}

bool Differs(const Vector& a, const Vector& b, float tolerance) {
  return std::fabs(a.x - b.x) > tolerance || std::fabs(a.y - b.y) > tolerance ||
         std::fabs(a.z - b.z) > tolerance;
}

// The kit placement of a joint-space matrix: its translation, and the
// rotation of its normalised quaternion with w negated.
KitTransform PlacementOf(const Matrix& m) {
  Quaternion q = Quaternion::FromMatrix(m);
  q.Normalize();
  return KitTransform(KitQuat(q.x, q.y, q.z, -q.w), m.GetRow(3));
}

KitBody* OtherSide(const KitConstraint& constraint, const KitBody* body) {
  KitBody* a = constraint.GetBody(0);
  KitBody* b = constraint.GetBody(1);
  if (a == body) return b;
  if (b == body) return a;
  return nullptr;
}

}  // namespace

// --- Life ------------------------------------------------------------------------------

float RagdollPhysics::AppliedAngularDamping() const {
  if (!world || !world->IsUnderwater()) return angularDamping;
  return 1 - (1 - angularDamping) / world->Tweaks().underwater.raiseAngular;
}

void RagdollPhysics::WriteJointMatrix(const RagdollBody& body, const KitTransform& place) {
  if (model.joints && int(body.joint) < model.joints->JointCount())
    model.joints->SetJointMatrix(int(body.joint), body.jointOffset * MatrixOfPlacement(place));
}

void RagdollPhysics::Activate(const DynamicArray<Matrix>& joints, int group) {
  flags |= kActive;
  ForgetRest();
  if (bodies.empty() || !world) return;
  KitWorld& kitWorld = world->GetKitWorld();
  const float angular = AppliedAngularDamping();
  // The owner's own body gives the limbs its motion.
  auto* owner =
      reinterpret_cast<Entity*>(GetBodyProperty(*bodies[0].body, BodyPropertyKey::Entity));
  PhysicsObject* object = owner ? owner->GetPhysicsObject() : nullptr;
  if (object) object->EffectRotateActor();
  const KitBody* ownerBody = object ? object->GetHavokBody() : nullptr;
  for (RagdollBody& entry : bodies) {
    KitBody& body = *entry.body;
    if (!body.GetWorld()) Enter(entry);
    if (!entry.StaysPinned()) Pin(body, false);
    Vector v(0, 0, 0);
    if (ownerBody && !entry.StaysPinned()) {
      const Vector arm = body.GetCentreOfMassInWorld() - ownerBody->GetCentreOfMassInWorld();
      v = ownerBody->GetLinearVelocity() + ownerBody->GetAngularVelocity().Cross(arm);
    }
    if (int(entry.joint) < joints.Size())
      Place(body, PlacementOf(entry.jointOffsetInverse * joints[int(entry.joint)]));
    GiveVelocities(body, v, Vector(0, 0, 0));
    body.SetDamping(linearDamping, angular);
    if (!entry.StaysPinned()) continue;
    // A pinned limb weighs what its first jointed neighbour weighs.
    for (const RagdollConstraintEntry& c : constraints) {
      const KitBody* other = OtherSide(JointOf(c), &body);
      if (!other) continue;
      const float m = MassOf(*other);
      if (m != 0) SetMassOf(body, m);
      break;
    }
  }
  for (RagdollConstraintEntry& c : constraints) {
    if (c.constraint->GetWorld()) continue;
    RecentreConstraint(c);
    kitWorld.AddConstraint(*c.constraint);
  }
  for (RagdollActionEntry& a : actions) {
    if (a.action->GetWorld()) continue;
    RecentreAction(a);
    kitWorld.AddAction(*a.action);
  }
  SetCollisionGroup(group);
  WriteJointMatrices();
}

void RagdollPhysics::Deactivate() {
  flags &= uint8_t(~kActive);
  KitWorld* kitWorld = world ? &world->GetKitWorld() : nullptr;
  for (const RagdollActionEntry& a : actions)
    if (kitWorld && a.action->GetWorld() == kitWorld) kitWorld->RemoveAction(*a.action);
  for (const RagdollConstraintEntry& c : constraints)
    if (kitWorld && c.constraint->GetWorld() == kitWorld) kitWorld->RemoveConstraint(*c.constraint);
  for (RagdollBody& entry : bodies) {
    GiveGroup(entry, entry.RememberedGroup(), false);
    Pin(*entry.body, true);
  }
}

void RagdollPhysics::Animate(const DynamicArray<Matrix>& joints) {
  if (flags & (kActive | kEternallyFrozen)) return;
  if (flags & kParked) {
    for (RagdollBody& entry : bodies) {
      WakeBody(*entry.body);
      GiveGroup(entry, entry.RememberedGroup(), false);
    }
    flags &= uint8_t(~kParked);
  }
  // Each pose is a jump, not a sweep: a pose that comes a while after the
  // last (a model not drawn for a while, parked, placed elsewhere) would
  // otherwise give its bodies the speed of the whole way in one step, and
  // what they meet would be thrown out of the level. What lies in the way
  // is pushed out of the bodies' new places.
  for (RagdollBody& entry : bodies) {
    if (int(entry.joint) >= joints.Size()) continue;
    const KitTransform pose = PlacementOf(entry.jointOffsetInverse * joints[int(entry.joint)]);
    if (entry.awaitsPose && world) {
      Place(*entry.body, pose);
      Enter(entry);
    }
    WakeBody(*entry.body);
    if (entry.body->GetMotion() == KitMotion::Fixed && entry.body->GetWorld()) continue;
    entry.body->Teleport(pose);
    WakeBody(*entry.body);
  }
}

void RagdollPhysics::EnterWorld(const DynamicArray<Matrix>& joints) {
  if (!world) return;
  for (RagdollBody& entry : bodies) {
    if (!entry.awaitsPose) continue;
    KitBody& body = *entry.body;
    if (int(entry.joint) < joints.Size())
      Place(body, PlacementOf(entry.jointOffsetInverse * joints[int(entry.joint)]));
    Enter(entry);
    // At rest until the model's pose moves them (Animate wakes them): awake,
    // each would be tested against its neighbours at every step until it
    // fell asleep.
    body.Deactivate();
  }
}

void RagdollPhysics::Enter(RagdollBody& entry) {
  entry.awaitsPose = false;
  if (!world) return;
  KitWorld& kitWorld = world->GetKitWorld();
  if (!entry.body->GetWorld()) kitWorld.AddBody(*entry.body);
  // A gravity the scripts gave the ragdoll while it waited.
  if (entry.gravityAction && !entry.gravityAction->GetWorld())
    kitWorld.AddAction(*entry.gravityAction);
}

bool RagdollPhysics::IsActive() const {
  for (const RagdollBody& entry : bodies)
    if (entry.body->GetWorld() && entry.body->IsActive()) return true;
  return false;
}

void RagdollPhysics::ForceActivate() {
  for (RagdollBody& entry : bodies) entry.body->Activate();
}

void RagdollPhysics::EternalFreeze() {
  if (flags & kEternallyFrozen) return;
  if ((flags & kHardDeactivated) && world)
    for (RagdollBody& entry : bodies) world->deactivator.RemoveBody(*entry.body);
  flags &= uint8_t(~kHardDeactivated);
  Deactivate();
  for (RagdollBody& entry : bodies) Pin(*entry.body, true);
  flags |= kEternallyFrozen;
}

void RagdollPhysics::StorePreviousPositions() {
  for (RagdollBody& entry : bodies) entry.previousPosition = entry.body->GetPosition();
}

void RagdollPhysics::InterpolateJoints(float t) {
  for (const RagdollBody& entry : bodies) {
    KitTransform place = entry.body->GetTransform();
    place.translation = entry.previousPosition + (place.translation - entry.previousPosition) * t;
    WriteJointMatrix(entry, place);
  }
}

void RagdollPhysics::WriteJointMatrices() {
  for (const RagdollBody& entry : bodies) WriteJointMatrix(entry, entry.body->GetTransform());
}

void RagdollPhysics::ParkCollisionGroups() {
  for (RagdollBody& entry : bodies) GiveGroup(entry, kParkedRagdollGroup, false);
  flags |= kParked;
}

void RagdollPhysics::ApplyWaterDamping(bool entering, float raiseLinear, float raiseAngular) {
  for (RagdollBody& entry : bodies) {
    KitBody& body = *entry.body;
    const float l = body.GetLinearDamping(), a = body.GetAngularDamping();
    if (entering)
      body.SetDamping(1 - (1 - l) / raiseLinear, 1 - (1 - a) / raiseAngular);
    else
      body.SetDamping(1 - (1 - l) * raiseLinear, 1 - (1 - a) * raiseAngular);
  }
}

// --- Re-centring -----------------------------------------------------------------------

namespace {

// The pivots of a ball-like joint's parameters (ragdoll, hinges, ball and
// socket); false for the other kinds.
bool PivotsOf(KitConstraintParams& params, Vector*& a, Vector*& b) {
  return std::visit(
      [&](auto& p) {
        using Params = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<Params, KitBallAndSocketParams> ||
                      std::is_same_v<Params, KitRagdollParams> ||
                      std::is_same_v<Params, KitHingeParams> ||
                      std::is_same_v<Params, KitLimitedHingeParams>) {
          a = &p.pivotA;
          b = &p.pivotB;
          return true;
        }
        return false;
      },
      params);
}

// The point half-way between where the two bodies hold their points, in
// each body's frame.
void MeetHalfWay(const KitBody& a, const KitBody& b, Vector& pointA, Vector& pointB) {
  const KitTransform ta = a.GetTransform(), tb = b.GetTransform();
  const Vector mid = (ta.Apply(pointA) + tb.Apply(pointB)) * 0.5f;
  pointA = ta.Inverse().Apply(mid);
  pointB = tb.Inverse().Apply(mid);
}

}  // namespace

bool RagdollPhysics::HasPivots(uint8_t kind) {
  const uint8_t own = kind >= kBreakableKind ? uint8_t(kind - kBreakableKind) : kind;
  return own <= 2 || own == 4;
}

bool RagdollPhysics::GetPivots(const RagdollConstraintEntry& entry, Vector& a, Vector& b) {
  KitConstraintParams params = JointOf(entry).GetParams();
  Vector *pa = nullptr, *pb = nullptr;
  if (!PivotsOf(params, pa, pb)) return false;
  a = *pa;
  b = *pb;
  return true;
}

// The kit keeps a joint's parameters as it was made, so new pivots make a
// new joint (and wrapper) in the entry's place, with the old one's owner and
// threshold. A joint in the world keeps its pivots.
bool RagdollPhysics::SetPivots(RagdollConstraintEntry& entry, const Vector& a, const Vector& b) {
  KitConstraint& joint = JointOf(entry);
  if (joint.GetWorld() || entry.constraint->GetWorld()) return false;
  KitConstraintDesc desc;
  desc.bodyA = joint.GetBody(0);
  desc.bodyB = joint.GetBody(1);
  desc.params = joint.GetParams();
  Vector *pa = nullptr, *pb = nullptr;
  if (!PivotsOf(desc.params, pa, pb)) return false;
  *pa = a;
  *pb = b;
  PhysicsKit& kit = joint.GetKit();
  KitRef<KitConstraint> remade = kit.CreateConstraint(desc);
  if (!remade) return false;
  remade->userData = joint.userData;
  if (entry.kind >= kBreakableKind) {
    auto& old = static_cast<KitBreakableConstraint&>(*entry.constraint);
    KitRef<KitBreakableConstraint> wrapper = kit.CreateBreakableConstraint(*remade);
    if (!wrapper) return false;
    wrapper->SetThresholdSquared(old.GetThresholdSquared());
    wrapper->userData = old.userData;
    entry.constraint = wrapper;
  } else {
    entry.constraint = remade;
  }
  return true;
}

bool RagdollPhysics::SetDashpotPoints(RagdollActionEntry& entry, const Vector& a, const Vector& b) {
  if (entry.kind != uint8_t(RagdollActionKind::Dashpot) || entry.action->GetWorld()) return false;
  const auto& dashpot = static_cast<const KitDashpotAction&>(*entry.action);
  KitDashpotParams params = dashpot.GetParams();
  params.pivotA = a;
  params.pivotB = b;
  KitRef<KitDashpotAction> remade =
      KitDashpotAction::Create(*dashpot.GetBody(0), dashpot.GetBody(1), params);
  if (!remade) return false;
  entry.action = remade;
  return true;
}

void RagdollPhysics::RecentreConstraint(RagdollConstraintEntry& entry) {
  const KitConstraint& joint = JointOf(entry);
  const KitBody* a = joint.GetBody(0);
  const KitBody* b = joint.GetBody(1);
  Vector pivotA, pivotB;
  if (!HasPivots(entry.kind) || !a || !b || !GetPivots(entry, pivotA, pivotB)) return;
  MeetHalfWay(*a, *b, pivotA, pivotB);
  SetPivots(entry, pivotA, pivotB);
}

void RagdollPhysics::RecentreAction(RagdollActionEntry& entry) {
  if (entry.kind != uint8_t(RagdollActionKind::Dashpot)) return;
  const auto& dashpot = static_cast<const KitDashpotAction&>(*entry.action);
  const KitBody* a = dashpot.GetBody(0);
  const KitBody* b = dashpot.GetBody(1);
  if (!a || !b) return;
  Vector pointA = dashpot.GetParams().pivotA, pointB = dashpot.GetParams().pivotB;
  MeetHalfWay(*a, *b, pointA, pointB);
  SetDashpotPoints(entry, pointA, pointB);
}

// --- The whole ragdoll -------------------------------------------------------------------

void RagdollPhysics::GiveGroup(RagdollBody& entry, int group, bool remember) {
  SetCollisionWord(*entry.body, uint32_t(group));
  if (remember) entry.state = uint8_t((entry.state & 1) | ((group & 0x7F) << 1));
}

void RagdollPhysics::SetCollisionGroup(int group) {
  // A number that names no group would be remembered as one that the save
  // record's reader refuses.
  if (bodies.empty() || group < 0 || group >= kCollisionGroupCount) return;
  if (group >= kRotatingGroups && group < kRotatingGroups + 10) {
    group = kRotatingGroups + rotatingGroupCounter;
    rotatingGroupCounter = (rotatingGroupCounter + 1) % 10;
  }
  for (RagdollBody& entry : bodies) GiveGroup(entry, group, true);
}

int RagdollPhysics::GetCollisionGroup() const {
  return bodies.empty() ? kRememberedGroup : int(bodies[0].body->GetFilterWord());
}

float RagdollPhysics::TotalMass() const {
  float total = 0;
  for (const RagdollBody& entry : bodies) total += MassOf(*entry.body);
  return total;
}

void RagdollPhysics::SetMass(float total) {
  const float current = TotalMass();
  if (total == 0 || current == 0 || total == current || !std::isfinite(total)) return;
  for (RagdollBody& entry : bodies) {
    const float m = MassOf(*entry.body);
    if (m != 0) SetMassOf(*entry.body, total * m / current);
  }
}

void RagdollPhysics::ScaleInertiaTensor(float factor) {
  if (factor == 0 || !std::isfinite(factor)) return;
  for (RagdollBody& entry : bodies) {
    KitMassProperties mass = entry.body->GetMassProperties();
    for (auto& row : mass.inertia)
      for (float& value : row) value *= factor;
    entry.body->SetMassProperties(mass);
  }
  inertiaScale *= factor;
}

void RagdollPhysics::SetVelocities(const Vector& linear, const Vector& angular) {
  for (RagdollBody& entry : bodies) GiveVelocities(*entry.body, linear, angular);
}

void RagdollPhysics::Move(const Vector& offset) {
  for (RagdollBody& entry : bodies) {
    KitTransform place = entry.body->GetTransform();
    place.translation = place.translation + offset;
    Place(*entry.body, place);
  }
}

void RagdollPhysics::SetPinned(bool on) {
  for (RagdollBody& entry : bodies) Pin(*entry.body, on);
}

bool RagdollPhysics::IsPinned() const {
  for (const RagdollBody& entry : bodies)
    if (Pinned(*entry.body)) return true;
  return false;
}

void RagdollPhysics::ApplyPointImpulse(const Vector& impulse) {
  if (bodies.empty()) return;
  // A pinned body's share is lost, not handed to the others.
  const Vector share = impulse / float(bodies.size());
  for (RagdollBody& entry : bodies) {
    KitBody& body = *entry.body;
    if (Pinned(body)) continue;
    WakeBody(body);
    body.ApplyImpulseAt(share, body.GetCentreOfMassInWorld());
  }
}

void RagdollPhysics::SetLinearDamping(float damping) {
  linearDamping = std::clamp(damping, 0.0f, 1.0f);
  if (flags & kActive)
    for (RagdollBody& entry : bodies)
      entry.body->SetDamping(linearDamping, entry.body->GetAngularDamping());
}

void RagdollPhysics::SetAngularDamping(float damping) {
  angularDamping = std::clamp(damping, 0.0f, 1.0f);
  if (flags & kActive)
    for (RagdollBody& entry : bodies)
      entry.body->SetDamping(entry.body->GetLinearDamping(), angularDamping);
}

void RagdollPhysics::SetFriction(float friction) {
  for (RagdollBody& entry : bodies) entry.body->SetFriction(friction);
}

void RagdollPhysics::SetRestitution(float restitution) {
  for (RagdollBody& entry : bodies) entry.body->SetRestitution(restitution);
}

void RagdollPhysics::SetBreakablesThreshold(float threshold) {
  for (RagdollConstraintEntry& entry : constraints)
    if (entry.kind >= kBreakableKind)
      static_cast<KitBreakableConstraint&>(*entry.constraint)
          .SetThresholdSquared(threshold * threshold);
}

void RagdollPhysics::SetHardDeactivator() {
  if ((flags & kHardDeactivated) || !world) return;
  for (RagdollBody& entry : bodies) world->deactivator.AddBody(*entry.body);
  flags |= kHardDeactivated;
}

void RagdollPhysics::SetMovedByExplosions(bool on) {
  flags = on ? uint8_t(flags | kMovedByExplosions) : uint8_t(flags & ~kMovedByExplosions);
}

void RagdollPhysics::EnableGravity(bool on) {
  if (!world) return;
  SetGravity(on ? world->GetKitWorld().GetGravity() : Vector(0, 0, 0));
}

Vector RagdollPhysics::GetGravity() const {
  if (!world) return Vector(0, 0, 0);
  const Vector w = world->GetKitWorld().GetGravity();
  if (bodies.empty() || !bodies[0].gravityAction) return w;
  return w - bodies[0].gravityAction->correction;
}

void RagdollPhysics::SetGravity(const Vector& g) {
  if (!world || !Finite(g)) return;
  if (!Differs(GetGravity(), g, 0.001f)) return;
  KitWorld& kitWorld = world->GetKitWorld();
  const Vector w = kitWorld.GetGravity();
  if (Differs(w, g, 0.001f)) {
    for (RagdollBody& entry : bodies) {
      if (entry.gravityAction) {
        entry.gravityAction->correction = w - g;
        continue;
      }
      entry.gravityAction = KitRef<GravityAction>::Adopt(new GravityAction(*entry.body, w - g));
      if (entry.body->GetWorld() == &kitWorld) kitWorld.AddAction(*entry.gravityAction);
    }
    return;
  }
  for (RagdollBody& entry : bodies) {
    if (!entry.gravityAction) continue;
    if (KitWorld* in = entry.gravityAction->GetWorld()) in->RemoveAction(*entry.gravityAction);
    entry.gravityAction = nullptr;
  }
}

void RagdollPhysics::EnableLineTraceCollision(bool on) {
  for (RagdollBody& entry : bodies) {
    if (on)
      RemoveBodyProperty(*entry.body, BodyPropertyKey::NoLineTrace);
    else
      SetBodyProperty(*entry.body, BodyPropertyKey::NoLineTrace, 1);
  }
}

bool RagdollPhysics::CanLineTraceCollision() const {
  return bodies.empty() || !HasBodyProperty(*bodies[0].body, BodyPropertyKey::NoLineTrace);
}

bool RagdollPhysics::LineTrace(const Vector& from, const Vector& to, HitData& hit) const {
  if (!Finite(from) || !Finite(to)) return false;
  KitRayHit best;
  // Beyond the segment's end, so that a hit at its very end counts; on equal
  // fractions the earlier body stays.
  best.fraction = 2.0f;
  for (const RagdollBody& entry : bodies) entry.body->CastRay(from, to, best);
  if (!best.body) return false;
  const float f = best.fraction;
  hit.point = from * (1 - f) + to * f;
  hit.distance = (from - hit.point).Length();
  hit.normal = best.normal;
  const float length = hit.normal.Length();
  hit.normal = length > 0 ? hit.normal / length : Vector(0, 0, 0);
  hit.body = best.body;
  hit.entity = reinterpret_cast<Entity*>(GetBodyProperty(*best.body, BodyPropertyKey::Entity));
  return true;
}

float RagdollPhysics::Explode(const Vector& centre, float strength, float radius, float damage,
                              bool fromWorld) {
  if (!(flags & kActive) || !(flags & kMovedByExplosions) || bodies.empty()) return 0;
  if (!Finite(centre) || !std::isfinite(strength) || !(radius > 0) || !std::isfinite(radius))
    return 0;
  float largest = 0;
  for (RagdollBody& entry : bodies) {
    KitBody& body = *entry.body;
    if (Pinned(body)) continue;
    const Vector mass = body.GetCentreOfMassInWorld();
    Vector point = mass;
    float d = (point - centre).Length();
    if (fromWorld && d > kWorldBlastReach) continue;
    if (d < 3 * radius) {
      KitRayHit surface;
      if (d > 0 && body.CastRay(centre, mass, surface)) {
        point = surface.point;
        d = (point - centre).Length();
      }
    }
    if (!(radius > d)) continue;
    const float share = 1 - d / radius;
    const float magnitude = share * strength / float(bodies.size());
    const float value = std::sin(share * kHalfPi) * damage;
    if (d > 0.0001f && body.GetWorld()) {
      body.Activate();
      const Vector impulse = (point - centre) * (magnitude / d);
      if (Differs(point, mass, 0.001f))
        body.ApplyImpulseAt(impulse, point);
      else
        body.ApplyLinearImpulse(impulse);
    }
    if (std::fabs(value) > std::fabs(largest)) largest = value;
  }
  return largest;
}

int RagdollPhysics::GetJointFromBody(const void* body) const {
  for (const RagdollBody& entry : bodies)
    if (entry.body.Get() == body) return int(entry.joint);
  return -1;
}

KitConstraint& RagdollPhysics::JointOf(const RagdollConstraintEntry& entry) {
  if (entry.constraint->GetType() != KitConstraintType::Breakable) return *entry.constraint;
  return static_cast<KitBreakableConstraint&>(*entry.constraint).GetConstraint();
}

int RagdollPhysics::FindConstraint(const KitConstraint* constraint) const {
  for (size_t i = 0; i < constraints.size(); ++i)
    if (constraints[i].constraint.Get() == constraint || &JointOf(constraints[i]) == constraint)
      return int(i);
  return -1;
}

bool RagdollPhysics::GetConstraintJoints(const KitConstraint* constraint, int& jointA,
                                         int& jointB) const {
  const int i = FindConstraint(constraint);
  if (i < 0) return false;
  const KitConstraint& joint = JointOf(constraints[size_t(i)]);
  jointA = GetJointFromBody(joint.GetBody(0));
  jointB = GetJointFromBody(joint.GetBody(1));
  return true;
}

// --- One joint ----------------------------------------------------------------------------

RagdollBody* RagdollPhysics::BodyOfJoint(int joint) {
  if (joint < 0 || size_t(joint) >= jointToBody.size()) return nullptr;
  const uint8_t index = jointToBody[size_t(joint)];
  return index < bodies.size() ? &bodies[index] : nullptr;
}

const RagdollBody* RagdollPhysics::BodyOfJoint(int joint) const {
  return const_cast<RagdollPhysics*>(this)->BodyOfJoint(joint);
}

void RagdollPhysics::LinkedSet(KitBody* start, std::vector<KitBody*>& set,
                               const KitBody* stopAt) const {
  set.assign(1, start);
  const auto has = [&](const KitBody* body) {
    return std::find(set.begin(), set.end(), body) != set.end();
  };
  // Joins the side of a link that a member holds; true when it reached
  // stopAt.
  const auto join = [&](KitBody* a, KitBody* b) {
    for (KitBody* member : set) {
      KitBody* other = member == a ? b : member == b ? a : nullptr;
      if (!other && member != a && member != b) continue;
      if (!other || has(other)) return false;
      set.push_back(other);
      return other == stopAt;
    }
    return false;
  };
  for (bool grew = true; grew;) {
    const size_t before = set.size();
    for (const RagdollConstraintEntry& entry : constraints) {
      const KitConstraint& joint = JointOf(entry);
      if (join(joint.GetBody(0), joint.GetBody(1))) return;
    }
    for (const RagdollActionEntry& entry : actions) {
      KitBody* a = entry.action->GetBody(0);
      KitBody* b = entry.action->GetBody(1);
      if (a && b && join(a, b)) return;
    }
    grew = set.size() > before;
  }
}

bool RagdollPhysics::JointsLinked(int joint, int other) const {
  if (joint == other) return true;
  const RagdollBody* a = BodyOfJoint(joint);
  const RagdollBody* b = BodyOfJoint(other);
  if (!a || !b) return false;
  std::vector<KitBody*> set;
  LinkedSet(a->body.Get(), set, b->body.Get());
  return std::find(set.begin(), set.end(), b->body.Get()) != set.end();
}

void RagdollPhysics::SetLinkedVelocities(int joint, const Vector& linear, const Vector& angular) {
  const RagdollBody* start = BodyOfJoint(joint);
  if (!start) return;
  std::vector<KitBody*> set;
  LinkedSet(start->body.Get(), set, nullptr);
  for (KitBody* body : set) GiveVelocities(*body, linear, angular);
}

void RagdollPhysics::BreakJointConstraints(int joint) {
  RagdollBody* entry = BodyOfJoint(joint);
  if (!entry || !world) return;
  KitBody* body = entry->body.Get();
  KitWorld& kitWorld = world->GetKitWorld();
  if (body->GetWorld() != &kitWorld) return;
  // The entries stay: activating the ragdoll again joins the limb again.
  for (const RagdollConstraintEntry& c : constraints) {
    const KitConstraint& inner = JointOf(c);
    if ((inner.GetBody(0) == body || inner.GetBody(1) == body) && c.constraint->GetWorld())
      kitWorld.RemoveConstraint(*c.constraint);
  }
  for (const RagdollActionEntry& a : actions)
    if ((a.action->GetBody(0) == body || a.action->GetBody(1) == body) && a.action->GetWorld())
      kitWorld.RemoveAction(*a.action);
}

void RagdollPhysics::EnableJoint(int joint, bool on) {
  RagdollBody* entry = BodyOfJoint(joint);
  if (!entry || !world) return;
  if (on) {
    // One awaiting its pose enters with the others: where it stands now is
    // no pose of the model. Back in, it takes its gravity action along.
    if (!entry->awaitsPose) Enter(*entry);
    return;
  }
  entry->awaitsPose = false;
  // The kit takes the body's gravity action and constraints out with it.
  KitWorld& kitWorld = world->GetKitWorld();
  if (entry->body->GetWorld() == &kitWorld) kitWorld.RemoveBody(*entry->body);
}

void RagdollPhysics::SetJointMatrix(int joint, const Matrix& matrix) {
  if (RagdollBody* entry = BodyOfJoint(joint))
    Place(*entry->body, PlacementOf(entry->jointOffsetInverse * matrix));
}

void RagdollPhysics::RemoveReporter(RagdollBody& entry) {
  if (!entry.reporter) return;
  SetBodyReporter(*entry.body, nullptr);
  entry.body->SetReportContacts(false);
  entry.reporter.reset();
}

void RagdollPhysics::AddReporter(RagdollBody& entry, float messageInterval, float minSpeed,
                                 float glassBreakMass) {
  RemoveReporter(entry);
  entry.body->SetReportContacts(true);
  const double now = world ? world->clock() : 0.0;
  entry.reporter = std::make_unique<CollisionReporter>(*entry.body, messageInterval, minSpeed,
                                                       glassBreakMass, now);
  SetBodyReporter(*entry.body, entry.reporter.get());
}

void RagdollPhysics::SetJointCollisionCallbacks(int joint, float messageInterval, float minSpeed,
                                                float glassBreakMass) {
  // The save record keeps the three values; it refuses ones that are not
  // finite, and so does this.
  const Vector values(messageInterval, minSpeed, glassBreakMass);
  RagdollBody* entry = BodyOfJoint(joint);
  if (entry && Finite(values)) AddReporter(*entry, messageInterval, minSpeed, glassBreakMass);
}

// --- Snapshots ------------------------------------------------------------------------------

void RagdollPhysics::FillRagdollData(RagdollData& data) const {
  data.positions.clear();
  data.rotations.clear();
  data.linearVelocities.clear();
  data.angularVelocities.clear();
  data.pinned.clear();
  for (const RagdollBody& entry : bodies) {
    const KitBody& body = *entry.body;
    const KitQuat r = body.GetRotation();
    data.positions.push_back(body.GetPosition());
    data.rotations.push_back(Quaternion(-r.w, r.x, r.y, r.z));
    data.linearVelocities.push_back(body.GetLinearVelocity());
    data.angularVelocities.push_back(body.GetAngularVelocity());
    data.pinned.push_back(Pinned(body) ? 1 : 0);
  }
  data.linearDamping = linearDamping;
  data.angularDamping = angularDamping;
  data.mass = TotalMass();
  data.collisionGroup = uint8_t(GetCollisionGroup());
}

// Placed before the velocities are given: the kit gives a pinned body that
// is moved the velocity that carries it there.
void RagdollPhysics::PlaceBodies(const RagdollData& data) {
  for (size_t i = 0; i < bodies.size(); ++i) {
    KitBody& body = *bodies[i].body;
    const Quaternion& q = data.rotations[i];
    Pin(body, data.pinned[i] != 0);
    Place(body, KitTransform(KitQuat(q.x, q.y, q.z, -q.w), data.positions[i]));
    GiveVelocities(body, data.linearVelocities[i], data.angularVelocities[i]);
  }
}

void RagdollPhysics::SetFromRagdollData(const RagdollData& data) {
  // Data of another ragdoll would address bodies this one does not have.
  if (!data.HoldsBodies(bodies.size())) return;
  flags |= kActive;
  SetMass(data.mass);
  if (data.linearDamping != linearDamping) SetLinearDamping(data.linearDamping);
  if (data.angularDamping != angularDamping) SetAngularDamping(data.angularDamping);
  SetCollisionGroup(data.collisionGroup);
  PlaceBodies(data);
}
