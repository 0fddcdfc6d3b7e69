// Convex shapes against kit meshes for bodies that meet mesh triangles
// through a thinner shell than the mesh's own (KitBodyDesc::
// meshContactRadius). Bullet's convex-against-mesh algorithm thickens each
// triangle by the mesh shape's margin, one value for every body; this one
// does the same work with the thinner radius for such a body. The choice is
// made when Bullet makes the algorithm for a pair (the radius is fixed when
// the body is made): pairs of other bodies keep Bullet's own algorithm and
// meet the mesh exactly as before.
//
// The triangles reach the same triangle agents as Bullet's (the kit's
// sphere-against-triangle test, Bullet's convex tests) with one manifold per
// pair. A body of the kit's wrapper compound (an off-centre mass) meets the
// mesh through its child, whose collision object is still the body's.

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btConcaveShape.h>

#include <algorithm>

#include "platform/physics/BulletInternal.h"

namespace {

// The thinner shell the convex side asks for, or a negative value.
float ThinRadius(const btCollisionObjectWrapper* convex, const btCollisionObjectWrapper* mesh) {
  const BulletBody* body = BulletBody::Of(convex->getCollisionObject());
  if (!body || body->GetMeshContactRadius() < 0) return -1;
  return float(std::min(mesh->getCollisionShape()->getMargin(),
                        btScalar(body->GetMeshContactRadius())));
}

class ThinShellMeshAlgorithm final : public btActivatingCollisionAlgorithm {
 public:
  ThinShellMeshAlgorithm(const btCollisionAlgorithmConstructionInfo& info,
                         const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                         bool swapped)
      : btActivatingCollisionAlgorithm(info, body0, body1),
        triangles_(info.m_dispatcher1, body0, body1, swapped),
        swapped_(swapped) {}

  void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                        const btDispatcherInfo& dispatchInfo, btManifoldResult* result) override {
    const btCollisionObjectWrapper* convex = swapped_ ? body1 : body0;
    const btCollisionObjectWrapper* mesh = swapped_ ? body0 : body1;
    if (!convex->getCollisionShape()->isConvex() || !mesh->getCollisionShape()->isConcave()) return;
    const auto* concave = static_cast<const btConcaveShape*>(mesh->getCollisionShape());
    const float thin = ThinRadius(convex, mesh);
    const btScalar radius = thin >= 0 ? btScalar(thin) : concave->getMargin();
    result->setPersistentManifold(triangles_.m_manifoldPtr);
    triangles_.setTimeStepAndCounters(radius, dispatchInfo, convex, mesh, result);
    triangles_.m_manifoldPtr->setBodies(convex->getCollisionObject(), mesh->getCollisionObject());
    concave->processAllTriangles(&triangles_, triangles_.getAabbMin(), triangles_.getAabbMax());
    result->refreshContactPoints();
    triangles_.clearWrapperData();
  }

  // Only continuous dispatch asks for a time of impact; the kit's worlds
  // step discretely.
  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return 1;
  }

  void getAllContactManifolds(btManifoldArray& manifolds) override {
    if (triangles_.m_manifoldPtr) manifolds.push_back(triangles_.m_manifoldPtr);
  }

  // Makes this algorithm for a body with a thinner shell, Bullet's own for
  // any other.
  struct CreateFunc : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override {
      const btCollisionObjectWrapper* convex = m_swapped ? body1 : body0;
      const btCollisionObjectWrapper* mesh = m_swapped ? body0 : body1;
      if (ThinRadius(convex, mesh) < 0) {
        void* memory =
            info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(btConvexConcaveCollisionAlgorithm));
        return new (memory) btConvexConcaveCollisionAlgorithm(info, body0, body1, m_swapped);
      }
      void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(ThinShellMeshAlgorithm));
      return new (memory) ThinShellMeshAlgorithm(info, body0, body1, m_swapped);
    }
  };

 private:
  btConvexTriangleCallback triangles_;
  bool swapped_;
};

// Bullet's dispatcher hands out algorithms from a pool sized for its own
// (in a release build of Bullet nothing checks the size asked for).
static_assert(sizeof(ThinShellMeshAlgorithm) <= sizeof(btConvexConcaveCollisionAlgorithm));

}  // namespace

void RegisterThinShellMeshAgents(btCollisionDispatcher& dispatcher) {
  static ThinShellMeshAlgorithm::CreateFunc forward;
  static ThinShellMeshAlgorithm::CreateFunc reversed = [] {
    ThinShellMeshAlgorithm::CreateFunc f;
    f.m_swapped = true;
    return f;
  }();
  for (int convex = 0; convex < CONCAVE_SHAPES_START_HERE; ++convex) {
    if (!btBroadphaseProxy::isConvex(convex)) continue;
    dispatcher.registerCollisionCreateFunc(convex, TRIANGLE_MESH_SHAPE_PROXYTYPE, &forward);
    dispatcher.registerCollisionCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, convex, &reversed);
  }
}
