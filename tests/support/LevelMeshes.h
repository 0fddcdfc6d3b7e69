#pragma once
// Level meshes for tests, made in memory: a mesh of given points and
// triangles, closed boxes (a zone or a room seen from inside, a solid box
// from outside) and flat quads (portals). Triangles face the way the engine
// expects: (b - a) x (c - a) points at the side they are seen from, so a
// zone's planes (through a, c, b) face out of it.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/math/Vector.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"

namespace levelmesh {

// NTU vertices at the points (normal up, texture coordinates 0), the
// triangles, one group named texture over them all; box from the points.
// Mesh: WorldMesh or a test's class derived from it.
template <class Mesh = WorldMesh>
inline Mesh* Make(const char* name, const std::vector<Vector>& points,
                  const std::vector<uint16_t>& indices, bool ntu = true,
                  const char* texture = "walls/brick") {
  Mesh* mesh = new Mesh;
  mesh->name = name;
  if (ntu) mesh->flags |= kMeshNtu;
  for (const Vector& p : points) {
    mesh->vertices.Add(MeshVertex(p, Vector(0, 1, 0), TexCoord(0, 0)));
    mesh->vertexVectors.Add(Vector(1, 0, 0));
  }
  for (uint16_t index : indices) mesh->indices.Add(index);
  MeshMaterialGroup group;
  group.name = texture;
  group.firstSlot.name = texture;
  group.primitiveCount = int(indices.size() / 3);
  mesh->groups.Add(group);
  mesh->RecomputeBox();
  mesh->Init();
  return mesh;
}

// The eight corners of the box: bit 0 of the number picks x, bit 1 y,
// bit 2 z (max when set).
inline std::vector<Vector> Corners(const Vector& lo, const Vector& hi) {
  std::vector<Vector> corners;
  for (int i = 0; i < 8; ++i)
    corners.emplace_back(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
  return corners;
}

// Twelve triangles over the corners: facing in (a zone, a room) or out.
inline std::vector<uint16_t> BoxTriangles(bool inward) {
  // Each face as four corners in order around it, seen from outside
  // counter-clockwise in a right-handed sense: their cross product points
  // out of the box.
  const uint16_t faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  std::vector<uint16_t> triangles;
  for (const auto& f : faces) {
    const uint16_t quad[6] = {f[0], f[1], f[2], f[0], f[2], f[3]};
    for (int t = 0; t < 6; t += 3) {
      triangles.push_back(quad[t]);
      triangles.push_back(inward ? quad[t + 2] : quad[t + 1]);
      triangles.push_back(inward ? quad[t + 1] : quad[t + 2]);
    }
  }
  return triangles;
}

inline WorldMesh* Box(const char* name, const Vector& lo, const Vector& hi, bool inward) {
  return Make(name, Corners(lo, hi), BoxTriangles(inward));
}

// A flat quad of two triangles sharing the edge a-c.
inline WorldMesh* Quad(const char* name, const Vector& a, const Vector& b, const Vector& c,
                       const Vector& d) {
  return Make(name, {a, b, c, d}, {0, 1, 2, 0, 2, 3});
}

// A box (faces out) placed in the level as one of its own meshes: of the
// level's first pack, in its mesh group, its name's tags read ("phys"
// makes it movable), in the mesh table and the entity list.
inline WorldMesh* PlaceLevelBox(World& level, const char* name, const Vector& lo,
                                const Vector& hi, int group) {
  WorldMesh* mesh = Box(name, lo, hi, false);
  mesh->flags &= ~uint32_t(kEntityMadeAtRunTime);
  mesh->packIndex = 0;
  mesh->meshGroup = int8_t(group);
  mesh->SetupFlags();
  level.AddToKindTable(mesh);
  level.AddEntity(mesh);
  return mesh;
}

}  // namespace levelmesh
