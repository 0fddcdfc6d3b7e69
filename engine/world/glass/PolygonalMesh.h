#pragma once
// ConvexMeshPolygon and PolygonalMesh: a triangle mesh cut along planes.
// A mesh becomes a list of convex polygons with full vertices; a polygon
// splits by a plane into a front and a back polygon whose new vertices are
// interpolated along the crossed edges; the list turns back into the
// triangles of a WorldMesh. Breakable glass cuts its panes with them.
//
// A polygon holds at most MaxPolyVerts vertices: a 33rd is dropped. A split
// that would give a side more than that fails (-5, as a side with fewer
// than three vertices does), so a cut never loses a corner silently.
//
// Main thread only.

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/math/BoundingBox.h"
#include "core/math/Plane.h"
#include "core/math/VertexTypes.h"

class SimpleMesh;
class WorldMesh;

class ConvexMeshPolygon {
 public:
  static constexpr int MaxPolyVerts = 32;
  // Split results.
  static constexpr int kSplit = 0;
  static constexpr int kInFront = 2;
  static constexpr int kBehind = 3;
  static constexpr int kDegenerate = -5;
  // Classify's other results.
  static constexpr int kOnPlane = 1;
  static constexpr int kCrossing = 4;

  ConvexMeshPolygon() = default;
  ConvexMeshPolygon(const ConvexMeshPolygon& other) { *this = other; }
  ConvexMeshPolygon& operator=(const ConvexMeshPolygon& other);

  // Appends the vertex; ignored once the polygon is full.
  ConvexMeshPolygon& operator+=(const MeshVertex& vertex);
  void Reverse();
  // 1 every vertex on the plane (within eps; also without vertices), 2 in
  // front or on it, 3 behind or on it, 4 crossed.
  int Classify(const Plane& plane, float eps) const;
  // 0 both outputs filled, 2 wholly in front (copied to front), 3 wholly
  // behind or on the plane (copied to back), -5 a side came out with fewer
  // than three vertices or more than MaxPolyVerts.
  int Split(const Plane& plane, ConvexMeshPolygon& front, ConvexMeshPolygon& back,
            float eps) const;

  void Clear() {
    count = 0;
    tag = -1;
  }
  int Count() const { return count; }
  const MeshVertex& operator[](int i) const { return vertices[i]; }

  MeshVertex vertices[MaxPolyVerts];
  int32_t count = 0;
  int32_t tag = -1;
};

class PolygonalMesh {
 public:
  // Split results.
  static constexpr int kSplit = 0;
  static constexpr int kBackEmpty = 2;
  static constexpr int kFrontEmpty = 3;
  static constexpr float kSplitEpsilon = 0.001f;

  PolygonalMesh() { box.Reset(); }
  // One triangle polygon per three indices of the mesh's triangle list
  // (groups are not looked at); indices past the vertices are skipped.
  explicit PolygonalMesh(const SimpleMesh& mesh);

  void Add(const ConvexMeshPolygon& polygon) { polygons.Add(polygon); }
  void Clear() {
    polygons.Clear();
    box.Reset();
  }
  int Count() const { return polygons.Size(); }
  const ConvexMeshPolygon& operator[](int i) const { return polygons[i]; }

  // The box over every vertex of every polygon (empty without any).
  void RecomputeBox();
  const BoundingBox& Box() const { return box; }

  // Cuts every polygon (eps 0.001): the halves behind go to back, those in
  // front to front; a polygon on the plane goes behind; a degenerate cut
  // drops the polygon. 0 both filled, 2 back empty, 3 front empty.
  int Split(const Plane& plane, PolygonalMesh& back, PolygonalMesh& front) const;

  // Replaces the mesh's vertices, triangle list and strip by a fan of every
  // polygon (no shared vertices); a mesh of one material group takes all
  // the triangles in it. False (the mesh untouched) when the triangles
  // would need more vertices than 16-bit indices reach.
  bool CreateMesh(WorldMesh& mesh) const;

 private:
  DynamicArray<ConvexMeshPolygon> polygons;
  BoundingBox box;
};
