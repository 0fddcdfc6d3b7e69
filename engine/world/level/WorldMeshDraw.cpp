// The level mesh's drawing in the view's passes (WorldMesh.h).
#include <cstring>

#include "render/materials/Material.h"
#include "render/materials/MaterialSystem.h"
#include "render/graphics/DeviceView.h"
#include "world/level/MeshDrawHelpers.h"
#include "world/lighting/Light.h"

using meshdraw::Graphics;
using meshdraw::OwnerOf;
using meshdraw::SetMatrixRegisters;

namespace {

// A timeToDie of exactly -1 marks a mesh with no end set. Otherwise the fade begins once the time
// left drops below auxFloat: with auxFloat 4, a mesh with 5 left is still solid and one with 3
// left is fading.
bool Fading(const WorldMesh& mesh) {
  return mesh.timeToDie != -1.0f && mesh.timeToDie < mesh.auxFloat;
}

}  // namespace

// The alpha is the share of the fade still left: with timeToDie 1 and auxFloat 4 it is 1 / 4 * 255
// = 63.75, cut to 63. A mesh that is not fading gives 255.
int WorldMesh::FadeAlpha() const {
  if (!Fading(*this)) return 255;
  const float a = timeToDie / auxFloat * 255.0f;
  // Once the time has run below zero the alpha stays 0. Draw shifts the value into a colour's top
  // byte, where a small negative number would come out as a nearly opaque alpha.
  return a < 0.0f ? 0 : int(a);
}

void WorldMesh::RenderMaterial(RenderDevice* device, Material* material,
                               const RenderStateBlock* states) {
  if (!device || !material) return;
  GraphicsDevice* graphics = Graphics();
  MaterialSystem* materials = graphics ? graphics->materials : nullptr;
  // A reflecting or refracting surface samples the pictures the view took
  // of it this frame: the reflection as its environment cube map, the
  // refraction as its warp map.
  const World* world = OwnerOf(*this);
  Texture* const pictures[2] = {aux3 != 0 && world ? world->renderTargets.reflection : nullptr,
                                aux3 != 0 && world ? world->renderTargets.refraction : nullptr};
  for (int p = 0; p < material->passCount; ++p) {
    MaterialPass& pass = material->passes[p];
    if (materials) pass.ApplyStates(*materials);
    // The caller's block goes after the pass's own states, so where both set a state the caller's
    // wins. RenderTU2Specular relies on this order.
    if (states) device->SetRenderStates(states);
    for (int g = 0; g < groups.Size(); ++g) {
      MeshMaterialGroup& group = groups[g];
      if (group.primitiveCount <= 0 || group.vertexCount <= 0) continue;
      // A texture's place in this array is its input slot, and the mask below has one bit for each
      // of the eleven, so a new entry has to go into both. Some entries change from group to
      // group, which is why the binding sits inside the group loop.
      Texture* const textures[kMaterialInputSlots] = {
          group.texture,      lightMap,       normalMap,
          detailSlot.texture, cubeMap,        group.secondSlot.texture,
          alphaSlot.texture,  group.emissive, group.gloss,
          pictures[0],        pictures[1]};
      const MeshTextureSlot* const transforms[3] = {&group.firstSlot, &group.secondSlot,
                                                    &detailSlot};
      MaterialInput input;
      input.SetTextures(0x7FF | (7 << kMaterialInputSlots), textures, transforms);
      if (materials) pass.BindTextures(*materials, &input);
      device->Draw(primitiveKind, group.firstIndex, group.primitiveCount, group.lowestVertex,
                   group.vertexCount, 0);
    }
  }
}

void WorldMesh::PrefetchDrawData(bool outside) const {
  if (outside) {
    for (int g = 0; g < groups.Size() && g < 4; ++g) __builtin_prefetch(&groups[g]);
    return;
  }
  // The walk starts past the Entity part and steps 64 bytes at a time, so it covers only what the
  // mesh adds to its base. A prefetch is a hint and changes nothing in the mesh.
  const char* from = reinterpret_cast<const char*>(this) + sizeof(Entity);
  const char* to = reinterpret_cast<const char*>(this + 1);
  for (const char* line = from; line < to; line += 64) __builtin_prefetch(line);
}

// Only a dynamic mesh is carried by its world matrix; the vertices of the others are already
// placed in the world, so they take the identity and the view's matrix alone. Vertex registers 0
// to 3 get the result, and the light passes rely on it, as they do not set it themselves.
void WorldMesh::SetDrawTransform(RenderDevice& device) {
  GraphicsDevice* graphics = Graphics();
  DeviceView* view = graphics ? graphics->GetActiveView() : nullptr;
  const Matrix viewProjection = view ? view->viewport.worldToScreen : Matrix().Identity();
  const bool dynamic = (flags & kMeshDynamic) != 0;
  device.SetWorldMatrix(dynamic ? &worldMatrix : &GIdentityMatrix);
  SetMatrixRegisters(device, 0, dynamic ? worldMatrix * viewProjection : viewProjection, 4);
}

void WorldMesh::DrawEdges(LineRender& lines, uint32_t colour) const {
  if (!lines.Ready()) return;
  lines.SetState(lines.device);
  lines.ApplyStates(LineRender::kTestColour, kBlendAdd, kCullCounterClockwise, colour);
  lines.device->SetWorldMatrix(flags & kMeshDynamic ? &worldMatrix : &GIdentityMatrix);
  lines.BeginEdges();
  for (int i = 0; i + 2 < indices.Size(); i += 3) {
    const int a = indices[i], b = indices[i + 1], c = indices[i + 2];
    if (a >= vertices.Size() || b >= vertices.Size() || c >= vertices.Size()) continue;
    lines.AddEdges(vertices[a].position, vertices[b].position, vertices[c].position);
  }
  lines.EndEdges();
  lines.device->SetWorldMatrix(&GIdentityMatrix);
}

// The flags tell which of the view's passes is running. A mesh of kind 1 draws in the first and
// one of another kind in the second, while the light passes come in the second, after the mesh's
// own drawing.
void WorldMesh::Draw(RenderDevice* device, int passFlags) {
  const uint32_t pass = uint32_t(passFlags);
  if (!device || (flags & kMeshBuffersNotReady) || !(pass & kViewMeshes)) return;
  GraphicsDevice* graphics = Graphics();
  if ((pass & kViewWireframe) && (pass & kPassFirst)) {
    if (graphics) DrawEdges(graphics->lines, 0xFF0000);
    return;
  }
  DeviceView* view = graphics ? graphics->GetActiveView() : nullptr;
  if (pass & kPassInFogVolume) {
    SetDrawTransform(*device);
    device->SetStreams(&vertexBuffer, 1, indexBuffer, 0);
    RenderMaterial(device, volumeMaterial);
    return;
  }

  int kind = gunPass;
  const bool fading = fadeMaterial && fadeMaterial->passCount > 0 && Fading(*this);
  if (fadeMaterial && fadeMaterial->passCount > 0) {
    // Written also when the mesh is not fading, as 0xFF000000, so that a lower alpha from an
    // earlier draw does not stay in the material. Only the top byte carries a value; red, green
    // and blue are 0.
    const uint32_t colour = uint32_t(FadeAlpha()) << 24;
    fadeMaterial->passes[0].states.color = colour;
    if (fadeDetailMaterial && fadeDetailMaterial->passCount > 0)
      fadeDetailMaterial->passes[0].states.color = colour;
  }
  const bool useDetail = detailMaterial && detailSlot.name.Len() > 0 && view &&
                         cameraDepth < view->detailTextureDistance;
  Material* material = useDetail ? detailMaterial : baseMaterial;
  if (fading) {
    material = useDetail && fadeDetailMaterial ? fadeDetailMaterial : fadeMaterial;
    // Kind 4 sends a fading mesh to the second pass whatever its gunPass is, so a mesh of gunPass
    // 1 changes pass when its fade begins.
    kind = 4;
  }
  const World* world = OwnerOf(*this);
  const bool fixedFunction = device->hwClass == kHwClassFixedFunction;
  // With dynamic shadows a two-UV mesh with a specular light is drawn by
  // its gloss pass alone, in its pass, and gets no light passes in any.
  const bool gloss = !fixedFunction && !IsNtu() && aux2 == 0 &&
                     !(flags & (kMeshWater | kMeshTeleporter)) && world &&
                     world->dynamicShadows && (SpecularLight(0) || SpecularLight(1)) &&
                     GlossMaterial();
  const bool drawNow = ((pass & kPassFirst) && kind == 1) || ((pass & kPassSecond) && kind != 1);
  const bool lightPasses = (pass & kPassSecond) && !gloss && !(flags & kMeshWater) &&
                           LightCount() > 0 && HasLightPasses(*device);
  // Most meshes draw in one of the two passes: the other asks nothing of the
  // device, not even the transform (a matrix product and four registers).
  if (!drawNow && !lightPasses) return;
  SetDrawTransform(*device);
  if (drawNow) {
    if (aux2 != 0 || ((flags & (kMeshWater | kMeshTeleporter)) && !fixedFunction)) {
      RenderWater(*device, WaterToDraw());
    } else if (IsNtu()) {
      RenderNTU(device, material);
    } else if ((flags & kMeshBlended) && !fixedFunction) {
      if (gloss) {
        RenderTU2Specular(*device);
        return;
      }
      device->SetStreams(&vertexBuffer, 1, indexBuffer, 0);
      RenderMaterial(device, baseMaterial);
    } else if (fixedFunction) {
      device->SetStreams(&vertexBuffer, 1, indexBuffer, 0);
      if (world) device->SetFog(world->fog);
      RenderMaterial(device, baseMaterial);
      if (world) device->SetFog(world->fog.WithoutFog());
    } else {
      if (gloss) {
        RenderTU2Specular(*device);
        return;
      }
      device->SetStreams(&vertexBuffer, 1, indexBuffer, 0);
      RenderMaterial(device, material);
    }
  }
  if (lightPasses) RenderLightPasses(*device);
}

void WorldMesh::RenderNTU(RenderDevice* device, Material* material) {
  device->SetStreams(&vertexBuffer, 1, indexBuffer, 0);
  SetMatrixRegisters(*device, 4, worldMatrix, 3);
  // Fourteen registers, sent to 10 and up: specular colour, ambient, then colour, direction and
  // half vector for each of four lights. Light 2 fills rows 8, 9 and 10 and so registers 18, 19
  // and 20.
  float registers[14][4] = {};
  if (flags & kMeshUnlit) {
    registers[0][3] = 1.0f;
    for (float& c : registers[1]) c = 1.0f;
    for (int i = 0; i < 4; ++i) registers[2 + 3 * i][3] = 1.0f;
  } else {
    const World* world = OwnerOf(*this);
    for (int c = 0; c < 4; ++c)
      registers[0][c] = world ? world->dynamicSpecular[c] : (c < 3 ? 0.5f : 20.0f);
    float ambient[4];
    GetEnvironmentAmbient(ambient);
    for (int c = 0; c < 3; ++c) registers[1][c] = ambient[c];
    registers[1][3] = 1.0f;
    // The light slots: the shader-light records of the lights the entity
    // holds, made now; the others stay zero.
    ComputeVSLights(MaxLights);
    // Direction and half vector are divided by the mesh's world scale, so a scale of 2 halves
    // them, with w untouched. A zero scale counts as 1, which avoids a division by zero.
    const float inverseScale = GetWorldScale() != 0.0f ? 1.0f / GetWorldScale() : 1.0f;
    for (int i = 0; i < LightCount() && i < 4; ++i) {
      // A light drawn by a light pass of its own leaves its slot dark.
      const Light* lit = LightAt(i);
      if (lit && LightDrawnByPass(*lit)) continue;
      const EntityShaderLight& light = shaderLights[i];
      std::memcpy(registers[2 + 3 * i], light.colour, 16);
      std::memcpy(registers[3 + 3 * i], light.direction, 16);
      std::memcpy(registers[4 + 3 * i], light.halfVector, 16);
      for (int c = 0; c < 3; ++c) {
        registers[3 + 3 * i][c] *= inverseScale;
        registers[4 + 3 * i][c] *= inverseScale;
      }
    }
  }
  device->SetVertexShaderConstants(10, &registers[0][0], 14);
  const World* world = OwnerOf(*this);
  const bool fixedFunction = device->hwClass == kHwClassFixedFunction;
  if (fixedFunction && world) device->SetFog(world->fog);
  RenderMaterial(device, material);
  if (fixedFunction && world) device->SetFog(world->fog.WithoutFog());
}

// Unlike Draw, this takes the view and projection from the caller and applies no material: the
// whole mesh goes out in one call, its groups ignored. Water, teleporter and aux2 meshes are left
// out.
void WorldMesh::DrawZ(const Matrix& viewProjection) {
  GraphicsDevice* graphics = Graphics();
  RenderDevice* device = graphics ? graphics->device : nullptr;
  if (!device || (flags & kMeshBuffersNotReady) || (flags & (kMeshWater | kMeshTeleporter)) ||
      aux2 != 0)
    return;
  const bool dynamic = (flags & kMeshDynamic) != 0;
  SetMatrixRegisters(*device, 0, dynamic ? worldMatrix * viewProjection : viewProjection, 4);
  SetMatrixRegisters(*device, 4, dynamic ? worldMatrix : GIdentityMatrix, 4);
  device->SetStreams(&vertexBuffer, 1, indexBuffer, 0);
  // A strip of n indices makes n - 2 triangles and a list makes n / 3, so 12 indices give 10 or 4.
  const int count = primitiveKind == kTriangleStrip ? stripIndices.Size() - 2 : indices.Size() / 3;
  device->Draw(primitiveKind, 0, count, 0, vertices.Size(), 0);
}
