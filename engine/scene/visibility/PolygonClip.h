#pragma once
// Cutting a portal outline or a polygon fragment by one outward-facing
// plane of a volume, with the visibility pass's tolerance of 0.001.

#include "core/math/ConvexPolygon.h"
#include "core/math/Plane.h"

enum class ClipResult { Kept, Cut, Outside };

inline constexpr float kClipTolerance = 0.001f;

// Keeps the inner part of the polygon: Kept when it lies wholly inside (or
// on) the plane, Cut when it was replaced by its inner part, Outside when
// nothing of it is inside (the polygon is left as it was). A cut that
// leaves a sliver of under three points on one side counts as wholly on
// the other; a cut the polygon cannot hold (more than 32 points) keeps the
// polygon whole: wider, never narrower.
inline ClipResult ClipToInside(ConvexPolygon& polygon, const Plane& plane) {
  ConvexPolygon outer, inner;
  switch (polygon.Split(plane, outer, inner, kClipTolerance)) {
    case ConvexPolygon::SplitFront:
      return ClipResult::Outside;
    case ConvexPolygon::SplitBack:
      return ClipResult::Kept;
    case ConvexPolygon::SplitInTwo:
      polygon = inner;
      return ClipResult::Cut;
    default:
      if (inner.count >= 3) {
        polygon = inner;
        return ClipResult::Cut;
      }
      return outer.count >= 3 ? ClipResult::Outside : ClipResult::Kept;
  }
}
