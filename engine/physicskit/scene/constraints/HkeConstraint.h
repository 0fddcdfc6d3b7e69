#pragma once
// HkeConstraint: the base of the constraint elements inside a
// FastConstraintSolver block (BEGIN_CONSTRAINT kind ... END_CONSTRAINT),
// and the point-to-point, limited point-to-point, stiff-spring and ragdoll
// blocks (HkeAxisConstraints.h has the hinge, wheel and prismatic ones).
//
//   kind                 class                          type name     section
//   PointToPoint,        PointToPointConstraint         PointToPoint  POINT TO POINT CONSTRAINT
//     FatPointToPoint
//   LimitedPointToPoint  LimitedPointToPointConstraint  PointToPoint  POINT TO POINT CONSTRAINT
//   StiffSpring          StiffSpringConstraint          StiffSpring   STIFF SPRING CONSTRAINT
//   Ragdoll              RagdollConstraint              Ragdoll       RAGDOLL CONSTRAINT
//   Hinge                HingeConstraint                Hinge         HINGE CONSTRAINT
//   Carwheel             WheelConstraint                Wheel         Wheel CONSTRAINT
//   Prismatic            PrismaticConstraint            Prismatic     PRISMATIC CONSTRAINT
//
// Every block opens with the constraint's name, then (point-to-point kinds,
// format versions below 1320) TAU, then (1330 on; the prismatic at every
// version) TWO_BODIED, default true. Its keys follow in a fixed order; body
// keys name rigid bodies of the subspace. A one-bodied constraint omits the
// key of the body its class may leave out: that side is the world's fixed
// anchor, and its points and directions are world values. Points and
// directions of a body's scene frame go through that body's frame
// adjustment into its kit body's frame. From version 1370 on the breakable
// keys come where each block says:
//
//   IS_BREAKABLE bool [LINEAR_STRENGTH float ANGULAR_STRENGTH float (when
//   breakable)] STRENGTH float TAU float
//
// and a breakable constraint gets a kit wrapper whose threshold is
// LINEAR_STRENGTH squared (the only strength the kit's wrapper knows; the
// report says so). Every block ends with END_CONSTRAINT.
//
// What the element built is its kit constraint (GetKitObject), made from a
// plain description the kit keeps (KitConstraint::GetParams): the engine
// reads a constraint's values from there. A block naming an unknown body is
// reported with the constraint's own name and skipped past END_CONSTRAINT;
// a block whose values the kit refuses (a value that is not a number, an
// axis of no length) is reported. Either builds nothing, and the solver
// drops the element.

#include <memory>

#include "physicskit/scene/reader/HkeElement.h"
#include "physicskit/scene/reader/HkeRegistry.h"
#include "platform/physics/KitConstraint.h"

class FastConstraintSolver;
class KitWorld;
class PhysicsKit;
class RigidBody;

class HkeConstraint : public HkeElement {
 public:
  ~HkeConstraint() override;

  // The kit constraint the block built, or null.
  KitConstraint* GetKitObject() const { return kitConstraint_.Get(); }
  KitBreakableConstraint* GetBreakableKitObject() const { return breakableKitObject_.Get(); }
  // Keeps the wrapper (one reference) and makes the constraint breakable.
  void SetBreakableKitObject(KitBreakableConstraint* wrapper);
  bool IsBreakable() const { return breakable_ && breakableKitObject_; }
  // Tells the two classes of type name "PointToPoint" apart.
  bool IsLimitedPointToPoint() const { return limitedPointToPoint_; }

  FastConstraintSolver& GetOwner() const { return owner_; }
  // The elements of the class's two body roles; null for the fixed anchor.
  RigidBody* GetBodyA() const { return bodyA_; }
  RigidBody* GetBodyB() const { return bodyB_; }

 protected:
  explicit HkeConstraint(FastConstraintSolver& owner, bool limitedPointToPoint = false)
      : owner_(owner), limitedPointToPoint_(limitedPointToPoint) {}

  struct Breakable {
    bool on = false;
    float linearStrength = 0;
  };
  enum Opening { kPlain, kTau, kAlwaysTwoBodied };

  // The name, the report section, TAU and TWO_BODIED as opening says.
  void ReadOpening(HkeTokenReader& reader, HkeReport& report, const char* title, Opening opening);
  // The key and a body name. False when no body of that name has a kit
  // body: the block is then abandoned (message with the constraint's name,
  // skip past END_CONSTRAINT, section closed).
  bool ReadBody(HkeTokenReader& reader, HkeReport& report, const HkeKeyword& key, RigidBody*& body,
                const char* message);
  // RIGID_BODY_A LOCAL_POINT_A [RIGID_BODY_B] LOCAL_POINT_B; false when
  // the block was abandoned (ReadBody).
  bool ReadPivots(HkeTokenReader& reader, HkeReport& report, const char* message, Vector& pointA,
                  Vector& pointB);
  // The breakable keys (nothing below version 1370).
  Breakable ReadBreakable(HkeTokenReader& reader);
  // Asks the kit for the constraint; reports a refusal.
  void Build(const KitConstraintDesc& desc, HkeReport& report);
  // The breakable wrapper over the built constraint, when asked for.
  void Wrap(const Breakable& breakable, HkeReport& report);
  // END_CONSTRAINT and the section's end.
  bool Close(HkeTokenReader& reader, HkeReport& report);
  // Build, Wrap and Close.
  bool Finish(const KitConstraintDesc& desc, const Breakable& breakable, HkeTokenReader& reader,
              HkeReport& report);

  KitWorld& GetKitWorld() const;
  // The kit body of a role, null for the fixed anchor.
  static KitBody* KitBodyOf(const RigidBody* body);
  // A kit body's current placement, the identity for the fixed anchor: what
  // turns the world values of older formats into body values.
  static KitTransform PlacementOf(const RigidBody* body);

  bool twoBodied_ = true;
  RigidBody* bodyA_ = nullptr;
  RigidBody* bodyB_ = nullptr;
  KitRef<KitConstraint> kitConstraint_;

 private:
  FastConstraintSolver& owner_;
  const bool limitedPointToPoint_;
  bool breakable_ = false;
  KitRef<KitBreakableConstraint> breakableKitObject_;
};

class PointToPointConstraint final : public HkeConstraint {
 public:
  explicit PointToPointConstraint(FastConstraintSolver& owner) : HkeConstraint(owner) {
    MakeDefaultName(instances_);
  }
  const char* GetTypeName() const override { return "PointToPoint"; }
  int GetInstanceCount() const override { return instances_; }
  // RIGID_BODY_A LOCAL_POINT_A [RIGID_BODY_B] LOCAL_POINT_B, breakable keys:
  // a ball-and-socket.
  bool Import(HkeTokenReader& reader, HkeReport& report) override;

 private:
  static inline int instances_ = 1;
};

class LimitedPointToPointConstraint final : public HkeConstraint {
 public:
  // The parameter handles, in the order of parameterHandles.
  enum Parameter { kPivotA, kPivotB, kBasisA, kBasisB, kTwist, kParallel, kPerpendicular };

  explicit LimitedPointToPointConstraint(FastConstraintSolver& owner) : HkeConstraint(owner, true) {
    MakeDefaultName(instances_);
  }
  const char* GetTypeName() const override { return "PointToPoint"; }
  int GetInstanceCount() const override { return instances_; }
  // RIGID_BODY_A LOCAL_POS_A LOCAL_ROT_A [RIGID_BODY_B] LOCAL_POS_B
  // LOCAL_ROT_B TWIST_MIN/MAX PARALLEL_MIN/MAX PERPENDICULAR_MIN/MAX, then the
  // breakable keys: a generic constraint with the linear degrees locked and
  // the three angular limits on the frames' axes.
  bool Import(HkeTokenReader& reader, HkeReport& report) override;

  // Each the handle of its parameter in the kit's generic description
  // (KitGenericParams::GetParameter); -1 until the constraint is built.
  const int* GetParameterHandles() const { return parameterHandles_; }

 private:
  static inline int instances_ = 1;
  int parameterHandles_[7] = {-1, -1, -1, -1, -1, -1, -1};
};

class StiffSpringConstraint final : public HkeConstraint {
 public:
  explicit StiffSpringConstraint(FastConstraintSolver& owner) : HkeConstraint(owner) {
    MakeDefaultName(instances_);
  }
  const char* GetTypeName() const override { return "StiffSpring"; }
  int GetInstanceCount() const override { return instances_; }
  // RIGID_BODY_A LOCAL_POINT_A [RIGID_BODY_B] LOCAL_POINT_B SPRING_LENGTH,
  // breakable keys: the pivots held SPRING_LENGTH apart.
  bool Import(HkeTokenReader& reader, HkeReport& report) override;

 private:
  static inline int instances_ = 1;
};

class RagdollConstraint final : public HkeConstraint {
 public:
  explicit RagdollConstraint(FastConstraintSolver& owner) : HkeConstraint(owner) {
    MakeDefaultName(instances_);
  }
  const char* GetTypeName() const override { return "Ragdoll"; }
  int GetInstanceCount() const override { return instances_; }
  // [RIGID_BODY_REFERENCE] RIGID_BODY_ATTACHED, then (1370 on) the columns
  // CS_TO_REF_TM_COL0-3 and CS_TO_ATT_TM_COL0-3 (twist axis, unused, plane
  // axis, pivot) and the breakable keys, or (older) WORLD_PIVOT_POINT
  // TWIST_AXIS PLANE_AXIS; then TWIST_MIN/MAX CONE_MIN/MAX PLANE_MIN/MAX.
  // Asymmetric cone limits turn the reference twist axis to centre them.
  bool Import(HkeTokenReader& reader, HkeReport& report) override;

 private:
  static inline int instances_ = 1;
};

// The constraint classes, by kind keyword: point-to-point, ragdoll, hinge,
// wheel, limited point-to-point, stiff spring, prismatic.
const HkeRegistry<HkeConstraint, FastConstraintSolver>& HkeConstraintRegistry();
