/*
 * Turns a level mesh into a convex opening, or reads one from a stream. BuildFromMesh gathers the
 * outline corners in triangle order and FixVertexOrder sorts them into a loop. The plane and the
 * back polygon are made after that, because both depend on the order of the points. Load replaces
 * the name, box and polygon and leaves planeIndex and backPolygon as they were.
 */
#include "world/zones/Portal.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/files/BoundedReader.h"
#include "core/files/GFile.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"

const char* const Portal::ClassName = "Portal";
FactoryRegistration Portal::registration(Portal::ClassName, CreateObjectOf<Portal>);

namespace {

// A direction to compare with: left as it is when too short to normalise.
Vector Direction(const Vector& v) {
  Vector d = v;
  d.Normalize();
  return d;
}

}  // namespace

Portal::Portal() { box.Reset(); }

bool Portal::Load(GFile* file) {
  if (!file) return false;
  const String oldName = name;
  if (!Object::Load(file)) return false;
  BoundedReader reader(*file);
  BoundingBox readBox;
  int32_t count = 0;
  // Box and points are gathered in locals, so a record that ends early leaves the portal's own
  // shape untouched.
  ConvexPolygon outline;
  reader.Bytes(&readBox, 24);
  // The count is checked before a point is appended: 33 or -1 fails the reader and the loop below
  // is not entered.
  if (reader.Int32(count) && (count < 0 || count > ConvexPolygon::MaxPolyVerts)) reader.Fail();
  for (int i = 0; i < count && reader.Ok(); ++i) {
    Vector point;
    if (reader.Bytes(&point, 12)) outline += point;
  }
  if (!reader.Ok()) {
    name = oldName;
    return false;
  }
  box = readBox;
  polygon = outline;
  return true;
}

bool Portal::Save(GFile* file) {
  if (!file || !Object::Save(file) || file->Write(&box, 24) <= 0) return false;
  const int32_t count = polygon.count;
  if (file->Write(&count, 4) <= 0) return false;
  // An empty polygon is complete once its count is written, so the point write and its > 0 test
  // are skipped.
  return count == 0 || file->Write(polygon.points, count * 12) > 0;
}

bool Portal::BuildFromMesh(World* world, const WorldMesh* mesh) {
  polygon = ConvexPolygon();
  if (!world || !mesh) return false;
  name = mesh->name;
  box = mesh->worldBox;

  // An outline edge is one that no other triangle has, in either direction.
  // Edges are sorted by their two vertices so that each is looked up once.
  const DynamicArray<uint16_t>& indices = mesh->indices;
  const int triangleCount = indices.Size() / 3;
  struct Edge {
    uint32_t key;
    int triangle;
    bool operator<(const Edge& o) const {
      return key != o.key ? key < o.key : triangle < o.triangle;
    }
  };
  const auto keyOf = [](uint16_t a, uint16_t b) {
    // The smaller index goes in the high half, so (7, 3) and (3, 7) both give 3 << 16 | 7 =
    // 196615.
    return a < b ? uint32_t(a) << 16 | b : uint32_t(b) << 16 | a;
  };
  std::vector<Edge> edges;
  edges.reserve(size_t(triangleCount) * 3);
  for (int t = 0; t < triangleCount; ++t)
    for (int j = 0; j < 3; ++j)
      edges.push_back({keyOf(indices[3 * t + j], indices[3 * t + (j + 1) % 3]), t});
  std::sort(edges.begin(), edges.end());

  const DynamicArray<MeshVertex>& vertices = mesh->vertices;
  for (int t = 0; t < triangleCount; ++t) {
    for (int j = 0; j < 3; ++j) {
      const uint16_t a = indices[3 * t + j];
      const uint32_t key = keyOf(a, indices[3 * t + (j + 1) % 3]);
      const auto range = std::equal_range(edges.begin(), edges.end(), Edge{key, 0},
                                          [](const Edge& x, const Edge& y) { return x.key < y.key; });
      const bool shared = std::any_of(range.first, range.second,
                                      [t](const Edge& e) { return e.triangle != t; });
      if (shared) continue;
      if (polygon.count == ConvexPolygon::MaxPolyVerts) {
        polygon = ConvexPolygon();
        return false;
      }
      // An outline edge gives its first corner and leaves the second to the next edge. Triangles 0
      // 1 2 and 0 2 3 share edge 0-2; the edges left start at 0, 1, 2 and 3, so each corner comes
      // once.
      polygon += vertices[a].position;
    }
  }
  if (polygon.count < 3) {
    polygon = ConvexPolygon();
    return false;
  }
  FixVertexOrder();
  // The first three points fix the plane, and their order decides which way it faces.
  planeIndex = world->CreatePlane(polygon.points[0], polygon.points[1], polygon.points[2]);
  BuildOtherPoly();
  return true;
}

void Portal::FixVertexOrder() {
  if (polygon.count < 3) return;
  ConvexPolygon result;
  result += polygon.points[0];
  result += polygon.points[1];
  Vector pool[ConvexPolygon::MaxPolyVerts];
  int poolSize = 0;
  for (int i = 2; i < polygon.count; ++i) pool[poolSize++] = polygon.points[i];
  while (poolSize > 0) {
    const Vector& last = result.points[result.count - 1];
    const Vector heading = Direction(last - result.points[result.count - 2]);
    // The pool point most straight ahead wins; the first one when none
    // beats the start value (every point lies exactly behind, or the
    // numbers are not numbers), so the loop always ends.
    int best = 0;
    float bestValue = -1.0f;
    for (int i = 0; i < poolSize; ++i) {
      // This is the cosine of the turn. Walking from (0,0) to (1,0), the point (1,1) scores 0 and
      // (0,1) about -0.71, so (1,1) comes next.
      const float value = heading.Dot(Direction(pool[i] - last));
      if (value > bestValue) {
        bestValue = value;
        best = i;
      }
    }
    result += pool[best];
    pool[best] = pool[--poolSize];
  }
  result.tag = -1;
  polygon = result;
}

void Portal::BuildOtherPoly() {
  // This is a copy, so it has to be made again after the polygon's points or their order change.
  backPolygon = polygon;
  backPolygon.Reverse();
}

void Portal::BuildBox() {
  box.Reset();
  for (int i = 0; i < polygon.count; ++i) box.AddPoint(polygon.points[i]);
}

void Portal::Scale(float factor) {
  if (factor == 1.0f) return;
  for (int i = 0; i < polygon.count; ++i) polygon.points[i] *= factor;
  BuildBox();
}
