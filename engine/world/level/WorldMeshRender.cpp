// The level mesh's device buffers and its render state's life cycle (the
// materials and textures are in WorldMeshMaterials.cpp).
#include <cstring>

#include "core/system/diagnostics/EngineLog.h"
#include "render/materials/MaterialSystem.h"

#include "render/device/RenderDevice.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"

void WorldMesh::RenderInitialize(RenderDevice* device, MaterialSystem* materials,
                                 const char* folder) {
  localBox = worldBox;
  // A render state made before goes first: a mesh made ready twice holds
  // one set of textures and materials.
  if (materials) {
    mapBits = -1;
    CleanupTextures(device, materials);
    ReleaseMaterials(materials);
  }
  // Buffers made before go first: a mesh made ready twice keeps one set.
  if (!(flags & kMeshBuffersNotReady)) ReleaseBuffers(device);
  vertexBuffer = tangentBuffer = indexBuffer = -1;
  World* owner = GetWorld() ? GetWorld() : GetRegistry();
  if (owner && owner->lateVBs) {
    flags |= kMeshBuffersNotReady;
    if (owner->lateMeshes.Find(this) < 0) owner->lateMeshes.Add(this);
  } else {
    InitializeVBs(device);
  }
  SetupFlags();
  detailSlot.name = "special/detail";
  mapBits = -1;
  InitializeTextures(device, materials, folder);
  SetupMaterials(folder);
}

// The materials and textures go also when the buffers were never made (a
// mesh refused for its size still took them).
void WorldMesh::RenderCleanup(RenderDevice* device, MaterialSystem* materials) {
  if (!(flags & kMeshBuffersNotReady)) ReleaseBuffers(device);
  flags |= kMeshBuffersNotReady;
  if (!materials) return;
  ReleaseMaterials(materials);
  ReleasePassMaterials(materials);
  mapBits = -1;
  CleanupTextures(device, materials);
}

bool WorldMesh::InitializeVBs(RenderDevice* device) {
  flags |= kMeshBuffersNotReady;
  if (vertices.Size() > 0xFFFF) {
    GEngineLog.Print("level: mesh %s not drawn: %d vertices, 16-bit indices reach 65535",
                     PrintableText(name.AsChar() ? name.AsChar() : "").c_str(), vertices.Size());
    return false;
  }
  if (!device || vertices.Size() == 0 || indices.Size() == 0) return false;
  const bool ntu = IsNtu();
  if (!ntu) {
    const float one = 1.0f;
    for (int i = 0; i < vertices.Size(); ++i) std::memcpy(&vertices[i].lit.color, &one, 4);
  }
  const bool fixedFunction = device->hwClass == kHwClassFixedFunction;
  const int format = !ntu ? kFormatTwoUv : fixedFunction ? kFormatNtuFixedFunction : kFormatNtu;

  // Whatever was made before a step fails goes again: a mesh without all
  // its buffers holds none.
  const auto giveUp = [this, device]() {
    ReleaseBuffers(device);
    flags |= kMeshBuffersNotReady;
    return false;
  };
  if (vertexBuffer == -1)
    vertexBuffer = device->CreateBuffer(vertices.Elements(), format, vertices.Size(), 32);
  if (vertexBuffer == -1) return giveUp();

  // The second stream: the tangent records, or a two-UV mesh's per-vertex
  // vectors. Either must cover every vertex the indices reach.
  if (flags & kMeshStreamFromTangents) {
    if (tangents.Size() < vertices.Size()) return giveUp();
    tangentBuffer = device->CreateBuffer(tangents.Elements(), 0, tangents.Size(), 32);
    if (tangentBuffer == -1) return giveUp();
  } else if (!ntu) {
    if (vertexVectors.Size() < vertices.Size()) return giveUp();
    tangentBuffer = device->CreateBuffer(vertexVectors.Elements(), kFormatSecondStream,
                                         vertexVectors.Size(), 12);
    if (tangentBuffer == -1) return giveUp();
  }

  const bool strips = stripIndices.Size() > 0;
  const DynamicArray<uint16_t>& list = strips ? stripIndices : indices;
  const int indexFormat = kIndexBuffer16 | (ntu && fixedFunction ? int(0x80000000u) : 0);
  indexBuffer = device->CreateBuffer(list.Elements(), indexFormat, list.Size(), 2);
  if (indexBuffer == -1) return giveUp();
  flags &= ~uint32_t(kMeshBuffersNotReady);
  primitiveKind = strips ? kTriangleStrip : kTriangleList;
  return true;
}
