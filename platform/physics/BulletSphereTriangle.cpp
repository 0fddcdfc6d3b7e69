// The kit's sphere-against-triangle test (KitSphereTriangle.h) as a Bullet
// collision algorithm, for a sphere and a triangle in either order. Mesh
// triangles reach it through Bullet's convex-against-mesh algorithm (which
// shares one contact manifold between the triangles of a mesh); a single
// triangle shape gets a manifold of its own. A multi-sphere of the kit is a
// compound of spheres, so each of its spheres meets the triangles here
// with a manifold of its own: one persistent contact point per sphere.

#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include "platform/physics/BulletContactAlgorithm.h"
#include "platform/physics/BulletInternal.h"
#include "platform/physics/KitSphereTriangle.h"

namespace {

class SphereTriangleAlgorithm final : public KitContactAlgorithm {
 public:
  SphereTriangleAlgorithm(const btCollisionAlgorithmConstructionInfo& info,
                          const btCollisionObjectWrapper* body0,
                          const btCollisionObjectWrapper* body1, bool swapped)
      : KitContactAlgorithm(info, body0, body1, swapped) {
    const btCollisionObjectWrapper* triangle = swapped ? body0 : body1;
    const auto* shape = static_cast<const btTriangleShape*>(triangle->getCollisionShape());
    data_ = KitPrepareTriangle(FromBullet(shape->m_vertices1[0]), FromBullet(shape->m_vertices1[1]),
                               FromBullet(shape->m_vertices1[2]));
  }

 private:
  bool Contact(const btCollisionObjectWrapper* sphereWrap,
               const btCollisionObjectWrapper* triangleWrap, btScalar tolerance, btVector3& normal,
               btVector3& point, btScalar& distance) override {
    const auto* sphere = static_cast<const btSphereShape*>(sphereWrap->getCollisionShape());
    const auto* triangle = static_cast<const btTriangleShape*>(triangleWrap->getCollisionShape());
    KitSphereContact contact;
    if (!KitSphereTriangleContact(data_, FromBullet(triangleWrap->getWorldTransform()),
                                  FromBullet(sphereWrap->getWorldTransform().getOrigin()),
                                  float(sphere->getRadius()), float(triangle->getMargin()),
                                  float(tolerance), contact))
      return false;
    normal = ToBullet(contact.normal);  // from the triangle to the sphere
    point = ToBullet(contact.position) - normal * btScalar(contact.distance * 0.5f);
    distance = contact.distance;
    return true;
  }

  KitTriangleData data_;
};

}  // namespace

void RegisterSphereTriangleAgents(btCollisionDispatcher& dispatcher) {
  RegisterContactAlgorithm<SphereTriangleAlgorithm>(dispatcher, SPHERE_SHAPE_PROXYTYPE,
                                                    TRIANGLE_SHAPE_PROXYTYPE);
}
