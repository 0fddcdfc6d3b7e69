#pragma once
// The level meshes' triangles for the walk-map tool's questions about a
// grid point (is it inside a solid, is there room above it, does it keep
// clear of the level) and about a pair of neighbours (does the segment
// between them pass through the level). The triangles are sorted into
// square columns of the x-z plane, made only where the grid's points
// reach: a question looks at the few columns around its point, so its
// cost does not grow with the level's meshes, and a level four times
// larger takes about four times as long.
//
// A question outside the columns made (farther from every point given
// than the reach) is answered over every triangle: the same answer, more
// slowly. A triangle with an index past its mesh's vertices, or a corner
// that is not finite, is left out.
//
// Triangles face the side their corners run clockwise from ((b - a) x
// (c - a) points there): rooms inwards, boxes outwards, as the level tool
// and the floor builder have them.

#include <cstdint>
#include <vector>

#include "core/math/Vector.h"

class WorldMesh;

namespace walkmaptool {

class LevelTriangles {
 public:
  // The columns cover every place within reach of a point along x and z.
  LevelTriangles(const std::vector<const WorldMesh*>& meshes, const std::vector<Vector>& points,
                 float reach);

  // Whether the segment from a to b passes through a triangle (either
  // face), a and b themselves left out.
  bool SegmentBlocked(const Vector& a, const Vector& b) const;
  // Whether p is at least the distance from every triangle's face, edges
  // and corners.
  bool KeepsClear(const Vector& p, float distance) const;
  // Whether p lies inside a closed solid (a box, a pillar): the nearest
  // triangle straight above it and the nearest straight below are both
  // seen from behind. Where two lie in one plane (a pillar's top against
  // the ceiling, its bottom on the floor) either seen from behind counts.
  // A point under a lone surface (a pool's water, a bridge) sees the floor
  // below it from the front.
  bool InsideSolid(const Vector& p) const;

  int TriangleCount() const { return int(triangles.size()); }

 private:
  struct Triangle {
    Vector a, b, c;
    Vector front;  // (b - a) x (c - a)
    Vector min, max;
  };

  int64_t Cell(float coordinate) const;
  static uint64_t Key(int64_t x, int64_t z);
  // The column of the key: its index, or -1 when none was made there.
  int Column(uint64_t key) const;
  // visit(triangle) for every triangle of the columns over x0 .. x1,
  // z0 .. z1 (each once), or of the level where no columns were made
  // there, until a visit answers true; whether one did.
  template <class Visit>
  bool AnyIn(float x0, float z0, float x1, float z1, Visit visit) const;

  float side;
  std::vector<Triangle> triangles;
  // The columns, by key ascending (z, then x), and their triangles: those
  // of column k are ids[starts[k] .. starts[k + 1]).
  std::vector<uint64_t> keys;
  std::vector<int> starts;
  std::vector<int> ids;
  // Each question looks at a triangle once: its stamp is the question's.
  mutable std::vector<uint32_t> seen;
  mutable uint32_t stamp = 0;
};

}  // namespace walkmaptool
