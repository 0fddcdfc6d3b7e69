// Kit phantoms: Bullet ghost objects without contact response, kept in the
// world's broadphase so that the broadphase finds their candidates. Whether
// a candidate overlaps is a yes-or-no question, answered by GJK alone when
// asked; the world's collision detection, which would find each pair's
// contact points and depth (EPA for every body deep inside) every step,
// leaves phantom pairs alone.

#include <algorithm>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include "platform/physics/BulletInternal.h"

BulletPhantom::BulletPhantom(const KitShape& shape, const BulletShapeData& data,
                             const KitTransform& transform)
    : shape_(const_cast<KitShape*>(&shape)) {
  ghost_.setCollisionShape(data.GetBulletShape());
  ghost_.setWorldTransform(ToBullet(transform));
  ghost_.setCollisionFlags(ghost_.getCollisionFlags() |
                           btCollisionObject::CF_NO_CONTACT_RESPONSE);
  // Never asleep: its pairs are tested every step, also against bodies
  // that sleep inside it.
  ghost_.forceActivationState(DISABLE_DEACTIVATION);
  ghost_.setUserIndex(kKitPhantomTag);
  ghost_.setUserPointer(this);
}

BulletPhantom::~BulletPhantom() = default;

BulletPhantom* BulletPhantom::Of(KitPhantom& phantom) {
  return dynamic_cast<BulletPhantom*>(&phantom);
}

KitWorld* BulletPhantom::GetWorld() const { return world_; }

void BulletPhantom::SetTransform(const KitTransform& transform) {
  if (!Usable(transform)) return;
  ghost_.setWorldTransform(ToBullet(transform));
  if (world_) world_->Dynamics().updateSingleAabb(&ghost_);
}

namespace {

// Whether two convex shapes, margins included, overlap. A boolean answer
// needs GJK alone: the depth of an overlap (EPA, which a contact needs) is
// never asked.
bool ConvexOverlap(const btConvexShape& a, const btTransform& ta, const btConvexShape& b,
                   const btTransform& tb) {
  btGjkEpaSolver2::sResults results;
  const btVector3 guess = tb.getOrigin() - ta.getOrigin();
  // The test runs on the shapes without their margins.
  if (btGjkEpaSolver2::Distance(&a, ta, &b, tb, guess, results))
    return results.distance < a.getMargin() + b.getMargin();
  if (results.status == btGjkEpaSolver2::sResults::Penetrating) return true;
  // GJK gave up (a degenerate shape): the penetration test decides.
  return btGjkEpaSolver2::Penetration(&a, ta, &b, tb, guess, results);
}

enum class Overlap { No, Yes, Unknown };

// Convex shapes and compounds of them are tested here, child by child
// (a child whose bounds miss the other shape's is skipped); a concave shape
// answers Unknown.
Overlap ShapesOverlap(const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b,
                      const btTransform& tb) {
  if (a.isCompound() || b.isCompound()) {
    const bool first = a.isCompound();
    const auto& compound = static_cast<const btCompoundShape&>(first ? a : b);
    const btCollisionShape& other = first ? b : a;
    const btTransform& tc = first ? ta : tb;
    const btTransform& to = first ? tb : ta;
    btVector3 otherMin, otherMax;
    other.getAabb(to, otherMin, otherMax);
    Overlap answer = Overlap::No;
    for (int i = 0; i < compound.getNumChildShapes(); ++i) {
      const btTransform child = tc * compound.getChildTransform(i);
      const btCollisionShape& shape = *compound.getChildShape(i);
      btVector3 childMin, childMax;
      shape.getAabb(child, childMin, childMax);
      if (!TestAabbAgainstAabb2(childMin, childMax, otherMin, otherMax)) continue;
      const Overlap o = first ? ShapesOverlap(shape, child, other, to)
                              : ShapesOverlap(other, to, shape, child);
      if (o == Overlap::Yes) return o;
      if (o == Overlap::Unknown) answer = o;
    }
    return answer;
  }
  if (!a.isConvex() || !b.isConvex()) return Overlap::Unknown;
  return ConvexOverlap(static_cast<const btConvexShape&>(a), ta,
                       static_cast<const btConvexShape&>(b), tb)
             ? Overlap::Yes
             : Overlap::No;
}

}  // namespace

void BulletPhantom::GetOverlapping(std::vector<KitBody*>& out) const {
  out.clear();
  if (!world_) return;
  // The broadphase lists the bodies whose bounds meet the phantom's; the
  // world's collision detection skips these pairs (BulletWorld's
  // dispatcher), so each is tested here, with the shapes as placed now.
  for (int i = 0; i < ghost_.getNumOverlappingObjects(); ++i) {
    const btCollisionObject* object = ghost_.getOverlappingObject(i);
    BulletBody* body = BulletBody::Of(object);
    if (!body || body->GetMotion() == KitMotion::Fixed) continue;
    const Overlap o = ShapesOverlap(*ghost_.getCollisionShape(), ghost_.getWorldTransform(),
                                    *object->getCollisionShape(), object->getWorldTransform());
    if (o == Overlap::Yes || (o == Overlap::Unknown && Touching(*object))) out.push_back(body);
  }
  std::sort(out.begin(), out.end(),
            [](const KitBody* a, const KitBody* b) { return a->GetId() < b->GetId(); });
}

bool BulletPhantom::Touching(const btCollisionObject& object) const {
  struct Closest : btCollisionWorld::ContactResultCallback {
    bool touching = false;
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
      if (point.getDistance() < 0) touching = true;
      return 0;
    }
  } closest;
  closest.m_closestDistanceThreshold = 0;
  world_->Dynamics().contactPairTest(const_cast<btGhostObject*>(&ghost_),
                                     const_cast<btCollisionObject*>(&object), closest);
  return closest.touching;
}

KitRef<KitPhantom> BulletWorld::AddPhantom(const KitShape& shape, const KitTransform& transform) {
  const BulletShapeData* data = BulletShapeData::Of(shape);
  if (!data || stepping_ || !Usable(transform)) return nullptr;
  KitRef<KitPhantom> phantom = KitRef<KitPhantom>::Adopt(new BulletPhantom(shape, *data, transform));
  BulletPhantom& ghost = static_cast<BulletPhantom&>(*phantom);
  // Phantoms pair with bodies only; which bodies, the overlap filter says.
  dynamics_->addCollisionObject(&ghost.Ghost(), btBroadphaseProxy::SensorTrigger,
                                btBroadphaseProxy::AllFilter & ~btBroadphaseProxy::SensorTrigger);
  ghost.SetWorld(this);
  phantoms_.push_back(phantom);
  return phantom;
}

bool BulletWorld::RemovePhantom(KitPhantom& phantom) {
  BulletPhantom* ghost = BulletPhantom::Of(phantom);
  if (!ghost || ghost->World() != this || stepping_) return false;
  const KitRef<KitPhantom> keep(&phantom);
  dynamics_->removeCollisionObject(&ghost->Ghost());
  ghost->SetWorld(nullptr);
  std::erase(phantoms_, keep);
  return true;
}
