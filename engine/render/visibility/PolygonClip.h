#pragma once
// Cutting a portal outline or a polygon fragment by one outward-facing
// plane of a volume, with the visibility pass's tolerance of 0.001.

#include "core/math/ConvexPolygon.h"
#include "core/math/Plane.h"

enum class ClipResult { Kept, Cut, Outside };

inline constexpr float kClipTolerance = 0.001f;

// Keeps the inner part of the polygon: Kept when it lies wholly inside (or
// on) the plane, Cut when it was replaced by its inner part, Outside when
// nothing of it is inside (the polygon is left as it was). A cut the
// polygon cannot hold (more than 32 points) or that would leave a sliver of
// under three points keeps the polygon whole: wider, never narrower.
inline ClipResult ClipToInside(ConvexPolygon& polygon, const Plane& plane) {
  ConvexPolygon outer, inner;
  switch (polygon.Split(plane, outer, inner, kClipTolerance)) {
    case ConvexPolygon::SplitFront:
      return ClipResult::Outside;
    case ConvexPolygon::SplitInTwo:
      polygon = inner;
      return ClipResult::Cut;
    default:
      return ClipResult::Kept;
  }
}
