/*
 * Keeps a convex hull, as points and triangles of 16-bit indices, with the data worked out from
 * it: a box, a plane for each triangle and the neighbour across each edge. The hull comes either
 * from a mesh's vertices or from a record. BuildBox, BuildConvex and BuildTriangleAdjacencies each
 * derive their part from hullPoints and hullTriangles, so they have to run again after the hull
 * changes; Scale leaves out the adjacencies because they depend on the indices alone.
 */
#include "world/zones/AntiPortal.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/files/BoundedReader.h"
#include "core/files/GFile.h"
#include "physicskit/hull/ConvexHull.h"
#include "world/level/WorldMesh.h"

const char* const AntiPortal::ClassName = "AntiPortal";
FactoryRegistration AntiPortal::registration(AntiPortal::ClassName, CreateObjectOf<AntiPortal>);
int32_t AntiPortal::Counter = 0;

AntiPortal::AntiPortal() { box.Reset(); }

AntiPortal::AntiPortal(const WorldMesh* mesh) : AntiPortal() {
  if (!mesh) return;
  name = String::Sprintf("%s_antyp%d", mesh->name.AsChar() ? mesh->name.AsChar() : "", Counter);
  // Counted before the hull is tried, so a mesh that gives no hull still uses up its number. A
  // mesh named wall at Counter 3 gives wall_antyp3.
  ++Counter;
  DynamicArray<Vector> points;
  points.Clear(mesh->vertices.Size());
  const Vector& at = mesh->GetPosition();
  // A mesh at the origin gives its vertices unchanged; any other goes through its world matrix,
  // with local z first cut to nine tenths, so 10 becomes 9.
  const bool placed = at.x * at.x + at.y * at.y + at.z * at.z != 0.0f;
  for (int i = 0; i < mesh->vertices.Size(); ++i) {
    const Vector& p = mesh->vertices[i].position;
    points.Add(placed ? mesh->worldMatrix.TransformPoint(Vector(p.x, p.y, 0.9f * p.z)) : p);
  }
  // Without a hull the box stays reset and no planes are made.
  if (!ComputeConvexHull(points, hullPoints, hullTriangles)) return;
  box = mesh->worldBox;
  BuildConvex();
}

// The volume is owned, so it goes with the object.
AntiPortal::~AntiPortal() { delete occlusionVolume; }

AntiPortal::AntiPortal(const AntiPortal& other) : Object(other) { *this = other; }

// The occlusion volume stays with its owner: a copy makes its own.
AntiPortal& AntiPortal::operator=(const AntiPortal& other) {
  if (this == &other) return *this;
  name = other.name;
  box = other.box;
  planes = other.planes;
  coplanar = other.coplanar;
  edgeNeighbours = other.edgeNeighbours;
  triangleMarks = other.triangleMarks;
  hullPoints = other.hullPoints;
  hullTriangles = other.hullTriangles;
  disabled = other.disabled;
  return *this;
}

void AntiPortal::SetOcclusionVolume(ConvexVolumeResizable* volume) {
  // Setting the same volume again must not delete it. A different one, or null, frees the volume
  // held until now.
  if (volume == occlusionVolume) return;
  delete occlusionVolume;
  occlusionVolume = volume;
}

bool AntiPortal::Load(GFile* file) {
  if (!file) return false;
  // Object::Load may already have changed the name when the hull turns out to be bad, so the old
  // one is kept to be put back.
  const String oldName = name;
  if (!Object::Load(file)) return false;
  BoundedReader reader(*file);
  DynamicArray<Vector> points;
  DynamicArray<uint16_t> triangles;
  int32_t pointCount = 0, indexCount = 0;
  const bool read = reader.Int32(pointCount) && reader.Array(points, pointCount) &&
                    reader.Int32(indexCount) && reader.Array(triangles, indexCount);
  bool ok = read && triangles.Size() % 3 == 0;
  // An index must name an existing point, because the Build methods below use it without a check.
  // The hull is read into local arrays, so a refusal leaves the present one whole.
  for (int i = 0; ok && i < triangles.Size(); ++i) ok = triangles[i] < points.Size();
  if (!ok) {
    name = oldName;
    return false;
  }
  hullPoints = static_cast<DynamicArray<Vector>&&>(points);
  hullTriangles = static_cast<DynamicArray<uint16_t>&&>(triangles);
  BuildBox();
  BuildConvex();
  BuildTriangleAdjacencies();
  return true;
}

bool AntiPortal::Save(GFile* file) {
  if (!file || !Object::Save(file)) return false;
  // Count and then contents, points before triangles, as Load reads them.
  int32_t count = hullPoints.Size();
  if (file->Write(&count, 4) <= 0 || !hullPoints.SaveContents(*file)) return false;
  count = hullTriangles.Size();
  return file->Write(&count, 4) > 0 && hullTriangles.SaveContents(*file);
}

void AntiPortal::BuildConvex() {
  planes.Clear();
  coplanar.FastClear();
  for (int t = 0; t + 2 < hullTriangles.Size(); t += 3) {
    // The second and third corners are swapped, which turns the plane's normal to the other side
    // of the triangle's winding.
    const Plane plane(hullPoints[hullTriangles[t]], hullPoints[hullTriangles[t + 2]],
                      hullPoints[hullTriangles[t + 1]]);
    // Each triangle adds its own plane even when an equal one exists, so plane and triangle
    // numbers stay the same. coplanar holds the first equal plane, or the triangle's own number:
    // if triangles 0 and 1 share a face, both get 0.
    int same = planes.Size();
    for (int i = 0; i < planes.Size(); ++i)
      if (planes[i].Equals(plane)) {
        same = i;
        break;
      }
    coplanar.Add(same);
    planes.Add(plane);
  }
}

void AntiPortal::BuildBox() {
  // With no points the box stays reset.
  box.Reset();
  for (int i = 0; i < hullPoints.Size(); ++i) box.AddPoint(hullPoints[i]);
}

// Each edge c -> d of triangle t takes the triangle on its other side: one
// with the edge d -> c. Were several to have it, the neighbour is the last
// one after t, else the last one before t (the order in which a pairwise
// scan of the triangles would have written them).
bool AntiPortal::BuildTriangleAdjacencies() {
  const int triangleCount = hullTriangles.Size() / 3;
  if (triangleCount == 0) return false;
  triangleMarks.Resize(triangleCount);
  std::memset(triangleMarks.Elements(), 0, size_t(triangleCount));
  edgeNeighbours.Clear(triangleCount * 3);
  // 0xFFFF marks an edge without a neighbour, which is why a triangle of that number is not taken
  // as one below.
  for (int i = 0; i < triangleCount * 3; ++i) edgeNeighbours.Add(0xFFFF);

  struct Edge {
    uint32_t from;  // directed: (c << 16) | d
    int triangle;
    bool operator<(const Edge& o) const {
      // Equal edges are ordered by triangle, so the scan below meets them in rising order and the
      // last match wins.
      return from != o.from ? from < o.from : triangle < o.triangle;
    }
  };
  std::vector<Edge> edges;
  edges.reserve(size_t(triangleCount) * 3);
  for (int t = 0; t < triangleCount; ++t)
    for (int j = 0; j < 3; ++j)
      edges.push_back({uint32_t(hullTriangles[3 * t + j]) << 16 | hullTriangles[3 * t + (j + 1) % 3],
                       t});
  std::sort(edges.begin(), edges.end());

  bool closed = true;
  for (int t = 0; t < triangleCount; ++t) {
    for (int j = 0; j < 3; ++j) {
      const uint32_t c = hullTriangles[3 * t + j];
      const uint32_t d = hullTriangles[3 * t + (j + 1) % 3];
      // Edge 2 -> 5 has the key 0x00020005, and its other side is looked up as 0x00050002.
      const uint32_t reverse = d << 16 | c;
      // The comparison looks at the edge key alone, so the 0 given as triangle has no effect and
      // the range covers all triangles with that edge.
      const auto range =
          std::equal_range(edges.begin(), edges.end(), Edge{reverse, 0},
                           [](const Edge& x, const Edge& y) { return x.from < y.from; });
      int after = -1, before = -1;
      for (auto e = range.first; e != range.second; ++e) {
        // If triangles 1, 4 and 7 have the reverse edge, triangle 4 takes 7, and triangle 7, with
        // none after it, takes 4. A triangle never becomes its own neighbour.
        if (e->triangle > t) after = e->triangle;
        if (e->triangle < t) before = e->triangle;
      }
      const int neighbour = after >= 0 ? after : before;
      if (neighbour >= 0 && neighbour < 0xFFFF)
        edgeNeighbours[3 * t + j] = uint16_t(neighbour);
      else
        closed = false;
    }
  }
  return closed;
}

void AntiPortal::Scale(float factor) {
  if (factor != 1.0f) {
    // The box is rebuilt from the scaled points, which also replaces one that the constructor took
    // from the mesh.
    for (int i = 0; i < hullPoints.Size(); ++i) hullPoints[i] *= factor;
    BuildBox();
  }
  // Runs for a factor of 1 too, so the planes are rebuilt on each call.
  BuildConvex();
}
