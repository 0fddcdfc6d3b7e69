/*
 * Holds the steps that the constraint blocks share, the readers for the ball-and-socket, stiff
 * spring, limited point-to-point and ragdoll blocks, and the table from block keyword to class. An
 * Import runs ReadOpening, then ReadBody (alone or inside ReadPivots) and the joint's keys, and
 * ends with Build, Wrap and Close, mostly through Finish. The reader's position ties the steps
 * together: keys are read in the order of the file, including those whose values are dropped.
 * Build leaves the kit constraint in the object and Wrap works on that, so it must come after.
 */
#include "physicskit/scene/constraints/HkeConstraint.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "physicskit/scene/actions/HkeConstraintSolver.h"
#include "physicskit/scene/bodies/HkeRigidBody.h"
#include "physicskit/scene/constraints/HkeAxisConstraints.h"
#include "physicskit/scene/reader/HkeKeywords.h"
#include "physicskit/scene/reader/HkeReport.h"
#include "physicskit/scene/world/HkeSubspace.h"
#include "physicskit/scene/world/HkeWorld.h"

HkeConstraint::~HkeConstraint() = default;

// The flag is set together with the wrapper and not when the file asks for one, so a wrapper the
// kit refuses leaves it alone.
void HkeConstraint::SetBreakableKitObject(KitBreakableConstraint* wrapper) {
  breakableKitObject_ = KitRef<KitBreakableConstraint>(wrapper);
  breakable_ = true;
}

KitWorld& HkeConstraint::GetKitWorld() const { return owner_.GetOwner().GetWorld().GetKitWorld(); }

KitBody* HkeConstraint::KitBodyOf(const RigidBody* body) {
  return body ? body->GetKitBody() : nullptr;
}

// Relies on ReadBody, which stores a body only if it has a kit body, so a non-null pointer needs
// no further check. Null is the world, whose frame is the identity.
KitTransform HkeConstraint::PlacementOf(const RigidBody* body) {
  return body ? body->GetKitBody()->GetTransform() : KitTransform();
}

void HkeConstraint::ReadOpening(HkeTokenReader& reader, HkeReport& report, const char* title,
                                Opening opening) {
  reader.ReadString(nameBuffer_);
  SetName(nameBuffer_);
  report.BeginSection(title, GetName().c_str());
  // Which keys stand here depends on the version: a kTau block at 1310 has TAU but no TWO_BODIED,
  // at 1325 neither, at 1330 TWO_BODIED alone. The tau value is dropped, and without its key
  // twoBodied_ keeps its value.
  if (opening == kTau && reader.GetVersion() < 1320) {
    float tau = 0;
    reader.ReadKey(hke::TAU, tau);
  }
  if (opening == kAlwaysTwoBodied || reader.GetVersion() >= 1330)
    reader.ReadKey(hke::TWO_BODIED, twoBodied_);
}

// Sets body only on success. On failure it records the loss, has the reader recover to
// END_CONSTRAINT and closes the section ReadOpening began, so the caller must return without
// calling Close.
bool HkeConstraint::ReadBody(HkeTokenReader& reader, HkeReport& report, const HkeKeyword& key,
                             RigidBody*& body, const char* message) {
  reader.ReadKey(key, nameBuffer_);
  RigidBody* found = owner_.GetOwner().FindRigidBody(nameBuffer_);
  if (found && found->GetKitBody()) {
    body = found;
    return true;
  }
  GetOwner().GetOwner().GetWorld().LeaveOut(
      "constraint", GetName(),
      "it names the body \"" + std::string(nameBuffer_) + "\", which the scene does not hold");
  char text[320];
  // The message needs exactly one %s, filled with the constraint's name; the body's name goes into
  // the LeaveOut text above. A long name is cut at the buffer's end.
  std::snprintf(text, sizeof text, message, GetName().c_str());
  HkeReportAndRecover(text, reader, hke::END_CONSTRAINT, report, false);
  report.EndSection();
  return false;
}

bool HkeConstraint::ReadPivots(HkeTokenReader& reader, HkeReport& report, const char* message,
                               Vector& pointA, Vector& pointB) {
  if (!ReadBody(reader, report, hke::RIGID_BODY_A, bodyA_, message)) return false;
  reader.ReadKey(hke::LOCAL_POINT_A, pointA);
  if (twoBodied_ && !ReadBody(reader, report, hke::RIGID_BODY_B, bodyB_, message)) return false;
  // The key is there with one body too; the point is then in world space, and AdjustPoint leaves
  // it alone for a null body.
  reader.ReadKey(hke::LOCAL_POINT_B, pointB);
  return true;
}

HkeConstraint::Breakable HkeConstraint::ReadBreakable(HkeTokenReader& reader) {
  Breakable breakable;
  if (reader.GetVersion() < 1370) return breakable;
  float unused = 0;
  reader.ReadKey(hke::IS_BREAKABLE, breakable.on);
  if (breakable.on) {
    reader.ReadKey(hke::LINEAR_STRENGTH, breakable.linearStrength);
    reader.ReadKey(hke::ANGULAR_STRENGTH, unused);
  }
  // STRENGTH and TAU are read whether or not the constraint is breakable; the two strengths above
  // only when it is.
  reader.ReadKey(hke::STRENGTH, unused);
  reader.ReadKey(hke::TAU, unused);
  return breakable;
}

void HkeConstraint::Build(const KitConstraintDesc& desc, HkeReport& report) {
  // A refusal is not passed back to the caller, so the steps that need the kit constraint test
  // GetKitObject() themselves.
  kitConstraint_ = GetKitWorld().GetKit().CreateConstraint(desc);
  if (!kitConstraint_) {
    report.AddMessage("The physics kit refused the constraint's values; it is not built.");
    GetOwner().GetOwner().GetWorld().LeaveOut("constraint", GetName(),
                                              "the physics kit refused its values");
  }
}

void HkeConstraint::Wrap(const Breakable& breakable, HkeReport& report) {
  if (!breakable.on || !GetKitObject()) return;
  char text[256];
  std::snprintf(text, sizeof text,
                "Havok 2 breakable constraint has only one tolerance value, this will be taken "
                "from the linear strength parameter: %f.",
                double(breakable.linearStrength));
  report.AddMessage(text);
  KitRef<KitBreakableConstraint> wrapper =
      GetKitWorld().GetKit().CreateBreakableConstraint(*GetKitObject());
  // If the kit makes no wrapper, the constraint stays as built, without a threshold.
  if (!wrapper) return;
  SetBreakableKitObject(wrapper.Get());
  // The kit takes the square: a linear strength of 50 gives 2500.
  wrapper->SetThresholdSquared(breakable.linearStrength * breakable.linearStrength);
}

// Close runs even when Build got nothing from the kit, so the block's end is still consumed and
// its section closed.
bool HkeConstraint::Finish(const KitConstraintDesc& desc, const Breakable& breakable,
                           HkeTokenReader& reader, HkeReport& report) {
  Build(desc, report);
  Wrap(breakable, report);
  return Close(reader, report);
}

bool HkeConstraint::Close(HkeTokenReader& reader, HkeReport& report) {
  reader.Expect(hke::END_CONSTRAINT);
  return report.EndSection();
}

bool PointToPointConstraint::Import(HkeTokenReader& reader, HkeReport& report) {
  static constexpr char kUnknown[] = "Unknown Rigidbody in Point to Point: %s";
  ReadOpening(reader, report, "POINT TO POINT CONSTRAINT", kTau);
  Vector pointA{0, 0, 0}, pointB{0, 0, 0};
  // True although nothing is built: ReadBody has reported the failure and closed the section.
  if (!ReadPivots(reader, report, kUnknown, pointA, pointB)) return true;
  const Breakable breakable = ReadBreakable(reader);
  return Finish({KitBodyOf(bodyA_), KitBodyOf(bodyB_),
                 KitBallAndSocketParams{AdjustPoint(bodyA_, pointA), AdjustPoint(bodyB_, pointB)}},
                breakable, reader, report);
}

bool StiffSpringConstraint::Import(HkeTokenReader& reader, HkeReport& report) {
  static constexpr char kUnknown[] = "Unknown Rigidbody in Stiff Spring: %s";
  ReadOpening(reader, report, "STIFF SPRING CONSTRAINT", kPlain);
  Vector pointA{0, 0, 0}, pointB{0, 0, 0};
  float length = 0;
  if (!ReadPivots(reader, report, kUnknown, pointA, pointB)) return true;
  reader.ReadKey(hke::SPRING_LENGTH, length);
  const Breakable breakable = ReadBreakable(reader);
  // The rest length is the file's, not the bodies' distance now.
  return Finish(
      {KitBodyOf(bodyA_), KitBodyOf(bodyB_),
       KitStiffSpringParams{AdjustPoint(bodyA_, pointA), AdjustPoint(bodyB_, pointB), length}},
      breakable, reader, report);
}

bool LimitedPointToPointConstraint::Import(HkeTokenReader& reader, HkeReport& report) {
  static constexpr char kUnknown[] = "Unknown Rigidbody in Point to Point: %s";
  ReadOpening(reader, report, "POINT TO POINT CONSTRAINT", kTau);
  KitTransform localA, localB;
  if (!ReadBody(reader, report, hke::RIGID_BODY_A, bodyA_, kUnknown)) return true;
  reader.ReadKey(hke::LOCAL_POS_A, localA.translation);
  reader.ReadKey(hke::LOCAL_ROT_A, localA.rotation);
  if (twoBodied_ && !ReadBody(reader, report, hke::RIGID_BODY_B, bodyB_, kUnknown)) return true;
  reader.ReadKey(hke::LOCAL_POS_B, localB.translation);
  reader.ReadKey(hke::LOCAL_ROT_B, localB.rotation);
  float limits[3][2] = {};
  const HkeKeyword* keys[3][2] = {{&hke::TWIST_MIN, &hke::TWIST_MAX},
                                  {&hke::PARALLEL_MIN, &hke::PARALLEL_MAX},
                                  {&hke::PERPENDICULAR_MIN, &hke::PERPENDICULAR_MAX}};
  for (int axis = 0; axis < 3; ++axis)
    for (int end = 0; end < 2; ++end) reader.ReadKey(*keys[axis][end], limits[axis][end]);

  // The frames in the kit bodies: the local frame first, then the body's
  // adjustment.
  const KitTransform frameA = bodyA_->GetFrameAdjustment() * localA;
  const KitTransform frameB = bodyB_ ? bodyB_->GetFrameAdjustment() * localB : localB;
  KitGenericParams generic;
  // Kept apart until the kit has accepted the constraint, so parameterHandles_ is not filled with
  // handles of a constraint that does not exist.
  int handles[7];
  handles[kPivotA] = generic.SetPivotA(frameA.translation);
  handles[kPivotB] = generic.SetPivotB(frameB.translation);
  generic.ConstrainAllLinear();
  handles[kBasisA] = generic.SetAngularBasisA(KitBasis::From(frameA.rotation));
  handles[kBasisB] = generic.SetAngularBasisB(KitBasis::From(frameB.rotation));
  // Needs kTwist and the two slots after it to be in the order of the rows of keys: twist,
  // parallel, perpendicular.
  for (int axis = 0; axis < 3; ++axis)
    handles[kTwist + axis] = generic.SetAngularLimit(axis, limits[axis][0], limits[axis][1]);
  Build({KitBodyOf(bodyA_), KitBodyOf(bodyB_), std::move(generic)}, report);
  if (GetKitObject())
    for (int i = 0; i < 7; ++i) parameterHandles_[i] = handles[i];

  // In this block the breakable keys come after the limits. Build does not touch the reader, so it
  // can run before they are read.
  const Breakable breakable = ReadBreakable(reader);
  Wrap(breakable, report);
  return Close(reader, report);
}

namespace {

// A ragdoll side's constraint space: twist axis, plane axis, pivot.
struct RagdollSide {
  Vector twist{1, 0, 0};
  Vector plane{0, 0, 1};
  Vector pivot{0, 0, 0};
};

RagdollSide ReadColumns(HkeTokenReader& reader, const HkeKeyword* const (&keys)[4]) {
  RagdollSide side;
  Vector unused{0, 0, 0};
  reader.ReadKey(*keys[0], side.twist);
  // Column 1 is read just to reach column 2; twist, plane and pivot are columns 0, 2 and 3.
  reader.ReadKey(*keys[1], unused);
  reader.ReadKey(*keys[2], side.plane);
  reader.ReadKey(*keys[3], side.pivot);
  return side;
}

// World values in a body's kit frame, by where the kit body is now.
RagdollSide SideFromWorld(const KitTransform& placement, const RagdollSide& world) {
  const KitTransform inverse = placement.Inverse();
  return {inverse.Rotate(world.twist), inverse.Rotate(world.plane), inverse.Apply(world.pivot)};
}

RagdollSide Adjusted(const RigidBody* body, const RagdollSide& side) {
  return {AdjustDirection(body, side.twist), AdjustDirection(body, side.plane),
          AdjustPoint(body, side.pivot)};
}

}  // namespace

bool RagdollConstraint::Import(HkeTokenReader& reader, HkeReport& report) {
  ReadOpening(reader, report, "RAGDOLL CONSTRAINT", kPlain);
  if (twoBodied_ && !ReadBody(reader, report, hke::RIGID_BODY_REFERENCE, bodyA_,
                              "Unknown Reference Rigidbody in Ragdoll: %s"))
    return true;
  if (!ReadBody(reader, report, hke::RIGID_BODY_ATTACHED, bodyB_,
                "Unknown Attached Rigidbody in Ragdoll: %s"))
    return true;
  const bool bodyFrames = reader.GetVersion() >= 1370;
  RagdollSide reference, attached;
  Breakable breakable;
  if (bodyFrames) {
    static constexpr const HkeKeyword* kReference[4] = {
        &hke::CS_TO_REF_TM_COL0, &hke::CS_TO_REF_TM_COL1, &hke::CS_TO_REF_TM_COL2,
        &hke::CS_TO_REF_TM_COL3};
    static constexpr const HkeKeyword* kAttached[4] = {
        &hke::CS_TO_ATT_TM_COL0, &hke::CS_TO_ATT_TM_COL1, &hke::CS_TO_ATT_TM_COL2,
        &hke::CS_TO_ATT_TM_COL3};
    reference = ReadColumns(reader, kReference);
    attached = ReadColumns(reader, kAttached);
    breakable = ReadBreakable(reader);
  } else {
    RagdollSide world;
    reader.ReadKey(hke::WORLD_PIVOT_POINT, world.pivot);
    reader.ReadKey(hke::TWIST_AXIS, world.twist);
    reader.ReadKey(hke::PLANE_AXIS, world.plane);
    // One set of world values is seen from both bodies, so the two sides coincide at the present
    // placement; a null reference keeps them as given.
    reference = SideFromWorld(PlacementOf(bodyA_), world);
    attached = SideFromWorld(PlacementOf(bodyB_), world);
  }
  KitRagdollParams params;
  reader.ReadKey(hke::TWIST_MIN, params.twistMin);
  reader.ReadKey(hke::TWIST_MAX, params.twistMax);
  float coneMin = 0, coneMax = 0;
  reader.ReadKey(hke::CONE_MIN, coneMin);
  reader.ReadKey(hke::CONE_MAX, coneMax);
  reader.ReadKey(hke::PLANE_MIN, params.planeMin);
  reader.ReadKey(hke::PLANE_MAX, params.planeMax);

  // The kit's cone is symmetric about the reference twist axis: limits that
  // are not get the axis turned to their middle.
  const float centre = (coneMax + coneMin) * 0.5f;
  // CONE_MIN -0.2 and CONE_MAX 0.6 give a centre of 0.2 and a half angle of 0.4, with the twist
  // axis turned by -0.2 about the plane axis. Limits of -0.5 and 0.5 give a centre of 0, and the
  // axis stays.
  params.coneHalfAngle = (coneMax - coneMin) * 0.5f;
  if (std::fabs(centre) > 0.001f) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "Cone limits are non symmetrical, the reference twist axis will be rotated by "
                  "(%f rads) to center the limits.",
                  double(centre));
    report.AddMessage(text);
    report.AddMessage(
        "This should not adversely affect the behavior of the constraint but explains the "
        "conversion to a single cone limit.");
    // Twist and plane share a frame here at any version, so the turn can come before the
    // adjustment. A plane axis without length gives no direction to turn about, and the twist axis
    // stays.
    const Vector about = reference.plane.GetNormalized();
    if (about.LengthSq() > 0)
      reference.twist = KitQuat::FromAxisAngle(about, -centre).Rotate(reference.twist);
  }
  // World values were turned into the kit bodies' frames already; columns
  // of the scene bodies' frames still need the adjustment.
  if (bodyFrames) {
    reference = Adjusted(bodyA_, reference);
    attached = Adjusted(bodyB_, attached);
  }
  params.pivotA = reference.pivot;
  params.pivotB = attached.pivot;
  params.planeA = reference.plane;
  params.planeB = attached.plane;
  params.twistA = reference.twist;
  params.twistB = attached.twist;
  // Unlike the wheel and the prismatic, the bodies keep their order here: the reference is the
  // kit's A and the attached body its B.
  return Finish({KitBodyOf(bodyA_), KitBodyOf(bodyB_), params}, breakable, reader, report);
}

const HkeRegistry<HkeConstraint, FastConstraintSolver>& HkeConstraintRegistry() {
  using Registry = HkeRegistry<HkeConstraint, FastConstraintSolver>;
  // Made at the first call and shared by later ones. FatPointToPoint blocks are read by the same
  // class as PointToPoint; a new constraint class needs an entry here to be found by its keyword.
  static const Registry registry{
      {hke::PointToPoint, &Registry::MakeElement<PointToPointConstraint>},
      {hke::FatPointToPoint, &Registry::MakeElement<PointToPointConstraint>},
      {hke::Ragdoll, &Registry::MakeElement<RagdollConstraint>},
      {hke::Hinge, &Registry::MakeElement<HingeConstraint>},
      {hke::Carwheel, &Registry::MakeElement<WheelConstraint>},
      {hke::LimitedPointToPoint, &Registry::MakeElement<LimitedPointToPointConstraint>},
      {hke::StiffSpring, &Registry::MakeElement<StiffSpringConstraint>},
      {hke::Prismatic, &Registry::MakeElement<PrismaticConstraint>},
  };
  return registry;
}
