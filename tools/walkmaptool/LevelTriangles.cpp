#include "tools/walkmaptool/LevelTriangles.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "pathfinding/graph/RaySegment.h"
#include "world/level/WorldMesh.h"

namespace walkmaptool {
namespace {

// A question looking at more columns than this (a segment longer than the
// reach) is answered over the whole level.
constexpr int64_t kMostColumns = 16;

// Two triangles hit this close along a ray lie in one plane.
constexpr float kSamePlane = 1e-3f;

bool Finite(const Vector& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The squared distance from p to the segment ab.
float DistanceSqToSegment(const Vector& p, const Vector& a, const Vector& b) {
  const Vector ab = b - a;
  const float lengthSq = ab.LengthSq();
  const float t = lengthSq > 0.0f ? std::clamp((p - a).Dot(ab) / lengthSq, 0.0f, 1.0f) : 0.0f;
  return (p - (a + ab * t)).LengthSq();
}

// The squared distance from p to the triangle abc (its face, edges and
// corners); normal is (b - a) x (c - a).
float DistanceSqToTriangle(const Vector& p, const Vector& a, const Vector& b, const Vector& c,
                           const Vector& normal) {
  const float areaSq = normal.LengthSq();
  if (areaSq > 0.0f) {
    // Over the face: the distance to its plane.
    const auto inside = [&](const Vector& from, const Vector& to) {
      return (to - from).Cross(p - from).Dot(normal) >= 0.0f;
    };
    if (inside(a, b) && inside(b, c) && inside(c, a)) {
      const float height = (p - a).Dot(normal);
      return height * height / areaSq;
    }
  }
  return std::min(
      {DistanceSqToSegment(p, a, b), DistanceSqToSegment(p, b, c), DistanceSqToSegment(p, c, a)});
}

// The nearest triangle met along a ray so far, and whether it (or one in
// its plane) is seen from behind.
struct Nearest {
  float distance = std::numeric_limits<float>::infinity();
  bool behind = false;

  void Take(float at, bool fromBehind) {
    if (at < distance - kSamePlane) {
      distance = at;
      behind = fromBehind;
    } else if (at <= distance + kSamePlane) {
      behind = behind || fromBehind;
    }
  }
};

}  // namespace

LevelTriangles::LevelTriangles(const std::vector<const WorldMesh*>& meshes,
                               const std::vector<Vector>& points, float reach)
    : side(std::isfinite(reach) && reach > 0.0f ? 2.0f * reach : 1.0f) {
  for (const WorldMesh* mesh : meshes) {
    const int vertexCount = mesh->vertices.Size();
    const int indexCount = mesh->indices.Size() / 3 * 3;
    for (int k = 0; k < indexCount; k += 3) {
      const int i0 = mesh->indices[k], i1 = mesh->indices[k + 1], i2 = mesh->indices[k + 2];
      if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
      Triangle t;
      t.a = mesh->vertices[i0].position;
      t.b = mesh->vertices[i1].position;
      t.c = mesh->vertices[i2].position;
      if (!Finite(t.a) || !Finite(t.b) || !Finite(t.c)) continue;
      t.front = (t.b - t.a).Cross(t.c - t.a);
      t.min = Vector(std::min({t.a.x, t.b.x, t.c.x}), std::min({t.a.y, t.b.y, t.c.y}),
                     std::min({t.a.z, t.b.z, t.c.z}));
      t.max = Vector(std::max({t.a.x, t.b.x, t.c.x}), std::max({t.a.y, t.b.y, t.c.y}),
                     std::max({t.a.z, t.b.z, t.c.z}));
      triangles.push_back(t);
    }
  }
  seen.assign(triangles.size(), 0);

  // The columns within reach of a point.
  for (const Vector& p : points) {
    if (!Finite(p)) continue;
    for (int64_t z = Cell(p.z - reach); z <= Cell(p.z + reach); ++z)
      for (int64_t x = Cell(p.x - reach); x <= Cell(p.x + reach); ++x) keys.push_back(Key(x, z));
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

  // The rows of columns, each the z of its columns and the first of them:
  // a triangle is looked for in the columns made under its box, row by
  // row, never in every place its box covers (a floor under a kilometre's
  // ceiling covers a million of them).
  struct Row {
    int64_t z;
    size_t first;
  };
  std::vector<Row> rows;
  for (size_t k = 0; k < keys.size(); ++k) {
    const int64_t z = int64_t(keys[k] >> 32) - (int64_t(1) << 31);
    if (rows.empty() || rows.back().z != z) rows.push_back({z, k});
  }
  const auto forEachColumnUnder = [&](const Triangle& t, auto take) {
    const int64_t x0 = Cell(t.min.x), x1 = Cell(t.max.x), z0 = Cell(t.min.z), z1 = Cell(t.max.z);
    auto row = std::lower_bound(rows.begin(), rows.end(), z0,
                                [](const Row& r, int64_t z) { return r.z < z; });
    for (; row != rows.end() && row->z <= z1; ++row) {
      const auto end =
          row + 1 == rows.end() ? keys.end() : keys.begin() + ptrdiff_t((row + 1)->first);
      const uint64_t last = Key(x1, row->z);
      for (auto at = std::lower_bound(keys.begin() + ptrdiff_t(row->first), end, Key(x0, row->z));
           at != end && *at <= last; ++at)
        take(size_t(at - keys.begin()));
    }
  };
  starts.assign(keys.size() + 1, 0);
  for (const Triangle& t : triangles) forEachColumnUnder(t, [&](size_t k) { ++starts[k + 1]; });
  for (size_t k = 0; k < keys.size(); ++k) starts[k + 1] += starts[k];
  ids.resize(size_t(starts.back()));
  std::vector<int> filled(starts.begin(), starts.end() - 1);
  for (size_t i = 0; i < triangles.size(); ++i)
    forEachColumnUnder(triangles[i], [&](size_t k) { ids[size_t(filled[k]++)] = int(i); });
}

int64_t LevelTriangles::Cell(float coordinate) const {
  // Held inside what a key keeps (32 bits, and one more or less): far
  // places share the last column, which only makes them candidates.
  constexpr double kHeld = double((int64_t(1) << 31) - 2);
  const double at = std::floor(double(coordinate) / double(side));
  return int64_t(std::clamp(at, -kHeld, kHeld));
}

uint64_t LevelTriangles::Key(int64_t x, int64_t z) {
  const int64_t offset = int64_t(1) << 31;
  return (uint64_t(z + offset) << 32) | uint64_t(x + offset);
}

int LevelTriangles::Column(uint64_t key) const {
  const auto at = std::lower_bound(keys.begin(), keys.end(), key);
  return at != keys.end() && *at == key ? int(at - keys.begin()) : -1;
}

template <class Visit>
bool LevelTriangles::AnyIn(float x0, float z0, float x1, float z1, Visit visit) const {
  if (++stamp == 0) {
    std::fill(seen.begin(), seen.end(), 0u);
    stamp = 1;
  }
  const int64_t cx0 = Cell(x0), cx1 = Cell(x1), cz0 = Cell(z0), cz1 = Cell(z1);
  int columns[kMostColumns];
  int count = 0;
  bool covered = std::isfinite(x0) && std::isfinite(x1) && std::isfinite(z0) && std::isfinite(z1) &&
                 cx1 - cx0 < kMostColumns && cz1 - cz0 < kMostColumns &&
                 (cx1 - cx0 + 1) * (cz1 - cz0 + 1) <= kMostColumns;
  for (int64_t z = cz0; covered && z <= cz1; ++z)
    for (int64_t x = cx0; covered && x <= cx1; ++x) {
      columns[count] = Column(Key(x, z));
      covered = columns[count++] >= 0;
    }
  if (!covered) {
    for (const Triangle& t : triangles)
      if (visit(t)) return true;
    return false;
  }
  for (int c = 0; c < count; ++c)
    for (int k = starts[size_t(columns[c])]; k < starts[size_t(columns[c]) + 1]; ++k) {
      const int id = ids[size_t(k)];
      if (seen[size_t(id)] == stamp) continue;
      seen[size_t(id)] = stamp;
      if (visit(triangles[size_t(id)])) return true;
    }
  return false;
}

bool LevelTriangles::SegmentBlocked(const Vector& a, const Vector& b) const {
  Vector along = b - a;
  const float length = along.Length();
  if (!(length > 0.0f)) return false;
  along = along * (1.0f / length);
  const Vector low(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
  const Vector high(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
  return AnyIn(low.x, low.z, high.x, high.z, [&](const Triangle& t) {
    if (t.max.x < low.x || t.min.x > high.x || t.max.y < low.y || t.min.y > high.y ||
        t.max.z < low.z || t.min.z > high.z)
      return false;
    const float at = raysegment::IntersectTriangle(a, along, t.a, t.b, t.c);
    return at > 0.0f && at < length;
  });
}

bool LevelTriangles::KeepsClear(const Vector& p, float distance) const {
  const float distanceSq = distance * distance;
  return !AnyIn(
      p.x - distance, p.z - distance, p.x + distance, p.z + distance, [&](const Triangle& t) {
        if (p.x < t.min.x - distance || p.x > t.max.x + distance || p.y < t.min.y - distance ||
            p.y > t.max.y + distance || p.z < t.min.z - distance || p.z > t.max.z + distance)
          return false;
        return DistanceSqToTriangle(p, t.a, t.b, t.c, t.front) < distanceSq;
      });
}

bool LevelTriangles::InsideSolid(const Vector& p) const {
  Nearest above, below;
  const Vector up(0.0f, 1.0f, 0.0f);
  AnyIn(p.x, p.z, p.x, p.z, [&](const Triangle& t) {
    if (p.x < t.min.x || p.x > t.max.x || p.z < t.min.z || p.z > t.max.z) return false;
    float at = 0.0f;
    if (!raysegment::IntersectTriangle(p, up, t.a, t.b, t.c, &at)) return false;
    // Seen from behind: its front faces away from p.
    if (at > 0.0f) above.Take(at, t.front.y > 0.0f);
    if (at < 0.0f) below.Take(-at, t.front.y < 0.0f);
    return false;
  });
  return above.behind && below.behind;
}

}  // namespace walkmaptool
