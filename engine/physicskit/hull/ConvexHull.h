#pragma once
// ComputeConvexHull: the convex hull of a set of points, as the world's
// convex shapes (anti-portals) need it: the hull's corner points and its
// triangles, three 16-bit indices each, every triangle wound so that the
// plane through its corners a, c, b faces out of the hull ((b - a) x (c - a)
// points in). A face of more than three corners comes as a fan.
//
// The physics kit's hull builder does the work (platform/physics). False,
// with both outputs left as they were, for fewer than four points, a flat
// or degenerate set, a point that is not finite, or a hull of more corners
// than 16-bit indices reach. Main thread only.

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/math/Vector.h"

bool ComputeConvexHull(const DynamicArray<Vector>& points, DynamicArray<Vector>& hullPoints,
                       DynamicArray<uint16_t>& hullTriangles);
