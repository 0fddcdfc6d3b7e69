// The ragdoll build (PhysicsWorldImpl::BuildRagdoll): one kit body per body
// of the description, every length times the scale s.
//
// Bodies. A body whose hull (RagdollHulls.h) has four planes or more is a
// convex hull of radius 0.05 with the description's dampings, friction and
// restitution; any other is a sphere whose radius is s times the distance
// of its two hull points furthest apart (the whole distance), damped 0.05
// and 0.05 with friction 2.5 and the kit's restitution, whatever the
// description says. Mass: a mass from the settings (0 gives 10); else for a
// "getmass" body s^3 times its mass (0 gives 10); else 600 times the
// shape's volume, at least 10. Every body is dynamic in the group (-1: 6),
// carries RagdollMember = 1 and Entity = the model, stands at s times the
// description's position, is in the kit world (or, built for a model not
// placed yet, waits outside it for its first pose), pinned (keyframed) and
// awake. Every body meets mesh triangles through a 1 cm shell, not the
// meshes' own 5 cm one (the player's feet stand on that): on the 5 cm shell,
// against the hull's own 5 cm, a limp figure lying on the level's floor
// kept trembling and never came to rest (on a box, or on thinner
// triangles, it lies still within seconds). Its joint offset is the joint's bind pose times the
// inverse of the description's transform (translation times s), so that joint offset x body
// transform is the bind pose. The body of the skeleton's first joint (the root) is every other
// body's side anchor (KitBody::SetSideAnchor): a limb made or thrown across a wall or floor comes
// back to its root's side.
//
// Constraints and actions are made between the bodies with their lengths
// scaled (the limits of a prismatic as far as they are limits: its "no
// limit" values stay), owned by the model (user data), a breakable one
// wrapped with threshold breakThreshold^2; none enters the kit world here.
// A constraint whose side is no body of the description (the fixed anchor)
// is left out, as is one the kit refuses; an action whose first side is no
// body of the description too. Each is a line in the engine's log.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/system/diagnostics/EngineLog.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/ragdoll/RagdollDescription.h"
#include "physics/ragdoll/RagdollHulls.h"
#include "physics/ragdoll/RagdollPhysics.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "physicskit/CollisionGroups.h"
#include "render/model/AnimatedMesh.h"

namespace {

constexpr float kDensity = 600.0f;
constexpr float kMinimumMass = 10.0f;
constexpr float kTrialMass = 10.0f;
constexpr size_t kMinimumPlanes = 4;
constexpr float kHullRadius = 0.05f;
constexpr float kMeshContactRadius = 0.01f;
constexpr float kSphereDamping = 0.05f;
constexpr float kSphereFriction = 2.5f;
constexpr float kSphereVolume = 4.1887903f;  // 4/3 pi
constexpr uint8_t kBreakableKind = 10;

// The mass of a body whose shape has the volume at scale s.
float BodyMass(const RagdollBodyDesc& body, float s, float volume) {
  if (body.flags & RagdollBodyDesc::kMassFromSettings)
    return body.mass == 0 ? kMinimumMass : body.mass;
  if (body.flags & RagdollBodyDesc::kGetMass) {
    const float m = s * s * s * body.mass;
    return m == 0 ? kMinimumMass : m;
  }
  const float m = std::fabs(volume) * kDensity;
  return m < kMinimumMass ? kMinimumMass : m;
}

// The distance of the two hull points furthest apart (the first pair wins
// a tie).
float WidestSpan(const std::vector<Vector>& points) {
  float widest = 0;
  for (size_t i = 0; i < points.size(); ++i)
    for (size_t j = i + 1; j < points.size(); ++j) {
      const Vector d = points[i] - points[j];
      const float d2 = d.Dot(d);
      if (d2 > widest) widest = d2;
    }
  return std::sqrt(widest);
}

// A limit times s, unless it is a "no limit" value that would not stay a
// number.
float ScaleLimit(float value, float s) {
  const float scaled = value * s;
  return std::isfinite(scaled) ? scaled : value;
}

KitBasis BasisFromRows(const float rows[9]) {
  KitBasis basis;
  for (int c = 0; c < 3; ++c) basis.columns[c] = Vector(rows[c], rows[3 + c], rows[6 + c]);
  return basis;
}

// The kit's parameters of the constraint with its lengths scaled.
KitConstraintParams ScaledParams(const RagdollConstraintDesc& constraint, float s) {
  if (constraint.kind == RagdollConstraintKind::LimitedPointToPoint) {
    const RagdollLimitedParams& p = constraint.limitedParams;
    KitGenericParams generic;
    generic.SetPivotA(Vector(p.pivotA[0], p.pivotA[1], p.pivotA[2]) * s);
    generic.SetPivotB(Vector(p.pivotB[0], p.pivotB[1], p.pivotB[2]) * s);
    generic.ConstrainAllLinear();
    generic.SetAngularBasisA(BasisFromRows(p.basisA));
    generic.SetAngularBasisB(BasisFromRows(p.basisB));
    generic.SetAngularLimit(0, p.twist[0], p.twist[1]);
    generic.SetAngularLimit(1, p.parallel[0], p.parallel[1]);
    generic.SetAngularLimit(2, p.perpendicular[0], p.perpendicular[1]);
    return generic;
  }
  KitConstraintParams params = constraint.params;
  std::visit(
      [s](auto& p) {
        using Params = std::decay_t<decltype(p)>;
        if constexpr (!std::is_same_v<Params, KitGenericParams>) {
          p.pivotA = p.pivotA * s;
          p.pivotB = p.pivotB * s;
        }
        if constexpr (std::is_same_v<Params, KitStiffSpringParams>) p.length *= s;
        if constexpr (std::is_same_v<Params, KitPrismaticParams>) {
          p.minimum = ScaleLimit(p.minimum, s);
          p.maximum = ScaleLimit(p.maximum, s);
          p.friction *= s * s * s;
        }
        if constexpr (std::is_same_v<Params, KitWheelParams>) {
          p.suspensionMin *= s;
          p.suspensionMax *= s;
        }
      },
      params);
  return params;
}

// The kit body of a description index, null for -1 (or an index of no body).
KitBody* BodyAt(const std::vector<KitBody*>& bodies, int32_t index) {
  return index >= 0 && size_t(index) < bodies.size() ? bodies[size_t(index)] : nullptr;
}

}  // namespace

std::unique_ptr<RagdollPhysics> PhysicsWorldImpl::BuildRagdoll(
    const RagdollDescription& description, const RagdollModel& model, float s, int group,
    bool inKitWorld) {
  // The names come from files (the model's path, the scene's bodies):
  // printed on one line.
  const std::string shownPath = PrintableText(description.scenePath);
  const char* path = shownPath.c_str();
  if (!model.mesh || !(s > 0) || !std::isfinite(s)) {
    GEngineLog.Print("ragdoll %s: no mesh, or a scale that is no positive number", path);
    return nullptr;
  }
  const BindSkeleton& skeleton = model.mesh->skeleton;
  const int jointCount = model.joints ? std::min(skeleton.JointCount(), model.joints->JointCount())
                                      : skeleton.JointCount();
  const uint32_t filterWord = uint32_t(group == -1 ? kRagdollGroup : group);
  auto ragdoll = std::make_unique<RagdollPhysics>(*this, model);
  // The kit body made for each description body, in order.
  std::vector<KitBody*> bodyOfDescription;

  for (const RagdollBodyDesc& described : description.bodies) {
    const int joint = skeleton.JointIndex(described.name.c_str());
    if (joint < 0 || joint >= jointCount) {
      GEngineLog.Print("ragdoll %s: body \"%s\" is no joint of the model's skeleton", path,
                       PrintableText(described.name).c_str());
      return nullptr;
    }
    std::vector<Plane> planes;
    std::vector<Vector> corners;
    GetRagdollHull(kit, engine.hullCache, description, described, s, planes, corners);

    KitBodyDesc desc;
    KitRef<KitShape> shape;
    if (planes.size() >= kMinimumPlanes && !corners.empty()) {
      KitRef<KitConvexHullShape> hull = kit.CreateConvexHull(corners, planes, kHullRadius);
      if (hull) {
        const float volume = KitShapeMass(*hull, kTrialMass).volume;
        desc.mass = KitShapeMass(*hull, BodyMass(described, s, volume));
        desc.linearDamping = described.linearDamping;
        desc.angularDamping = described.angularDamping;
        desc.friction = described.friction;
        desc.restitution = described.restitution;
        desc.sweptRadius = SweptRadiusOf(*hull);
        shape = hull;
      }
    } else {
      const float radius = s * WidestSpan(described.hullPoints);
      KitRef<KitSphereShape> sphere =
          radius > 0 && std::isfinite(radius) ? kit.CreateSphere(radius) : nullptr;
      if (sphere) {
        const float volume = kSphereVolume * radius * radius * radius;
        desc.mass = KitSphereMass(radius, BodyMass(described, s, volume));
        desc.linearDamping = kSphereDamping;
        desc.angularDamping = kSphereDamping;
        desc.friction = kSphereFriction;
        desc.sweptRadius = 0.5f * radius;
        shape = sphere;
      }
    }
    const Vector position = described.position * s;
    desc.shape = shape.Get();
    desc.motion = KitMotion::Dynamic;
    desc.transform = KitTransform(KitQuat(), position);
    desc.filterWord = filterWord;
    desc.meshContactRadius = kMeshContactRadius;
    KitRef<KitBody> body = shape ? kit.CreateBody(desc) : nullptr;
    if (!body) {
      GEngineLog.Print("ragdoll %s: body \"%s\" has no usable shape or mass", path,
                       PrintableText(described.name).c_str());
      return nullptr;
    }
    SetBodyProperty(*body, BodyPropertyKey::RagdollMember, 1);
    SetBodyProperty(*body, BodyPropertyKey::Entity, reinterpret_cast<uintptr_t>(model.entity));

    Matrix transform = described.transform;
    transform.SetRow(3, position, 1);
    RagdollBody entry;
    entry.body = body;
    entry.jointOffset = skeleton.joints[joint].absoluteBind * transform.Inverse();
    entry.jointOffsetInverse = entry.jointOffset.Inverse();
    entry.joint = uint32_t(joint);
    entry.state = uint8_t((described.flags & RagdollBodyDesc::kFixed ? 1 : 0) |
                          (RagdollPhysics::kRememberedGroup << 1));
    entry.previousPosition = body->GetPosition();
    entry.awaitsPose = !inKitWorld;
    ragdoll->bodies.push_back(std::move(entry));
    if (model.joints) model.joints->SetInRagdoll(joint);
    bodyOfDescription.push_back(body.Get());

    if (inKitWorld) kitWorld->AddBody(*body);
    body->SetMotion(KitMotion::Keyframed);
    body->Activate();
  }

  // The body of the skeleton's first joint (its root) decides the side of
  // a wall or floor every other limb reaching across one is put out to.
  const auto root = std::min_element(
      ragdoll->bodies.begin(), ragdoll->bodies.end(),
      [](const RagdollBody& x, const RagdollBody& y) { return x.joint < y.joint; });
  for (RagdollBody& entry : ragdoll->bodies)
    if (root != ragdoll->bodies.end() && &entry != &*root)
      entry.body->SetSideAnchor(root->body.Get());

  const uintptr_t owner = reinterpret_cast<uintptr_t>(model.entity);
  for (const RagdollConstraintDesc& described : description.constraints) {
    KitBody* a = BodyAt(bodyOfDescription, described.bodyA);
    KitBody* b = BodyAt(bodyOfDescription, described.bodyB);
    if (!a || !b) {
      GEngineLog.Print("ragdoll %s: constraint \"%s\" holds no ragdoll body on one side; left out",
                       path, PrintableText(described.name).c_str());
      continue;
    }
    KitConstraintDesc desc;
    desc.bodyA = a;
    desc.bodyB = b;
    desc.params = ScaledParams(described, s);
    KitRef<KitConstraint> joint = kit.CreateConstraint(desc);
    if (!joint) {
      GEngineLog.Print("ragdoll %s: constraint \"%s\" refused by the kit; left out", path,
                       PrintableText(described.name).c_str());
      continue;
    }
    joint->userData = owner;
    RagdollConstraintEntry entry{joint, uint8_t(described.kind)};
    if (described.breakable) {
      KitRef<KitBreakableConstraint> wrapper = kit.CreateBreakableConstraint(*joint);
      if (wrapper) {
        wrapper->SetThresholdSquared(described.breakThreshold * described.breakThreshold);
        wrapper->userData = owner;
        entry = RagdollConstraintEntry{wrapper, uint8_t(uint8_t(described.kind) + kBreakableKind)};
      }
    }
    ragdoll->constraints.push_back(entry);
  }

  for (const RagdollActionDesc& described : description.actions) {
    KitBody* a = BodyAt(bodyOfDescription, described.bodyA);
    KitBody* b = BodyAt(bodyOfDescription, described.bodyB);
    if (!a) {
      GEngineLog.Print("ragdoll %s: action \"%s\" holds no ragdoll body; left out", path,
                       PrintableText(described.name).c_str());
      continue;
    }
    KitRef<KitAction> action;
    switch (described.kind) {
      case RagdollActionKind::Dashpot:
        action =
            KitDashpotAction::Create(*a, b,
                                     KitDashpotParams{described.pointA * s, described.pointB * s,
                                                      described.strength, described.damping});
        break;
      case RagdollActionKind::AngularDashpot: {
        const Quaternion& q = described.rotation;
        action = KitAngularDashpotAction::Create(
            *a, b,
            KitAngularDashpotParams{KitQuat(q.x, q.y, q.z, -q.w), described.strength,
                                    described.damping});
        break;
      }
      case RagdollActionKind::Spring:
        action = KitSpringAction::Create(
            *a, b,
            KitSpringParams{described.pointA * s, described.pointB * s, described.restLength,
                            described.strength, described.damping, described.onCompression,
                            described.onExtension});
        break;
      case RagdollActionKind::None:
        break;
    }
    if (!action) {
      GEngineLog.Print("ragdoll %s: action \"%s\" refused by the kit; left out", path,
                       PrintableText(described.name).c_str());
      continue;
    }
    ragdoll->actions.push_back(RagdollActionEntry{action, uint8_t(described.kind)});
  }
  return ragdoll;
}
