/*
 * Builds outward-facing plane lists for visibility: one from the limits a clip matrix sets on x, y
 * and z against w, the other from an eye looking through a convex opening.
 */
#include "core/math/ConvexVolume.h"

ConvexVolume ConvexVolume::FromClipMatrix(const Matrix& matrix) {
  const auto& m = matrix.m;
  ConvexVolume volume;
  volume.count = 6;
  Plane* p = volume.planes;
  p[0] = Plane(-(m[0][0] + m[0][3]), -(m[1][0] + m[1][3]), -(m[2][0] + m[2][3]), m[3][0] + m[3][3]);
  p[1] = Plane(m[0][0] - m[0][3], m[1][0] - m[1][3], m[2][0] - m[2][3], m[3][3] - m[3][0]);
  p[2] = Plane(m[0][1] - m[0][3], m[1][1] - m[1][3], m[2][1] - m[2][3], m[3][3] - m[3][1]);
  p[3] = Plane(-(m[0][1] + m[0][3]), -(m[1][1] + m[1][3]), -(m[2][1] + m[2][3]), m[3][1] + m[3][3]);
  p[4] = Plane(-m[0][2], -m[1][2], -m[2][2], m[3][2]);
  p[5] = Plane(m[0][2] - m[0][3], m[1][2] - m[1][3], m[2][2] - m[2][3], m[3][3] - m[3][2]);
  for (int i = 0; i < 6; ++i) p[i].Normalize();
  return volume;
}

ConvexVolume ConvexVolume::ThroughOpening(const Vector& eye, const Plane& opening,
                                          const Vector* points, int count, const Plane& last) {
  ConvexVolume volume;
  volume.Add(opening);
  // The far plane keeps the last slot; edges beyond the 14 that fit are
  // dropped.
  const int edges = count < MaxPlanes - 2 ? count : MaxPlanes - 2;
  // The modulo closes the outline: with 4 points the last edge runs from point 3 to point 0. With
  // 20 points the loop ends at the edge from 13 to 14, before any wrap.
  for (int i = 0; i < edges; ++i) volume.Add(Plane(eye, points[i], points[(i + 1) % count]));
  volume.Add(last);
  return volume;
}
