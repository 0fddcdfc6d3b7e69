#pragma once
// BoundingBox: an axis-aligned box, Vector min then Vector max (24 bytes, as
// level files store it).
//
// The empty box has min = +FLT_MAX and max = -FLT_MAX on every axis, so the
// first AddPoint makes it exactly that point. A default-made box is
// uninitialised; call Reset (or construct from min and max). All tests
// include the bounds: touching boxes intersect, a point on a face is inside.

#include <cfloat>

#include "core/math/Vector.h"

struct Matrix;

struct BoundingBox {
  Vector min;
  Vector max;

  BoundingBox() = default;
  constexpr BoundingBox(const Vector& lo, const Vector& hi) : min(lo), max(hi) {}

  void Reset() {
    min = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
    max = Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  }

  // Written as selections, not branches, so that it compiles to min and max
  // instructions (a NaN coordinate leaves the bound as it was).
  void AddPoint(const Vector& p) {
    min.x = p.x < min.x ? p.x : min.x;
    min.y = p.y < min.y ? p.y : min.y;
    min.z = p.z < min.z ? p.z : min.z;
    max.x = p.x > max.x ? p.x : max.x;
    max.y = p.y > max.y ? p.y : max.y;
    max.z = p.z > max.z ? p.z : max.z;
  }

  Vector GetCenter() const { return (min + max) * 0.5f; }
  Vector GetHalfSize() const { return (max - min) * 0.5f; }

  bool Contains(const Vector& p) const {
    return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z &&
           p.z <= max.z;
  }

  bool Intersects(const BoundingBox& b) const {
    return !(min.x > b.max.x || b.min.x > max.x || min.y > b.max.y || b.min.y > max.y ||
             min.z > b.max.z || b.min.z > max.z);
  }

  // 0 disjoint, 2 when b lies wholly inside this box (bounds included),
  // otherwise 1.
  int Classify(const BoundingBox& b) const {
    if (!Intersects(b)) return 0;
    if (Contains(b.min) && Contains(b.max)) return 2;
    return 1;
  }

  // The box around the eight corners of this box carried through m.
  BoundingBox Transform(const Matrix& m) const;
};

static_assert(sizeof(BoundingBox) == 24, "BoundingBox is stored as two Vectors");
