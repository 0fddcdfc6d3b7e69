#pragma once
// Plane: a normal and a distance, four floats (normal x, y, z, d). A point p
// lies on the plane when normal . p == d; Distance(p) = normal . p - d is
// positive on the side the normal points to ("in front").
//
// The plane through three points takes its normal from their winding
// ((p2 - p1) x (p3 - p1)), so the order of the points decides which way the
// plane faces; portals and convex polygons rely on that.

#include "core/math/Vector.h"

struct Plane {
  Vector normal;
  float d;

  Plane() = default;
  constexpr Plane(const Vector& n, float distance) : normal(n), d(distance) {}
  constexpr Plane(float nx, float ny, float nz, float distance) : normal(nx, ny, nz), d(distance) {}
  Plane(const Vector& p1, const Vector& p2, const Vector& p3) {
    normal = (p2 - p1).Cross(p3 - p1);
    normal.Normalize();
    d = normal.Dot(p1);
  }

  float Distance(const Vector& p) const { return normal.Dot(p) - d; }

  Vector GetNormal() const { return normal.GetNormalized(); }

  Vector ProjectPoint(const Vector& p) const { return p - normal * (normal.Dot(p) - d); }

  // Near-equality used to merge coplanar faces: normals within 0.0001 per
  // component, distances within 0.01.
  bool Equals(const Plane& o) const {
    return std::fabs(normal.x - o.normal.x) < 0.0001f &&
           std::fabs(normal.y - o.normal.y) < 0.0001f &&
           std::fabs(normal.z - o.normal.z) < 0.0001f && std::fabs(d - o.d) < 0.01f;
  }

  // Which corner of a box lies farthest along the normal: bit 0 set when
  // normal.x >= 0, bit 1 for y, bit 2 for z.
  int CornerIndex() const {
    return (normal.x >= 0 ? 1 : 0) | (normal.y >= 0 ? 2 : 0) | (normal.z >= 0 ? 4 : 0);
  }

  // Divides all four components by the normal's length and returns it.
  float Normalize() {
    const float length = normal.Length();
    normal = normal / length;
    d /= length;
    return length;
  }
};

static_assert(sizeof(Plane) == 16, "Plane is stored as four floats");
