#pragma once
// The constraint blocks whose joints carry axes and axis limits: the hinge
// ("Hinge"), the wheel ("Carwheel") and the prismatic ("Prismatic"), on the
// conventions of HkeConstraint.h. From format version 1370 on the hinge and
// the wheel give their joint in each body's own frame (and carry the
// breakable keys); older blocks give it in world space, turned into each
// kit body's frame by where the body is placed. The prismatic's main keys
// are the same at every version.

#include "physicskit/scene/constraints/HkeConstraint.h"

class HingeConstraint final : public HkeConstraint {
 public:
  explicit HingeConstraint(FastConstraintSolver& owner) : HkeConstraint(owner) {
    MakeDefaultName(instances_);
  }
  const char* GetTypeName() const override { return "Hinge"; }
  int GetInstanceCount() const override { return instances_; }
  // RIGID_BODY_A [RIGID_BODY_B], then (1370 on) HINGE_POS_IN_A/B
  // HINGE_DIR_IN_A/B HINGE_DIR_PERP_IN_A/B and the breakable keys, or (older)
  // WORLD_HINGE_POS WORLD_HINGE_DIR; then IS_LIMITED [LIMIT_MIN_ANGLE
  // LIMIT_MAX_ANGLE LIMIT_FRICTION]. A limited block builds a limited hinge
  // (friction is read and not used), any other a plain hinge, which ignores
  // the perpendiculars.
  bool Import(HkeTokenReader& reader, HkeReport& report) override;

  bool IsLimited() const { return limited_; }

 private:
  static inline int instances_ = 1;
  bool limited_ = false;
};

class WheelConstraint final : public HkeConstraint {
 public:
  explicit WheelConstraint(FastConstraintSolver& owner) : HkeConstraint(owner) {
    MakeDefaultName(instances_);
  }
  const char* GetTypeName() const override { return "Wheel"; }
  int GetInstanceCount() const override { return instances_; }
  // [RIGID_BODY_CHASSIS] RIGID_BODY_WHEEL, then (1370 on) POINT_IN_CHASSIS
  // POINT_IN_WHEEL HINGE_IN_CHASSIS HINGE_IN_WHEEL STEERING_IN_CHASSIS
  // SUSPENSION_IN_CHASSIS and the breakable keys, or (older)
  // WORLD_CONSTRAINT_POS WORLD_SPIN_AXIS WORLD_SUSPENSION_AXIS; then
  // SUSPENSION_MIN SUSPENSION_MAX and four values read and not used
  // (SUSPENSION_FRICTION SPIN_VELOCITY SPIN_GAIN SPIN_FRICTION). Body A is
  // the chassis, body B the wheel; the kit wheel takes the wheel first. An
  // older block has no steering axis: it steers about its suspension axis.
  bool Import(HkeTokenReader& reader, HkeReport& report) override;

 private:
  static inline int instances_ = 1;
};

class PrismaticConstraint final : public HkeConstraint {
 public:
  explicit PrismaticConstraint(FastConstraintSolver& owner) : HkeConstraint(owner) {
    MakeDefaultName(instances_);
  }
  const char* GetTypeName() const override { return "Prismatic"; }
  int GetInstanceCount() const override { return instances_; }
  // [RIGID_BODY_REFERENCE] RIGID_BODY_ATTACHED B_TO_A_ROTATION
  // B_TO_A_TRANSLATION SLIDE_DIRECTION_RELATIVE_TO_A, then (1370 on) the
  // breakable keys and IS_LIMITED [LIMIT_MIN LIMIT_MAX LIMIT_FRICTION].
  // Body A is the reference, body B the attached body; the kit prismatic
  // takes the attached body first. Without limits it slides between the
  // largest float magnitudes.
  bool Import(HkeTokenReader& reader, HkeReport& report) override;

 private:
  static inline int instances_ = 1;
};
