#include "pathfinding/graph/RaySegment.h"

#include <cmath>
#include <utility>

#include "render/device/RenderDevice.h"

namespace raysegment {

bool PixelRay(const Viewport& viewport, int x, int y, Vector& origin, Vector& direction) {
  if (viewport.width <= 0 || viewport.height <= 0 || viewport.projection.m[0][0] == 0.0f ||
      viewport.projection.m[1][1] == 0.0f)
    return false;
  const Vector camera(
      (2.0f * float(x) / float(viewport.width) - 1.0f) / viewport.projection.m[0][0],
      -(2.0f * float(y) / float(viewport.height) - 1.0f) / viewport.projection.m[1][1], 1.0f);
  const Matrix cameraToWorld = viewport.view.Inverse();
  origin = cameraToWorld.GetRow(3);
  direction = cameraToWorld.RotateVector(camera);
  return true;
}

float IntersectTriangle(const Vector& origin, const Vector& direction, const Vector& a,
                        const Vector& b, const Vector& c) {
  const Vector e1 = b - a, e2 = c - a;
  const Vector p = direction.Cross(e2);
  const float det = e1.Dot(p);
  if (std::fabs(det) < 0.0001f) return -1.0f;
  const float inverse = 1.0f / det;
  const Vector s = origin - a;
  const float u = s.Dot(p) * inverse;
  if (u < 0.0f || u > 1.0f) return -1.0f;
  const Vector q = s.Cross(e1);
  const float v = direction.Dot(q) * inverse;
  if (v < 0.0f || u + v > 1.0f) return -1.0f;
  const float t = e2.Dot(q) * inverse;
  return t >= 0.0f ? t : -1.0f;
}

bool SegmentMeetsBox(const Vector& origin, const Vector& direction, float length,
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
    near = std::fmax(near, t0);
    far = std::fmin(far, t1);
    if (near > far) return false;
  }
  return true;
}

}  // namespace raysegment
