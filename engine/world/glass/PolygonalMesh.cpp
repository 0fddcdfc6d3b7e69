/*
 * Cuts a triangle mesh along planes and turns the result back into triangles. The constructor
 * makes one polygon per triangle; PolygonalMesh::Split sends each polygon through
 * ConvexMeshPolygon::Split and sorts the results into two meshes, which can be split again.
 * CreateMesh then writes the polygons out as triangle fans, which relies on their being convex. No
 * polygon is added across a cut, so both halves stay open there.
 */
#include "world/glass/PolygonalMesh.h"

#include <cmath>

#include "render/mesh/SimpleMesh.h"
#include "world/level/WorldMesh.h"

namespace {

enum Side { kFront, kBack, kOn };

// The point where the edge from v (distance a) to w (distance b) meets the
// plane. A coordinate along an axis-aligned normal is the plane's distance
// itself, so a cut along an axis lands exactly on it.
MeshVertex Crossing(const MeshVertex& v, const MeshVertex& w, float a, float b,
                    const Plane& plane) {
  // The ends lie on opposite sides, so a - b cannot be zero: a = 3 and b = -1 give t = 0.75, three
  // quarters of the way to w.
  const float t = a / (a - b);
  MeshVertex out;
  const float* n = &plane.normal.x;
  const float* pv = &v.position.x;
  const float* pw = &w.position.x;
  float* po = &out.position.x;
  for (int axis = 0; axis < 3; ++axis) {
    if (n[axis] == 1.0f)
      po[axis] = plane.d;
    else if (n[axis] == -1.0f)
      po[axis] = -plane.d;
    else
      po[axis] = pv[axis] + t * (pw[axis] - pv[axis]);
  }
  out.normal = v.normal + (w.normal - v.normal) * t;
  // Opposed normals can cancel out; such a near-zero sum is left as it is rather than divided by
  // its length.
  if (out.normal.Length() > 1e-7f) out.normal.Normalize();
  out.tex.u = v.tex.u + t * (w.tex.u - v.tex.u);
  out.tex.v = v.tex.v + t * (w.tex.v - v.tex.v);
  return out;
}

}  // namespace

// --- ConvexMeshPolygon ------------------------------------------------------------

ConvexMeshPolygon& ConvexMeshPolygon::operator=(const ConvexMeshPolygon& other) {
  if (this == &other) return *this;
  count = other.count;
  tag = other.tag;
  // Only the used vertices are copied; slots past count keep their old contents and must not be
  // read.
  for (int i = 0; i < count; ++i) vertices[i] = other.vertices[i];
  return *this;
}

ConvexMeshPolygon& ConvexMeshPolygon::operator+=(const MeshVertex& vertex) {
  if (count < MaxPolyVerts) vertices[count++] = vertex;
  return *this;
}

// Turns the winding round; with an odd count the middle vertex stays in place.
void ConvexMeshPolygon::Reverse() {
  for (int i = 0; i < count / 2; ++i) {
    const MeshVertex kept = vertices[i];
    vertices[i] = vertices[count - 1 - i];
    vertices[count - 1 - i] = kept;
  }
}

int ConvexMeshPolygon::Classify(const Plane& plane, float eps) const {
  bool front = false, back = false;
  for (int i = 0; i < count; ++i) {
    const float distance = plane.Distance(vertices[i].position);
    if (distance > eps) front = true;
    if (distance < -eps) back = true;
  }
  if (!front && !back) return kOnPlane;
  if (!back) return kInFront;
  if (!front) return kBehind;
  return kCrossing;
}

int ConvexMeshPolygon::Split(const Plane& plane, ConvexMeshPolygon& front,
                             ConvexMeshPolygon& back, float eps) const {
  // The outputs are emptied before the vertices are read, so neither may be this polygon.
  front.count = 0;
  back.count = 0;
  float distance[MaxPolyVerts + 1];
  Side side[MaxPolyVerts + 1];
  int fronts = 0, backs = 0;
  for (int i = 0; i < count; ++i) {
    distance[i] = plane.Distance(vertices[i].position);
    side[i] = distance[i] > eps ? kFront : distance[i] < -eps ? kBack : kOn;
    if (side[i] == kFront) ++fronts;
    if (side[i] == kBack) ++backs;
  }
  // Also taken when all vertices lie within eps of the plane, or when there are none.
  if (fronts == 0) {
    back = *this;
    return kBehind;
  }
  if (backs == 0) {
    front = *this;
    return kInFront;
  }
  // The first vertex's values are repeated at the end so that the closing edge needs no special
  // case.
  distance[count] = distance[0];
  side[count] = side[0];

  // Each side gets at most one vertex more than the polygon has: a side
  // that would pass the capacity fails the split instead of losing one.
  bool overflow = false;
  const auto put = [&overflow](ConvexMeshPolygon& out, const MeshVertex& vertex) {
    if (out.count == MaxPolyVerts) overflow = true;
    out += vertex;
  };
  for (int i = 0; i < count; ++i) {
    const MeshVertex& vertex = vertices[i];
    if (side[i] == kOn) {
      put(front, vertex);
      put(back, vertex);
      continue;
    }
    put(side[i] == kFront ? front : back, vertex);
    const Side next = side[i + 1];
    // Only an edge running strictly from one side to the other gets a new vertex. A square with
    // corner distances -1, 1, 1, -1 is crossed twice, and each half ends with four vertices.
    if (next == kOn || next == side[i]) continue;
    const MeshVertex crossing =
        Crossing(vertex, vertices[(i + 1) % count], distance[i], distance[i + 1], plane);
    put(front, crossing);
    put(back, crossing);
  }
  // After this result the outputs hold partial polygons with stale tags and must not be used.
  if (overflow || front.count < 3 || back.count < 3) return kDegenerate;
  front.tag = tag;
  back.tag = tag;
  return kSplit;
}

// --- PolygonalMesh --------------------------------------------------------------------

PolygonalMesh::PolygonalMesh(const SimpleMesh& mesh) {
  const int triangles = mesh.indices.Size() / 3;
  const int vertexCount = mesh.vertices.Size();
  polygons.Clear(triangles);
  for (int t = 0; t < triangles; ++t) {
    ConvexMeshPolygon polygon;
    // One bad index drops the whole triangle.
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
      const int index = mesh.indices[3 * t + k];
      if (index >= vertexCount) {
        inside = false;
        break;
      }
      polygon += mesh.vertices[index];
    }
    if (inside) polygons.Add(polygon);
  }
  RecomputeBox();
}

// Add leaves the box alone, so this must be called after adding polygons by hand.
void PolygonalMesh::RecomputeBox() {
  box.Reset();
  for (int p = 0; p < polygons.Size(); ++p)
    for (int i = 0; i < polygons[p].count; ++i) box.AddPoint(polygons[p].vertices[i].position);
}

// The outputs are ordered back, front, the reverse of the polygon's Split, and neither may be this
// mesh.
int PolygonalMesh::Split(const Plane& plane, PolygonalMesh& back, PolygonalMesh& front) const {
  back.polygons.FastClear();
  front.polygons.FastClear();
  ConvexMeshPolygon frontHalf, backHalf;
  for (int p = 0; p < polygons.Size(); ++p) {
    switch (polygons[p].Split(plane, frontHalf, backHalf, kSplitEpsilon)) {
      case ConvexMeshPolygon::kSplit:
        back.polygons.Add(backHalf);
        front.polygons.Add(frontHalf);
        break;
      case ConvexMeshPolygon::kInFront:
        front.polygons.Add(polygons[p]);
        break;
      case ConvexMeshPolygon::kBehind:
        back.polygons.Add(polygons[p]);
        break;
      default:
        break;
    }
  }
  back.RecomputeBox();
  front.RecomputeBox();
  // Tested first, so this is also the result when both sides are empty.
  if (back.polygons.Size() == 0) return kBackEmpty;
  if (front.polygons.Size() == 0) return kFrontEmpty;
  return kSplit;
}

bool PolygonalMesh::CreateMesh(WorldMesh& mesh) const {
  int64_t needed = 0;
  for (int p = 0; p < polygons.Size(); ++p)
    if (polygons[p].count >= 3) needed += 3 * int64_t(polygons[p].count - 2);
  // The count is a multiple of 3, so at most 65535 vertices pass and k never wraps.
  if (needed > 65536) return false;

  mesh.vertices.Clear(int(needed));
  mesh.indices.Clear(int(needed));
  mesh.stripIndices.Clear();
  uint16_t k = 0;
  for (int p = 0; p < polygons.Size(); ++p) {
    const ConvexMeshPolygon& polygon = polygons[p];
    // A polygon of five vertices gives three triangles, hence nine vertices.
    for (int j = 1; j + 1 < polygon.count; ++j) {
      mesh.vertices.Add(polygon.vertices[0]);
      mesh.vertices.Add(polygon.vertices[j]);
      mesh.vertices.Add(polygon.vertices[j + 1]);
      mesh.indices.Add(k);
      mesh.indices.Add(uint16_t(k + 1));
      mesh.indices.Add(uint16_t(k + 2));
      k = uint16_t(k + 3);
    }
  }
  // With any other number of groups their ranges are left unchanged, and the caller must set them.
  if (mesh.groups.Size() == 1) {
    mesh.groups[0].firstIndex = 0;
    mesh.groups[0].primitiveCount = mesh.indices.Size() / 3;
  }
  return true;
}
