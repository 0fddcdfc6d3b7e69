/*
 * Turns a level mesh into a volume, gives it buffers, textures and two materials, and draws it in
 * a back and a front pass. One flag, kMeshBuffersNotReady, ties the steps together:
 * RenderInitialize clears it once both buffers exist, DrawPass and RenderCleanup do nothing while
 * it is set, and RenderCleanup sets it again. Membership is separate from drawing: AddEntity
 * records ids and EntityAt looks them up in the world at each call.
 */
#include "world/lighting/Volume.h"

#include "render/device/RenderDevice.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "world/World.h"

// The world's part of BuildVolumetrics and UpdateVolEntity.
void AddVolumeMember(Entity* volume, Entity* member) {
  if (Volume* target = volume ? volume->AsVolume() : nullptr) target->AddEntity(member);
}

Volume::Volume(const WorldMesh& mesh, int kind) : WorldMesh(kEntityVolume) {
  // The assignment runs before the lines below because it brings the mesh's own values along and
  // would overwrite what they set.
  WorldMesh::operator=(mesh);
  flags |= kMeshNoCollision;
  volumeKind = kind;
  gunPass = 5;
  lightMode = 0;
}

Volume::~Volume() = default;

void Volume::AddEntity(Entity* entity) {
  // The Find keeps an entity from being listed twice when several callers report the same one.
  if (entity && entity->id > 0 && entityIds.Find(entity->id) < 0) entityIds.Add(entity->id);
}

Entity* Volume::EntityAt(int index) const {
  // Falls back to the registry while the volume has no world set; with neither, no id can be
  // resolved and the result is null.
  const World* owner = GetWorld() ? GetWorld() : GetRegistry();
  if (!owner || index < 0 || index >= entityIds.Size()) return nullptr;
  return owner->GetEntityByIndex(entityIds[index]);
}

void Volume::RenderInitialize(RenderDevice* device, MaterialSystem* materials,
                              const char* folder) {
  // A render state made before goes first: a volume made ready twice holds
  // one set of buffers, textures and materials.
  if (!(flags & kMeshBuffersNotReady)) ReleaseRenderState(device, materials);
  // Set before the first early return, so a volume without a device, geometry or buffers is passed
  // over by DrawPass and RenderCleanup.
  flags |= kMeshBuffersNotReady;
  localBox = worldBox;
  // The indices are 16 bits wide: at the limit of 65535 vertices the highest index is 65534.
  if (!device || vertices.Size() == 0 || vertices.Size() > 0xFFFF) return;
  const DynamicArray<uint16_t>& list = IndicesInUse();
  if (list.Size() == 0) return;
  vertexBuffer = device->CreateBuffer(vertices.Elements(), kVertexFormat, vertices.Size(), 32);
  if (vertexBuffer == -1) return;
  indexBuffer = device->CreateBuffer(list.Elements(), kIndexBuffer16, list.Size(), 2);
  if (indexBuffer == -1) return;
  primitiveKind = stripIndices.Size() > 0 ? kTriangleStrip : kTriangleList;

  if (materials) {
    const String path = folder ? String(folder) : String("");
    for (int g = 0; g < groups.Size(); ++g) {
      MeshMaterialGroup& group = groups[g];
      const bool plain = group.name.Len() == 0 || group.name == "notex" ||
                         !IsSafeTextureName(group.name);
      // Folder and name are joined as they stand, so the folder must bring its own trailing
      // separator.
      group.texture = plain ? materials->GetBuiltIn(MaterialSystem::kNoTex)
                            : materials->CreateTexture((path + group.name).AsChar(), 0, 0);
    }
  }
  flags &= ~uint32_t(kMeshBuffersNotReady);
  if (materials) {
    backMaterial = materials->CreateMaterial("volback");
    // The back material is the same for both kinds; only the front one depends on the kind.
    if (volumeKind == kFogVolume)
      frontMaterial = materials->CreateMaterial("volfogfront");
    else if (volumeKind == kLightVolume)
      frontMaterial = materials->CreateMaterial("vollightfront");
  }
}

void Volume::RenderCleanup(RenderDevice* device, MaterialSystem* materials) {
  if (flags & kMeshBuffersNotReady) return;
  ReleaseRenderState(device, materials);
  flags |= kMeshBuffersNotReady;
}

void Volume::ReleaseRenderState(RenderDevice* device, MaterialSystem* materials) {
  ReleaseBuffers(device);
  if (!materials) return;
  for (int g = 0; g < groups.Size(); ++g) {
    // The built-in texture carries no reference of ours.
    Texture*& texture = groups[g].texture;
    if (texture && texture != materials->GetBuiltIn(MaterialSystem::kNoTex))
      materials->ReleaseTexture(texture, false);
    // Cleared so that a later release does not give the same texture back twice.
    texture = nullptr;
  }
  materials->ReleaseMaterial(backMaterial);
  materials->ReleaseMaterial(frontMaterial);
  backMaterial = frontMaterial = nullptr;
}

void Volume::DrawBackPass(RenderDevice* device) { DrawPass(device, backMaterial); }

void Volume::DrawFrontPass(RenderDevice* device) { DrawPass(device, frontMaterial); }

void Volume::DrawPass(RenderDevice* device, Material* material) {
  if (!device || (flags & kMeshBuffersNotReady)) return;
  GraphicsDevice* graphics = EngineGraphics();
  DeviceView* view = graphics ? graphics->GetActiveView() : nullptr;
  if (!view) return;
  Matrix transform = view->GetViewport().worldToScreen;
  // The world matrix stands on the left, so it applies first; a volume without the flag has its
  // vertices in world space already.
  if (flags & kMeshDynamic) transform = worldMatrix * transform;
  const Matrix transposed = transform.GetTransposed();
  device->SetVertexShaderConstants(0, &transposed.m[0][0], 4);
  device->SetStreams(&vertexBuffer, 1, indexBuffer, 0);
  RenderMaterial(device, material);
}
