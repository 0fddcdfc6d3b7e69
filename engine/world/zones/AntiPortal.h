#pragma once
// AntiPortal: a closed convex occluder made from a level mesh whose name
// says "antyp" (or read from an object package); the scene renderer hides
// what lies behind it. Its shape is the convex hull of the mesh's points:
// hull points and triangles, one outward plane per triangle, for every
// triangle the first earlier plane equal to its own (coplanar), and for
// every triangle edge the triangle on its other side.
//
// A switch anti-portal ("antypswitch" in its name) starts disabled; the
// world's switch zones turn it on and off (zones/ZoneGraph.cpp).
//
// The occlusion volume belongs to the scene renderer, which makes it; the
// anti-portal owns it from then on and frees it. A copy starts without one.
//
// Object-stream record: int32 n and n name bytes (nothing when n <= 0),
// int32 point count m and m points of 3 floats, int32 index count r and r
// uint16 indices (a multiple of 3, each below m; anything else is refused).
// A loaded anti-portal builds its box, planes and adjacencies.

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/math/BoundingBox.h"
#include "core/math/ConvexVolume.h"
#include "core/objects/Object.h"

class WorldMesh;

class AntiPortal : public Object {
 public:
  static const char* const ClassName;  // "AntiPortal"
  static FactoryRegistration registration;
  // Numbers the anti-portals made from meshes (one count for all worlds;
  // World::Release starts it at 0 again).
  static int32_t Counter;

  AntiPortal();
  // Named "<mesh>_antyp<Counter>"; the hull of the mesh's points (carried
  // by its world matrix, z at 0.9, when the mesh is not at the origin).
  // Without a hull it keeps an empty box and no planes.
  explicit AntiPortal(const WorldMesh* mesh);
  ~AntiPortal() override;
  AntiPortal(const AntiPortal& other);
  AntiPortal& operator=(const AntiPortal& other);

  bool Load(GFile* file) override;
  bool Save(GFile* file) override;
  const char* GetClassName() const override { return ClassName; }

  void BuildConvex();
  void BuildBox();
  // Fills the edge neighbours; true when every edge has one (a closed hull
  // wound one way), false without triangles or with an open edge.
  bool BuildTriangleAdjacencies();
  void Scale(float factor);

  // Takes the scene renderer's volume (the one held before is freed).
  void SetOcclusionVolume(ConvexVolumeResizable* volume);
  ConvexVolumeResizable* GetOcclusionVolume() const { return occlusionVolume; }

  BoundingBox box;
  ConvexVolumeResizable planes;
  DynamicArray<int32_t> coplanar;
  DynamicArray<uint16_t> edgeNeighbours;  // 0xFFFF: none
  DynamicArray<uint8_t> triangleMarks;
  DynamicArray<Vector> hullPoints;
  DynamicArray<uint16_t> hullTriangles;
  uint8_t disabled = 0;

 private:
  ConvexVolumeResizable* occlusionVolume = nullptr;
};
