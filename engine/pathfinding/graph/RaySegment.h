#pragma once
// Ray tests of the walk-map editor and tools: the ray through a pixel of a
// viewport, a point's pixel, a ray against a triangle (either face) and a
// segment against a box.

#include "core/math/BoundingBox.h"
#include "core/math/Vector.h"

struct Viewport;

// A rectangle of pixels: left and top inside, right and bottom outside.
struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

namespace raysegment {

// The ray through pixel (x, y) of the viewport: from the camera, along
// ((2x/width - 1) / P00, -(2y/height - 1) / P11, 1) in camera space (P the
// projection) taken to the world; the direction is not normalised. False
// for a viewport without a size or a projection.
bool PixelRay(const Viewport& viewport, int x, int y, Vector& origin, Vector& direction);

// The pixel the point projects to through the viewport's view-projection
// matrix (truncated towards zero). False for a point at or behind the
// camera (depth not above 0) or one projecting too far off screen to hold
// in an int.
bool PointPixel(const Viewport& viewport, const Vector& point, int& sx, int& sy);

// The two-sided ray-triangle test: true on a hit, with t the distance along
// the direction (in its units; negative for a triangle behind the origin)
// and, when asked for, the point hit. No hit when the ray lies in the
// triangle's plane (determinant below 0.0001 in size).
bool IntersectTriangle(const Vector& origin, const Vector& direction, const Vector& c0,
                       const Vector& c1, const Vector& c2, float* t, Vector* point = nullptr);

// The distance along the ray, in units of the direction, at which it meets
// the triangle (either face); -1 when it misses it or the determinant is
// below 0.0001 in size (a ray in the triangle's plane).
float IntersectTriangle(const Vector& origin, const Vector& direction, const Vector& a,
                        const Vector& b, const Vector& c);

// Whether the segment from origin along direction (a unit vector) for
// length meets the box (a start inside counts).
bool SegmentMeetsBox(const Vector& origin, const Vector& direction, float length,
                     const BoundingBox& box);

}  // namespace raysegment
