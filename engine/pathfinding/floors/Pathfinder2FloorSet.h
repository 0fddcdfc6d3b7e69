#pragma once
// Walk-map floors: the connected pieces of walkable level surface, kept as
// their triangles and the closed boundary polygons (contours) around them.
// They are a tool of the walk-map editor (waypoints laid out on a grid over
// floors, levelled onto them, selected by them); monsters' routes run over
// waypoints, never over floors. The floor builder (FloorBuilder.h) makes
// them from level meshes; ".fls" files keep them beside the ".wps" walk
// map.
//
// Tests on floors work in the x-z plane (y is up); y is kept for heights.
//
// FloorContour: points in walk order, closing from the last back to the
// first; orientation true for an outer boundary (it accepts the points
// inside), false for a hole (it accepts those outside). The builder's
// outer boundaries come out true and its holes false.
//
// Pathfinder2Floor: its contours and its triangle vertices, three a
// triangle. A floor read from a file may hold a count that is not a
// multiple of three: the trailing vertices are kept and ignored.
//
// Pathfinder2FloorSet: the floors and a selection of floor indices
// (unordered, without duplicates, each below the floor count).
//
// Floor-set record (".fls" is exactly one; little-endian, no padding):
//   int32 floor count, then per floor:
//     int32 vertex count N, N x (float32 x, y, z),
//     int32 contour count C, then per contour:
//       int32 point count P, P x (float32 x, y, z),
//       uint8 orientation (1 outer, 0 hole; any non-zero byte reads true)
// Every coordinate is multiplied by the scale: before it is written, after
// it is read. A record is read whole and checked before the set changes:
// counts are held against the bytes left before anything is allocated, a
// coordinate must be a finite number and nothing may follow the record.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/Vector.h"

class LineRender;
struct Viewport;

class FloorContour {
 public:
  std::vector<Vector> points;
  bool orientation = true;

  // Whether the contour accepts the point: the segment from it towards +z
  // (to z = 1,000,000) crosses the edges an odd number of times (inside)
  // or not, combined with the orientation.
  bool Accepts(const Vector& point) const;
  // Sets the orientation from the polygon's total turning in the x-z
  // plane: true for about +2 pi (clockwise with x right and z up), false
  // for -2 pi. False, orientation unchanged, for fewer than three points
  // or a turning sum below 0.3 in size (a figure eight).
  bool ComputeOrientation();
  void Scale(float factor);
  // Negates z; the orientation byte is kept.
  void FlipZ();
};

class Pathfinder2Floor {
 public:
  std::vector<FloorContour> contours;
  std::vector<Vector> vertices;

  int TriangleCount() const { return int(vertices.size() / 3); }
  // Every contour accepts the point (a floor without contours holds every
  // point).
  bool ContainsPoint(const Vector& point) const;
  // True when some triangle lies under the point in the x-z plane (edges
  // included); the point's y becomes that triangle's height there, the
  // first triangle in list order winning.
  bool PlaceOnTriangles(Vector& point) const;
  // The sum of the triangles' areas (in three dimensions).
  float GetArea() const;
  // Appends the points of a grid of the step over the floor's bounds,
  // centred on them, that the floor contains, rows in ascending z and
  // columns in ascending x; each at the height of the triangle under it,
  // else of the vertex nearest in the x-z plane. Nothing for a step that
  // is not above 0 or a grid of more than kMaxGridPoints candidates.
  void AddGridPoints(float step, std::vector<Vector>& out) const;
  void Scale(float factor);
  // Negates z of the vertices and contours.
  void FlipZ();
  void Clear();

  static constexpr int64_t kMaxGridPoints = int64_t(1) << 24;
};

class Pathfinder2FloorSet {
 public:
  std::vector<Pathfinder2Floor> floors;
  std::vector<int32_t> selection;

  int Count() const { return int(floors.size()); }
  // Deletes every floor and empties the selection.
  void Clear();
  // Index -1 (and any index outside the list) does nothing; select adds the
  // index when absent, unselect removes it when present (the last entry
  // taking its place).
  void SetSelected(int index, bool select);
  bool IsSelected(int index) const;
  // Empties the selection; with select, then selects every floor in
  // ascending order.
  void SelectAll(bool select);
  // For each floor in index order whose area is strictly below the limit
  // (lower) or strictly above it: SetSelected(index, select).
  void SelectByArea(bool select, bool lower, float limit);
  // Deletes every selected floor, from the last index down: the last floor
  // moves into the freed slot.
  void RemoveSelected();
  // AddGridPoints of each selected floor, in selection order.
  void AddGridOnSelected(float step, std::vector<Vector>& out) const;
  void Scale(float factor);
  void FlipZ();

  // ---- the editor (floors/FloorPicking.cpp)
  // The floor whose triangle the ray through the pixel meets first (at a
  // distance of 0 or more; the earlier floor on ties), -1 when none.
  int Pick(const Viewport& viewport, int x, int y) const;
  // With a pixel (x, y): SetSelected(Pick there, select); without:
  // SelectAll(select).
  void SelectAtPoint(const Viewport& viewport, const int* pixel, bool select);
  // Every floor through the line renderer: 0xA00000 when selected, else
  // 0xA0A0FF with contours, 0xFFA0A0 without.
  void Draw(LineRender& lines) const;

  // The floor-set record of the header, coordinates times scale.
  std::vector<unsigned char> Save(float scale) const;
  // Replaces the floors by those of a record (the selection is emptied).
  // False for a damaged record: the set is then empty.
  bool Load(const unsigned char* bytes, size_t size, float scale);
  // The same for a record at the front of the bytes, more may follow; used
  // is the record's size.
  bool LoadPrefix(const unsigned char* bytes, size_t size, float scale, size_t& used);
};
