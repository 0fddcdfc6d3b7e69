// The kit's sphere-against-triangle test (KitSphereTriangle.h) as a Bullet
// collision algorithm, for a sphere and a triangle in either order. Mesh
// triangles reach it through Bullet's convex-against-mesh algorithm (which
// shares one contact manifold between the triangles of a mesh); a single
// triangle shape gets a manifold of its own. A multi-sphere of the kit is a
// compound of spheres, so each of its spheres meets the triangles here
// with a manifold of its own: one persistent contact point per sphere.

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include "platform/physics/BulletInternal.h"
#include "platform/physics/KitSphereTriangle.h"

namespace {

class SphereTriangleAlgorithm final : public btActivatingCollisionAlgorithm {
 public:
  SphereTriangleAlgorithm(btPersistentManifold* manifold,
                          const btCollisionAlgorithmConstructionInfo& info,
                          const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          bool swapped)
      : btActivatingCollisionAlgorithm(info, body0, body1), manifold_(manifold), swapped_(swapped) {
    const btCollisionObjectWrapper* triangle = swapped ? body0 : body1;
    const auto* shape = static_cast<const btTriangleShape*>(triangle->getCollisionShape());
    data_ = KitPrepareTriangle(FromBullet(shape->m_vertices1[0]), FromBullet(shape->m_vertices1[1]),
                               FromBullet(shape->m_vertices1[2]));
    if (!manifold_) {
      manifold_ = m_dispatcher->getNewManifold(body0->getCollisionObject(),
                                               body1->getCollisionObject());
      ownManifold_ = true;
    }
  }
  ~SphereTriangleAlgorithm() override {
    if (ownManifold_ && manifold_) m_dispatcher->releaseManifold(manifold_);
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
      void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(SphereTriangleAlgorithm));
      return new (memory) SphereTriangleAlgorithm(info.m_manifold, info, body0, body1, m_swapped);
    }
  };

 private:
  btPersistentManifold* manifold_;
  bool ownManifold_ = false;
  bool swapped_;
  KitTriangleData data_;
};

}  // namespace

void RegisterSphereTriangleAgents(btCollisionDispatcher& dispatcher) {
  static SphereTriangleAlgorithm::CreateFunc forward;
  static SphereTriangleAlgorithm::CreateFunc reversed = [] {
    SphereTriangleAlgorithm::CreateFunc f;
    f.m_swapped = true;
    return f;
  }();
  dispatcher.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, TRIANGLE_SHAPE_PROXYTYPE, &forward);
  dispatcher.registerCollisionCreateFunc(TRIANGLE_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &reversed);
  dispatcher.registerClosestPointsCreateFunc(SPHERE_SHAPE_PROXYTYPE, TRIANGLE_SHAPE_PROXYTYPE,
                                             &forward);
  dispatcher.registerClosestPointsCreateFunc(TRIANGLE_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE,
                                             &reversed);
}
