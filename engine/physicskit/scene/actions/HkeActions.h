#pragma once
// The force actions of a subspace (BEGIN_ACTION kind ... END_ACTION), each
// building one kit action (platform/physics/KitActions.h) that acts before
// every step of the kit world:
//
//   Spring          "SPRING"          two pivots pulled towards a rest length
//   Dashpot         "LINEAR DASHPOT"  two pivots pulled together
//   AngularDashpot  "ANGULAR DASHPOT" B turned towards a rotation in A
//   Motor           "MOTOR ACTION"    one body's spin driven about an axis
//
// (the report section each block opens). Keys come in a fixed order, some
// only from a format version on:
//
//   Spring          name COLLECTION BODY_A POINT_A [HAS_TWO_BODIES (1350)]
//                   [BODY_B (two bodies)] POINT_B RESTITUTION REST_LENGTH
//                   DAMPING [ON_COMPRESSION ON_EXTENSION (140)] END_ACTION
//   Dashpot         name COLLECTION STRENGTH DAMPING TWO_BODIES BODY_A
//                   LOCAL_POINT_A, then BODY_B LOCAL_POINT_B (two bodies)
//                   or WORLD_POINT_A (one), END_ACTION
//   AngularDashpot  name COLLECTION STRENGTH DAMPING TWO_BODIES BODY_A
//                   [BODY_B (two bodies)] ROTATION END_ACTION
//   Motor           name RIGID_BODY AXIS ANGULAR_SPEED GAIN END_ACTION
//
// Bodies are named; without a second body the second side is the world's
// fixed anchor and its point a world point. Points of a body's scene frame
// go through the body's frame adjustment into its kit body's frame. What
// the kit action is built from is kept (GetParams) for the engine to read:
// a spring acts on compression and extension whatever the file says; an
// angular dashpot's kit strength is the file's DAMPING and its kit damping
// the file's STRENGTH (the exporter writes them crossed); a motor's axis is
// made unit (a zero axis stays zero).
//
// A block naming an unknown body is reported with the action's own name
// and skipped to END_ACTION; the element stays in the subspace without a
// kit action. So does one whose values the kit refuses (not finite).

#include "physicskit/scene/actions/HkeAction.h"
#include "platform/physics/KitActions.h"

class Spring final : public HkeAction {
 public:
  explicit Spring(Subspace& owner) : HkeAction(owner) { MakeDefaultName(instances_); }
  const char* GetTypeName() const override { return "Spring"; }
  int GetInstanceCount() const override { return instances_; }
  bool Import(HkeTokenReader& reader, HkeReport& report) override;
  KitAction* GetKitObject() const override { return action_.Get(); }

  const KitSpringParams& GetParams() const { return params_; }
  RigidBody* GetBodyA() const { return bodyA_; }
  RigidBody* GetBodyB() const { return bodyB_; }  // null: the fixed anchor

 private:
  static inline int instances_ = 1;
  KitRef<KitSpringAction> action_;
  RigidBody* bodyA_ = nullptr;
  RigidBody* bodyB_ = nullptr;
  KitSpringParams params_;
};

class Dashpot final : public HkeAction {
 public:
  explicit Dashpot(Subspace& owner) : HkeAction(owner) { MakeDefaultName(instances_); }
  const char* GetTypeName() const override { return "Dashpot"; }
  int GetInstanceCount() const override { return instances_; }
  bool Import(HkeTokenReader& reader, HkeReport& report) override;
  KitAction* GetKitObject() const override { return action_.Get(); }

  const KitDashpotParams& GetParams() const { return params_; }
  RigidBody* GetBodyA() const { return bodyA_; }
  RigidBody* GetBodyB() const { return bodyB_; }

 private:
  static inline int instances_ = 1;
  KitRef<KitDashpotAction> action_;
  RigidBody* bodyA_ = nullptr;
  RigidBody* bodyB_ = nullptr;
  KitDashpotParams params_;
};

class AngularDashpot final : public HkeAction {
 public:
  explicit AngularDashpot(Subspace& owner) : HkeAction(owner) { MakeDefaultName(instances_); }
  const char* GetTypeName() const override { return "AngularDashpot"; }
  int GetInstanceCount() const override { return instances_; }
  bool Import(HkeTokenReader& reader, HkeReport& report) override;
  KitAction* GetKitObject() const override { return action_.Get(); }

  const KitAngularDashpotParams& GetParams() const { return params_; }
  RigidBody* GetBodyA() const { return bodyA_; }
  RigidBody* GetBodyB() const { return bodyB_; }

 private:
  static inline int instances_ = 1;
  KitRef<KitAngularDashpotAction> action_;
  RigidBody* bodyA_ = nullptr;
  RigidBody* bodyB_ = nullptr;
  KitAngularDashpotParams params_;
};

class Motor final : public HkeAction {
 public:
  explicit Motor(Subspace& owner) : HkeAction(owner) { MakeDefaultName(instances_); }
  const char* GetTypeName() const override { return "Motor"; }
  int GetInstanceCount() const override { return instances_; }
  bool Import(HkeTokenReader& reader, HkeReport& report) override;
  KitAction* GetKitObject() const override { return action_.Get(); }

  const KitMotorParams& GetParams() const { return params_; }
  RigidBody* GetBody() const { return body_; }

 private:
  static inline int instances_ = 1;
  KitRef<KitMotorAction> action_;
  RigidBody* body_ = nullptr;
  KitMotorParams params_;
};
