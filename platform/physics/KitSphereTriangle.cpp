#include "platform/physics/KitSphereTriangle.h"

#include <cmath>

namespace {

// The point of segment a-b nearest to p; a itself for a segment of no
// length.
Vector ClosestOnSegment(const Vector& a, const Vector& b, const Vector& p) {
  const Vector ab = b - a;
  const float lengthSq = ab.Dot(ab);
  if (!(lengthSq > 0)) return a;
  float s = (p - a).Dot(ab) / lengthSq;
  s = s < 0 ? 0 : (s > 1 ? 1 : s);
  return a + ab * s;
}

}  // namespace

KitTriangleData KitPrepareTriangle(const Vector& p0, const Vector& p1, const Vector& p2) {
  KitTriangleData d;
  d.p0 = p0;
  d.p1 = p1;
  d.p2 = p2;
  const Vector e0 = p0 - p1, e1 = p2 - p1;
  d.e0Sq = e0.Dot(e0);
  d.e1Sq = e1.Dot(e1);
  d.e0DotE1 = e0.Dot(e1);
  const float det = d.e1Sq * d.e0Sq - d.e0DotE1 * d.e0DotE1;
  const Vector normal = (p1 - p0).Cross(p2 - p0);
  const float normalSq = normal.Dot(normal);
  // A triangle of no area (or so thin that its determinant vanishes in
  // float) is tested by its edges and has no side.
  d.degenerate = !(det > 0) || !(normalSq > 0) || !std::isfinite(1.0f / det) ||
                 !std::isfinite(1.0f / normalSq);
  if (!d.degenerate) {
    d.invDet = 1.0f / det;
    d.planeScale = 1.0f / normalSq;
  }
  return d;
}

Vector KitClosestPointOnTriangle(const KitTriangleData& d, const Vector& p0, const Vector& p1,
                                 const Vector& p2, const Vector& point) {
  if (d.degenerate) {
    // The nearest of the three edges' nearest points.
    const Vector candidates[3] = {ClosestOnSegment(p0, p1, point), ClosestOnSegment(p1, p2, point),
                                  ClosestOnSegment(p2, p0, point)};
    Vector best = candidates[0];
    float bestSq = (best - point).Dot(best - point);
    for (int i = 1; i < 3; ++i) {
      const float sq = (candidates[i] - point).Dot(candidates[i] - point);
      if (sq < bestSq) {
        bestSq = sq;
        best = candidates[i];
      }
    }
    return best;
  }
  // Barycentric coordinates about P1 along e0 = P0 - P1 and e1 = P2 - P1
  // (the edge lengths are those of the placed triangle: a placement only
  // turns and moves it).
  const Vector e0 = p0 - p1, e1 = p2 - p1, w = point - p1;
  const float a = w.Dot(e0), b = w.Dot(e1);
  float s = (d.e1Sq * a - d.e0DotE1 * b) * d.invDet;
  float t = (d.e0Sq * b - d.e0DotE1 * a) * d.invDet;
  if (s >= 0 && t >= 0 && s + t <= 1) return p1 + e0 * s + e1 * t;
  // Outside: the nearest point lies on an edge.
  const Vector candidates[3] = {ClosestOnSegment(p0, p1, point), ClosestOnSegment(p1, p2, point),
                                ClosestOnSegment(p2, p0, point)};
  Vector best = candidates[0];
  float bestSq = (best - point).Dot(best - point);
  for (int i = 1; i < 3; ++i) {
    const float sq = (candidates[i] - point).Dot(candidates[i] - point);
    if (sq < bestSq) {
      bestSq = sq;
      best = candidates[i];
    }
  }
  return best;
}

bool KitSphereTriangleContact(const KitTriangleData& d, const KitTransform& place,
                              const Vector& centre, float r, float t, float tolerance,
                              KitSphereContact& contact) {
  const Vector q0 = place.Apply(d.p0), q1 = place.Apply(d.p1), q2 = place.Apply(d.p2);
  const Vector n = (q1 - q0).Cross(q2 - q0) * d.planeScale;
  const float w = (q0 - centre).Dot(n);
  const Vector p = KitClosestPointOnTriangle(d, q0, q1, q2, centre);
  const Vector offset = p - centre;
  const float distanceSq = offset.Dot(offset);
  const float reach = tolerance + t + r;
  if (!(w <= 0 && w >= -reach && distanceSq < reach * reach)) return false;
  // A centre on the triangle itself has no direction away from it: the
  // plane's normal stands in (a degenerate triangle has none and is not
  // reported).
  Vector normal;
  if (distanceSq > 0) {
    normal = offset * (-1.0f / std::sqrt(distanceSq));
  } else {
    const float length = n.Length();
    if (!(length > 0)) return false;
    normal = n * (1.0f / length);
  }
  const float distance = std::sqrt(distanceSq) - (t + r);
  contact.normal = normal;
  contact.distance = distance;
  contact.position = p + normal * (distance * 0.5f + t);
  return true;
}

bool KitSpherePenetratesTriangle(const KitTriangleData& d, const KitTransform& place,
                                 const Vector& centre, float r, float t) {
  const Vector q0 = place.Apply(d.p0), q1 = place.Apply(d.p1), q2 = place.Apply(d.p2);
  const Vector p = KitClosestPointOnTriangle(d, q0, q1, q2, centre);
  const float reach = t + r;
  return reach * reach > (p - centre).Dot(p - centre);
}
