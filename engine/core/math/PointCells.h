#pragma once
// Points sorted into cubic cells of one side, so that the points near one
// are found among those of the 27 cells around it instead of among all: a
// pass over n points that looks at their neighbours costs about n, not n².
// Built once over a list of points (their indices are the ids); a point
// with a coordinate that is not finite is in no cell and near nothing.
// Every point whose distance from p is at most the side lies in the cells
// ForEachNear visits; so may farther ones, which the caller measures.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/math/Vector.h"

class PointCells {
 public:
  // side: the cells' side. A side that is not a number above 0 puts every
  // point in one cell (as an infinite side does).
  PointCells(const std::vector<Vector>& points, float side)
      : scale(side > 0.0f && std::isfinite(side) ? 1.0 / double(side) : 0.0) {
    std::vector<std::pair<Key, int>> keyed;
    keyed.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i)
      if (Finite(points[i])) keyed.push_back({KeyOf(points[i]), int(i)});
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
      return a.first < b.first || (a.first == b.first && a.second < b.second);
    });
    ids.reserve(keyed.size());
    cells.reserve(keyed.size());
    for (size_t i = 0; i < keyed.size(); ++i) {
      if (i == 0 || !(keyed[i].first == keyed[i - 1].first))
        cells[keyed[i].first] = {int(ids.size()), int(ids.size())};
      ids.push_back(keyed[i].second);
      ++cells[keyed[i].first].second;
    }
  }

  // visit(id) for every point of the cells around p (ids ascending within
  // a cell, the cells in no set order); nothing for a p that is not finite.
  template <class Visit>
  void ForEachNear(const Vector& p, Visit visit) const {
    if (!Finite(p)) return;
    const Key centre = KeyOf(p);
    for (int64_t dx = -1; dx <= 1; ++dx)
      for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dz = -1; dz <= 1; ++dz) {
          const auto found = cells.find({centre.x + dx, centre.y + dy, centre.z + dz});
          if (found == cells.end()) continue;
          for (int k = found->second.first; k < found->second.second; ++k) visit(ids[size_t(k)]);
        }
  }

 private:
  struct Key {
    int64_t x, y, z;
    bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator<(const Key& o) const {
      return x != o.x ? x < o.x : y != o.y ? y < o.y : z < o.z;
    }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      uint64_t h = uint64_t(k.x) * 0x9E3779B97F4A7C15ull;
      h ^= uint64_t(k.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
      h ^= uint64_t(k.z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
      return size_t(h);
    }
  };

  static bool Finite(const Vector& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
  }
  // The cell of a coordinate, held well inside int64 (a neighbour's key is
  // one more or less): points held there share a cell or neighbour ones,
  // which only makes them candidates.
  int64_t Cell(float c) const {
    const double at = std::floor(double(c) * scale);
    constexpr double kHeld = 4.0e18;
    return int64_t(std::clamp(at, -kHeld, kHeld));
  }
  Key KeyOf(const Vector& p) const { return {Cell(p.x), Cell(p.y), Cell(p.z)}; }

  double scale;
  std::vector<int> ids;
  std::unordered_map<Key, std::pair<int, int>, KeyHash> cells;
};
