/*
 * Turns an imported physics scene into a plain ragdoll description, then lays the settings'
 * numbers over its bodies. ReadRagdollScene reads the bodies first and keeps a parallel list of
 * their kit pointers, which the constraint and action passes use to turn kit bodies into indices.
 * A bad body refuses the whole scene, while a constraint or action that cannot be used is just
 * skipped. ApplyRagdollSettings looks up its sections by body name, so it has an effect only on a
 * description whose bodies are already filled.
 */
#include "physics/ragdoll/RagdollDescription.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/objects/ConfigFile.h"
#include "physicskit/scene/actions/HkeAction.h"
#include "physicskit/scene/actions/HkeActions.h"
#include "physicskit/scene/bodies/HkeGeometry.h"
#include "physicskit/scene/bodies/HkePrimitive.h"
#include "physicskit/scene/bodies/HkeRigidBody.h"
#include "physicskit/scene/constraints/HkeConstraint.h"
#include "physicskit/scene/world/HkeWorld.h"

namespace {

// The index of the kit body in the list, -1 when it is none of them.
int32_t IndexOf(const std::vector<const KitBody*>& bodies, const KitBody* body) {
  // No body on that side of a joint or action gives the same -1 as a body outside the list.
  if (!body) return -1;
  for (size_t i = 0; i < bodies.size(); ++i)
    if (bodies[i] == body) return int32_t(i);
  return -1;
}

// Fills the body from the scene body; false, with the reason, when it
// cannot be a ragdoll body.
bool ReadBody(const RigidBody& scene, const RagdollJointTest& isJoint, RagdollBodyDesc& body,
              std::string& error) {
  const KitBody& kitBody = *scene.GetKitBody();
  body.name = scene.GetName();
  const bool fixed = kitBody.GetMotion() == KitMotion::Fixed;
  // Either sign is enough. A movable kit body whose name contains "fixed" gets the flag too, but
  // keeps the mass worked out below from its inverse mass.
  if (fixed || body.name.find("fixed") != std::string::npos) body.flags |= RagdollBodyDesc::kFixed;
  if (body.name.find("getmass") != std::string::npos) body.flags |= RagdollBodyDesc::kGetMass;
  // The name must be a joint because it is what ties a body to the skeleton. The test runs before
  // the geometry is looked at, so this reason wins when both are wrong.
  if (!isJoint(body.name.c_str())) {
    error = "body \"" + body.name + "\" is no joint of the skeleton";
    return false;
  }
  const auto& primitives = scene.GetPrimitives();
  // Only the first primitive counts. An empty list, another primitive class and a missing geometry
  // all end as a null geometry and share one error.
  const auto* geometric =
      primitives.empty() ? nullptr : dynamic_cast<const GeometricPrimitive*>(primitives[0].get());
  const Geometry* geometry = geometric ? geometric->GetGeometry() : nullptr;
  if (!geometry) {
    error = "body \"" + body.name + "\" has no geometry as its first primitive";
    return false;
  }
  body.hullPoints.assign(geometry->GetVertices().begin(), geometry->GetVertices().end());
  // A fixed (or keyframed) kit body answers an inverse mass of 0.
  const float inverseMass = kitBody.GetInverseMass();
  // The test keeps 0 from being divided by: an inverse mass of 0.25 gives 4, an inverse mass of 0
  // gives 0.
  body.mass = inverseMass > 0 ? 1 / inverseMass : 0;
  const KitTransform placement = kitBody.GetTransform();
  body.position = placement.translation;
  body.transform = MatrixOfPlacement(placement);
  return true;
}

// The limited point-to-point joint's values through its parameter handles.
bool ReadLimited(const LimitedPointToPointConstraint& scene, const KitGenericParams& generic,
                 RagdollLimitedParams& out) {
  const int* handles = scene.GetParameterHandles();
  // Copies one parameter only when its length is exactly the expected one, so memcpy neither reads
  // past the span nor leaves part of the target unset.
  const auto copy = [&](int which, float* to, size_t count) {
    const std::span<const float> values = generic.GetParameter(handles[which]);
    if (values.size() != count) return false;
    std::memcpy(to, values.data(), count * sizeof(float));
    return true;
  };
  float basisA[9], basisB[9];
  // Stops at the first parameter that does not fit. The output may then be half filled, which is
  // harmless because ReadConstraints drops that constraint.
  if (!copy(LimitedPointToPointConstraint::kPivotA, out.pivotA, 3) ||
      !copy(LimitedPointToPointConstraint::kPivotB, out.pivotB, 3) ||
      !copy(LimitedPointToPointConstraint::kBasisA, basisA, 9) ||
      !copy(LimitedPointToPointConstraint::kBasisB, basisB, 9) ||
      !copy(LimitedPointToPointConstraint::kTwist, out.twist, 2) ||
      !copy(LimitedPointToPointConstraint::kParallel, out.parallel, 2) ||
      !copy(LimitedPointToPointConstraint::kPerpendicular, out.perpendicular, 2))
    return false;
  // The kit gives the bases column by column; the description keeps rows.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // Swaps row and column: for r = 0, c = 1 the entry out[1] comes from kit entry 3, the first
      // component of the second column.
      out.basisA[r * 3 + c] = basisA[c * 3 + r];
      out.basisB[r * 3 + c] = basisB[c * 3 + r];
    }
  return true;
}

template <class Params>
bool Holds(const KitConstraint& joint) {
  return std::holds_alternative<Params>(joint.GetParams());
}

// The kind of a scene constraint by its type name (and, for the two type
// names with two classes, by which one it is); None for any other type, or
// when the kit joint is not of the kind the type name promises.
RagdollConstraintKind KindOf(const HkeConstraint& scene, const KitConstraint& joint) {
  using Kind = RagdollConstraintKind;
  const std::string_view type = scene.GetTypeName();
  if (type == "Ragdoll") return Holds<KitRagdollParams>(joint) ? Kind::Ragdoll : Kind::None;
  // Two joint classes share this type name, so the parameter type held by the kit joint decides
  // between limited and plain.
  if (type == "Hinge") {
    if (Holds<KitLimitedHingeParams>(joint)) return Kind::LimitedHinge;
    return Holds<KitHingeParams>(joint) ? Kind::Hinge : Kind::None;
  }
  if (type == "PointToPoint") {
    if (scene.IsLimitedPointToPoint())
      return Holds<KitGenericParams>(joint) ? Kind::LimitedPointToPoint : Kind::None;
    return Holds<KitBallAndSocketParams>(joint) ? Kind::PointToPoint : Kind::None;
  }
  if (type == "StiffSpring")
    return Holds<KitStiffSpringParams>(joint) ? Kind::StiffSpring : Kind::None;
  if (type == "Prismatic") return Holds<KitPrismaticParams>(joint) ? Kind::Prismatic : Kind::None;
  if (type == "Wheel") return Holds<KitWheelParams>(joint) ? Kind::Wheel : Kind::None;
  return Kind::None;
}

// Appends the usable constraints in scene order. Skipped ones leave no gap, so a position in the
// output need not equal the scene's constraint index.
void ReadConstraints(const HkeWorld& scene, const std::vector<const KitBody*>& bodies,
                     std::vector<RagdollConstraintDesc>& out) {
  for (int i = 0; i < scene.CountConstraints(); ++i) {
    const HkeConstraint& element = *scene.GetConstraint(i);
    const KitConstraint* joint = element.GetKitObject();
    if (!joint) continue;
    RagdollConstraintDesc constraint;
    constraint.kind = KindOf(element, *joint);
    if (constraint.kind == RagdollConstraintKind::None) continue;
    // The side order is kept: pivot and basis A belong to body 0 of the joint, B to body 1.
    // Swapping the indices alone would attach the values to the wrong bodies.
    constraint.bodyA = IndexOf(bodies, joint->GetBody(0));
    constraint.bodyB = IndexOf(bodies, joint->GetBody(1));
    constraint.breakable = element.IsBreakable();
    constraint.name = element.GetName();
    if (constraint.kind == RagdollConstraintKind::LimitedPointToPoint) {
      const auto* limited = dynamic_cast<const LimitedPointToPointConstraint*>(&element);
      const auto* generic = joint->GetParamsOf<KitGenericParams>();
      if (!limited || !generic || !ReadLimited(*limited, *generic, constraint.limitedParams))
        continue;
    } else {
      constraint.params = joint->GetParams();
    }
    // The wrapper is asked for only when the element is breakable. It holds the threshold squared,
    // so 2500 there becomes 50 here.
    if (constraint.breakable)
      constraint.breakThreshold = std::sqrt(element.GetBreakableKitObject()->GetThresholdSquared());
    out.push_back(std::move(constraint));
  }
}

void ReadActions(const HkeWorld& scene, const std::vector<const KitBody*>& bodies,
                 std::vector<RagdollActionDesc>& out) {
  for (int i = 0; i < scene.CountActions(); ++i) {
    const HkeAction& element = *scene.GetAction(i);
    const KitAction* kitAction = element.GetKitObject();
    if (!kitAction) continue;
    RagdollActionDesc action;
    action.bodyA = IndexOf(bodies, kitAction->GetBody(0));
    const bool twoBodies = kitAction->GetBody(1) != nullptr;
    // With no second body, bodyB is -1 and the branches below leave pointB at zero instead of
    // copying the kit's pivotB.
    action.bodyB = twoBodies ? IndexOf(bodies, kitAction->GetBody(1)) : -1;
    action.name = element.GetName();
    if (const auto* dashpot = dynamic_cast<const Dashpot*>(&element)) {
      const KitDashpotParams& p = dashpot->GetParams();
      action.kind = RagdollActionKind::Dashpot;
      action.strength = p.strength;
      action.damping = p.damping;
      action.pointA = p.pivotA;
      if (twoBodies) action.pointB = p.pivotB;
    } else if (const auto* angular = dynamic_cast<const AngularDashpot*>(&element)) {
      const KitAngularDashpotParams& p = angular->GetParams();
      action.kind = RagdollActionKind::AngularDashpot;
      action.strength = p.strength;
      action.damping = p.damping;
      // Only w changes sign: a kit rotation of w 0.8, x 0.6 is stored as -0.8, 0.6, 0, 0. Code
      // handing it back to the kit has to negate w again.
      action.rotation = Quaternion(-p.rotation.w, p.rotation.x, p.rotation.y, p.rotation.z);
    } else if (const auto* spring = dynamic_cast<const Spring*>(&element)) {
      const KitSpringParams& p = spring->GetParams();
      action.kind = RagdollActionKind::Spring;
      action.strength = p.strength;
      action.damping = p.damping;
      action.pointA = p.pivotA;
      if (twoBodies) action.pointB = p.pivotB;
      action.restLength = p.restLength;
      action.onCompression = p.onCompression;
      action.onExtension = p.onExtension;
    } else {
      continue;  // a motor, the constraint solver, a drag or anything else
    }
    out.push_back(std::move(action));
  }
}

// A decimal number of the settings; false (value untouched) for a key that
// is absent, and (with a line in problems) for one that is no finite number.
bool ReadNumber(const ConfigFile& settings, const std::string& section, const char* key,
                float& value, std::vector<std::string>& problems) {
  const char* text = settings.GetString(section.c_str(), key);
  if (!text) return false;
  errno = 0;
  char* end = nullptr;
  const float read = std::strtof(text, &end);
  // Text with no leading number leaves end at text. "nan", "inf" or a value too large for a float,
  // such as 1e99, fails the finite test. Text after a valid number is ignored, so "12 kg" reads as
  // 12.
  if (end == text || !std::isfinite(read)) {
    problems.push_back("[" + section + "] " + key + " = " + text + " is no number; not used");
    return false;
  }
  value = read;
  return true;
}

}  // namespace

// Rows hold the images of the axes, so a point is a row vector multiplied from the left. With a
// quarter turn taking x to y and a translation of (5, 0, 0), row 0 is (0, 1, 0) and the point (1,
// 0, 0) lands on (5, 1, 0).
Matrix MatrixOfPlacement(const KitTransform& t) {
  Matrix m = GIdentityMatrix;
  m.SetRow(0, t.Rotate(Vector(1, 0, 0)), 0);
  m.SetRow(1, t.Rotate(Vector(0, 1, 0)), 0);
  m.SetRow(2, t.Rotate(Vector(0, 0, 1)), 0);
  m.SetRow(3, t.translation, 1);
  return m;
}

bool ReadRagdollScene(const HkeWorld& scene, const RagdollJointTest& isJoint,
                      RagdollDescription& description, std::string& error) {
  // Old contents go first, so a description can be filled again. The owner name and scene path are
  // left alone.
  description.bodies.clear();
  description.constraints.clear();
  description.actions.clear();
  const int count = scene.CountRigidBodies();
  // 255 bodies still pass: their indices run from 0 to 254, which keeps 255 free as the byte for
  // no body.
  if (count > RagdollDescription::kMaxBodies) {
    error = std::to_string(count) + " bodies, more than a ragdoll holds (" +
            std::to_string(RagdollDescription::kMaxBodies) + ")";
    return false;
  }
  // The scene's kit bodies in body order: list index = body index.
  std::vector<const KitBody*> kitBodies;
  for (int i = 0; i < count; ++i) {
    const RigidBody& element = *scene.GetRigidBody(i);
    RagdollBodyDesc body;
    if (!ReadBody(element, isJoint, body, error)) {
      description.bodies.clear();
      return false;
    }
    // Both lists grow together. Leaving a body out of one would shift every later index that the
    // constraints and actions store.
    kitBodies.push_back(element.GetKitBody());
    description.bodies.push_back(std::move(body));
  }
  // A part the import left out would leave the figure without it (a body)
  // or let it come apart where that part held it together (a constraint or
  // an action naming a body that is not there).
  const std::vector<HkeWorld::LeftOut>& leftOut = scene.GetLeftOut();
  if (!leftOut.empty()) {
    const HkeWorld::LeftOut& first = leftOut.front();
    error = std::string("the ") + first.what + " \"" + first.name +
            "\" could not be imported: " + first.why;
    // The message names the first part and counts the rest: three left out parts end in "(and 2
    // more parts)".
    if (leftOut.size() > 1) error += " (and " + std::to_string(leftOut.size() - 1) + " more parts)";
    // Constraints and actions are still empty at this point, so clearing the bodies is enough.
    description.bodies.clear();
    return false;
  }
  ReadConstraints(scene, kitBodies, description.constraints);
  ReadActions(scene, kitBodies, description.actions);
  return true;
}

void ApplyRagdollSettings(const ConfigFile& settings, RagdollDescription& description,
                          std::vector<std::string>& problems) {
  for (RagdollBodyDesc& body : description.bodies) {
    float mass = 0;
    // -1 is a valid entry meaning no change, so it passes without a report and without setting the
    // flag.
    if (ReadNumber(settings, body.name, "Mass", mass, problems) && mass != -1.0f) {
      if (mass < 0) {
        problems.push_back("[" + body.name + "] Mass below 0; not used");
      } else {
        // 0 asks for the least mass the build gives a body.
        const float held =
            mass == 0 ? 0 : std::clamp(mass, RagdollBodyDesc::kMinMass, RagdollBodyDesc::kMaxMass);
        // Only a changed value is reported: 0.05 becomes 0.1 and 5000 becomes 1000, each with a
        // line, while 0 skips the clamp and stays silent.
        if (held != mass) {
          char line[160];
          std::snprintf(line, sizeof(line), "[%s] Mass = %g is outside %g to %g; %g used",
                        body.name.c_str(), double(mass), double(RagdollBodyDesc::kMinMass),
                        double(RagdollBodyDesc::kMaxMass), double(held));
          problems.push_back(line);
        }
        body.mass = held;
        // Tells the builders that this mass, even a 0, was asked for by the settings and did not
        // come from the scene.
        body.flags |= RagdollBodyDesc::kMassFromSettings;
      }
    }
    // ReadNumber writes only on success, so a missing or refused key keeps the field's default.
    ReadNumber(settings, body.name, "LinearDamping", body.linearDamping, problems);
    ReadNumber(settings, body.name, "AngularDamping", body.angularDamping, problems);
    ReadNumber(settings, body.name, "Friction", body.friction, problems);
    ReadNumber(settings, body.name, "Restitution", body.restitution, problems);
  }
}
