// Bullet's continuous collision for every body that has it. A body with a
// motion threshold whose step would carry it farther than that is swept as
// a sphere (its swept-sphere radius) from its centre along the step: where
// the sphere meets a body it collides with, a predictive contact before
// the solver lets it go no farther than the surface, and after the solver
// its step ends where the sphere met the surface. Bullet does this only
// for bodies of a convex shape; the kit's compounds (sphere stacks with a
// foot ray, bodies whose centre of mass is off their shape's origin) are
// swept here the same way: the sphere stands for the body whatever its
// shape. Bodies moving less than their threshold cost nothing.

#include <unordered_map>

#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include "platform/physics/BulletInternal.h"

namespace {

// The nearest body the sphere swept along a step meets, of those its body
// collides with (Bullet's filter groups, the world's pair filter and the
// dispatcher's rules), moving into it by more than the allowed penetration.
class SweepResult final : public btCollisionWorld::ClosestConvexResultCallback {
 public:
  SweepResult(btRigidBody& body, const btVector3& from, const btVector3& to,
              btOverlappingPairCache& pairs, btDispatcher& dispatcher, btScalar allowed)
      : ClosestConvexResultCallback(from, to),
        body_(body),
        pairs_(pairs),
        dispatcher_(dispatcher),
        allowed_(allowed) {
    m_collisionFilterGroup = body.getBroadphaseHandle()->m_collisionFilterGroup;
    m_collisionFilterMask = body.getBroadphaseHandle()->m_collisionFilterMask;
  }

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (proxy->m_clientObject == &body_ || !ClosestConvexResultCallback::needsCollision(proxy))
      return false;
    if (!pairs_.needsBroadphaseCollision(proxy, body_.getBroadphaseHandle())) return false;
    const auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return dispatcher_.needsCollision(&body_, other) && dispatcher_.needsResponse(&body_, other);
  }

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool inWorld) override {
    if (result.m_hitCollisionObject == &body_ || !result.m_hitCollisionObject->hasContactResponse())
      return 1;
    // Moving along the surface or away from it: no impact.
    if (result.m_hitNormalLocal.dot(m_convexToWorld - m_convexFromWorld) >= -allowed_) return 1;
    return ClosestConvexResultCallback::addSingleResult(result, inWorld);
  }

 private:
  btRigidBody& body_;
  btOverlappingPairCache& pairs_;
  btDispatcher& dispatcher_;
  btScalar allowed_;
};

class ContinuousWorld final : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

  void addRigidBody(btRigidBody* body) override {
    const int before = m_nonStaticRigidBodies.size();
    btDiscreteDynamicsWorld::addRigidBody(body);
    Remember(body, before);
  }
  void addRigidBody(btRigidBody* body, int group, int mask) override {
    const int before = m_nonStaticRigidBodies.size();
    btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
    Remember(body, before);
  }
  // As Bullet's own, which looks for the body from the start of the list of
  // moving bodies: removing all of them (a load replacing a level's
  // figures, 11 bodies each) cost the square of their count. Here the
  // body's place in the list is remembered; the list ends in the same order.
  void removeRigidBody(btRigidBody* body) override {
    int at = -1;
    if (const auto found = nonStaticAt_.find(body); found != nonStaticAt_.end()) {
      at = found->second;
      nonStaticAt_.erase(found);
    }
    if (at < 0 || at >= m_nonStaticRigidBodies.size() || m_nonStaticRigidBodies[at] != body)
      at = m_nonStaticRigidBodies.findLinearSearch(body);
    const int last = m_nonStaticRigidBodies.size() - 1;
    if (at <= last) {
      if (at != last) {
        btRigidBody* moved = m_nonStaticRigidBodies[last];
        m_nonStaticRigidBodies[at] = moved;
        nonStaticAt_[moved] = at;
      }
      m_nonStaticRigidBodies.pop_back();
    }
    btCollisionWorld::removeCollisionObject(body);
  }

 protected:
  void createPredictiveContacts(btScalar dt) override {
    // Bullet's own for the convex bodies (and the release of the last
    // step's contacts).
    btDiscreteDynamicsWorld::createPredictiveContacts(dt);
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      btRigidBody& body = *m_nonStaticRigidBodies[i];
      if (!SweptHere(body) || !Fast(body, dt)) continue;
      btTransform predicted;
      body.predictIntegratedTransform(dt, predicted);
      SweepResult hit = Sweep(body, predicted);
      if (!hit.hasHit() || !(hit.m_closestHitFraction < 1)) continue;
      // As Bullet makes it: a point at the body's centre, on the surface
      // the sphere reaches, the normal the surface's, the distance the step
      // may still go towards it.
      const btTransform& from = body.getWorldTransform();
      const btVector3 path = (predicted.getOrigin() - from.getOrigin()) * hit.m_closestHitFraction;
      const btScalar distance = path.dot(-hit.m_hitNormalWorld);
      btPersistentManifold* manifold = m_dispatcher1->getNewManifold(&body, hit.m_hitCollisionObject);
      m_predictiveManifolds.push_back(manifold);
      const btVector3 onB = from.getOrigin() + path;
      btManifoldPoint point(btVector3(0, 0, 0),
                            hit.m_hitCollisionObject->getWorldTransform().inverse() * onB,
                            hit.m_hitNormalWorld, distance);
      btManifoldPoint& added = manifold->getContactPoint(manifold->addManifoldPoint(point, true));
      added.m_combinedRestitution = 0;
      added.m_combinedFriction = gCalculateCombinedFrictionCallback(&body, hit.m_hitCollisionObject);
      added.m_positionWorldOnA = from.getOrigin();
      added.m_positionWorldOnB = onB;
    }
  }

  void integrateTransforms(btScalar dt) override {
    bulletSweeps_.resize(0);
    ownSweeps_.resize(0);
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      btRigidBody* body = m_nonStaticRigidBodies[i];
      (SweptHere(*body) ? ownSweeps_ : bulletSweeps_).push_back(body);
    }
    if (bulletSweeps_.size() > 0)
      integrateTransformsInternal(&bulletSweeps_[0], bulletSweeps_.size(), dt);
    for (int i = 0; i < ownSweeps_.size(); ++i) {
      btRigidBody& body = *ownSweeps_[i];
      body.setHitFraction(1);
      if (!body.isActive() || body.isStaticOrKinematicObject()) continue;
      btTransform predicted;
      body.predictIntegratedTransform(dt, predicted);
      const SweepResult hit = Sweep(body, predicted);
      if (hit.hasHit() && hit.m_closestHitFraction < 1) {
        // The step ends where the sphere met the surface.
        body.predictIntegratedTransform(dt * hit.m_closestHitFraction, predicted);
        body.setHitFraction(0);
      }
      body.proceedToTransform(predicted);
    }
  }

 private:
  void Remember(btRigidBody* body, int before) {
    if (m_nonStaticRigidBodies.size() > before) nonStaticAt_[body] = before;
  }

  // Each moving body's place in m_nonStaticRigidBodies.
  std::unordered_map<const btRigidBody*, int> nonStaticAt_;

  // A body of a shape Bullet does not sweep, with a threshold, awake and
  // moving farther than its threshold in this step.
  bool SweptHere(const btRigidBody& body) const {
    return getDispatchInfo().m_useContinuous && body.getCcdSquareMotionThreshold() > 0 &&
           !body.getCollisionShape()->isConvex() && body.isActive() &&
           !body.isStaticOrKinematicObject();
  }

  // Whether the step carries the body's centre farther than its threshold
  // (the step's path is its velocity's).
  static bool Fast(const btRigidBody& body, btScalar dt) {
    return body.getLinearVelocity().length2() * dt * dt > body.getCcdSquareMotionThreshold();
  }

  // The body's sphere swept from where it is to `predicted` (only for a
  // fast step; else a result without a hit).
  SweepResult Sweep(btRigidBody& body, const btTransform& predicted) {
    const btTransform& from = body.getWorldTransform();
    SweepResult hit(body, from.getOrigin(), predicted.getOrigin(), *getPairCache(),
                    *m_dispatcher1, getDispatchInfo().m_allowedCcdPenetration);
    if ((predicted.getOrigin() - from.getOrigin()).length2() <= body.getCcdSquareMotionThreshold())
      return hit;
    btSphereShape sphere(body.getCcdSweptSphereRadius());
    // The sphere turns nothing: the step's rotation is left out.
    const btTransform to(from.getBasis(), predicted.getOrigin());
    convexSweepTest(&sphere, from, to, hit);
    return hit;
  }

  btAlignedObjectArray<btRigidBody*> bulletSweeps_;
  btAlignedObjectArray<btRigidBody*> ownSweeps_;
};

}  // namespace

std::unique_ptr<btDiscreteDynamicsWorld> MakeContinuousWorld(btDispatcher& dispatcher,
                                                             btBroadphaseInterface& broadphase,
                                                             btConstraintSolver& solver,
                                                             btCollisionConfiguration& configuration) {
  return std::make_unique<ContinuousWorld>(&dispatcher, &broadphase, &solver, &configuration);
}
