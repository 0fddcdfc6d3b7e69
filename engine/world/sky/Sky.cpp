/*
 * Turns a pack of meshes into an ordered stack of layers and draws them around the camera, almost
 * at the greatest depth. Load only takes the meshes; RenderInitialize, or ApplyLayer with a
 * device, makes their render state for Draw. What is set on a layer reaches its mesh by two roads:
 * texture names through ApplyLayer, pan, tile and rotation through the next Tick. Tick also
 * advances the clock that ends a flash.
 */
#include "world/sky/Sky.h"

#include <cstdio>
#include <cstring>

#include "core/base/DynamicArray.h"
#include "core/math/Matrix.h"
#include "render/device/RenderDevice.h"
#include "render/graphics/DeviceView.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"

namespace {

// The diffuse texture of the first layer's first group, or null.
Texture* FlashedTexture(std::vector<SkyLayer>& layers) {
  if (layers.empty() || !layers[0].mesh || layers[0].mesh->groups.Size() == 0) return nullptr;
  return layers[0].mesh->groups[0].texture;
}

// Every vertex lands just in front of the far plane: the depth output
// takes the w output, less 1/65536 of the input's w.
void PushToFarPlane(Matrix& m) {
  // Vectors are rows here, so column 2 makes z and column 3 makes w. For an input w of 1 and an
  // output w of 2, the depth is 1 - 1/131072: short of 1, where the far plane would clip.
  for (int r = 0; r < 3; ++r) m.m[r][2] = m.m[r][3];
  m.m[3][2] = m.m[3][3] - 1.0f / 65536.0f;
}

void SetSlot(MeshTextureSlot& slot, const float params[4], float extra) {
  slot.panU = params[0];
  slot.panV = params[1];
  slot.tileU = params[2];
  slot.tileV = params[3];
  slot.rotationSpeed = extra;
}

}  // namespace

SkyLayer::SkyLayer(WorldMesh* layerMesh) : mesh(layerMesh) {}
// Defined here because unique_ptr needs the complete WorldMesh to delete it, and the header only
// declares that class.
SkyLayer::~SkyLayer() = default;
SkyLayer::SkyLayer(SkyLayer&&) noexcept = default;
SkyLayer& SkyLayer::operator=(SkyLayer&&) noexcept = default;

Sky::Sky() = default;
Sky::~Sky() = default;

int Sky::Load(const char* path, RenderDevice* device, MaterialSystem* materials) {
  flashEnd = -1.0f;
  RenderCleanup(device, materials);
  layers.clear();

  DynamicArray<WorldMesh*> meshes = World::LoadMeshPakArray(path);
  for (int n = 0; n < kMaxLayers; ++n) {
    char tag[16];
    std::snprintf(tag, sizeof(tag), "layer%.2d", n);
    for (int i = 0; i < meshes.Size(); ++i) {
      WorldMesh* mesh = meshes[i];
      if (!mesh || !mesh->name.AsChar() || !std::strstr(mesh->name.AsChar(), tag)) continue;
      mesh->flags |= kMeshSky;
      layers.emplace_back(mesh);
      // The layer owns the mesh now; the null keeps a later number from taking it again and the
      // loop below from deleting it.
      meshes[i] = nullptr;
      break;
    }
  }
  for (int i = 0; i < meshes.Size(); ++i) delete meshes[i];
  return GetLayerNum();
}

// Does no render cleanup, unlike Load, so RenderCleanup has to come first, while the meshes still
// exist.
void Sky::Unload() {
  flashEnd = -1.0f;
  layers.clear();
}

// The pointer leads into the vector, so it is good only until the next Load or Unload.
SkyLayer* Sky::GetLayer(int index) {
  return index >= 0 && index < GetLayerNum() ? &layers[size_t(index)] : nullptr;
}

void Sky::RenderInitialize(RenderDevice* device, MaterialSystem* materials) {
  for (SkyLayer& layer : layers)
    if (layer.mesh) layer.mesh->RenderInitialize(device, materials, kFolder);
}

void Sky::RenderCleanup(RenderDevice* device, MaterialSystem* materials) {
  for (SkyLayer& layer : layers)
    if (layer.mesh) layer.mesh->RenderCleanup(device, materials);
}

void Sky::ApplyLayer(int index, RenderDevice* device, MaterialSystem* materials) {
  SkyLayer* layer = GetLayer(index);
  if (!layer || !layer->mesh) return;
  WorldMesh& mesh = *layer->mesh;
  const bool render = device && materials;
  // The old render state goes while the mesh still holds the names it was made with.
  if (render) mesh.RenderCleanup(device, materials);
  mesh.alphaSlot.name = layer->blendMask;
  mesh.lightMapName = layer->lightMap;
  for (int g = 0; g < mesh.groups.Size(); ++g) {
    MeshMaterialGroup& group = mesh.groups[g];
    group.name = layer->baseTexture;
    group.firstSlot.name = layer->baseTexture;
    group.secondSlot.name = layer->secondTexture;
  }
  if (render) mesh.RenderInitialize(device, materials, kFolder);
}

void Sky::Tick(float seconds) {
  time += seconds;
  for (SkyLayer& layer : layers) {
    if (!layer.mesh) continue;
    for (int g = 0; g < layer.mesh->groups.Size(); ++g) {
      MeshMaterialGroup& group = layer.mesh->groups[g];
      SetSlot(group.firstSlot, layer.baseParams, layer.baseExtra);
      SetSlot(group.secondSlot, layer.secondParams, layer.secondExtra);
    }
  }
  // A flash of 0.2 seconds begun at time 10 ends in the first tick that takes time past 10.2.
  if (flashEnd != -1.0f && flashEnd < time) EndFlash();
}

void Sky::EndFlash() {
  if (Texture* texture = FlashedTexture(layers)) texture->handle = texture->frameHandles[0];
  flashEnd = -1.0f;
}

void Sky::FlashTexture(float duration, int frame) {
  Texture* texture = FlashedTexture(layers);
  if (!texture) return;
  // With 4 frames, 0 to 3 can be shown; 4 or -1 cancels. A valid frame during a flash replaces it
  // and counts its duration from now.
  const int frames = texture->frameCount < kTextureMaxFrames ? texture->frameCount : kTextureMaxFrames;
  if (frame >= 0 && frame < frames) {
    flashEnd = time + duration;
    texture->handle = texture->frameHandles[frame];
  } else if (flashEnd != -1.0f) {
    EndFlash();
  }
}

void Sky::Draw(DeviceView& view, RenderDevice* device, bool fogOn) {
  if (layers.empty() || !device) return;
  const Viewport& viewport = view.GetViewport();
  Matrix camera = viewport.view;
  // Replacing the view's translation keeps the layers centred on the camera wherever it moves;
  // height is added after the view's rotation.
  camera.m[3][0] = 0.0f;
  camera.m[3][1] = height;
  camera.m[3][2] = 0.0f;
  Matrix turn;
  turn.RotationY(angle);
  Matrix transform = turn * camera * viewport.projection;
  PushToFarPlane(transform);
  const Matrix transposed = transform.GetTransposed();
  device->SetVertexShaderConstants(0, &transposed.m[0][0], 4);

  Matrix projection = viewport.projection;
  PushToFarPlane(projection);
  device->SetProjectionMatrix(&projection);
  device->EnableFog(false);
  for (SkyLayer& layer : layers) {
    WorldMesh* mesh = layer.mesh.get();
    if (!mesh || (mesh->flags & kMeshBuffersNotReady)) continue;
    device->SetStreams(&mesh->vertexBuffer, 1, mesh->indexBuffer, 0);
    mesh->RenderMaterial(device, mesh->baseMaterial);
  }
  if (fogOn) device->EnableFog(true);
  // The pushed projection would flatten the depth of whatever is drawn next, so the view's own one
  // returns.
  device->SetProjectionMatrix(&viewport.projection);
}
