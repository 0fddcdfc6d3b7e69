// The bodies of plain objects and players, by kind: spheres shaped by one
// size value. With f = 0.2 x size (sphere: centre y and radius, in f):
//
//   kind          shape                                  group  friction restitution
//   1, 9          one sphere (0; 5.5)                    4      0.5      0.9
//   2, 10         spheres (-2.2; 2.6) (1; 3) (4; 1.5)    4      0.5      0.4
//                 and a foot ray from -4.8 to -5.5
//   0, others     spheres (-3.15; 1.65) (-0.5; 2)        4      1.0      0
//                 (2.5; 2) (4.5; 1), the same foot ray   (23 for kind 100)
//
// Every body weighs 10000 f^3 (80 at size 1), spread over its spheres,
// has no damping (but underwater's, 1 - 1/Tweak.Underwater.RaiseLinear and
// 1 - 1/RaiseAngular), is hidden from ordinary line traces (property 2)
// and is made dynamic at the origin; the caller places it. The foot ray
// ends 5.5 f below the body's centre, where the entity's origin (its feet)
// goes: that is the centre offset. An explicit group (not -1) replaces the
// kind's.
//
// The kit's bounding-volume wrapper that some kinds once had around their
// shape is left out: a kit compound already bounds its parts, and the
// collision geometry is the same.

#include <algorithm>
#include <cmath>

#include "physicskit/CollisionGroups.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/world/PhysicsWorldImpl.h"

namespace {

struct KindShape {
  int sphereCount;
  KitSphere spheres[4];  // centres' y and radii in units of f
  bool footRay;
  int group;
  float friction;
  float restitution;
};

KindShape ShapeOfKind(uint32_t kind) {
  switch (kind) {
    case 1:
    case 9:
      return {1, {{Vector(0, 0, 0), 5.5f}}, false, 4, 0.5f, 0.9f};
    case 2:
    case 10:
      return {3,
              {{Vector(0, -2.2f, 0), 2.6f}, {Vector(0, 1, 0), 3}, {Vector(0, 4, 0), 1.5f}},
              true,
              4,
              0.5f,
              0.4f};
    default:
      return {4,
              {{Vector(0, -3.15f, 0), 1.65f},
               {Vector(0, -0.5f, 0), 2},
               {Vector(0, 2.5f, 0), 2},
               {Vector(0, 4.5f, 0), 1}},
              true,
              kind == 100 ? 23 : 4,
              1.0f,
              0.0f};
  }
}

}  // namespace

void PhysicsWorldImpl::SetNewBodyDamping(KitBodyDesc& desc) const {
  desc.linearDamping = 0;
  desc.angularDamping = 0;
  if (!underwater) return;
  const TweakUnderwater& water = Tweaks().underwater;
  desc.linearDamping = 1 - 1 / std::max(water.raiseLinear, 1.0f);
  desc.angularDamping = 1 - 1 / std::max(water.raiseAngular, 1.0f);
}

float PhysicsWorldImpl::SweptRadiusOf(const KitConvexHullShape& hull) {
  const std::span<const Vector> corners = hull.GetVertices();
  if (corners.empty()) return 0;
  Vector middle(0, 0, 0);
  for (const Vector& corner : corners) middle = middle + corner;
  middle = middle * (1.0f / float(corners.size()));
  float depth = -1;
  for (const Plane& plane : hull.GetPlanes()) {
    float reach = -1e30f;
    for (const Vector& corner : corners) reach = std::max(reach, plane.normal.Dot(corner));
    const float here = reach - plane.normal.Dot(middle);
    if (depth < 0 || here < depth) depth = here;
  }
  if (!(depth >= 0) || !std::isfinite(depth)) return 0;
  return 0.5f * (depth + hull.GetRadius());
}

KitRef<KitBody> PhysicsWorldImpl::CreateObjectBody(Vector& centreOffset, float size,
                                                   uint32_t kind, int group) const {
  if (!(size > 0) || !std::isfinite(size)) return nullptr;
  const float f = 0.2f * size;
  const float mass = 10000.0f * f * f * f;
  const KindShape form = ShapeOfKind(kind);

  KitSphere spheres[4];
  for (int i = 0; i < form.sphereCount; ++i)
    spheres[i] = {form.spheres[i].centre * f, form.spheres[i].radius * f};
  KitRef<KitShape> shape;
  KitMassProperties massProperties;
  if (!form.footRay) {
    shape = kit.CreateSphere(spheres[0].radius);
    massProperties = KitSphereMass(spheres[0].radius, mass);
  } else {
    KitRef<KitMultiSphereShape> stack =
        kit.CreateMultiSphere(std::span<const KitSphere>(spheres, size_t(form.sphereCount)));
    KitRef<KitRayShape> foot = kit.CreateRay(Vector(0, -4.8f * f, 0), Vector(0, -5.5f * f, 0));
    if (!stack || !foot) return nullptr;
    const KitCompoundChild parts[2] = {{stack.Get(), KitTransform()},
                                       {foot.Get(), KitTransform()}};
    shape = kit.CreateCompound(parts);
    massProperties = KitShapeMass(*stack, mass);
  }
  if (!shape) return nullptr;

  KitBodyDesc desc;
  desc.shape = shape.Get();
  desc.motion = KitMotion::Dynamic;
  desc.mass = massProperties;
  SetNewBodyDamping(desc);
  desc.friction = form.friction;
  desc.restitution = form.restitution;
  desc.filterWord = uint32_t(group == -1 ? form.group : group);
  // A player shoves a body into a wall with a keyframed box, or a blast
  // throws it faster than its size in a step: a step longer than half its
  // smallest sphere is swept, and it stops at the wall. A player's own body
  // has the movement's rules for walls instead.
  if (kind != 100) {
    float smallest = spheres[0].radius;
    for (int i = 1; i < form.sphereCount; ++i) smallest = std::min(smallest, spheres[i].radius);
    desc.sweptRadius = 0.5f * smallest;
  }
  KitRef<KitBody> body = kit.CreateBody(desc);
  if (!body) return nullptr;
  SetBodyProperty(*body, BodyPropertyKey::NoLineTrace, 1);
  centreOffset = form.footRay ? Vector(0, -5.5f * f, 0) : Vector(0, 0, 0);
  return body;
}
