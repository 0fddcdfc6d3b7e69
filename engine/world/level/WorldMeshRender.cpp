// The level mesh's device buffers. Its textures and materials are the
// material code's part and come with it; until then a mesh is made ready
// for drawing with its buffers and flags only.
#include <cstring>

#include "render/device/RenderDevice.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"

void WorldMesh::RenderInitialize(RenderDevice* device, MaterialSystem*, const char*) {
  localBox = worldBox;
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
}

void WorldMesh::RenderCleanup(RenderDevice* device, MaterialSystem*) {
  if (flags & kMeshBuffersNotReady) return;
  ReleaseBuffers(device);
  flags |= kMeshBuffersNotReady;
}

bool WorldMesh::InitializeVBs(RenderDevice* device) {
  flags |= kMeshBuffersNotReady;
  if (!device || vertices.Size() == 0 || vertices.Size() > 0xFFFF || indices.Size() == 0)
    return false;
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
