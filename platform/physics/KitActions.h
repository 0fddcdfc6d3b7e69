#pragma once
// The kit's own actions between bodies: a spring, a linear dashpot, an
// angular dashpot and a motor. Each is a KitAction (KitWorld.h) over plain
// parameters it keeps unchanged for callers to read back; the forces come
// from the bodies' state through the KitBody interface alone, so every kit
// runs them the same way, before the step's integration.
//
// Side A is a body; side B is a body or, when null, the world's fixed
// anchor (its points are world points, its velocity zero, its rotation the
// identity). Points are given in the frame of their body's origin. The
// forces act on dynamic bodies only (KitBody's rule); a body that sleeps is
// left asleep.
//
// Create answers null (and an error report) when a value is not a finite
// number, or when both sides are the same body.

#include "platform/physics/KitWorld.h"

// Pulls (or pushes) the pivots towards restLength apart: a force of
// strength per unit of stretch plus damping per unit of the pivots' speed
// apart, along the line between them. onCompression / onExtension off: no
// force while shorter / longer than restLength.
struct KitSpringParams {
  Vector pivotA{0, 0, 0};
  Vector pivotB{0, 0, 0};
  float restLength = 0;
  float strength = 0;
  float damping = 0;
  bool onCompression = true;
  bool onExtension = true;
};

// Pulls the pivots together: strength times their separation plus damping
// times their relative velocity, as one force (no rest length).
struct KitDashpotParams {
  Vector pivotA{0, 0, 0};
  Vector pivotB{0, 0, 0};
  float strength = 0;
  float damping = 0;
};

// Turns B towards the orientation rotation in A's frame (B's rotation =
// A's rotation * rotation): a torque of strength times the angle between
// them, about the axis between them, plus damping times the relative
// angular velocity.
struct KitAngularDashpotParams {
  KitQuat rotation;
  float strength = 0;
  float damping = 0;
};

// Drives the body's spin about axis (in the body's frame, unit or zero)
// towards angularSpeed with a torque of gain times the difference.
struct KitMotorParams {
  Vector axis{1, 0, 0};
  float angularSpeed = 0;
  float gain = 0;
  bool active = true;
};

class KitSpringAction final : public KitAction {
 public:
  static KitRef<KitSpringAction> Create(KitBody& a, KitBody* b, const KitSpringParams& params);
  const KitSpringParams& GetParams() const { return params_; }
  void Apply(KitWorld& world, float dt) override;

 private:
  KitSpringAction(KitBody& a, KitBody* b, const KitSpringParams& params)
      : KitAction(&a, b), params_(params) {}
  KitSpringParams params_;
};

class KitDashpotAction final : public KitAction {
 public:
  static KitRef<KitDashpotAction> Create(KitBody& a, KitBody* b, const KitDashpotParams& params);
  const KitDashpotParams& GetParams() const { return params_; }
  void Apply(KitWorld& world, float dt) override;

 private:
  KitDashpotAction(KitBody& a, KitBody* b, const KitDashpotParams& params)
      : KitAction(&a, b), params_(params) {}
  KitDashpotParams params_;
};

class KitAngularDashpotAction final : public KitAction {
 public:
  static KitRef<KitAngularDashpotAction> Create(KitBody& a, KitBody* b,
                                                const KitAngularDashpotParams& params);
  const KitAngularDashpotParams& GetParams() const { return params_; }
  void Apply(KitWorld& world, float dt) override;

 private:
  KitAngularDashpotAction(KitBody& a, KitBody* b, const KitAngularDashpotParams& params)
      : KitAction(&a, b), params_(params) {}
  KitAngularDashpotParams params_;
};

class KitMotorAction final : public KitAction {
 public:
  static KitRef<KitMotorAction> Create(KitBody& body, const KitMotorParams& params);
  const KitMotorParams& GetParams() const { return params_; }
  void Apply(KitWorld& world, float dt) override;

 private:
  KitMotorAction(KitBody& body, const KitMotorParams& params) : KitAction(&body), params_(params) {}
  KitMotorParams params_;
};
