#pragma once
// The engine's actions: per-step behaviour of one body that the kit does not
// have. The kit runs an action once per step while it is in a world, before
// the step's collision detection and integration (KitAction), so what an
// action sets acts in that same step.
//
// Kinds (at most one of each per body, HavokBody.h):
//   0 gravity            the body falls with its own gravity: a force of
//                        -correction x mass, correction = world gravity minus
//                        the wanted one (keyframed bodies: nothing)
//   1 speed damping      a speed at or above maxSpeed is clamped to it; one at
//                        or above dampingSpeed is multiplied by 1 - damping
//   2 linear movement    keeps the body on the line through referencePoint
//                        along direction: beyond 0.005 off it in some axis, a
//                        soft action pulls (velocity +15 x offset per step),
//                        a hard one puts the body on the line
//   3 maintain position  velocity += strength x (target - position) per step
//   4 maintain velocity  velocity += strength x (target - velocity) per step
//   5 maintain spin      angular impulse strength x mass x (target - spin)
//   7 transporter        carries the movable bodies touching it towards its
//                        target velocity (not players, fixed, keyframed or
//                        entity-less bodies); monsters get half the target
//                        added once; ragdolls are pushed
// A body without mass (fixed, keyframed) gets no impulse or force; the
// velocity and position writes (damping, linear movement, transporter)
// still apply. Every action wakes its body when it acts on it.

#include <cstdint>

#include "core/math/Vector.h"
#include "platform/physics/KitWorld.h"

enum class ActionKind : uint8_t {
  Gravity = 0,
  SpeedDamping = 1,
  LinearMovement = 2,
  MaintainPosition = 3,
  MaintainVelocity = 4,
  MaintainAngularVelocity = 5,
  Transporter = 7,
};

// True for the kinds above (6 is none).
bool IsActionKind(int kind);

class PhysicsAction : public KitAction {
 public:
  virtual ActionKind GetKind() const = 0;
  KitBody& Body() const { return *GetBody(0); }

 protected:
  explicit PhysicsAction(KitBody& body) : KitAction(&body) {}
};

class GravityAction final : public PhysicsAction {
 public:
  GravityAction(KitBody& body, const Vector& correction) : PhysicsAction(body), correction(correction) {}
  ActionKind GetKind() const override { return ActionKind::Gravity; }
  void Apply(KitWorld& world, float dt) override;
  Vector correction;
};

class SpeedDampingAction final : public PhysicsAction {
 public:
  SpeedDampingAction(KitBody& body, float maxSpeed, float dampingSpeed, float damping)
      : PhysicsAction(body), maxSpeed(maxSpeed), dampingSpeed(dampingSpeed), damping(damping) {}
  ActionKind GetKind() const override { return ActionKind::SpeedDamping; }
  void Apply(KitWorld& world, float dt) override;
  float maxSpeed, dampingSpeed, damping;
};

class LinearMovementAction final : public PhysicsAction {
 public:
  // The direction is made unit length (a zero one stays zero); the line
  // goes through the body's position now.
  LinearMovementAction(KitBody& body, const Vector& direction, bool soft);
  ActionKind GetKind() const override { return ActionKind::LinearMovement; }
  void Apply(KitWorld& world, float dt) override;
  // As the constructor: normalised, through the body's position now.
  void SetDirection(const Vector& direction);
  // Stored as given (a save record's values).
  void SetState(const Vector& direction, const Vector& referencePoint, bool soft);
  Vector direction;
  Vector referencePoint;
  bool soft;
};

// Kinds 3, 4, 5 and 7: a target vector and a strength.
class TargetAction : public PhysicsAction {
 public:
  void Set(const Vector& newTarget, float newStrength) {
    target = newTarget;
    strength = newStrength;
  }
  Vector target;
  float strength;

 protected:
  TargetAction(KitBody& body, const Vector& target, float strength)
      : PhysicsAction(body), target(target), strength(strength) {}
};

class MaintainPositionAction final : public TargetAction {
 public:
  MaintainPositionAction(KitBody& body, const Vector& target, float strength)
      : TargetAction(body, target, strength) {}
  ActionKind GetKind() const override { return ActionKind::MaintainPosition; }
  void Apply(KitWorld& world, float dt) override;
};

class MaintainVelocityAction final : public TargetAction {
 public:
  MaintainVelocityAction(KitBody& body, const Vector& target, float strength)
      : TargetAction(body, target, strength) {}
  ActionKind GetKind() const override { return ActionKind::MaintainVelocity; }
  void Apply(KitWorld& world, float dt) override;
};

class MaintainAngularVelocityAction final : public TargetAction {
 public:
  MaintainAngularVelocityAction(KitBody& body, const Vector& target, float strength)
      : TargetAction(body, target, strength) {}
  ActionKind GetKind() const override { return ActionKind::MaintainAngularVelocity; }
  void Apply(KitWorld& world, float dt) override;
};

class TransporterAction final : public TargetAction {
 public:
  TransporterAction(KitBody& body, const Vector& target, float strength)
      : TargetAction(body, target, strength) {}
  ActionKind GetKind() const override { return ActionKind::Transporter; }
  void Apply(KitWorld& world, float dt) override;
};

// Makes an action of the kind with its stored values cleared (null for a
// kind that is none); the loader then sets them.
KitRef<PhysicsAction> MakeAction(ActionKind kind, KitBody& body);

// Wakes a body that sleeps in a world.
void WakeBody(KitBody& body);
