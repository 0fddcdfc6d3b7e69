// The shadows of models received by a level mesh (WorldMesh.h) and the link
// that tells the mesh about a model's shadow (MeshShadowLink.h).
#include <algorithm>

#include "render/materials/Material.h"
#include "render/materials/MaterialSystem.h"
#include "world/level/MeshDrawHelpers.h"
#include "world/level/MeshShadowLink.h"

using meshdraw::Graphics;
using meshdraw::OwnerOf;

namespace {

ModelShadowLink gNoShadows;
ModelShadowLink* gShadowLink = &gNoShadows;

// The most models one multi-shadow pass takes.
constexpr int kShadowsPerPass = 7;

// The shadow map's texture projection: shadow space to 0..1 coordinates.
Matrix TextureProjection(const ModelShadow& shadow) {
  Matrix half;
  half.Scaling(Vector(0.5f, 0.5f, 1.0f));
  return (shadow.projection.Inverse() * half).GetTransposed();
}

// The one-shadow pass's map transform: world points to where they lie on
// the shadow map (0..1 across the model's box; the map is drawn with the
// box's second axis growing down its rows, so both grow with the
// coordinates), transposed for the vertex program's registers.
Matrix MapProjection(const ModelShadow& shadow) {
  Matrix onMap;
  onMap.Translation(Vector(0.5f, 0.5f, 0.0f));
  return (shadow.projection.Inverse() * onMap).GetTransposed();
}

// The plane that fades the shadow out below the model: the projection's
// depth row, normalised, over eight half heights of its box.
void FadePlane(const ModelShadow& shadow, float out[4]) {
  Vector normal = shadow.projection.GetRow(2);
  normal.Normalize();
  const float halfHeight = 0.5f * (shadow.box.max.y - shadow.box.min.y);
  if (halfHeight > 0.0f) normal = normal * (1.0f / (8.0f * halfHeight));
  out[0] = normal.x;
  out[1] = normal.y;
  out[2] = normal.z;
  out[3] = -normal.Dot(shadow.box.max);
}

// The model's shadow when its map was made in the world's current frame.
bool FreshShadow(const WorldMesh& mesh, Entity* model, ModelShadow& shadow) {
  const World* world = OwnerOf(mesh);
  return model && world && gShadowLink->ShadowOf(*model, shadow) && shadow.map &&
         shadow.frame == world->frameCounter;
}

void SetStageTexture(MaterialPass& pass, int stage, Texture* texture) {
  if (stage >= pass.stageCount) return;
  pass.sources[stage].kind = kSourceTexture;
  pass.sources[stage].texture = texture;
}

}  // namespace

ModelShadowLink& GetModelShadowLink() { return *gShadowLink; }

ModelShadowLink* SetModelShadowLink(ModelShadowLink* link) {
  ModelShadowLink* before = gShadowLink == &gNoShadows ? nullptr : gShadowLink;
  gShadowLink = link ? link : &gNoShadows;
  return before;
}

bool WorldMesh::AddShadowCaster(Entity* model) {
  if (!model || shadowCasterCount >= kMaxShadowCasters) return false;
  shadowCasters[shadowCasterCount++] = model;
  return true;
}

void WorldMesh::DrawShadows() {
  GraphicsDevice* graphics = Graphics();
  RenderDevice* device = graphics ? graphics->device : nullptr;
  if (!device || (flags & kMeshBuffersNotReady) || shadowCasterCount == 0) return;
  SetDrawTransform(*device);
  BindLightStreams(*device);
  if (device->hwClass < kHwClassNV30) {
    for (int i = 0; i < shadowCasterCount; ++i) RenderShadowPass(*device, shadowCasters[i]);
    return;
  }
  // Only the shadows made this frame are grouped.
  Entity* fresh[kMaxShadowCasters];
  int count = 0;
  ModelShadow shadow;
  for (int i = 0; i < shadowCasterCount; ++i)
    if (FreshShadow(*this, shadowCasters[i], shadow)) fresh[count++] = shadowCasters[i];
  for (int first = 0; first < count; first += kShadowsPerPass)
    RenderShadows(*device, fresh + first, std::min(kShadowsPerPass, count - first));
}

void WorldMesh::DrawShadow(Entity* model) {
  GraphicsDevice* graphics = Graphics();
  RenderDevice* device = graphics ? graphics->device : nullptr;
  if (!device || (flags & kMeshBuffersNotReady)) return;
  SetDrawTransform(*device);
  BindLightStreams(*device);
  RenderShadowPass(*device, model);
}

void WorldMesh::RenderShadowPass(RenderDevice& device, Entity* model) {
  ModelShadow shadow;
  if (!shadowPassMaterial || shadowPassMaterial->passCount == 0 ||
      !FreshShadow(*this, model, shadow))
    return;
  GraphicsDevice* graphics = Graphics();
  MaterialSystem* materials = graphics ? graphics->materials : nullptr;
  Texture* placeholder = materials ? materials->GetBuiltIn(MaterialSystem::kNoTex) : nullptr;
  MaterialPass& first = shadowPassMaterial->passes[0];
  const Matrix onMap = MapProjection(shadow);
  device.SetVertexShaderConstants(40, &onMap.m[0][0], 2);
  SetStageTexture(first, 0, shadow.map);
  SetStageTexture(first, 1, placeholder);
  SetStageTexture(first, 2, placeholder);
  const float zero[4] = {0, 0, 0, 0};
  device.SetVertexShaderConstants(12, zero, 1);
  float plane[4];
  FadePlane(shadow, plane);
  device.SetVertexShaderConstants(14, plane, 1);
  for (int p = 0; p < shadowPassMaterial->passCount; ++p) {
    MaterialPass& pass = shadowPassMaterial->passes[p];
    if (materials) {
      pass.ApplyStates(*materials);
      pass.BindTextures(*materials, nullptr);
    }
    for (int g = 0; g < groups.Size(); ++g) {
      const MeshMaterialGroup& group = groups[g];
      if (group.primitiveCount <= 0 || group.vertexCount <= 0) continue;
      device.Draw(primitiveKind, group.firstIndex, group.primitiveCount, group.lowestVertex,
                  group.vertexCount, 0);
    }
  }
}

void WorldMesh::RenderShadows(RenderDevice& device, Entity* const* models, int count) {
  count = std::min(count, kShadowsPerPass);
  Material* material = count > 0 ? multiShadowMaterials[count - 1] : nullptr;
  if (!material || material->passCount == 0) {
    // No material for that many: one pass each.
    for (int i = 0; i < count; ++i) RenderShadowPass(device, models[i]);
    return;
  }
  ModelShadow shadows[kShadowsPerPass];
  for (int i = 0; i < count; ++i) {
    FreshShadow(*this, models[i], shadows[i]);
    const Matrix projection = TextureProjection(shadows[i]);
    device.SetVertexShaderConstants(40 + 2 * i, &projection.m[0][0], 2);
    float plane[4];
    FadePlane(shadows[i], plane);
    device.SetVertexShaderConstants(60 + i, plane, 1);
  }
  GraphicsDevice* graphics = Graphics();
  MaterialSystem* materials = graphics ? graphics->materials : nullptr;
  const int primitives = primitiveKind == kTriangleStrip ? stripIndices.Size() - 2
                                                         : indices.Size() / 3;
  for (int p = 0; p < material->passCount; ++p) {
    MaterialPass& pass = material->passes[p];
    for (int i = 0; i < count; ++i) {
      SetStageTexture(pass, i + 1, shadows[i].map);
      if (i + 1 < pass.stageCount) pass.stages[i + 1].matrix.Identity();
    }
    if (materials) {
      pass.ApplyStates(*materials);
      pass.BindTextures(*materials, nullptr);
    }
    device.Draw(primitiveKind, 0, primitives, 0, vertices.Size(), 0);
  }
}
