/*
 * Reads a named triangle mesh into two arrays and builds a kit mesh over them on demand. Vertices
 * must be read before triangles, because each index is tested against the vertex count. Either
 * step can refuse the geometry, which empties both arrays and skips the block; valid_ is set only
 * after both pass, and GetMeshShape makes nothing without it.
 */
#include "physicskit/scene/bodies/HkeGeometry.h"

#include <algorithm>
#include <cstdio>

#include "physicskit/scene/reader/HkeKeywords.h"
#include "physicskit/scene/reader/HkeReport.h"
#include "physicskit/scene/world/HkeWorld.h"

Geometry::Geometry(HkeWorld& owner) : owner_(owner) { MakeDefaultName(instances_); }

bool Geometry::Import(HkeTokenReader& reader, HkeReport& report) {
  reader.ReadString(nameBuffer_);
  SetName(nameBuffer_);
  if (!ReadVertices(reader, report) || !ReadTriangles(reader, report)) return false;
  reader.Expect(hke::END_GEOMETRY);
  valid_ = true;
  // The answer is false for a good geometry as well as a bad one; IsValid tells them apart.
  return false;
}

bool Geometry::ReadCount(HkeTokenReader& reader, HkeReport& report, const char* what,
                         size_t& count) {
  int32_t value = 0;
  reader.ReadInt(value);
  // Clamping keeps the later cast to size_t from turning -1 into a huge count. The product below
  // is taken in 64 bits, since 1,000,000,000 vertices make 3,000,000,000 values, more than an
  // int32_t holds.
  value = std::max(value, 0);
  // Three values of four bytes (binary) per vertex or triangle.
  if (!reader.CanHold(int64_t(value) * 3, 4)) {
    char text[300];
    std::snprintf(text, sizeof text,
                  "Geometry %s: %d %s are more than the file holds, geometry ignored.",
                  GetName().c_str(), value, what);
    Refuse(text, reader, report);
    return false;
  }
  count = size_t(value);
  return true;
}

bool Geometry::ReadVertices(HkeTokenReader& reader, HkeReport& report) {
  size_t count = 0;
  if (!ReadCount(reader, report, "vertices", count)) return false;
  vertices_.resize(count);
  for (Vector& v : vertices_) reader.ReadVector(v);
  return true;
}

bool Geometry::ReadTriangles(HkeTokenReader& reader, HkeReport& report) {
  size_t count = 0;
  if (!ReadCount(reader, report, "triangles", count)) return false;
  triangles_.resize(count);
  int bad = -1;
  int32_t badIndex = 0;
  const size_t vertexCount = vertices_.size();
  for (size_t t = 0; t < count; ++t) {
    int32_t corners[3];
    for (int32_t& c : corners) {
      reader.ReadInt(c);
      // Only the first bad index is kept for the message, and reading goes on through the
      // remaining triangles. With 8 vertices, 0 to 7 pass while -1 and 8 are bad.
      if ((c < 0 || size_t(c) >= vertexCount) && bad < 0) {
        bad = int(t);
        badIndex = c;
      }
    }
    triangles_[t] = {uint32_t(corners[0]), uint32_t(corners[1]), uint32_t(corners[2])};
  }
  if (bad >= 0) {
    char text[300];
    std::snprintf(text, sizeof text,
                  "Geometry %s: triangle %d names vertex %d of %d, geometry ignored.",
                  GetName().c_str(), bad, badIndex, int(vertexCount));
    Refuse(text, reader, report);
    return false;
  }
  return true;
}

void Geometry::Refuse(const char* what, HkeTokenReader& reader, HkeReport& report) {
  // Clearing alone would keep the capacity, so each array is also asked to give its memory back.
  vertices_.clear();
  vertices_.shrink_to_fit();
  triangles_.clear();
  triangles_.shrink_to_fit();
  HkeReportAndRecover(what, reader, hke::END_GEOMETRY, report, true);
}

KitMeshShape* Geometry::GetMeshShape() {
  if (!valid_) return nullptr;
  if (!meshTried_) {
    // Set before the attempt, so a refusal by the kit is remembered and later calls answer null
    // without trying again.
    meshTried_ = true;
    KitMeshDesc desc;
    desc.vertices = vertices_.data();
    desc.vertexCount = static_cast<int>(vertices_.size());
    desc.vertexStride = sizeof(Vector);
    desc.indices = triangles_.data();
    desc.indexSize = 4;
    desc.triangleCount = static_cast<int>(triangles_.size());
    desc.triangleStride = sizeof(KitTriangle);
    mesh_ = owner_.GetKit().CreateMesh(desc);
    // Applies a radius that was set before the mesh existed. A stored 0 counts as none set, and
    // the mesh keeps the radius the kit gave it.
    if (mesh_ && meshRadius_ != 0) mesh_->SetRadius(meshRadius_);
  }
  return mesh_.Get();
}

void Geometry::SetMeshRadius(float radius) {
  // Stored even when there is no mesh yet, for GetMeshShape to apply when it builds one.
  meshRadius_ = radius;
  if (mesh_) mesh_->SetRadius(radius);
}
