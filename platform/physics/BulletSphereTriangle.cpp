// The kit's sphere-against-triangle test (KitSphereTriangle.h) as a Bullet
// collision algorithm, for a sphere and a triangle in either order. Mesh
// triangles reach it through Bullet's convex-against-mesh algorithm (which
// shares one contact manifold between the triangles of a mesh); a single
// triangle shape gets a manifold of its own. A multi-sphere of the kit is a
// compound of spheres, so each of its spheres meets the triangles here
// with a manifold of its own: one persistent contact point per sphere.
//
// A kit ray (BulletKit.cpp's BulletRay, the only Bullet multi-sphere the
// kit makes) meets triangles here too, as a ray: where it crosses a
// triangle it is held by it, pushed back towards its start until its end
// lies on the triangle. Left to Bullet's convex test, a ray thinner than
// one step of a falling body's travel is as often pushed through as out.

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btMultiSphereShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include "platform/physics/BulletInternal.h"
#include "platform/physics/KitSphereTriangle.h"

namespace {

// What the triangle agents share: the manifold (the mesh algorithm's, or
// one of their own for a lone triangle), the order of the pair, and
// Bullet's create function.
template <class Agent>
class TriangleAgent : public btActivatingCollisionAlgorithm {
 public:
  TriangleAgent(btPersistentManifold* manifold, const btCollisionAlgorithmConstructionInfo& info,
                const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                bool swapped)
      : btActivatingCollisionAlgorithm(info, body0, body1), manifold_(manifold), swapped_(swapped) {
    if (!manifold_) {
      manifold_ = m_dispatcher->getNewManifold(body0->getCollisionObject(),
                                               body1->getCollisionObject());
      ownManifold_ = true;
    }
  }
  ~TriangleAgent() override {
    if (ownManifold_ && manifold_) m_dispatcher->releaseManifold(manifold_);
  }

  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return 1;
  }

  void getAllContactManifolds(btManifoldArray& manifolds) override {
    if (manifold_ && ownManifold_) manifolds.push_back(manifold_);
  }

  struct CreateFunc : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override {
      void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(Agent));
      return new (memory) Agent(info.m_manifold, info, body0, body1, m_swapped);
    }
  };

 protected:
  btPersistentManifold* manifold_;
  bool ownManifold_ = false;
  bool swapped_;
};

class SphereTriangleAlgorithm final : public TriangleAgent<SphereTriangleAlgorithm> {
 public:
  SphereTriangleAlgorithm(btPersistentManifold* manifold,
                          const btCollisionAlgorithmConstructionInfo& info,
                          const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          bool swapped)
      : TriangleAgent(manifold, info, body0, body1, swapped) {
    const btCollisionObjectWrapper* triangle = swapped ? body0 : body1;
    const auto* shape = static_cast<const btTriangleShape*>(triangle->getCollisionShape());
    data_ = KitPrepareTriangle(FromBullet(shape->m_vertices1[0]), FromBullet(shape->m_vertices1[1]),
                               FromBullet(shape->m_vertices1[2]));
  }

  void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                        const btDispatcherInfo&, btManifoldResult* result) override {
    if (!manifold_) return;
    const btCollisionObjectWrapper* sphereWrap = swapped_ ? body1 : body0;
    const btCollisionObjectWrapper* triangleWrap = swapped_ ? body0 : body1;
    const auto* sphere = static_cast<const btSphereShape*>(sphereWrap->getCollisionShape());
    const auto* triangle = static_cast<const btTriangleShape*>(triangleWrap->getCollisionShape());
    result->setPersistentManifold(manifold_);
    const float tolerance =
        float(manifold_->getContactBreakingThreshold() + result->m_closestPointDistanceThreshold);
    const float t = float(triangle->getMargin());
    KitSphereContact contact;
    if (KitSphereTriangleContact(data_, FromBullet(triangleWrap->getWorldTransform()),
                                 FromBullet(sphereWrap->getWorldTransform().getOrigin()),
                                 float(sphere->getRadius()), t, tolerance, contact)) {
      const btVector3 normal = ToBullet(contact.normal);  // from the triangle to the sphere
      // Bullet takes the normal on the second object, pointing at the first,
      // and the point on the second object's surface.
      const btVector3 onTriangle = ToBullet(contact.position) -
                                   normal * btScalar(contact.distance * 0.5f);
      if (swapped_)
        result->addContactPoint(-normal, onTriangle + normal * btScalar(contact.distance),
                                contact.distance);
      else
        result->addContactPoint(normal, onTriangle, contact.distance);
    }
    if (ownManifold_) result->refreshContactPoints();
  }

 private:
  KitTriangleData data_;
};

// The ray's end against a triangle's plane, for a ray crossing the
// triangle (its end lying up to tolerance short of it counts): one contact
// whose normal is the triangle's, turned to face the ray's start, at the
// ray's end, as deep as the end lies beyond the plane.
class RayTriangleAlgorithm final : public TriangleAgent<RayTriangleAlgorithm> {
 public:
  using TriangleAgent::TriangleAgent;

  void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                        const btDispatcherInfo&, btManifoldResult* result) override {
    if (!manifold_) return;
    result->setPersistentManifold(manifold_);
    const btScalar tolerance =
        manifold_->getContactBreakingThreshold() + result->m_closestPointDistanceThreshold;
    btVector3 normal, end;
    btScalar distance;
    if (Contact(swapped_ ? body1 : body0, swapped_ ? body0 : body1, tolerance, normal, end,
                distance)) {
      if (swapped_)
        result->addContactPoint(-normal, end, distance);
      else
        result->addContactPoint(normal, end - normal * distance, distance);
    }
    if (ownManifold_) result->refreshContactPoints();
  }

 private:
  // The contact's normal (on the triangle, facing the ray's start), the
  // ray's end and its height above the plane (negative beyond it).
  static bool Contact(const btCollisionObjectWrapper* rayWrap,
                      const btCollisionObjectWrapper* triangleWrap, btScalar tolerance,
                      btVector3& normal, btVector3& to, btScalar& distance) {
    const auto* ray = static_cast<const btMultiSphereShape*>(rayWrap->getCollisionShape());
    const auto* triangle = static_cast<const btTriangleShape*>(triangleWrap->getCollisionShape());
    if (ray->getSphereCount() != 2) return false;
    // The ray's two points: its spheres are inset by their radius.
    const btTransform& rayPlace = rayWrap->getWorldTransform();
    const btVector3 inner0 = rayPlace * ray->getSpherePosition(0);
    const btVector3 inner1 = rayPlace * ray->getSpherePosition(1);
    const btScalar innerLength = (inner1 - inner0).length();
    if (!(innerLength > 0)) return false;
    const btVector3 dir = (inner1 - inner0) / innerLength;
    const btVector3 from = inner0 - dir * ray->getSphereRadius(0);
    to = inner1 + dir * ray->getSphereRadius(1);

    const btTransform& triPlace = triangleWrap->getWorldTransform();
    const btVector3 a = triPlace * triangle->m_vertices1[0];
    const btVector3 b = triPlace * triangle->m_vertices1[1];
    const btVector3 c = triPlace * triangle->m_vertices1[2];
    normal = (b - a).cross(c - a);
    const btScalar area = normal.length();
    if (!(area > 0)) return false;
    normal /= area;
    btScalar startHeight = (from - a).dot(normal);
    if (startHeight < 0) {
      normal = -normal;
      startHeight = -startHeight;
    }
    const btVector3 reach = to + dir * tolerance;
    const btScalar reachHeight = (reach - a).dot(normal);
    if (!(startHeight > 0) || !(reachHeight < 0)) return false;
    // Where the ray (to its reach) crosses the plane, and whether that is
    // on the triangle: on the inner side of each edge.
    const btVector3 crossing = from + (reach - from) * (startHeight / (startHeight - reachHeight));
    const btVector3 corners[3] = {a, b, c};
    const btScalar winding = (b - a).cross(c - a).dot(normal);
    for (int i = 0; i < 3; ++i) {
      const btVector3& p = corners[i];
      const btVector3& q = corners[(i + 1) % 3];
      if ((q - p).cross(crossing - p).dot(normal) * winding < 0) return false;
    }
    distance = (to - a).dot(normal);
    return true;
  }
};

template <class Agent>
void RegisterBothOrders(btCollisionDispatcher& dispatcher, int shapeType) {
  static typename Agent::CreateFunc forward;
  static typename Agent::CreateFunc reversed = [] {
    typename Agent::CreateFunc f;
    f.m_swapped = true;
    return f;
  }();
  dispatcher.registerCollisionCreateFunc(shapeType, TRIANGLE_SHAPE_PROXYTYPE, &forward);
  dispatcher.registerCollisionCreateFunc(TRIANGLE_SHAPE_PROXYTYPE, shapeType, &reversed);
  dispatcher.registerClosestPointsCreateFunc(shapeType, TRIANGLE_SHAPE_PROXYTYPE, &forward);
  dispatcher.registerClosestPointsCreateFunc(TRIANGLE_SHAPE_PROXYTYPE, shapeType, &reversed);
}

}  // namespace

void RegisterSphereTriangleAgents(btCollisionDispatcher& dispatcher) {
  RegisterBothOrders<SphereTriangleAlgorithm>(dispatcher, SPHERE_SHAPE_PROXYTYPE);
  RegisterBothOrders<RayTriangleAlgorithm>(dispatcher, MULTI_SPHERE_SHAPE_PROXYTYPE);
}
