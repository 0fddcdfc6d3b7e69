#pragma once
// Geometry (BEGIN_GEOMETRY Inline): a named triangle mesh of the scene, which
// geometric primitives turn into boxes, convex hulls or meshes.
//
// Block: name; vertex count n, then n vectors; triangle count m, then 3 m
// vertex indices; END_GEOMETRY. A count the rest of the stream cannot hold,
// or an index outside the vertex list, makes the geometry bad: it is reported
// and skipped to END_GEOMETRY, and keeps no vertices. A negative count reads
// no values.
//
// The kit mesh shape (a triangle mesh with its bounding-volume tree) is made
// on the first request, so a geometry used only as a box or a hull never
// builds a tree; every primitive that uses the geometry as a mesh shares it,
// and its radius is the geometry's. A geometry without triangles has no mesh
// shape (the kit makes no empty mesh): as a mesh it gives its primitive no
// shape, which the body then goes without.

#include <span>
#include <vector>

#include "physicskit/scene/reader/HkeElement.h"
#include "platform/physics/KitShape.h"

class HkeWorld;

class Geometry final : public HkeElement {
 public:
  explicit Geometry(HkeWorld& owner);

  const char* GetTypeName() const override { return "Geometry"; }
  int GetInstanceCount() const override { return instances_; }
  bool Import(HkeTokenReader& reader, HkeReport& report) override;

  // The block was read whole, with its counts and indices in range.
  bool IsValid() const { return valid_; }
  std::span<const Vector> GetVertices() const { return vertices_; }
  std::span<const KitTriangle> GetTriangles() const { return triangles_; }

  // The kit mesh over the geometry, made on first use; null for a bad
  // geometry or one the kit refuses (no triangles).
  KitMeshShape* GetMeshShape();
  float GetMeshRadius() const { return meshRadius_; }
  HkeWorld& GetOwner() const { return owner_; }
  void SetMeshRadius(float radius);

 private:
  bool ReadCount(HkeTokenReader& reader, HkeReport& report, const char* what, size_t& count);
  bool ReadVertices(HkeTokenReader& reader, HkeReport& report);
  bool ReadTriangles(HkeTokenReader& reader, HkeReport& report);
  void Refuse(const char* what, HkeTokenReader& reader, HkeReport& report);

  static inline int instances_ = 1;
  HkeWorld& owner_;
  std::vector<Vector> vertices_;
  std::vector<KitTriangle> triangles_;
  bool valid_ = false;
  bool meshTried_ = false;
  KitRef<KitMeshShape> mesh_;
  float meshRadius_ = 0;
};
