#pragma once
// MeshGeometry: a view of a mesh's triangles as the physics layer reads
// them from a level mesh: vertex records of vertexStride bytes (32 for level
// meshes) whose first three floats are the position, and 16-bit indices,
// three a triangle. The view refers to the mesh's own arrays, which must
// outlive it; nothing is copied until a shape is made.
//
// MeshBodySource adds what a movable body made from a mesh needs (its
// scale and the names that key its hull in the hull cache). For a level
// mesh these come from the WorldMesh (MeshGeometryOf, LevelMeshes.h).

#include <cstdint>

#include "platform/physics/KitShape.h"

struct MeshGeometry {
  const void* vertices = nullptr;
  int vertexCount = 0;
  int vertexStride = 32;
  const uint16_t* indices = nullptr;
  int indexCount = 0;

  int TriangleCount() const { return indexCount / 3; }
  // The kit's description of the triangles (16-bit indices, 6 bytes each).
  KitMeshDesc KitDesc() const {
    KitMeshDesc desc;
    desc.vertices = vertices;
    desc.vertexCount = vertexCount;
    desc.vertexStride = vertexStride;
    desc.indices = indices;
    desc.indexSize = 2;
    desc.triangleStride = 6;
    desc.triangleCount = TriangleCount();
    return desc;
  }
  Vector Position(int i) const;
};

struct MeshBodySource {
  MeshGeometry geometry;
  float scale = 1.0f;
  // A mesh loaded with the level (its level index is not -1): its hull is
  // built every time, never cached.
  bool levelMesh = false;
  const char* name = "";
  const char* creationName = "";
};
