// A kit ray's contacts. Bullet has no ray shape; a capsule as thin as the
// ray meets other shapes through GJK, which finds where the capsule's core
// comes closest to them and pushes it out the shortest way: once the ray
// has gone into a surface by more than half its length (a body landing
// fast, a thin shell) that way is through, and the body it should hold up
// sinks onto whatever lies above the ray. So the ray is cast instead, as
// the ray it is: from its start to its end (and the contact tolerance
// beyond) against the other shape; where it crosses the shape's surface
// the contact holds the ray's end on that surface, pushing along the
// surface's normal back towards the ray's start. The cast begins a ray's
// length before the ray's start, so that a ray whose start has sunk into a
// surface (the body resting on the part above the ray after a fall) is
// still lifted onto its end; one sunk deeper meets nothing there, and the
// body's other parts meet the surface. Rays do not meet rays.
//
// The other side is any convex shape, mesh triangles (through Bullet's
// convex-against-mesh algorithm, with the mesh's radius as the triangle's
// shell) and the parts of compounds (through Bullet's compound algorithm).

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <array>

#include "platform/physics/BulletContactAlgorithm.h"
#include "platform/physics/BulletInternal.h"

namespace {

// The spheres sit inside the ray's ends by their radius.
std::array<btVector3, 2> Inset(const btVector3 ends[2], btScalar radius) {
  const btVector3 inset = (ends[1] - ends[0]).normalized() * radius;
  return {ends[0] + inset, ends[1] - inset};
}

std::array<btScalar, 2> Both(btScalar radius) { return {radius, radius}; }

}  // namespace

BulletRayCapsule::BulletRayCapsule(const btVector3 ends[2], btScalar radius)
    : btMultiSphereShape(Inset(ends, radius).data(), Both(radius).data(), 2),
      from(ends[0]),
      to(ends[1]) {
  // A margin beyond the spheres' radius would turn the core's support
  // inside out.
  setMargin(radius);
  recalcLocalAabb();
}

namespace {

class RayContactAlgorithm final : public KitContactAlgorithm {
 public:
  using KitContactAlgorithm::KitContactAlgorithm;

 private:
  // Where the ray (from a ray's length before its start to the tolerance
  // past its end) first crosses the other shape's surface: that point, the
  // surface's normal turned towards the ray's start, and how far the ray's
  // end lies beyond the surface along the normal (negative) or short of it.
  bool Contact(const btCollisionObjectWrapper* rayWrap, const btCollisionObjectWrapper* otherWrap,
               btScalar tolerance, btVector3& normal, btVector3& point,
               btScalar& distance) override {
    const btCollisionShape* other = otherWrap->getCollisionShape();
    if (!other->isConvex() || other->getShapeType() == MULTI_SPHERE_SHAPE_PROXYTYPE) return false;
    const auto* ray = static_cast<const BulletRayCapsule*>(rayWrap->getCollisionShape());
    const btTransform& place = rayWrap->getWorldTransform();
    const btVector3 from = place * ray->from;
    const btVector3 along = place * ray->to - from;
    const btScalar length = along.length();
    if (!(length > 0)) return false;
    const btVector3 direction = along / length;
    const btVector3 start = from - direction * length;
    const btVector3 reach = from + direction * (length + tolerance);
    btCollisionWorld::ClosestRayResultCallback hit(start, reach);
    // GJK's cast stops within a millimetre of the surface; the default
    // sub-simplex cast within a centimetre.
    hit.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    btCollisionWorld::rayTestSingleInternal(btTransform(btQuaternion::getIdentity(), start),
                                            btTransform(btQuaternion::getIdentity(), reach),
                                            otherWrap, hit);
    if (!hit.hasHit() || !(hit.m_closestHitFraction > 0)) return false;
    normal = hit.m_hitNormalWorld;
    if (!(normal.length2() > 0)) return false;
    normal.normalize();
    btScalar facing = -direction.dot(normal);
    if (facing < 0) {
      normal = -normal;
      facing = -facing;
    }
    point = start.lerp(reach, hit.m_closestHitFraction);
    distance = (hit.m_closestHitFraction * (2 * length + tolerance) - 2 * length) * facing;
    return true;
  }
};

}  // namespace

void RegisterRayAgents(btCollisionDispatcher& dispatcher) {
  for (int convex = 0; convex < CONCAVE_SHAPES_START_HERE; ++convex)
    if (btBroadphaseProxy::isConvex(convex))
      RegisterContactAlgorithm<RayContactAlgorithm>(dispatcher, MULTI_SPHERE_SHAPE_PROXYTYPE,
                                                    convex);
}
