#pragma once
// What the level mesh's drawing files share (WorldMeshDraw.cpp,
// WorldMeshLights.cpp, WorldMeshShadows.cpp, WorldMeshWater.cpp,
// WorldMeshMaterials.cpp); not for other users.

#include "core/math/Matrix.h"
#include "render/device/RenderDevice.h"
#include "render/graphics/GraphicsDevice.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"

namespace meshdraw {

inline GraphicsDevice* Graphics() { return EngineGraphics(); }

// The world of the mesh, or the one that registered it while it is not
// placed.
inline const World* OwnerOf(const WorldMesh& mesh) {
  return mesh.GetWorld() ? mesh.GetWorld() : mesh.GetRegistry();
}

// rows registers from first: the rows of the transposed matrix.
inline void SetMatrixRegisters(RenderDevice& device, int first, const Matrix& m, int rows) {
  const Matrix transposed = m.GetTransposed();
  device.SetVertexShaderConstants(first, &transposed.m[0][0], rows);
}

// A point as a register (w = 1).
inline void PointRegister(float out[4], const Vector& p) {
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
  out[3] = 1.0f;
}

}  // namespace meshdraw
