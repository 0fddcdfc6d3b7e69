// Box casts against one body (KitBody::CastBox): the character movement's
// sweeps. Every convex piece of the body (a convex shape, a compound's
// children, a mesh's triangles near the box's path) is tested on its own:
// first whether the box overlaps it at the start (GJK, EPA for the depth),
// then, when it does not, how far the box travels before it touches it
// (Bullet's conservative advancement, which cannot pass through a piece).
// The nearest touch wins; overlaps win over touches, the deepest first.
// Pieces are visited in the shape's own order (child index, the mesh
// tree's order), so equal answers resolve the same way every run.
//
// Nothing is allocated: the box, the solvers and the triangles live on the
// stack.

#include <algorithm>

#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include "platform/physics/BulletInternal.h"

namespace {

// Nested compounds deeper than this are not followed (the kit makes at most
// two levels: the offset wrapper and a compound inside it).
constexpr int kMaxCompoundDepth = 8;
// A cast stops this far short of the surface it meets.
constexpr btScalar kGap = 0.002f;
// Closer than this at the start counts as touching.
constexpr btScalar kTouching = 0.0025f;
// Moving into a touched surface by more than this share of the motion is a
// hit at the start.
constexpr btScalar kClearlyInto = 0.01f;
// A slide along a touched surface may end at most this far into it: half
// the overlap that still counts as touching, for rounding.
constexpr btScalar kDeepestSlideEnd = 0.5f * kKitBoxOverlapSlack;

struct BoxCast {
  btBoxShape* box;
  btTransform from;
  btTransform to;
  btVector3 sweptMin;
  btVector3 sweptMax;
  // The best answer so far.
  bool hit = false;
  btScalar fraction = 0;
  btVector3 normal{0, 0, 0};  // from the box towards the piece
  btScalar distance = 0;
  btVector3 point{0, 0, 0};

  void Offer(btScalar f, const btVector3& n, btScalar d, const btVector3& p) {
    if (hit && !(f < fraction)) return;
    hit = true;
    fraction = f;
    normal = n;
    distance = d;
    point = p;
  }

  // One convex piece placed at where.
  void Piece(const btConvexShape& piece, const btTransform& where) {
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver depth;
    btGjkPairDetector gjk(box, &piece, &simplex, &depth);
    btDiscreteCollisionDetectorInterface::ClosestPointInput input;
    input.m_transformA = from;
    input.m_transformB = where;
    btPointCollector start;
    gjk.getClosestPoints(input, start, nullptr);
    if (start.m_hasResult && start.m_distance < -kKitBoxOverlapSlack) {
      // Stuck at the start: the normal on the piece points towards the box.
      Offer(start.m_distance, -start.m_normalOnBInWorld, start.m_distance, start.m_pointInWorld);
      return;
    }
    if (from.getOrigin() == to.getOrigin()) return;
    const btVector3 motion = to.getOrigin() - from.getOrigin();
    btVector3 lift(0, 0, 0);
    if (start.m_hasResult && start.m_distance < kTouching) {
      // Touching at the start: a box moving clearly into the piece hits it
      // at once; one sliding along it (or leaving it) is cast from a start
      // lifted off it, so that the solver's normal, which is never quite
      // exact, does not stop it, while a path that does dip into the piece
      // still meets it.
      const btVector3& n = start.m_normalOnBInWorld;
      const btScalar into = -motion.dot(n);
      if (into > kClearlyInto * motion.length()) {
        Offer(0, -n, start.m_distance, start.m_pointInWorld);
        return;
      }
      // Sliding along, but dipping into the piece by more than a resting box
      // may overlap it (a character falling fast down a wall it walks into):
      // the lifted cast below would not meet a dip shallower than the lift,
      // and the box would end where the next query finds it stuck. It stops
      // where it would pass the surface, for its mover to take the dip away.
      if (into > 0 && start.m_distance - into < -kDeepestSlideEnd) {
        const btScalar f = std::max(start.m_distance, btScalar(0)) / into;
        Offer(std::min(f, btScalar(1)), -n, start.m_distance, start.m_pointInWorld);
        return;
      }
      lift = n * (kTouching - start.m_distance);
    }
    btVoronoiSimplexSolver castSimplex;
    btContinuousConvexCollision caster(box, &piece, &castSimplex, &depth);
    btConvexCast::CastResult result;
    result.m_fraction = 1;
    btTransform liftedFrom = from, liftedTo = to;
    liftedFrom.getOrigin() += lift;
    liftedTo.getOrigin() += lift;
    if (!caster.calcTimeOfImpact(liftedFrom, liftedTo, where, where, result)) return;
    if (!(result.m_fraction >= 0 && result.m_fraction <= 1)) return;
    if (result.m_normal.length2() <= btScalar(0.0001)) return;
    const btVector3 n = -result.m_normal.normalized();
    // The solver stops where the surfaces meet; the box is left kGap short
    // of that along its path, so that it rests clear of what it met and
    // slides on over the next triangles of a flat floor.
    btScalar fraction = result.m_fraction;
    const btScalar length = motion.length();
    const btScalar approach = motion.dot(n) / length;
    if (approach > 0) fraction = std::max(btScalar(0), fraction - kGap / (length * approach));
    Offer(fraction, n, kGap, result.m_hitPoint);
  }

  void Shape(const btCollisionShape& shape, const btTransform& where, int depth) {
    btVector3 min, max;
    shape.getAabb(where, min, max);
    if (!TestAabbAgainstAabb2(min, max, sweptMin, sweptMax)) return;
    if (shape.isCompound()) {
      if (depth >= kMaxCompoundDepth) return;
      const auto& compound = static_cast<const btCompoundShape&>(shape);
      for (int i = 0; i < compound.getNumChildShapes(); ++i)
        Shape(*compound.getChildShape(i), where * compound.getChildTransform(i), depth + 1);
    } else if (shape.isConvex()) {
      Piece(static_cast<const btConvexShape&>(shape), where);
    } else if (shape.isConcave()) {
      Triangles(static_cast<const btConcaveShape&>(shape), where);
    }
  }

  void Triangles(const btConcaveShape& mesh, const btTransform& where) {
    // The swept bounds in the mesh's own frame: the bounds of its corners.
    const btTransform inverse = where.inverse();
    btVector3 localMin(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
    btVector3 localMax = -localMin;
    for (int corner = 0; corner < 8; ++corner) {
      const btVector3 p(corner & 1 ? sweptMax.x() : sweptMin.x(),
                        corner & 2 ? sweptMax.y() : sweptMin.y(),
                        corner & 4 ? sweptMax.z() : sweptMin.z());
      const btVector3 local = inverse * p;
      localMin.setMin(local);
      localMax.setMax(local);
    }
    // The triangles' own thickness reaches out by the mesh's margin.
    const btVector3 margin(mesh.getMargin(), mesh.getMargin(), mesh.getMargin());
    localMin -= margin;
    localMax += margin;
    struct Each final : btTriangleCallback {
      BoxCast& cast;
      const btTransform& where;
      btScalar margin;
      Each(BoxCast& c, const btTransform& w, btScalar m) : cast(c), where(w), margin(m) {}
      void processTriangle(btVector3* corners, int, int) override {
        btTriangleShape triangle(corners[0], corners[1], corners[2]);
        triangle.setMargin(margin);
        cast.Piece(triangle, where);
      }
    } each(*this, where, mesh.getMargin());
    mesh.processAllTriangles(&each, localMin, localMax);
  }
};

bool UsableHalfExtents(const Vector& h) {
  return Finite(h) && h.x > 0 && h.y > 0 && h.z > 0;
}

}  // namespace

bool BulletBody::CastBox(const Vector& halfExtents, const Vector& from, const Vector& to,
                         KitBoxHit& hit) const {
  if (!UsableHalfExtents(halfExtents) || !Finite(from) || !Finite(to)) return false;
  btBoxShape box(ToBullet(halfExtents));
  // Bullet keeps a box's margin inside it; a small box gets a smaller one.
  const btScalar smallest = std::min(halfExtents.x, std::min(halfExtents.y, halfExtents.z));
  if (box.getMargin() > 0.2f * smallest) box.setMargin(0.2f * smallest);
  BoxCast cast{&box, btTransform(btQuaternion::getIdentity(), ToBullet(from)),
               btTransform(btQuaternion::getIdentity(), ToBullet(to)),
               btVector3(0, 0, 0), btVector3(0, 0, 0)};
  // The box's path, grown by the contact distance so that a piece the box
  // already touches is looked at.
  const btVector3 reach = ToBullet(halfExtents) + btVector3(0.01f, 0.01f, 0.01f);
  cast.sweptMin = ToBullet(from) - reach;
  cast.sweptMin.setMin(ToBullet(to) - reach);
  cast.sweptMax = ToBullet(from) + reach;
  cast.sweptMax.setMax(ToBullet(to) + reach);
  cast.Shape(*rigid_->getCollisionShape(), rigid_->getWorldTransform(), 0);
  if (!cast.hit) return false;
  hit.fraction = float(cast.fraction);
  hit.normal = FromBullet(cast.normal);
  hit.distance = float(cast.distance);
  hit.point = FromBullet(cast.point);
  return true;
}
