// One rigid body shaped like a model's whole ragdoll
// (PhysicsWorldImpl::BuildRagdollShapedBody): the union of the convex hulls
// of the description's bodies (RagdollHulls.h, the same cache keys as the
// ragdoll build), each kept in the coordinates of its body's geometry, so
// all of them share the one body's origin. A body whose hull has fewer than
// four planes adds nothing; with none left there is no body.
//
// Each hull is a convex shape of the kit's default radius (0.05) whose
// volume V adds 600 V to totalMass; its own mass, which weighs it in the
// combined centre of mass and inertia (the body keeps that inertia), is s^3 times the described
// mass for a "getmass" body (0 gives 10), else 600 V, at least 10. The body itself is dynamic at
// the origin with mass 10, dampings 0 (underwater 1 - 1 / Tweak.Underwater.RaiseLinear and
// RaiseAngular), in the group (-1: 3).

#include <algorithm>
#include <cmath>

#include "physics/engine/PhysicsEngine.h"
#include "physics/ragdoll/RagdollDescription.h"
#include "physics/ragdoll/RagdollHulls.h"
#include "physics/world/PhysicsWorldImpl.h"

namespace {

constexpr float kShapeDensity = 600.0f;
constexpr float kShapeMinimumMass = 10.0f;
constexpr float kRagdollTrialMass = 10.0f;
constexpr float kBodyMass = 10.0f;
constexpr float kShapeHullRadius = 0.05f;
constexpr size_t kShapeMinimumPlanes = 4;
constexpr int kRagdollDefaultGroup = 3;

}  // namespace

KitRef<KitBody> PhysicsWorldImpl::BuildRagdollShapedBody(const RagdollDescription& description,
                                                         float s, float& totalMass,
                                                         int group) const {
  if (!(s > 0) || !std::isfinite(s)) return nullptr;
  KitBodyDesc desc;
  SetNewBodyDamping(desc);
  float total = 0;
  std::vector<KitCompoundChild> children;
  std::vector<KitRef<KitShape>> shapes;  // holds the children until the list has them
  std::vector<KitPlacedMass> masses;
  for (const RagdollBodyDesc& body : description.bodies) {
    std::vector<Plane> planes;
    std::vector<Vector> corners;
    GetRagdollHull(kit, engine.hullCache, description, body, s, planes, corners);
    if (planes.size() < kShapeMinimumPlanes || corners.empty()) continue;
    KitRef<KitConvexHullShape> hull = kit.CreateConvexHull(corners, planes, kShapeHullRadius);
    if (!hull) continue;
    const float volume = std::fabs(KitShapeMass(*hull, kRagdollTrialMass).volume);
    total += volume * kShapeDensity;
    float m;
    if (body.flags & RagdollBodyDesc::kGetMass) {
      m = s * s * s * body.mass;
      if (m == 0) m = kShapeMinimumMass;
    } else {
      m = volume * kShapeDensity;
      if (m < kShapeMinimumMass) m = kShapeMinimumMass;
    }
    masses.push_back(KitPlacedMass{KitShapeMass(*hull, m), KitTransform()});
    children.push_back(KitCompoundChild{hull.Get(), KitTransform()});
    // Swept by its thinnest part.
    const float swept = SweptRadiusOf(*hull);
    if (swept > 0 && (desc.sweptRadius <= 0 || swept < desc.sweptRadius)) desc.sweptRadius = swept;
    shapes.push_back(hull);
  }
  if (children.empty()) return nullptr;

  KitRef<KitCompoundShape> list = kit.CreateCompound(children);
  if (!list) return nullptr;
  // The parts' centre and inertia; the body's own mass is kBodyMass.
  KitMassProperties mass = KitCombineMass(masses);
  mass.mass = kBodyMass;
  desc.shape = list.Get();
  desc.motion = KitMotion::Dynamic;
  desc.mass = mass;
  desc.filterWord = uint32_t(group == -1 ? kRagdollDefaultGroup : group);
  KitRef<KitBody> result = kit.CreateBody(desc);
  if (result) totalMass = total;
  return result;
}
