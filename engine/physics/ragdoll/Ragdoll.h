#pragma once
// Ragdoll: a model's ragdoll as the rest of the engine holds it. The model
// owns one (through the layer that gives models their ragdolls) and the
// facade owns the RagdollPhysics behind it, built by Init from the model's
// ragdoll description in a physics world; every other call forwards to it
// (RagdollPhysics.h says what each does) and does nothing, or answers as a
// ragdoll without bodies, while there is none.
//
// Joints are skeleton joint indices; a joint without a body, or one outside
// the skeleton, makes a joint call do nothing (getters answer zero and leave
// their out values untouched).
//
// Main thread only.

#include <memory>

#include "core/base/DynamicArray.h"
#include "core/files/RecordPass.h"
#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "physics/ragdoll/RagdollModel.h"

class GFile;
class KitBody;
class PhysicsWorld;
class RagdollPhysics;
struct HitData;
struct RagdollData;

class Ragdoll {
 public:
  Ragdoll();
  ~Ragdoll();
  Ragdoll(const Ragdoll&) = delete;
  Ragdoll& operator=(const Ragdoll&) = delete;

  // Destroys the ragdoll built before; builds the model's from the scene's
  // description (found or loaded) in the world at the scale, its bodies in
  // the group (-1: 6), and maps the model's joints to them. False, with no
  // ragdoll, without a world or when nothing can be built. With inKitWorld
  // false the bodies await their first pose outside the kit world
  // (Animate, EnterWorld or Activate).
  bool Init(PhysicsWorld* world, const RagdollModel& model, const char* scenePath, float scale,
            int group, bool inKitWorld = true);
  // The bodies awaiting their pose enter the kit world at this one, at rest.
  void EnterWorld(const DynamicArray<Matrix>& joints);
  RagdollPhysics* Physics() const { return physics.get(); }

  // --- Life ----------------------------------------------------------------
  void Activate(const DynamicArray<Matrix>& joints, int group);
  void Deactivate();
  void Animate(const DynamicArray<Matrix>& joints);
  bool IsActive() const;
  // Whether the ragdoll simulates (Activate, a loaded state record).
  bool IsSimulating() const;
  void ForceActivate();
  void EternalFreeze();

  // --- The whole ragdoll ---------------------------------------------------
  void SetCollisionGroup(int group);
  int GetCollisionGroup() const;
  void SetMass(float total);
  void ScaleInertiaTensor(float factor);
  void SetVelocities(const Vector& linear, const Vector& angular);
  void Move(const Vector& offset);
  void SetPinned(bool on);
  bool IsPinned() const;
  // The point is not used: every free body takes its share at its centre.
  void ApplyPointImpulse(const Vector& point, const Vector& impulse);
  void SetLinearDamping(float damping);
  void SetAngularDamping(float damping);
  void SetFriction(float friction);
  void SetRestitution(float restitution);
  void SetBreakablesThreshold(float threshold);
  void SetHardDeactivator();
  void IsMovedByExplosions(bool on);
  void EnableGravity(bool on);
  void SetGravity(const Vector& gravity);
  Vector GetGravity() const;
  void EnableLineTraceCollision(bool on);
  bool CanLineTraceCollision() const;
  bool LineTrace(const Vector& from, const Vector& to, HitData& hit) const;
  // An explosion of the ragdoll's own: it pushes, and tells no script.
  void SelfExplosion(const Vector& centre, float strength, float radius);
  int GetJointFromHavokBody(const void* body) const;

  // --- One joint -----------------------------------------------------------
  bool Joint_InRagdoll(int joint) const;
  bool Joint_AreLinked(int joint, int other) const;
  void Joint_BreakConstraints(int joint);
  void Joint_Enable(int joint, bool on);
  void Joint_SetPinned(int joint, bool on);
  bool Joint_IsPinned(int joint) const;
  void Joint_SetVelocities(int joint, const Vector& linear, const Vector& angular);
  void Joint_SetVelocitiesForLinked(int joint, const Vector& linear, const Vector& angular);
  Vector Joint_GetLinearVelocity(int joint) const;
  Vector Joint_GetAngularVelocity(int joint) const;
  // The body's own place, without the joint's offset; the rotation stays.
  void Joint_SetPositionLL(int joint, const Vector& position);
  // As Joint_SetMatrix with a translation to the position.
  void Joint_SetPosition(int joint, const Vector& position);
  void Joint_GetPosition(int joint, Vector& out) const;
  void Joint_SetMatrix(int joint, const Matrix& matrix);
  // The kit's quaternion as it is (w, x, y, z = the kit's w, x, y, z).
  void Joint_SetRotation(int joint, const Quaternion& rotation);
  void Joint_GetRotation(int joint, Quaternion& out) const;
  void Joint_SetCollisionCallbacks(int joint, float messageInterval, float minSpeed,
                                   float glassBreakMass);

  // --- State --------------------------------------------------------------
  void FillRagdollData(RagdollData& data) const;
  void SetFromRagdollData(const RagdollData& data);
  // The save records (RagdollRecords.cpp); false without a ragdoll. A read
  // with RecordPass::kCheck only checks the record (RecordPass.h).
  bool SaveRagdoll(GFile* file) const;
  bool LoadRagdoll(GFile* file, RecordPass pass = RecordPass::kApply);
  bool SaveRagdollCollisionGroups(GFile* file) const;
  bool LoadRagdollCollisionGroups(GFile* file, RecordPass pass = RecordPass::kApply);

 private:
  KitBody* BodyOf(int joint) const;

  std::unique_ptr<RagdollPhysics> physics;
};
