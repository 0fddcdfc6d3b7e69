// BulletWorld::OverlapsBox: a yes/no overlap of a body's shape with an
// axis-aligned box, for queries that only ask whether anything is there (a
// character's step check asks it of every body around it, every step).
//
// The pair test of the world (AreTouching) runs the dispatcher's narrow
// phase: a collision algorithm and a manifold made for the pair, and for
// every triangle of a mesh in reach a distance search that goes on into a
// penetration depth (EPA) whenever the two overlap, which is the usual case
// here. This answers the same question without either:
//   - a triangle against the box is the separating-axis test over the box's
//     three faces, the triangle's plane and the nine edge-by-axis crossings;
//     the first triangle that overlaps ends the search;
//   - a convex shape against the box is GJK's distance between their cores
//     (the box without a margin, the shape without its own), compared to the
//     shape's margin: a shape that reaches into the box by its rounded margin
//     overlaps, and a core GJK finds inside the box overlaps at once;
//   - a compound is its children, each in its own placement (the kit's
//     wrapper for an off-centre mass is one such compound).
// A shape of no kind above overlaps nothing; a search GJK cannot finish
// counts as an overlap, the safe answer for a query that only narrows a list
// the caller examines further.
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>
#include <cmath>

#include "platform/physics/BulletInternal.h"

namespace {

// The triangle v0 v1 v2 against the box of half extents h about the origin
// (the vertices already taken relative to the box's centre).
bool TriangleOverlapsCentredBox(const btVector3& h, const btVector3& v0, const btVector3& v1,
                                const btVector3& v2) {
  for (int i = 0; i < 3; ++i) {
    if (std::min({v0[i], v1[i], v2[i]}) > h[i] || std::max({v0[i], v1[i], v2[i]}) < -h[i])
      return false;
  }
  const btVector3 edges[3] = {v1 - v0, v2 - v1, v0 - v2};
  const auto separates = [&](const btVector3& axis) {
    const btScalar p0 = axis.dot(v0), p1 = axis.dot(v1), p2 = axis.dot(v2);
    const btScalar r = h.x() * std::fabs(axis.x()) + h.y() * std::fabs(axis.y()) +
                       h.z() * std::fabs(axis.z());
    return std::min({p0, p1, p2}) > r || std::max({p0, p1, p2}) < -r;
  };
  if (separates(edges[0].cross(edges[1]))) return false;
  static const btVector3 kAxes[3] = {btVector3(1, 0, 0), btVector3(0, 1, 0), btVector3(0, 0, 1)};
  for (const btVector3& edge : edges)
    for (const btVector3& axis : kAxes)
      if (separates(axis.cross(edge))) return false;
  return true;
}

// Every triangle of a concave shape in reach of the box, until one overlaps.
struct TrianglesInBox final : btTriangleCallback {
  TrianglesInBox(const btTransform& toWorld, const btVector3& centre, const btVector3& half)
      : toWorld(toWorld), centre(centre), half(half) {}
  void processTriangle(btVector3* triangle, int, int) override {
    if (hit) return;
    hit = TriangleOverlapsCentredBox(half, toWorld(triangle[0]) - centre,
                                     toWorld(triangle[1]) - centre, toWorld(triangle[2]) - centre);
  }
  const btTransform& toWorld;
  const btVector3 centre, half;
  bool hit = false;
};

bool ShapeOverlapsBox(const btCollisionShape& shape, const btTransform& placed,
                      const btVector3& centre, const btVector3& half) {
  if (shape.isCompound()) {
    const auto& compound = static_cast<const btCompoundShape&>(shape);
    const btVector3 boxMin = centre - half, boxMax = centre + half;
    for (int i = 0; i < compound.getNumChildShapes(); ++i) {
      const btCollisionShape& child = *compound.getChildShape(i);
      const btTransform childPlaced = placed * compound.getChildTransform(i);
      btVector3 childMin, childMax;
      child.getAabb(childPlaced, childMin, childMax);
      if (TestAabbAgainstAabb2(childMin, childMax, boxMin, boxMax) &&
          ShapeOverlapsBox(child, childPlaced, centre, half))
        return true;
    }
    return false;
  }
  if (shape.isConcave()) {
    // A triangle's margin rounds it outwards: the box grows by it.
    const btVector3 reach = half + btVector3(1, 1, 1) * shape.getMargin();
    btVector3 localMin, localMax;
    btTransformAabb(reach, 0, placed.inverse() * btTransform(btMatrix3x3::getIdentity(), centre),
                    localMin, localMax);
    TrianglesInBox triangles(placed, centre, reach);
    static_cast<const btConcaveShape&>(shape).processAllTriangles(&triangles, localMin, localMax);
    return triangles.hit;
  }
  if (shape.isConvex()) {
    const auto& convex = static_cast<const btConvexShape&>(shape);
    btBoxShape box(half);
    box.setMargin(0);
    const btTransform boxPlaced(btMatrix3x3::getIdentity(), centre);
    btVector3 guess = placed.getOrigin() - centre;
    if (guess.fuzzyZero()) guess = btVector3(1, 0, 0);
    btGjkEpaSolver2::sResults results;
    if (btGjkEpaSolver2::Distance(&box, boxPlaced, &convex, placed, guess, results))
      return results.distance < convex.getMargin();
    return true;  // the cores overlap, or the search could not settle it
  }
  return false;
}

}  // namespace

bool BulletWorld::OverlapsBox(const KitBody& body, const KitAabb& box) const {
  const BulletBody* member = BulletBody::Of(const_cast<KitBody&>(body));
  if (!member || !Finite(box.min) || !Finite(box.max)) return false;
  if (!(box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z)) return false;
  const btCollisionObject& object = member->Rigid();
  const btVector3 low(box.min.x, box.min.y, box.min.z), high(box.max.x, box.max.y, box.max.z);
  return ShapeOverlapsBox(*object.getCollisionShape(), object.getWorldTransform(),
                          (low + high) * 0.5f, (high - low) * 0.5f);
}
