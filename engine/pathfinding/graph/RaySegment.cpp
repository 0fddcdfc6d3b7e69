/*
 * Converts between viewport pixels and world space, and intersects rays with triangles. PixelRay
 * undoes the projection's scale and the view transform, while PointPixel goes the other way
 * through the combined matrix. A ray from PixelRay can go straight to IntersectTriangle, which
 * needs no unit direction. The functions share no state, and those returning false leave their
 * outputs unwritten.
 */
#include "pathfinding/graph/RaySegment.h"

#include <cmath>

#include "render/device/RenderDevice.h"

namespace raysegment {

bool PixelRay(const Viewport& viewport, int x, int y, Vector& origin, Vector& direction) {
  if (viewport.width <= 0 || viewport.height <= 0 || viewport.projection.m[0][0] == 0.0f ||
      viewport.projection.m[1][1] == 0.0f)
    return false;
  // In an 800 by 600 viewport, pixel (400, 300) gives (0, 0, 1), straight ahead.
  const Vector camera(
      (2.0f * float(x) / float(viewport.width) - 1.0f) / viewport.projection.m[0][0],
      -(2.0f * float(y) / float(viewport.height) - 1.0f) / viewport.projection.m[1][1], 1.0f);
  const Matrix cameraToWorld = viewport.view.Inverse();
  origin = cameraToWorld.GetRow(3);
  direction = cameraToWorld.RotateVector(camera);
  return true;
}

bool PointPixel(const Viewport& viewport, const Vector& p, int& sx, int& sy) {
  const Matrix& m = viewport.worldToScreen;
  const float depth = m.m[0][2] * p.x + m.m[1][2] * p.y + m.m[2][2] * p.z + m.m[3][2];
  // Written as a negation so that a depth that is not a number is refused too.
  if (!(depth > 0.0f)) return false;
  const float w = m.m[0][3] * p.x + m.m[1][3] * p.y + m.m[2][3] * p.z + m.m[3][3];
  if (w == 0.0f) return false;
  const float px = (m.m[0][0] * p.x + m.m[1][0] * p.y + m.m[2][0] * p.z + m.m[3][0]) / w;
  const float py = (m.m[0][1] * p.x + m.m[1][1] * p.y + m.m[2][1] * p.z + m.m[3][1]) / w;
  const float fx = (px + 1.0f) * float(viewport.width) * 0.5f;
  const float fy = (1.0f - py) * float(viewport.height) * 0.5f;
  // Converting a float outside int's range is undefined, so the bound comes before the casts.
  if (!(std::fabs(fx) < 1e9f && std::fabs(fy) < 1e9f)) return false;
  sx = int(fx);
  sy = int(fy);
  return true;
}

bool IntersectTriangle(const Vector& origin, const Vector& direction, const Vector& c0,
                       const Vector& c1, const Vector& c2, float* t, Vector* point) {
  const Vector e1 = c1 - c0, e2 = c2 - c0;
  const Vector p = direction.Cross(e2);
  float det = p.Dot(e1);
  // Working with |det| keeps u and v unscaled: one comparison for either
  // face.
  Vector along = origin - c0;
  // Negating along together with det keeps the signs of u, v and t right for the other face.
  if (!(det > 0.0f)) {
    along = c0 - origin;
    det = -det;
  }
  if (!(det >= 0.0001f)) return false;
  const float u = p.Dot(along);
  if (u < 0.0f || u > det) return false;
  const Vector q = along.Cross(e1);
  const float v = direction.Dot(q);
  if (v < 0.0f || u + v > det) return false;
  if (t) *t = e2.Dot(q) / det;
  if (point) *point = c0 + e1 * (u / det) + e2 * (v / det);
  return true;
}

float IntersectTriangle(const Vector& origin, const Vector& direction, const Vector& a,
                        const Vector& b, const Vector& c) {
  float t = -1.0f;
  if (!IntersectTriangle(origin, direction, a, b, c, &t)) return -1.0f;
  return t >= 0.0f ? t : -1.0f;
}

}  // namespace raysegment
