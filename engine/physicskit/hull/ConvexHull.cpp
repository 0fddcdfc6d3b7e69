/*
 * Builds the hull in local vectors through the Bullet kit, then copies it to the caller's arrays
 * once every check has passed.
 */
#include "physicskit/hull/ConvexHull.h"

#include <span>
#include <vector>

#include "platform/physics/BulletKit.h"

bool ComputeConvexHull(const DynamicArray<Vector>& points, DynamicArray<Vector>& hullPoints,
                       DynamicArray<uint16_t>& hullTriangles) {
  if (points.Size() < 4) return false;
  std::vector<Vector> corners;
  std::vector<uint32_t> triangles;
  const std::span<const Vector> input(points.Elements(), size_t(points.Size()));
  if (!GetBulletKit().BuildHullTriangles(input, corners, triangles)) return false;
  // At most 65535 corners pass, so the highest index is 65534 and the narrowing to uint16_t below
  // loses nothing.
  if (corners.size() > 0xFFFF) return false;
  hullPoints.Clear(int(corners.size()));
  for (const Vector& corner : corners) hullPoints.Add(corner);
  hullTriangles.Clear(int(triangles.size()));
  for (uint32_t index : triangles) hullTriangles.Add(uint16_t(index));
  return true;
}
