#pragma once
// RagdollControl: what the scripts' model library (MDL) may do with a
// model's ragdoll. The ragdoll, its bodies and constraints belong to the
// physics layer, which hands this handle out through ModelLinks::Ragdoll
// for a model that has one; until that layer installs its links no model
// has a ragdoll and the library answers every ragdoll entry neutrally.
//
// Joint indices are the mesh's (depth-first); the library passes only
// indices inside the model's skeleton. Quaternions are (w, x, y, z). Bodies
// are the physics kit's, passed through the scripts as light user data.
//
// Main thread only.

#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

// What a line trace against the ragdoll's bodies hit.
struct RagdollHit {
  float distance = 0.0f;
  Vector point{0, 0, 0};
  Vector normal{0, 0, 0};
  void* body = nullptr;
  int entityId = 0;  // 0: the body has no entity
};

class RagdollControl {
 public:
  virtual ~RagdollControl() = default;

  // --- The whole ragdoll ------------------------------------------------
  virtual bool IsActive() = 0;
  virtual int GetCollisionGroup() = 0;
  virtual void SetCollisionGroup(int group) = 0;
  virtual void ApplyPointImpulse(const Vector& point, const Vector& impulse) = 0;
  virtual void SetVelocities(const Vector& linear, const Vector& angular) = 0;
  virtual void Move(const Vector& offset) = 0;
  // The joint whose body that is, -1 for a body of no joint.
  virtual int GetJointFromBody(void* body) = 0;
  virtual void SetMovedByExplosions(bool on) = 0;
  virtual void SetHardDeactivator() = 0;
  virtual void SetPinned(bool on) = 0;
  virtual bool IsPinned() = 0;
  virtual void EternalFreeze() = 0;
  virtual void SetBreakablesThreshold(float threshold) = 0;
  virtual void SetFriction(float friction) = 0;
  virtual void SetRestitution(float restitution) = 0;
  virtual void SetLinearDamping(float damping) = 0;
  virtual void SetAngularDamping(float damping) = 0;
  virtual void SetDeactivationHardness(float hardness) = 0;
  // Against the ragdoll's bodies only; false when nothing is hit.
  virtual bool LineTrace(const Vector& from, const Vector& to, RagdollHit& hit) = 0;
  virtual void SelfExplosion(const Vector& centre, float strength, float radius) = 0;

  // --- One joint ----------------------------------------------------------
  // Whether the joint owns a body.
  virtual bool JointInRagdoll(int joint) = 0;
  virtual Vector JointPosition(int joint) = 0;
  virtual Quaternion JointRotation(int joint) = 0;
  virtual void SetJointMatrix(int joint, const Matrix& matrix) = 0;
  virtual void BreakJointConstraints(int joint) = 0;
  virtual void SetJointVelocities(int joint, const Vector& linear, const Vector& angular) = 0;
  // The same for every joint linked with it.
  virtual void SetLinkedJointVelocities(int joint, const Vector& linear,
                                        const Vector& angular) = 0;
  // Placed without waking or moving what hangs from it.
  virtual void SetJointPositionLowLevel(int joint, const Vector& position) = 0;
  virtual void SetJointPosition(int joint, const Vector& position) = 0;
  virtual void SetJointRotation(int joint, const Quaternion& rotation) = 0;
  virtual Vector JointLinearVelocity(int joint) = 0;
  virtual Vector JointAngularVelocity(int joint) = 0;
  virtual void SetJointPinned(int joint, bool on) = 0;
  virtual bool IsJointPinned(int joint) = 0;
  virtual void EnableJoint(int joint, bool on) = 0;
  virtual bool JointsLinked(int joint, int other) = 0;
};
