#pragma once
// Finite: whether every component of a number, vector or rotation is a
// finite float (neither NaN nor infinite). Readers of saved games, network
// records and script arguments refuse values that are not.

#include <cmath>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

inline bool Finite(float f) { return std::isfinite(f); }
inline bool Finite(const Vector& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }
inline bool Finite(const Quaternion& q) {
  return Finite(q.w) && Finite(q.x) && Finite(q.y) && Finite(q.z);
}
