/*
 * Stands between the engine and a model's RagdollPhysics. Init builds that object and the joint
 * map used to find bodies, so it has to succeed before the other calls can have an effect. Calls
 * on the whole ragdoll are passed on once physics is non-null, several of them after dropping
 * non-finite input. Some joint calls instead fetch the kit body through BodyOf and read or change
 * it directly; their setters wake a sleeping body first, except pinning, which changes just the
 * motion type.
 */
#include "physics/ragdoll/Ragdoll.h"

#include <cmath>

#include "core/math/Finite.h"
#include "physics/collide/RayCollectors.h"
#include "physics/ragdoll/RagdollPhysics.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "render/model/AnimatedMesh.h"

namespace {

void Wake(KitBody& body) {
  if (body.GetWorld() && !body.IsActive()) body.Activate();
}

}  // namespace

Ragdoll::Ragdoll() = default;
// The header only forward-declares RagdollPhysics, and unique_ptr needs the complete type to
// delete it, so the destructor has to be defined here.
Ragdoll::~Ragdoll() = default;

bool Ragdoll::Init(PhysicsWorld* world, const RagdollModel& model, const char* scenePath,
                   float scale, int group, bool inKitWorld) {
  // A pointer taken from Physics() earlier dangles from here on, even when Init then fails on a
  // null world or path.
  physics.reset();
  if (!world || !scenePath) return false;
  physics = world->Impl().CreateRagdoll(model, scenePath, scale, group, inKitWorld);
  if (!physics) return false;
  const int jointCount = model.joints ? model.joints->JointCount()
                         : model.mesh ? model.mesh->skeleton.JointCount()
                                      : 0;
  physics->BuildJointToBody(jointCount);
  return true;
}

// The pointer is borrowed: the RagdollBody entry holds the reference, so use it at once and do not
// keep it across Init.
KitBody* Ragdoll::BodyOf(int joint) const {
  const RagdollBody* body = physics ? physics->BodyOfJoint(joint) : nullptr;
  return body ? body->body.Get() : nullptr;
}

// --- Life --------------------------------------------------------------------------------

void Ragdoll::Activate(const DynamicArray<Matrix>& joints, int group) {
  if (physics) physics->Activate(joints, group);
}
void Ragdoll::Deactivate() {
  if (physics) physics->Deactivate();
}
void Ragdoll::Animate(const DynamicArray<Matrix>& joints) {
  if (physics) physics->Animate(joints);
}
void Ragdoll::EnterWorld(const DynamicArray<Matrix>& joints) {
  if (physics) physics->EnterWorld(joints);
}
bool Ragdoll::IsActive() const { return physics && physics->IsActive(); }
// Tests the kActive flag directly, while IsActive asks the physics object's own method; do not
// treat the two as interchangeable.
bool Ragdoll::IsSimulating() const { return physics && (physics->flags & RagdollPhysics::kActive); }
void Ragdoll::ForceActivate() {
  if (physics) physics->ForceActivate();
}
void Ragdoll::EternalFreeze() {
  if (physics) physics->EternalFreeze();
}

// --- The whole ragdoll -----------------------------------------------------------------

void Ragdoll::SetCollisionGroup(int group) {
  if (physics) physics->SetCollisionGroup(group);
}
int Ragdoll::GetCollisionGroup() const {
  return physics ? physics->GetCollisionGroup() : RagdollPhysics::kRememberedGroup;
}
void Ragdoll::SetMass(float total) {
  if (physics) physics->SetMass(total);
}
void Ragdoll::ScaleInertiaTensor(float factor) {
  if (physics) physics->ScaleInertiaTensor(factor);
}
void Ragdoll::SetVelocities(const Vector& linear, const Vector& angular) {
  if (physics && Finite(linear) && Finite(angular)) physics->SetVelocities(linear, angular);
}
void Ragdoll::Move(const Vector& offset) {
  if (physics && Finite(offset)) physics->Move(offset);
}
void Ragdoll::SetPinned(bool on) {
  if (physics) physics->SetPinned(on);
}
bool Ragdoll::IsPinned() const { return physics && physics->IsPinned(); }
void Ragdoll::ApplyPointImpulse(const Vector&, const Vector& impulse) {
  if (physics && Finite(impulse)) physics->ApplyPointImpulse(impulse);
}
// NaN is dropped but an infinite damping is passed on, and SetBreakablesThreshold does the same;
// friction and restitution must be finite.
void Ragdoll::SetLinearDamping(float damping) {
  if (physics && !std::isnan(damping)) physics->SetLinearDamping(damping);
}
void Ragdoll::SetAngularDamping(float damping) {
  if (physics && !std::isnan(damping)) physics->SetAngularDamping(damping);
}
void Ragdoll::SetFriction(float friction) {
  if (physics && std::isfinite(friction)) physics->SetFriction(friction);
}
void Ragdoll::SetRestitution(float restitution) {
  if (physics && std::isfinite(restitution)) physics->SetRestitution(restitution);
}
void Ragdoll::SetBreakablesThreshold(float threshold) {
  if (physics && !std::isnan(threshold)) physics->SetBreakablesThreshold(threshold);
}
void Ragdoll::SetHardDeactivator() {
  if (physics) physics->SetHardDeactivator();
}
void Ragdoll::IsMovedByExplosions(bool on) {
  if (physics) physics->SetMovedByExplosions(on);
}
void Ragdoll::EnableGravity(bool on) {
  if (physics) physics->EnableGravity(on);
}
void Ragdoll::SetGravity(const Vector& gravity) {
  if (physics) physics->SetGravity(gravity);
}
Vector Ragdoll::GetGravity() const { return physics ? physics->GetGravity() : Vector(0, 0, 0); }
void Ragdoll::EnableLineTraceCollision(bool on) {
  if (physics) physics->EnableLineTraceCollision(on);
}
// Answers true without a ragdoll, unlike IsActive or IsPinned, though LineTrace then still reports
// no hit.
bool Ragdoll::CanLineTraceCollision() const { return !physics || physics->CanLineTraceCollision(); }
bool Ragdoll::LineTrace(const Vector& from, const Vector& to, HitData& hit) const {
  return physics && physics->LineTrace(from, to, hit);
}
void Ragdoll::SelfExplosion(const Vector& centre, float strength, float radius) {
  if (physics) physics->Explode(centre, strength, radius, 0, false);
}
// Joint 0 is a valid index, so callers must test for a negative result, not for zero.
int Ragdoll::GetJointFromHavokBody(const void* body) const {
  return physics ? physics->GetJointFromBody(body) : -1;
}

// --- One joint ---------------------------------------------------------------------------

bool Ragdoll::Joint_InRagdoll(int joint) const { return BodyOf(joint) != nullptr; }
// Without a ragdoll a joint is linked to itself alone: 3 and 3 give true, 3 and 4 give false.
bool Ragdoll::Joint_AreLinked(int joint, int other) const {
  return physics ? physics->JointsLinked(joint, other) : joint == other;
}
void Ragdoll::Joint_BreakConstraints(int joint) {
  if (physics) physics->BreakJointConstraints(joint);
}
void Ragdoll::Joint_Enable(int joint, bool on) {
  if (physics) physics->EnableJoint(joint, on);
}
// A fixed body keeps its motion type whether on is true or false; without the test, unpinning
// would turn it dynamic and let it move.
void Ragdoll::Joint_SetPinned(int joint, bool on) {
  KitBody* body = BodyOf(joint);
  if (body && body->GetMotion() != KitMotion::Fixed)
    body->SetMotion(on ? KitMotion::Keyframed : KitMotion::Dynamic);
}
bool Ragdoll::Joint_IsPinned(int joint) const {
  const KitBody* body = BodyOf(joint);
  return body && body->GetMotion() == KitMotion::Keyframed;
}
// The finite test comes before Wake, so one bad vector leaves the body asleep and both its
// velocities unchanged.
void Ragdoll::Joint_SetVelocities(int joint, const Vector& linear, const Vector& angular) {
  KitBody* body = BodyOf(joint);
  if (!body || !Finite(linear) || !Finite(angular)) return;
  Wake(*body);
  body->SetLinearVelocity(RagdollPhysics::HeldSpeed(linear));
  body->SetAngularVelocity(RagdollPhysics::HeldSpeed(angular));
}
void Ragdoll::Joint_SetVelocitiesForLinked(int joint, const Vector& linear, const Vector& angular) {
  if (physics && Finite(linear) && Finite(angular))
    physics->SetLinkedVelocities(joint, linear, angular);
}
Vector Ragdoll::Joint_GetLinearVelocity(int joint) const {
  const KitBody* body = BodyOf(joint);
  return body ? body->GetLinearVelocity() : Vector(0, 0, 0);
}
Vector Ragdoll::Joint_GetAngularVelocity(int joint) const {
  const KitBody* body = BodyOf(joint);
  return body ? body->GetAngularVelocity() : Vector(0, 0, 0);
}
void Ragdoll::Joint_SetPositionLL(int joint, const Vector& position) {
  KitBody* body = BodyOf(joint);
  if (!body || !Finite(position)) return;
  Wake(*body);
  // A fixed body can be placed while it is outside a world, but not once it is in one.
  if (body->GetMotion() == KitMotion::Fixed && body->GetWorld()) return;
  body->SetPosition(RagdollPhysics::HeldPlace(position));
}
// Starting from the identity means the joint is also asked to take an unrotated pose;
// Joint_SetPositionLL is the call that keeps the body's rotation.
void Ragdoll::Joint_SetPosition(int joint, const Vector& position) {
  Matrix m = GIdentityMatrix;
  m.Translation(position);
  Joint_SetMatrix(joint, m);
}
// Reads the body's own position, without the joint offset, so it is the counterpart of
// Joint_SetPositionLL and not of Joint_SetPosition.
void Ragdoll::Joint_GetPosition(int joint, Vector& out) const {
  if (const KitBody* body = BodyOf(joint)) out = body->GetPosition();
}
void Ragdoll::Joint_SetMatrix(int joint, const Matrix& matrix) {
  if (physics) physics->SetJointMatrix(joint, matrix);
}
void Ragdoll::Joint_SetRotation(int joint, const Quaternion& q) {
  KitBody* body = BodyOf(joint);
  if (!body || !Finite(q)) return;
  Wake(*body);
  if (body->GetMotion() == KitMotion::Fixed && body->GetWorld()) return;
  // KitQuat takes w last and Quaternion takes it first, and a mix-up would still compile. No
  // rotation is (0, 0, 0, 1) here and (1, 0, 0, 0) in Joint_GetRotation.
  body->SetRotation(KitQuat(q.x, q.y, q.z, q.w));
}
void Ragdoll::Joint_GetRotation(int joint, Quaternion& out) const {
  if (const KitBody* body = BodyOf(joint)) {
    const KitQuat r = body->GetRotation();
    out = Quaternion(r.w, r.x, r.y, r.z);
  }
}
void Ragdoll::Joint_SetCollisionCallbacks(int joint, float messageInterval, float minSpeed,
                                          float glassBreakMass) {
  if (physics)
    physics->SetJointCollisionCallbacks(joint, messageInterval, minSpeed, glassBreakMass);
}

// --- State ------------------------------------------------------------------------------

void Ragdoll::FillRagdollData(RagdollData& data) const {
  // Without a ragdoll, data keeps whatever the caller put in it, so it should hold sensible values
  // before the call.
  if (physics) physics->FillRagdollData(data);
}
void Ragdoll::SetFromRagdollData(const RagdollData& data) {
  if (physics) physics->SetFromRagdollData(data);
}
bool Ragdoll::SaveRagdoll(GFile* file) const { return physics && physics->SaveRagdoll(file); }
// Needs a successful Init first: the record is loaded into the ragdoll already there, and without
// one this returns false with nothing read from the file.
bool Ragdoll::LoadRagdoll(GFile* file, RecordPass pass) {
  return physics && physics->LoadRagdoll(file, pass);
}
bool Ragdoll::SaveRagdollCollisionGroups(GFile* file) const {
  return physics && physics->SaveCollisionGroups(file);
}
bool Ragdoll::LoadRagdollCollisionGroups(GFile* file, RecordPass pass) {
  return physics && physics->LoadCollisionGroups(file, pass);
}
