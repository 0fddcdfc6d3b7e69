#pragma once
// The base of the kit's own Bullet collision algorithms (the sphere against
// a triangle, a ray against a convex shape): one pair of shape types, taken
// in either order, and at most one contact point a step. The point goes
// into the manifold Bullet's mesh or compound algorithm shares with the
// algorithm, or into one of the algorithm's own for a pair of bodies, which
// it then refreshes as Bullet's own algorithms do. Only the Bullet kit's own
// sources include this header.

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include <new>

class KitContactAlgorithm : public btActivatingCollisionAlgorithm {
 public:
  ~KitContactAlgorithm() override {
    if (ownManifold_ && manifold_) m_dispatcher->releaseManifold(manifold_);
  }

  void processCollision(const btCollisionObjectWrapper* body0,
                        const btCollisionObjectWrapper* body1, const btDispatcherInfo&,
                        btManifoldResult* result) final {
    if (!manifold_) return;
    result->setPersistentManifold(manifold_);
    const btScalar tolerance =
        manifold_->getContactBreakingThreshold() + result->m_closestPointDistanceThreshold;
    btVector3 normal, point;
    btScalar distance;
    if (Contact(swapped_ ? body1 : body0, swapped_ ? body0 : body1, tolerance, normal, point,
                distance)) {
      // Bullet takes the normal on the second object, pointing at the first,
      // and the point on the second object's surface.
      if (swapped_)
        result->addContactPoint(-normal, point + normal * distance, distance);
      else
        result->addContactPoint(normal, point, distance);
    }
    if (ownManifold_) result->refreshContactPoints();
  }

  // Only continuous dispatch asks for a time of impact; the kit's worlds
  // step discretely.
  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) final {
    return 1;
  }

  void getAllContactManifolds(btManifoldArray& manifolds) final {
    if (manifold_ && ownManifold_) manifolds.push_back(manifold_);
  }

  // Makes Algorithm for the pair, first of its types first (or second, when
  // swapped).
  template <class Algorithm>
  struct CreateFunc : btCollisionAlgorithmCreateFunc {
    explicit CreateFunc(bool swapped) { m_swapped = swapped; }
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override {
      // Bullet's dispatcher hands out algorithms from a pool sized for its
      // own (in a release build of Bullet nothing checks the size asked for).
      static_assert(sizeof(Algorithm) <= sizeof(btConvexConcaveCollisionAlgorithm));
      void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(Algorithm));
      return new (memory) Algorithm(info, body0, body1, m_swapped);
    }
  };

 protected:
  KitContactAlgorithm(const btCollisionAlgorithmConstructionInfo& info,
                      const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                      bool swapped)
      : btActivatingCollisionAlgorithm(info, body0, body1),
        manifold_(info.m_manifold),
        swapped_(swapped) {
    if (!manifold_) {
      manifold_ =
          m_dispatcher->getNewManifold(body0->getCollisionObject(), body1->getCollisionObject());
      ownManifold_ = true;
    }
  }

  // The contact of the algorithm's shape (first) with the other (second),
  // when they are within tolerance of each other: the unit normal from the
  // second towards the first, the point on the second's surface, and the
  // distance between the surfaces (negative where they overlap).
  virtual bool Contact(const btCollisionObjectWrapper* first,
                       const btCollisionObjectWrapper* second, btScalar tolerance,
                       btVector3& normal, btVector3& point, btScalar& distance) = 0;

 private:
  btPersistentManifold* manifold_;
  bool ownManifold_ = false;
  bool swapped_;
};

// Gives the dispatcher Algorithm for the pair of shape types in both orders,
// for contacts and for closest points alike.
template <class Algorithm>
void RegisterContactAlgorithm(btCollisionDispatcher& dispatcher, int first, int second) {
  static KitContactAlgorithm::CreateFunc<Algorithm> forward(false), reversed(true);
  dispatcher.registerCollisionCreateFunc(first, second, &forward);
  dispatcher.registerClosestPointsCreateFunc(first, second, &forward);
  if (first == second) return;
  dispatcher.registerCollisionCreateFunc(second, first, &reversed);
  dispatcher.registerClosestPointsCreateFunc(second, first, &reversed);
}
