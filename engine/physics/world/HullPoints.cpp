/*
 * Near-duplicate points are thinned out through a hash grid before a convex hull is built, unless
 * thinning leaves too little to enclose a volume. BuildWeldedHull passes its points through Weld,
 * asks SpansVolume about the result, and gives the kit either that result or the untouched input.
 * Nothing is kept between calls, but the order of the points matters, since the first of a close
 * group is the one that stays.
 */
#include "physics/world/HullPoints.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "platform/physics/PhysicsKit.h"

namespace {

constexpr float kWeldTolerance = 0.0001f;
constexpr double kDegeneracyTolerance = 1e-11;

// Points closer than the tolerance to a point kept before are dropped.
std::vector<Vector> Weld(const std::vector<Vector>& points, float tolerance) {
  struct CellHash {
    size_t operator()(int64_t key) const { return std::hash<int64_t>()(key * 0x9E3779B97F4A7C15); }
  };
  // Far or non-finite coordinates share the edge cells (the distance test
  // decides), never an integer conversion out of range.
  const auto cellOf = [tolerance](float v) {
    const double cell = std::floor(double(v) / tolerance);
    return cell == cell ? int64_t(std::clamp(cell, -1e15, 1e15)) : int64_t(0);
  };
  const auto key = [](int64_t x, int64_t y, int64_t z) {
    // Each axis keeps its low 21 bits, so cells 2097152 apart share a key; that costs extra
    // distance tests, not wrong drops.
    return (x & 0x1FFFFF) | ((y & 0x1FFFFF) << 21) | ((z & 0x1FFFFF) << 42);
  };
  std::unordered_multimap<int64_t, uint32_t, CellHash> cells;
  std::vector<Vector> kept;
  for (const Vector& p : points) {
    const int64_t cx = cellOf(p.x), cy = cellOf(p.y), cz = cellOf(p.z);
    bool near = false;
    // A cell is as wide as the tolerance, so a close point may sit one cell over: x 0.00009 is in
    // cell 0 and 0.00011 in cell 1.
    for (int64_t dx = -1; dx <= 1 && !near; ++dx)
      for (int64_t dy = -1; dy <= 1 && !near; ++dy)
        for (int64_t dz = -1; dz <= 1 && !near; ++dz) {
          const auto range = cells.equal_range(key(cx + dx, cy + dy, cz + dz));
          for (auto it = range.first; it != range.second && !near; ++it)
            near = (kept[it->second] - p).Length() < tolerance;
        }
    if (near) continue;
    // The size before the push is the index p is about to get.
    cells.emplace(key(cx, cy, cz), uint32_t(kept.size()));
    kept.push_back(p);
  }
  return kept;
}

double Distance2(const Vector& a, const Vector& b) {
  const double x = double(a.x) - b.x, y = double(a.y) - b.y, z = double(a.z) - b.z;
  return x * x + y * y + z * z;
}

// Whether the points span a volume: four of them lie further than the
// tolerance from being in one plane.
bool SpansVolume(const std::vector<Vector>& points, double tolerance) {
  if (points.size() < 4) return false;
  const Vector& a = points[0];
  size_t far = 0;
  for (size_t i = 1; i < points.size(); ++i)
    if (Distance2(points[i], a) > Distance2(points[far], a)) far = i;
  if (Distance2(points[far], a) <= tolerance * tolerance) return false;
  const Vector& b = points[far];
  const Vector ab = b - a;
  size_t wide = 0;
  double wideArea = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const double area = double(ab.Cross(points[i] - a).Length());
    if (area > wideArea) wideArea = area, wide = i;
  }
  // Points all on one line stop here, which also keeps the normal's length below from being zero.
  if (wideArea <= tolerance) return false;
  Vector normal = ab.Cross(points[wide] - a);
  normal = normal * (1.0f / normal.Length());
  for (const Vector& p : points)
    if (std::fabs(double(normal.Dot(p - a))) > tolerance) return true;
  return false;
}

}  // namespace

bool BuildWeldedHull(PhysicsKit& kit, std::vector<Vector> points, std::vector<Vector>& corners,
                     std::vector<Plane>& planes) {
  std::vector<Vector> welded = Weld(points, kWeldTolerance);
  if (welded.size() > 3 && SpansVolume(welded, kDegeneracyTolerance)) points.swap(welded);
  return kit.BuildHull(points, corners, planes);
}
