#pragma once
// Ray tests of the walk-map editor and tools: the ray through a pixel of a
// viewport, a point's pixel, a ray against a triangle (either face) and a
// segment against a box.

#include <utility>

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
inline bool SegmentMeetsBox(const Vector& origin, const Vector& direction, float length,
                            const BoundingBox& box) {
  float near = 0.0f, far = length;
  const float o[3] = {origin.x, origin.y, origin.z};
  const float d[3] = {direction.x, direction.y, direction.z};
  const float lo[3] = {box.min.x, box.min.y, box.min.z};
  const float hi[3] = {box.max.x, box.max.y, box.max.z};
  for (int axis = 0; axis < 3; ++axis) {
    if (d[axis] == 0.0f) {
      if (o[axis] < lo[axis] || o[axis] > hi[axis]) return false;
      continue;
    }
    float t0 = (lo[axis] - o[axis]) / d[axis], t1 = (hi[axis] - o[axis]) / d[axis];
    if (t0 > t1) std::swap(t0, t1);
    // fmax and fmin written out (a quotient that is not a number is passed
    // over, as they would): this runs for every mesh a segment is tested
    // against, and the library calls cost more than the test; it is inline
    // for the same reason.
    if (t0 > near) near = t0;
    if (t1 < far || far != far) far = t1;
    if (near > far) return false;
  }
  return true;
}

}  // namespace raysegment
