/*
 * Wraps one kit body as a game object and decides who drives it. While a missile flight or
 * character controller exists, velocity and teleports go to it as well as, or instead of, the
 * body, because the pinned body only follows. Methods share the handle's body and first check that
 * it exists; numeric setters mostly refuse values that are not finite. Large pushes are split:
 * EffectForce applies a first part and queues the rest, which repeated EffectForces calls pay out.
 * Hits can also build up a yaw that EffectRotateActor turns into spin.
 */
#include "physics/object/PhysicsObject.h"

#include <algorithm>
#include <cmath>

#include "core/base/EngineRand.h"
#include "core/math/Finite.h"
#include "core/math/WorldLimits.h"
#include "core/system/engine/EngineContext.h"
#include "physics/actions/HavokBody.h"
#include "physics/character/MPPlayerController.h"
#include "physics/collide/RayCollectors.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/engine/PhysicsTweaks.h"
#include "physics/object/MissileFlight.h"
#include "physics/object/PlayerController.h"
#include "physics/world/PhysicsObjectLink.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "physicskit/CollisionGroups.h"
#include "world/entities/Entity.h"

namespace {

// "Locked" in an inertia tensor: the largest finite float.
constexpr float kLocked = 3.4028235e38f;
// SetMass lifts a smaller stored mass to this before dividing by it, and ScaleMass uses the same
// number as its smallest factor.
constexpr float kMassFloor = 0.0001f;
constexpr float kInertiaFloor = 1e-8f;
constexpr float kMaxHitSpin = 30.0f;

bool Differs(const Vector& a, const Vector& b, float by) {
  return std::fabs(a.x - b.x) > by || std::fabs(a.y - b.y) > by || std::fabs(a.z - b.z) > by;
}

void ScaleTensor(KitMassProperties& m, float k) {
  for (auto& row : m.inertia)
    for (float& value : row) value *= k;
}

// m (|c|^2 E - c c^T): the tensor of a point mass at c about the origin.
void AddPointTensor(float tensor[3][3], float mass, const Vector& c, float sign) {
  // The diagonal gets mass times the squared distance from that axis. Mass 2 at (0, 3, 0) gives 18
  // about x, 0 about y and 18 about z. A sign of -1 takes the same amount away.
  const float v[3] = {c.x, c.y, c.z};
  const float square = c.Dot(c);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k)
      tensor[r][k] += sign * mass * ((r == k ? square : 0.0f) - v[r] * v[k]);
}

}  // namespace

// The two sides use opposite signs for w, and FromKitRotation flips it back, so a round trip
// returns the same rotation, normalised. A zero or non-finite length is passed on undivided, since
// dividing by it would spoil every component.
KitQuat ToKitRotation(const Quaternion& q) {
  KitQuat k(q.x, q.y, q.z, -q.w);
  const float length = std::sqrt(k.x * k.x + k.y * k.y + k.z * k.z + k.w * k.w);
  if (!(length > 0) || !std::isfinite(length)) return k;
  return KitQuat(k.x / length, k.y / length, k.z / length, k.w / length);
}

Quaternion FromKitRotation(const KitQuat& q) { return Quaternion(-q.w, q.x, q.y, q.z); }

// --- Life ----------------------------------------------------------------------------

PhysicsObject::PhysicsObject(PhysicsWorldImpl& physicsWorld, KitBody& body)
    : handle(std::make_unique<HavokBody>(&body, &physicsWorld)), world(&physicsWorld) {
  physicsWorld.AddMember(this);
}

PhysicsObject::~PhysicsObject() {
  // The flight refers to the body and the kit world without owning them, so it has to go while
  // both are still there.
  flight.reset();
  if (controller) {
    controller->mpController.reset();
    // The gravity-cancelling action sits in the kit world on its own account, so it is taken out
    // before the controller that refers to it is destroyed.
    if (GravityAction* cancel = controller->gravityCancel.Get())
      if (KitWorld* kitWorld = cancel->GetWorld()) kitWorld->RemoveAction(*cancel);
    controller.reset();
  }
  forces.clear();
  flags &= ~kCollisionCallbacks;
  handle->RemoveReporter();
  if (KitBody* body = handle->Body()) {
    // The deactivator must forget the body while the handle still holds it, hence before
    // ReleaseBody.
    if (world && (flags & kHardDeactivated)) world->deactivator.RemoveBody(*body);
    if (KitWorld* kitWorld = body->GetWorld()) kitWorld->RemoveBody(*body);
    handle->ClearActions();
    // A pinned body is made dynamic again before it is let go, so the pin does not outlast the
    // object if something else still refers to the body.
    if (body->GetMotion() == KitMotion::Keyframed) body->SetMotion(KitMotion::Dynamic);
    handle->ReleaseBody();
  }
  // DetachFromWorld clears this pointer, so an object that was detached earlier is not
  // unregistered a second time.
  if (world) {
    world->RemoveObject(this);
    world->ForgetMember(this);
    world->ActiveMeshes().Forget(this);
  }
}

PhysicsWorldImpl* PhysicsObject::World() const { return world; }

// Cuts the tie to the world but keeps the body and its handle. Afterwards world is null, so Enable
// does nothing, IsEnabled answers false and GetGravity answers zero.
void PhysicsObject::DetachFromWorld() {
  if (!world) return;
  if (KitBody* body = handle->Body()) {
    if (flags & kHardDeactivated) world->deactivator.RemoveBody(*body);
    if (KitWorld* kitWorld = body->GetWorld()) kitWorld->RemoveBody(*body);
  }
  world->RemoveObject(this);
  world->ForgetMember(this);
  world = nullptr;
}

// Takes the body in or out of the kit world while the object keeps it. Repeating a call with the
// same value changes nothing, and a body that sits in some other kit world is left alone in both
// directions.
void PhysicsObject::Enable(bool on) {
  KitBody* body = handle->Body();
  if (!body || !world) return;
  KitWorld& kitWorld = world->GetKitWorld();
  if (on && !body->GetWorld()) {
    // A refused body ends the call here, so the object is never listed as active without its body
    // in the world. The actions follow the body in.
    if (!kitWorld.AddBody(*body)) return;
    handle->AddActionsToWorld();
    world->AddObject(this);
  } else if (!on && body->GetWorld() == &kitWorld) {
    kitWorld.RemoveBody(*body);
    world->RemoveObject(this);
  }
}

bool PhysicsObject::IsEnabled() const {
  const KitBody* body = handle->Body();
  return body && world && body->GetWorld() == &world->GetKitWorld();
}

// --- Body ----------------------------------------------------------------------------

KitBody* PhysicsObject::GetHavokBody() const { return handle->Body(); }

Entity* PhysicsObject::GetEntity() const {
  const KitBody* body = handle->Body();
  // The entity pointer is kept on the body as an integer property, so it can be found from the
  // body alone.
  return body ? reinterpret_cast<Entity*>(GetBodyProperty(*body, BodyPropertyKey::Entity))
              : nullptr;
}

float PhysicsObject::GetMaxSphereRay() const {
  // The ray grows with size by a factor chosen by kind. With size 1, kind 0 gives 0.4, kind 2
  // gives 0.6, kind 1 gives 1.1 and an unlisted kind gives 2.2.
  const float r = 0.2f * size;
  switch (kind) {
    case 0:
    case 3:
    case kPlayerKind: return r * 2;
    case 1:
    case 9: return r * 5.5f;
    case 2:
    case 10: return r * 3;
    default: return r * 11;
  }
}

void PhysicsObject::WakeIfAsleep() const {
  if (KitBody* body = handle->Body()) WakeBody(*body);
}

// --- Mass, inertia and material ----------------------------------------------------

float PhysicsObject::GetMass() const {
  const KitBody* body = handle->Body();
  if (!body) return 0;
  // A keyframed body that follows the server answers its stored mass. Others go through the
  // inverse mass, where an inverse of 0, an immovable body, reads as mass 0.
  if (followsServer && body->GetMotion() == KitMotion::Keyframed)
    return body->GetMassProperties().mass;
  const float inverse = body->GetInverseMass();
  return inverse > 0 ? 1.0f / inverse : 0.0f;
}

void PhysicsObject::SetMass(float m) {
  KitBody* body = handle->Body();
  // A mass whose inverse is not a normal float would read back as infinite.
  if (!body || !(m > 0) || !std::isnormal(1.0f / m)) return;
  // A negative volumeMass means not yet recorded. The first change of mass saves the value from
  // before it, which GetVolumeMass goes on answering.
  if (volumeMass < 0) volumeMass = GetMass();
  KitMassProperties props = body->GetMassProperties();
  // Freedom 3 is free rotation, where the tensor must grow with the mass. In the other modes the
  // tensor holds axis locks or fixed moments, so only the mass changes.
  if (freedom != 3) {
    props.mass = m;
    body->SetMassProperties(props);
    return;
  }
  if (props.mass < kMassFloor) {
    props.mass = kMassFloor;
    body->SetMassProperties(props);
  }
  const float ratio = m / props.mass;
  if (ratio == 1) return;
  // Going from mass 50 to 100 gives a ratio of 2, which doubles both the mass and every tensor
  // entry. The body then turns as before for its weight.
  props.mass *= ratio;
  ScaleTensor(props, ratio);
  // The running scale moves only when the kit accepted the new properties, so a refusal does not
  // put it out of step with the tensor.
  if (body->SetMassProperties(props)) inertiaScale *= ratio;
}

void PhysicsObject::ScaleMass(float k) {
  KitBody* body = handle->Body();
  if (!body || k == 1 || !Finite(k) || !(k > 0)) return;
  if (volumeMass < 0) volumeMass = GetMass();
  KitMassProperties props = body->GetMassProperties();
  if (freedom != 3) {
    props.mass *= k;
    body->SetMassProperties(props);
    return;
  }
  // A tiny factor is raised rather than refused: 0.00001 scales by 0.0001.
  k = std::max(k, kMassFloor);
  props.mass *= k;
  ScaleTensor(props, k);
  if (body->SetMassProperties(props)) inertiaScale *= k;
}

void PhysicsObject::ScaleInertiaTensor(float k) {
  KitBody* body = handle->Body();
  if (!body || freedom != 3 || k == 1 || !Finite(k)) return;
  // Zero and negative factors are not rejected here; they become the floor, which keeps the
  // moments from turning zero or negative.
  k = std::max(k, kInertiaFloor);
  KitMassProperties props = body->GetMassProperties();
  ScaleTensor(props, k);
  if (body->SetMassProperties(props)) inertiaScale *= k;
}

float PhysicsObject::GetVolumeMass() {
  if (volumeMass < 0) {
    const float m = GetMass();
    // A massless body is recorded as 1. The value is then kept, so later changes of mass do not
    // show in it.
    volumeMass = m == 0 ? 1.0f : m;
  }
  return volumeMass;
}

void PhysicsObject::SetInertia(const float tensor[3][3], float mass) {
  KitBody* body = handle->Body();
  if (!body) return;
  KitMassProperties props = body->GetMassProperties();
  props.mass = mass;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) props.inertia[r][c] = tensor[r][c];
  body->SetMassProperties(props);
}

void PhysicsObject::SetFreedomOfRotation(int mode, float value) {
  KitBody* body = handle->Body();
  // Modes 2 and 3 mean the same and are both stored as 3, the value the mass methods test for. The
  // mode is recorded even when there is no body.
  freedom = int8_t(mode == 2 ? 3 : mode);
  if (mode != 2 && mode != 3) inertiaScale = 1.0f;
  if (!body) return;
  const float mass = body->GetMassProperties().mass;
  // The locking modes keep the off-diagonal entries at zero: a tensor
  // whose every entry is the largest float has no inverse to speak of,
  // while huge moments on the diagonal lock their axes.
  float t[3][3] = {};
  switch (mode) {
    // A huge moment makes an axis practically impossible to turn. Mode 0 locks all three, mode 1
    // leaves y free, 5 leaves x and 6 leaves z, while 4 gives every axis the moment 10 x value.
    case 0: t[0][0] = t[1][1] = t[2][2] = kLocked; break;
    case 1: t[0][0] = t[2][2] = kLocked, t[1][1] = 10; break;
    case 2:
    case 3: {
      KitMassProperties props = body->GetMassProperties();
      // Free rotation replaces whatever tensor and centre the body had by those of a sphere with
      // its present mass. The floor keeps a massless body from getting a zero tensor.
      const KitMassProperties sphere = KitSphereMass(1.0f, std::max(mass, kMassFloor));
      props.centreOfMass = sphere.centreOfMass;
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) props.inertia[r][c] = sphere.inertia[r][c];
      body->SetMassProperties(props);
      return;
    }
    case 4: t[0][0] = t[1][1] = t[2][2] = 10 * value; break;
    case 5: t[0][0] = 10, t[1][1] = t[2][2] = kLocked; break;
    case 6: t[0][0] = t[1][1] = kLocked, t[2][2] = 10; break;
    default: break;  // all zero: the kit refuses it and keeps the tensor
  }
  SetInertia(t, mass);
}

void PhysicsObject::MoveCenterOfMass(const Vector& shift) {
  KitBody* body = handle->Body();
  if (!body || !Finite(shift)) return;
  KitMassProperties props = body->GetMassProperties();
  const Vector from = props.centreOfMass, to = from + shift;
  // The tensor is kept about the centre of mass. Adding the old centre's term moves it to the
  // body's origin, and subtracting the new one moves it to the new centre. With mass 2, a shift
  // from the origin to (0, 1, 0) lowers the x and z moments by 2 and leaves y.
  AddPointTensor(props.inertia, props.mass, from, 1.0f);
  AddPointTensor(props.inertia, props.mass, to, -1.0f);
  props.centreOfMass = to;
  body->SetMassProperties(props);
}

void PhysicsObject::SetFriction(float f) {
  if (KitBody* body = handle->Body(); body && Finite(f)) body->SetFriction(f);
}
float PhysicsObject::GetFriction() const {
  const KitBody* body = handle->Body();
  return body ? body->GetFriction() : 0.0f;
}
void PhysicsObject::SetRestitution(float r) {
  // The kit holds it to 0 .. 1.
  if (KitBody* body = handle->Body(); body && Finite(r)) body->SetRestitution(r);
}
float PhysicsObject::GetRestitution() const {
  const KitBody* body = handle->Body();
  return body ? body->GetRestitution() : 0.0f;
}

namespace {

// Answers 0 out of water and at least 1 under it, so callers use 0 as the sign that no adjustment
// applies.
float WaterRaise(const PhysicsWorldImpl* world, bool linear) {
  if (!world || !world->IsUnderwater()) return 0;
  const TweakUnderwater& water = world->Tweaks().underwater;
  return std::max(linear ? water.raiseLinear : water.raiseAngular, 1.0f);
}

}  // namespace

void PhysicsObject::SetLinearDamping(float d) {
  KitBody* body = handle->Body();
  if (!body || !Finite(d)) return;
  const float raise = WaterRaise(world, true);
  // Under water the share of speed that is kept, 1 - d, is divided by the raise. With d = 0.1 and
  // a raise of 3 the body gets 1 - 0.9 / 3 = 0.7, and GetLinearDamping undoes it: 1 - 0.3 x 3 =
  // 0.1.
  body->SetDamping(raise > 0 ? 1 - (1 - d) / raise : d, body->GetAngularDamping());
  // The flight receives the plain value, and only out of water.
  if (flight && raise == 0) flight->SetLinearDamping(d);
}

float PhysicsObject::GetLinearDamping() const {
  const KitBody* body = handle->Body();
  if (!body) return 0;
  const float raise = WaterRaise(world, true), s = body->GetLinearDamping();
  return raise > 0 ? 1 - (1 - s) * raise : s;
}

void PhysicsObject::SetAngularDamping(float d) {
  KitBody* body = handle->Body();
  if (!body || !Finite(d)) return;
  const float raise = WaterRaise(world, false);
  body->SetDamping(body->GetLinearDamping(), raise > 0 ? 1 - (1 - d) / raise : d);
}

float PhysicsObject::GetAngularDamping() const {
  const KitBody* body = handle->Body();
  if (!body) return 0;
  const float raise = WaterRaise(world, false), s = body->GetAngularDamping();
  return raise > 0 ? 1 - (1 - s) * raise : s;
}

// --- Position, rotation, velocity ----------------------------------------------------

Vector PhysicsObject::GetPivotOffset() const {
  const KitBody* body = handle->Body();
  return body ? body->GetRotation().Rotate(pivotOffset) : Vector(0, 0, 0);
}

Vector PhysicsObject::GetPosition() const {
  const KitBody* body = handle->Body();
  if (!body) return Vector(0, 0, 0);
  const KitTransform t = body->GetTransform();
  // The object's position is its pivot, which is the body's origin plus an offset that turns with
  // the body. SetPosition subtracts the same offset.
  return t.translation + t.rotation.Rotate(pivotOffset);
}

void PhysicsObject::GetPositionAndRotation(Vector& p, Quaternion& q) const {
  const KitBody* body = handle->Body();
  if (!body) {
    p = Vector(0, 0, 0);
    q = Quaternion(1, 0, 0, 0);
    return;
  }
  const KitTransform t = body->GetTransform();
  p = t.translation + t.rotation.Rotate(pivotOffset);
  q = FromKitRotation(t.rotation);
}

Vector PhysicsObject::GetCenterOfMass() const {
  const KitBody* body = handle->Body();
  return body ? body->GetCentreOfMassInWorld() + GetPivotOffset() : Vector(0, 0, 0);
}

void PhysicsObject::SetPosition(const Vector& p, bool) {
  KitBody* body = handle->Body();
  if (!body || !Finite(p)) return;
  const Vector origin = p - GetPivotOffset();
  // The flight keeps its own position and places the body from it, so a teleport that skipped it
  // would be undone when the flight next updates the body.
  if (flight) flight->SetPosition(origin);
  WakeIfAsleep();
  body->SetPosition(origin);
  if (controller) {
    // Moving the stored position along leaves no segment between the old and new places, which
    // GetDistanceFromPoint would otherwise count as space the player swept.
    controller->storedPosition = p;
    if (MPPlayerController* character = controller->mpController.get())
      character->SetPosition(Vec4(origin));
  }
}

void PhysicsObject::SetPositionAndRotation(const Vector& p, const Quaternion& q) {
  // The rotation must come first, because SetPosition works out the pivot offset from the body's
  // current rotation.
  SetRotQuaternion(q);
  SetPosition(p);
}

Vector PhysicsObject::GetPawnHeadPos() const {
  const KitBody* body = handle->Body();
  // Head and floor are measured from the body's origin, not the pivot. With size 1 the head is 0.9
  // above and the floor 1.1 below, 2 in all.
  return body ? body->GetPosition() + Vector(0, 0.9f * size, 0) : Vector(0, 0, 0);
}

Vector PhysicsObject::GetPawnFloorPos() const {
  const KitBody* body = handle->Body();
  return body ? body->GetPosition() - Vector(0, 1.1f * size, 0) : Vector(0, 0, 0);
}

void PhysicsObject::SetPawnHeadPos(const Vector& p) {
  KitBody* body = handle->Body();
  Vector origin;
  // HoldPlace may refuse the point, and then nothing moves. Otherwise the body goes to the origin
  // it fills in, 0.9 x size below the head.
  if (!body || !HoldPlace(Vector(p.x, p.y - 0.9f * size, p.z), origin)) return;
  body->SetPosition(origin);
  WakeIfAsleep();
  if (controller) {
    // GetPosition includes the pivot offset, so the stored position has to include it too, while
    // the character controller takes the bare origin.
    controller->storedPosition = origin + GetPivotOffset();
    if (MPPlayerController* character = controller->mpController.get())
      character->SetPosition(Vec4(origin));
  }
}

void PhysicsObject::SetRotQuaternion(const Quaternion& q) {
  KitBody* body = handle->Body();
  if (!body) return;
  WakeIfAsleep();
  body->SetRotation(ToKitRotation(q));
}

Quaternion PhysicsObject::GetRotQuaternion() const {
  const KitBody* body = handle->Body();
  return body ? FromKitRotation(body->GetRotation()) : Quaternion(1, 0, 0, 0);
}

void PhysicsObject::SetOrientation(float yaw) {
  KitBody* body = handle->Body();
  if (!body || !Finite(yaw)) return;
  // The downward axis and the negated angle cancel out, which leaves a turn by yaw, in radians,
  // about the upward y axis.
  body->SetRotation(KitQuat::FromAxisAngle(Vector(0, -1, 0), -yaw));
  WakeIfAsleep();
}

float PhysicsObject::GetOrientation() const {
  const KitBody* body = handle->Body();
  if (!body) return 0;
  // Reads the yaw back from where the body's -z axis points, ignoring its height. After a quarter
  // turn that axis is (-1, 0, 0), and -atan2(-1, 0) gives pi / 2. Results lie between -pi and pi,
  // so larger angles come back wrapped.
  const Vector f = body->GetRotation().Rotate(Vector(0, 0, -1));
  return -std::atan2(f.x, -f.z);
}

void PhysicsObject::Rotate(const Vector& impulse) {
  KitBody* body = handle->Body();
  if (!body || !Finite(impulse)) return;
  WakeIfAsleep();
  body->ApplyAngularImpulse(impulse);
}

Vector PhysicsObject::GetForwardVec() const {
  const KitBody* body = handle->Body();
  return body ? body->GetRotation().Rotate(Vector(0, 0, 1)).GetNormalized() : Vector(0, 0, 0);
}

Vector PhysicsObject::GetRightVec() const {
  const KitBody* body = handle->Body();
  return body ? body->GetRotation().Rotate(Vector(1, 0, 0)).GetNormalized() : Vector(0, 0, 0);
}

MPPlayerController* PhysicsObject::CharacterController() const {
  return controller ? controller->mpController.get() : nullptr;
}

Vector PhysicsObject::GetVel() const {
  const KitBody* body = handle->Body();
  if (!body) return Vector(0, 0, 0);
  // The order decides whose velocity counts: the flight's, then the character's, and the body's
  // own only when neither drives it.
  if (flight) return flight->GetVelocity();
  if (const MPPlayerController* character = CharacterController())
    return character->state.velocity.Xyz();
  return body->GetLinearVelocity();
}

void PhysicsObject::SetVel(const Vector& v) {
  KitBody* body = handle->Body();
  if (!body || !Finite(v)) return;
  if (body->GetMotion() == KitMotion::Keyframed) {
    // A pinned body follows its flight or its character: the velocity is
    // theirs.
    if (flight)
      flight->SetVelocity(v);
    else if (MPPlayerController* character = CharacterController())
      character->SetVelocity(Vec4(v));
    return;
  }
  // A fixed body ignores the velocity, and so does a keyframed one that has neither flight nor
  // character.
  if (body->GetMotion() != KitMotion::Dynamic) return;
  WakeIfAsleep();
  body->SetLinearVelocity(v);
}

void PhysicsObject::ZeroVelocity() {
  if (KitBody* body = handle->Body()) {
    WakeIfAsleep();
    body->SetLinearVelocity(Vector(0, 0, 0));
  }
}

void PhysicsObject::ZeroAngularVelocity() {
  if (KitBody* body = handle->Body()) {
    WakeIfAsleep();
    body->SetAngularVelocity(Vector(0, 0, 0));
  }
}

Vector PhysicsObject::GetAngularVel() const {
  const KitBody* body = handle->Body();
  return body ? body->GetAngularVelocity() : Vector(0, 0, 0);
}

void PhysicsObject::SetAngularVel(const Vector& w) {
  KitBody* body = handle->Body();
  if (!body || !Finite(w)) return;
  WakeIfAsleep();
  body->SetAngularVelocity(w);
}

void PhysicsObject::Activate(bool on) {
  KitBody* body = handle->Body();
  if (!body) return;
  if (!on) {
    body->Deactivate();
    return;
  }
  body->Activate();
}

bool PhysicsObject::IsActive() const {
  const KitBody* body = handle->Body();
  return body && body->IsActive();
}

bool PhysicsObject::IsFixed() const {
  const KitBody* body = handle->Body();
  return body && body->GetMotion() == KitMotion::Fixed;
}

bool PhysicsObject::IsPinned() const {
  const KitBody* body = handle->Body();
  return body && body->GetMotion() == KitMotion::Keyframed;
}

bool PhysicsObject::IsPhys() const {
  const KitBody* body = handle->Body();
  // IsEnabled is true only with a body, so the order of the two tests is what protects the
  // dereference.
  return IsEnabled() && body->GetMotion() == KitMotion::Dynamic;
}

void PhysicsObject::SetPinned(bool on) {
  KitBody* body = handle->Body();
  if (!body || body->GetMotion() == KitMotion::Fixed) return;
  body->SetMotion(on ? KitMotion::Keyframed : KitMotion::Dynamic);
}

float PhysicsObject::GetDistanceFromPoint(const Vector& p) const {
  const Vector c = GetPosition();
  if (!controller) return (p - c).Length();
  // A player: the segment it swept in its last step.
  const Vector s = controller->storedPosition;
  const Vector d = c - s;
  // Projects the point on the segment from s to c. With s = (0, 0, 0), c = (10, 0, 0) and p = (4,
  // 3, 0), t is 40 and square 100, so the nearest point is (4, 0, 0) and the distance 3. A player
  // that did not move has t = 0 and leaves at the first test, before the division.
  const float t = (p - s).Dot(d), square = d.Dot(d);
  if (t <= 0) return (p - s).Length();
  if (t >= square) return (p - c).Length();
  return (p - (s + d * (t / square))).Length();
}

// --- Gravity and actions ---------------------------------------------------------

Vector PhysicsObject::GetGravity() const {
  if (!handle->Body() || !world) return Vector(0, 0, 0);
  const Vector gravity = world->GetKitWorld().GetGravity();
  const auto* action = static_cast<const GravityAction*>(handle->FindAction(ActionKind::Gravity));
  // The correction is world gravity minus the wanted pull. World (0, -10, 0) with a wanted (0, -2,
  // 0) stores (0, -8, 0), and subtracting that gives the -2 back. If the world's gravity changes
  // later, this object's pull shifts by the same amount.
  return action ? gravity - action->correction : gravity;
}

void PhysicsObject::SetGravity(const Vector& pull) {
  KitBody* body = handle->Body();
  Vector g;
  if (!body || !world || !HoldGravity(pull, g)) return;
  if (!Differs(g, GetGravity(), 0.001f)) return;
  const Vector gravity = world->GetKitWorld().GetGravity();
  // A pull equal to the world's needs no action, so an existing one is removed.
  // EnableGravity(true) restores normal gravity through this path.
  if (!Differs(g, gravity, 0.001f)) {
    handle->RemoveAction(ActionKind::Gravity);
    return;
  }
  if (auto* action = static_cast<GravityAction*>(handle->FindAction(ActionKind::Gravity)))
    action->correction = gravity - g;
  else
    handle->SetAction(KitRef<PhysicsAction>::Adopt(new GravityAction(*body, gravity - g)));
}

void PhysicsObject::EnableGravity(bool on) {
  if (!world) return;
  SetGravity(on ? world->GetKitWorld().GetGravity() : Vector(0, 0, 0));
}

void PhysicsObject::EnableSpeedDamping(bool on, float maxSpeed, float dampingSpeed,
                                       float damping) {
  KitBody* body = handle->Body();
  if (!body) return;
  // The old action goes before the new values are checked, so a call with a value that is not
  // finite leaves the object with no speed damping.
  handle->RemoveAction(ActionKind::SpeedDamping);
  if (on && Finite(maxSpeed) && Finite(dampingSpeed) && Finite(damping))
    handle->SetAction(KitRef<PhysicsAction>::Adopt(
        new SpeedDampingAction(*body, maxSpeed, dampingSpeed, damping)));
}

void PhysicsObject::MaintainLinearMovement(bool on, const Vector& direction, bool soft) {
  KitBody* body = handle->Body();
  if (!body) return;
  handle->RemoveAction(ActionKind::LinearMovement);
  if (on && Finite(direction))
    handle->SetAction(
        KitRef<PhysicsAction>::Adopt(new LinearMovementAction(*body, direction, soft)));
}

void PhysicsObject::SetTargetAction(int actionKind, bool on, const Vector& target,
                                    float strength) {
  KitBody* body = handle->Body();
  if (!body) return;
  handle->RemoveAction(ActionKind(actionKind));
  if (!on || !Finite(target) || !Finite(strength)) return;
  KitRef<PhysicsAction> action = MakeAction(ActionKind(actionKind), *body);
  // The cast holds only for kinds whose action derives from TargetAction, so actionKind must be
  // one of those. As with the other actions, the old one is already gone when the input is
  // refused.
  static_cast<TargetAction*>(action.Get())->Set(target, strength);
  handle->SetAction(std::move(action));
}

void PhysicsObject::MaintainPosition(bool on, const Vector& p, float strength) {
  // The target is turned into a body origin with the rotation at the time of the call; later turns
  // of the body do not update it.
  SetTargetAction(int(ActionKind::MaintainPosition), on, p - GetPivotOffset(), strength);
}
void PhysicsObject::MaintainVelocity(bool on, const Vector& v, float strength) {
  SetTargetAction(int(ActionKind::MaintainVelocity), on, v, strength);
}
void PhysicsObject::MaintainAngularVelocity(bool on, const Vector& w, float strength) {
  SetTargetAction(int(ActionKind::MaintainAngularVelocity), on, w, strength);
}
void PhysicsObject::SetAsTransporter(bool on, const Vector& v, float strength) {
  SetTargetAction(int(ActionKind::Transporter), on, v, strength);
}

// --- Collision and tracing -------------------------------------------------------

void PhysicsObject::SetCollisionGroup(int group) {
  if (KitBody* body = handle->Body()) SetCollisionWord(*body, uint32_t(group));
}

int PhysicsObject::GetCollisionGroup() const {
  const KitBody* body = handle->Body();
  return body ? int(body->GetFilterWord()) : 1;
}

void PhysicsObject::SetCollisionCallbacks(bool on, float interval, float minSpeed,
                                          float glassMass) {
  if (!handle->Body()) return;
  if (on) {
    // An existing reporter is kept with the settings it was made with; the new interval, speed and
    // mass apply only when there is none.
    if (!handle->Reporter()) handle->SetReporter(interval, minSpeed, glassMass);
    flags |= kCollisionCallbacks;
    return;
  }
  flags &= ~kCollisionCallbacks;
  // Monsters and players keep their reporter when the callbacks are switched off; only the flag
  // that asks for callbacks is cleared.
  if (!(flags & (kMonster | kPlayer))) handle->RemoveReporter();
}

void PhysicsObject::EnableLineTraceCollision(bool on) {
  KitBody* body = handle->Body();
  if (!body) return;
  const bool hidden = HasBodyProperty(*body, BodyPropertyKey::NoLineTrace);
  if (on && hidden) RemoveBodyProperty(*body, BodyPropertyKey::NoLineTrace);
  if (!on && !hidden) SetBodyProperty(*body, BodyPropertyKey::NoLineTrace, 1);
}

bool PhysicsObject::CanLineTraceCollision() const {
  const KitBody* body = handle->Body();
  return body && !HasBodyProperty(*body, BodyPropertyKey::NoLineTrace);
}

bool PhysicsObject::LineTrace(const Vector& from, const Vector& to, HitData& hit) const {
  const KitBody* body = handle->Body();
  if (!body) return false;
  KitRayHit found;
  if (!body->CastRay(from, to, found)) return false;
  // The fraction runs along the segment: 0.25 on a trace of length 8 puts the hit 2 from its
  // start. On a miss the caller's hit is left untouched.
  hit.point = from + (to - from) * found.fraction;
  hit.distance = (hit.point - from).Length();
  hit.normal = found.normal.GetNormalized();
  hit.body = const_cast<KitBody*>(body);
  hit.entity = GetEntity();
  return true;
}

void PhysicsObject::SetNotPredictionAffected() {
  if (KitBody* body = handle->Body())
    SetBodyProperty(*body, BodyPropertyKey::NotPredictionAffected, 1);
}

void PhysicsObject::SetSynchronizedProp() {
  if (KitBody* body = handle->Body())
    SetBodyProperty(*body, BodyPropertyKey::SynchronizedProp, 1);
}

void PhysicsObject::SetHardDeactivator() {
  KitBody* body = handle->Body();
  if (!body || !world || (flags & kHardDeactivated)) return;
  flags |= kHardDeactivated;
  world->deactivator.AddBody(*body);
}

void PhysicsObject::KeepAwake(bool on) {
  KitBody* body = handle->Body();
  if (!body) return;
  if (on) {
    // A body that must never sleep cannot stay with the deactivator. Switching this off again does
    // not put it back, so SetHardDeactivator has to be called anew.
    if (world && (flags & kHardDeactivated)) world->deactivator.RemoveBody(*body);
    flags = (flags & ~kHardDeactivated) | kNeverSleeps;
  } else {
    flags &= ~kNeverSleeps;
  }
  body->SetNeverSleeps(on);
}

// --- Forces and hits -------------------------------------------------------------------

float PhysicsObject::ForceLimit() const {
  const float mass = GetMass();
  // The two branches meet at mass 80, where 80 x 6.25 = 500, so the limit does not jump. Mass 100
  // gives 625.
  float limit = mass > 80 ? mass * 6.25f : 500.0f;
  // For a player the limit is divided by the time multiplier, so half speed turns 500 into 1000.
  // The test above zero also guards the division.
  if (IsPlayer() && Engine() && Engine()->timeMultiplier > 0)
    limit = float(limit / Engine()->timeMultiplier);
  return limit;
}

void PhysicsObject::EffectForce(const Vector& force, const Vector* at) {
  KitBody* body = handle->Body();
  if (!body || body->GetMotion() != KitMotion::Dynamic) return;
  // A point far past the world's range turns a push into a spin that is
  // no finite number.
  Vector held;
  if (!Finite(force) || (at && !HoldPlace(*at, held))) return;
  const Vector* point = at ? &held : nullptr;
  const float limit = ForceLimit();
  const float magnitude = force.Length();
  WakeIfAsleep();
  if (magnitude <= limit) {
    if (point)
      body->ApplyImpulseAt(force, *point);
    else
      body->ApplyLinearImpulse(force);
    return;
  }
  // With a limit of 500, a push of 1700 applies 500 now and queues 1200, which EffectForces pays
  // as 500, 500 and 200. The total is capped at ten limits, so whatever exceeds 5000 is dropped.
  const float total = std::min(magnitude, 10 * limit);
  ForceNode node{total - limit, force / magnitude, point ? *point : Vector(0, 0, 0),
                 point != nullptr};
  if (node.hasPoint)
    body->ApplyImpulseAt(node.direction * limit, node.point);
  else
    body->ApplyLinearImpulse(node.direction * limit);
  forces.insert(forces.begin(), node);
}

void PhysicsObject::EffectForces() {
  KitBody* body = handle->Body();
  if (!body) return;
  // A body that was pinned or fixed meanwhile loses its queue, so old pushes do not strike once it
  // is dynamic again.
  if (body->GetMotion() != KitMotion::Dynamic) {
    forces.clear();
    return;
  }
  const float limit = ForceLimit();
  for (size_t i = 0; i < forces.size();) {
    ForceNode& node = forces[i];
    const float now = node.remaining <= limit ? node.remaining : limit;
    if (node.hasPoint)
      body->ApplyImpulseAt(node.direction * now, node.point);
    else
      body->ApplyLinearImpulse(node.direction * now);
    if (node.remaining <= limit) {
      // Erasing moves the next node into this place, so the index advances only in the other
      // branch.
      forces.erase(forces.begin() + long(i));
    } else {
      node.remaining -= limit;
      ++i;
    }
  }
}

void PhysicsObject::RemoveForces() { forces.clear(); }

void PhysicsObject::Hit(const Vector& at, const Vector& force) {
  KitBody* body = handle->Body();
  Vector point;
  if (!body || !HoldPlace(at, point) || !Finite(force)) return;
  const Vector before = body->GetAngularVelocity();
  if (MPPlayerController* character = CharacterController()) {
    const float knockback = world ? world->Tweaks().multiPlayerMove.knockbackMultiplier
                                  : TweakMultiPlayerMove().knockbackMultiplier;
    character->AddVelocity(Vec4(force * knockback));
  } else {
    EffectForce(force, &point);
  }
  const Vector after = body->GetAngularVelocity();
  // Turns the hit's change of spin the other way round. If the push took the spin from 0 to (0, 2,
  // 0), the body ends with (0, -2, 0). The cap below shortens the vector to 30 and keeps its axis.
  Vector spin = before - (after - before);
  const float length = spin.Length();
  if (length > kMaxHitSpin) spin = spin * (kMaxHitSpin / length);
  WakeIfAsleep();
  body->SetAngularVelocity(spin);
}

void PhysicsObject::AddRotateActor(const Vector& at, const Vector& force) {
  const KitBody* body = handle->Body();
  Vector point;
  if (!body || !HoldPlace(at, point) || !Finite(force)) return;
  const Vector c = body->GetCentreOfMassInWorld();
  // This is the y part of the torque about the centre of mass, scaled. A force of 100 along x that
  // lands 1 further in z adds 3. Hits add up here, and the body does not turn until
  // EffectRotateActor runs.
  pendingYaw += 0.03f * ((point.z - c.z) * force.x - force.z * (point.x - c.x));
}

void PhysicsObject::EffectRotateActor() {
  KitBody* body = handle->Body();
  if (!body) return;
  // About one call in eight makes a small yaw ten times larger: 3 becomes 30, while 8 becomes 80
  // and is then clamped to 50. The random number is drawn only for a small yaw, so swapping the
  // two tests would change the sequence other users of the generator see.
  if (std::fabs(pendingYaw) < 10 && EngineRand() % 8 == 0) pendingYaw *= 10;
  pendingYaw = std::clamp(pendingYaw, -50.0f, 50.0f);
  WakeIfAsleep();
  // Replaces the whole spin, so any turning about x or z stops.
  body->SetAngularVelocity(Vector(0, pendingYaw, 0));
}

// --- Monsters and small state ------------------------------------------------------

namespace {
void SetBit(uint32_t& word, uint32_t bit, bool on) { word = on ? word | bit : word & ~bit; }
}  // namespace

void PhysicsObject::SetMPMissileController(int missileKind) {
  // The old flight goes first and unconditionally, so two never drive one body. A call on an
  // object with a player controller, or without a body or world, therefore just ends the flight.
  flight.reset();
  KitBody* body = handle->Body();
  if (controller || !body || !world) return;
  flight = GetMissileFlightFactory().Create(world->GetKitWorld(), *body, size, missileKind);
}

void PhysicsObject::SetMonster(bool on) { SetBit(flags, kMonster, on); }
void PhysicsObject::SetGrenade(bool on) { SetBit(flags, kGrenade, on); }
void PhysicsObject::SetEntitySteered(bool on) { SetBit(flags, kEntitySteered, on); }
void PhysicsObject::SetFlying(bool on) { SetBit(flags, kFlying, on); }
// The flag is stored the other way round, so an object with no flags set is moved by explosions.
void PhysicsObject::IsMovedByExplosions(bool on) { SetBit(flags, kNotMovedByExplosions, !on); }

void PhysicsObject::SetMonsterVisionProperties(float distance, float second, float horizontal,
                                               float vertical) {
  // One bad value refuses all four, so the sight settings never mix old and new.
  if (!Finite(distance) || !Finite(second) || !Finite(horizontal) || !Finite(vertical)) return;
  sight[0] = distance;
  sight[1] = second;
  sight[2] = horizontal;
  sight[3] = vertical;
}

void PhysicsObject::SetMonsterMovementConst(float k, bool onFloorAlways) {
  if (!Finite(k)) return;
  monsterMoveConst = k;
  alwaysOnFloor = onFloorAlways;
}
