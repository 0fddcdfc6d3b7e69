// Kit phantoms: Bullet ghost objects without contact response, kept in the
// world's broadphase so that the broadphase finds their candidates. Whether
// a candidate overlaps is a yes-or-no question, answered by GJK alone when
// asked; the world's collision detection, which would find each pair's
// contact points and depth (EPA for every body deep inside) every step,
// leaves phantom pairs alone.

#include <algorithm>
#include <cmath>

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

// A point of the convex shape's core (the shape less its margin), in the
// shape's own frame, where one is known at once.
bool CorePoint(const btConvexShape& shape, btVector3& point) {
  switch (shape.getShapeType()) {
    case SPHERE_SHAPE_PROXYTYPE:
    case BOX_SHAPE_PROXYTYPE:
    case CAPSULE_SHAPE_PROXYTYPE:
    case CYLINDER_SHAPE_PROXYTYPE:
      point.setZero();
      return true;
    case MULTI_SPHERE_SHAPE_PROXYTYPE: {
      const auto& spheres = static_cast<const btMultiSphereShape&>(shape);
      if (spheres.getSphereCount() < 1 || spheres.getLocalScaling() != btVector3(1, 1, 1) ||
          spheres.getSphereRadius(0) < spheres.getMargin())
        return false;
      point = spheres.getSpherePosition(0);
      return true;
    }
    default:
      return false;
  }
}

// Whether a point of the shape's core lies inside the core of the box: the
// cores meet, so GJK would find no distance between them.
bool CoreInBoxCore(const btConvexShape& box, const btTransform& tbox, const btConvexShape& shape,
                   const btTransform& tshape) {
  btVector3 point;
  if (box.getShapeType() != BOX_SHAPE_PROXYTYPE || !CorePoint(shape, point)) return false;
  const btVector3 local = tbox.invXform(tshape(point));
  const btVector3 core = static_cast<const btBoxShape&>(box).getHalfExtentsWithoutMargin();
  return std::fabs(local.x()) < core.x() && std::fabs(local.y()) < core.y() &&
         std::fabs(local.z()) < core.z();
}

// Whether two convex shapes, margins included, overlap. A boolean answer
// needs GJK alone: the depth of an overlap (EPA, which a contact needs) is
// never asked.
bool ConvexOverlap(const btConvexShape& a, const btTransform& ta, const btConvexShape& b,
                   const btTransform& tb) {
  if (CoreInBoxCore(a, ta, b, tb) || CoreInBoxCore(b, tb, a, ta)) return true;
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

// A convex shape, or a compound of convex parts at any depth: the answers
// from its bounds hold for it (a mesh is a surface, answered by its contacts).
bool Solid(const btCollisionShape& shape) {
  if (shape.isConvex()) return true;
  if (!shape.isCompound()) return false;
  const auto& compound = static_cast<const btCompoundShape&>(shape);
  for (int i = 0; i < compound.getNumChildShapes(); ++i)
    if (!Solid(*compound.getChildShape(i))) return false;
  return true;
}

// A box phantom's answer for a convex or compound body from the body's
// bounds alone, where they settle it: bounds wholly inside the box's core
// (the box less its margin) hold all of the body, which overlaps whatever its
// form; bounds apart from the whole box along one of its axes hold none of
// it. The usual cases of a region, bodies resting in it or beside it, are
// answered so without GJK; Unknown leaves the test to ShapesOverlap.
Overlap BoxByBounds(const btCollisionShape& phantom, const btTransform& tp,
                    const btCollisionObject& object) {
  const btCollisionShape& shape = *object.getCollisionShape();
  if (phantom.getShapeType() != BOX_SHAPE_PROXYTYPE || !Solid(shape)) return Overlap::Unknown;
  const auto& box = static_cast<const btBoxShape&>(phantom);
  const btVector3 core = box.getHalfExtentsWithoutMargin();
  const btVector3 whole = box.getHalfExtentsWithMargin();
  btVector3 min, max;
  shape.getAabb(object.getWorldTransform(), min, max);
  const btVector3 centre = tp.invXform((min + max) * btScalar(0.5));
  const btVector3 extent = (max - min) * btScalar(0.5);
  const btMatrix3x3& basis = tp.getBasis();
  bool inside = true;
  for (int k = 0; k < 3; ++k) {
    // The bounds' half-width along the box's k-th axis.
    const btScalar reach = std::fabs(basis[0][k]) * extent.x() +
                           std::fabs(basis[1][k]) * extent.y() +
                           std::fabs(basis[2][k]) * extent.z();
    const btScalar along = std::fabs(centre[k]);
    if (along - reach > whole[k]) return Overlap::No;
    inside = inside && along + reach < core[k];
  }
  return inside ? Overlap::Yes : Overlap::Unknown;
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
    Overlap o = BoxByBounds(*ghost_.getCollisionShape(), ghost_.getWorldTransform(), *object);
    if (o == Overlap::Unknown)
      o = ShapesOverlap(*ghost_.getCollisionShape(), ghost_.getWorldTransform(),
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
