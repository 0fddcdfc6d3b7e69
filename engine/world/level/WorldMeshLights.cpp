// The level mesh's light passes and its specular gloss pass (WorldMesh.h).
#include <algorithm>

#include "render/materials/Material.h"
#include "render/materials/MaterialSystem.h"
#include "render/graphics/DeviceView.h"
#include "world/level/MeshDrawHelpers.h"
#include "world/lighting/Light.h"

using meshdraw::Graphics;
using meshdraw::OwnerOf;
using meshdraw::PointRegister;
using meshdraw::SetMatrixRegisters;

namespace {

// The most point lights one combined pass takes.
constexpr int kUberLights = 4;

Vector CameraPosition() {
  GraphicsDevice* graphics = Graphics();
  DeviceView* view = graphics ? graphics->GetActiveView() : nullptr;
  return view ? view->camera.GetPosition() : Vector(0, 0, 0);
}

// A light without a radius gives 0 rather than a division by zero.
float InverseRange(const Light& light) {
  return light.GetRadius() > 0.0f ? 1.0f / light.GetRadius() : 0.0f;
}

// The light's colour (its bytes / 255) times scale, w given.
void ColourRegister(float out[4], const Light& light, float scale, float w) {
  out[0] = float((light.colour >> 16) & 0xFF) / 255.0f * scale;
  out[1] = float((light.colour >> 8) & 0xFF) / 255.0f * scale;
  out[2] = float(light.colour & 0xFF) / 255.0f * scale;
  out[3] = w;
}

// The light's colour times the scale (each channel at most 1) as a pass's
// colour constant, the light's own alpha kept.
uint32_t ColourConstant(const Light& light, float scale) {
  float colour[4];
  ColourRegister(colour, light, scale, 1.0f);
  // Clamping comes before the conversion so that a channel above 1 cannot spill into its
  // neighbour's byte. 0.5 becomes 127, as the fraction is cut.
  const auto byte = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
  return (light.colour & 0xFF000000u) | byte(colour[0]) << 16 | byte(colour[1]) << 8 |
         byte(colour[2]);
}

bool IsSpecular(const WorldMesh& mesh, const Light& light) {
  // Id 0 marks an empty slot in specularLights, so without the first test a light with id 0 would
  // match a free slot.
  return light.id != 0 && (mesh.specularLights[0] == light.id || mesh.specularLights[1] == light.id);
}

}  // namespace

// The slots hold ids, not pointers, and each call looks the light up again. An empty slot, an id
// with no entity and an entity that is no light all give null, so callers must test the result.
Light* WorldMesh::SpecularLight(int slot) const {
  const World* world = OwnerOf(*this);
  if (!world || slot < 0 || slot > 1 || specularLights[slot] == 0) return nullptr;
  Entity* entity = world->GetEntityByIndex(specularLights[slot]);
  return entity ? entity->AsLight() : nullptr;
}

// RenderNTU asks this to leave a light out of the vertex registers when a pass of its own adds it,
// or the light would count twice. With dynamic shadows that covers every light but the directional
// ones, otherwise only the dynamic ones.
bool WorldMesh::LightDrawnByPass(const Light& light) const {
  const World* world = OwnerOf(*this);
  if (world && world->dynamicShadows) return light.GetType() != Light::kDirectional;
  return (light.flags & Light::kDynamic) != 0;
}

void WorldMesh::BindLightStreams(RenderDevice& device) {
  if (IsNtu()) {
    device.SetStreams(&vertexBuffer, 1, indexBuffer, 0);
  } else {
    const int streams[2] = {vertexBuffer, tangentBuffer};
    device.SetStreams(streams, 2, indexBuffer, 0);
  }
}

bool WorldMesh::LightHasPass(const World& world, const Light& light, bool combined) const {
  // Only point and spot lights have pass materials.
  const int type = light.GetType();
  if ((type != Light::kPoint && type != Light::kSpot) || IsSpecular(*this, light)) return false;
  const bool dynamic = (light.flags & Light::kDynamic) != 0;
  // In the combined mode a static point or spot light has a pass, while a dynamic one needs a
  // non-zero dynamicLightsMode or importantDynamic.
  if (combined) return !(dynamic && world.dynamicLightsMode == 0 && !light.importantDynamic);
  // Outside the combined mode a static spot light has no pass, a static point light has one only
  // with dynamic shadows, and a dynamic spot light has one whatever the mode.
  return (world.dynamicShadows && type == Light::kPoint) ||
         (dynamic && (world.dynamicLightsMode != 0 || type == Light::kSpot ||
                      light.importantDynamic));
}

bool WorldMesh::HasLightPasses(const RenderDevice& device) const {
  const World* world = OwnerOf(*this);
  // A light pass of a class-1 device draws nothing for an NTU mesh.
  if (!world || (device.hwClass == kHwClassFixedFunction && IsNtu())) return false;
  // This must stay the same choice as in RenderLightPasses. Draw can return early on the answer,
  // so a difference would lose passes or set up the device for nothing.
  const bool combined = world->dynamicShadows && device.hwClass == kHwClassNV40;
  for (int i = 0; i < LightCount() && i < MaxLights; ++i)
    if (const Light* light = LightAt(i); light && LightHasPass(*world, *light, combined))
      return true;
  return false;
}

void WorldMesh::RenderLightPasses(RenderDevice& device) {
  const World* world = OwnerOf(*this);
  if (!world) return;
  BindLightStreams(device);
  if (world->dynamicShadows && device.hwClass == kHwClassNV40) {
    const Light* combined[kUberLights];
    int count = 0;
    for (int i = 0; i < LightCount() && i < MaxLights; ++i) {
      const Light* light = LightAt(i);
      if (!light || !LightHasPass(*world, *light, true)) continue;
      // Point lights are gathered for one shared pass, while each spot light is drawn at once, as
      // it needs its own picture and matrix. The shared pass comes after the loop and is left out
      // when no point light was found.
      if (light->GetType() == Light::kPoint)
        combined[count++] = light;
      else
        RenderLightPass(device, *light);
    }
    if (count > 0) RenderUberLightPass(device, combined, count);
    return;
  }
  for (int i = 0; i < LightCount() && i < MaxLights; ++i) {
    const Light* light = LightAt(i);
    if (light && LightHasPass(*world, *light, false)) RenderLightPass(device, *light);
  }
}

void WorldMesh::RenderLightPass(RenderDevice& device, const Light& light) {
  GraphicsDevice* graphics = Graphics();
  const World* world = OwnerOf(*this);
  const bool fixedFunction = device.hwClass == kHwClassFixedFunction;
  if (fixedFunction && IsNtu()) return;
  const Matrix inverseWorld = worldMatrix.Inverse();
  const Vector local = inverseWorld.TransformPoint(light.worldPosition);
  const float inverseRange = InverseRange(light);

  if (fixedFunction) {
    if (world) device.SetFog(world->fog);
    if (pointPassMaterial && pointPassMaterial->passCount > 0) {
      // Attenuation by two stages: x and y of the offset to the light
      // (scaled into 0..1 around 0.5) on the first, z on the second.
      MaterialPass& first = pointPassMaterial->passes[0];
      // With a range of 100, s is 0.005. A light at local x 20 puts 0.4 in the matrix's last row,
      // so a vertex at x 20 lands on 0.5 and one at x 120, at the edge of the range, on 1.
      const float s = 0.5f * inverseRange;
      Matrix xy;
      xy.Identity();
      xy.m[0][0] = s;
      xy.m[1][1] = s;
      xy.m[3][0] = 0.5f - local.x * s;
      xy.m[3][1] = 0.5f - local.y * s;
      Matrix z;
      z.Identity();
      z.m[0][0] = 0.0f;
      // The vertex's z feeds the first texture coordinate, x and y having no part in it, and the
      // second coordinate stays at 0.5 throughout.
      z.m[2][0] = s;
      z.m[1][1] = 0.0f;
      z.m[3][0] = 0.5f - local.z * s;
      z.m[3][1] = 0.5f;
      if (first.stageCount > 0) first.stages[0].matrix = xy.GetTransposed();
      if (first.stageCount > 1) first.stages[1].matrix = z.GetTransposed();
      first.states.color = ColourConstant(light, std::min(light.intensity * 0.5f, 1.0f));
    }
  }

  if (world && world->dynamicShadows) {
    // This block works in world space: registers 4 to 7 and 16 to 19 carry the world matrix, 20
    // the light and 21 the camera. Register 13, set below with or without dynamic shadows, holds
    // the light in the mesh's own space instead.
    SetMatrixRegisters(device, 4, worldMatrix, 4);
    device.SetVertexShaderConstants(16, &worldMatrix.m[0][0], 4);
    float positions[2][4];
    PointRegister(positions[0], light.worldPosition);
    PointRegister(positions[1], CameraPosition());
    device.SetVertexShaderConstants(20, &positions[0][0], 2);
    float pixel[2][4] = {{0, 0, 0, inverseRange}, {}};
    ColourRegister(pixel[1], light, light.intensity, specularPower);
    device.SetPixelShaderConstants(0, &pixel[0][0], 2);
  }

  float registers[2][4];
  ColourRegister(registers[0], light, light.intensity * 0.5f, inverseRange);
  PointRegister(registers[1], local);
  device.SetVertexShaderConstants(12, &registers[0][0], 2);

  if (light.GetType() == Light::kPoint) {
    RenderMaterial(&device, pointPassMaterial);
  } else if (light.GetType() == Light::kSpot && spotPassMaterial &&
             spotPassMaterial->passCount > 0) {
    // The light's picture, projected from the light onto the mesh (the
    // pass's vertex program takes the mesh's points to it through registers
    // 40 to 43), tinted by the light's colour.
    MaterialPass& first = spotPassMaterial->passes[0];
    first.states.color = ColourConstant(light, std::min(light.intensity, 1.0f));
    const Matrix& placed = (flags & kMeshDynamic) ? worldMatrix : GIdentityMatrix;
    // The matrices apply left to right: a dynamic mesh goes to the world first, the others being
    // there already, and the light's projection follows.
    const Matrix onPicture = (placed * light.GetProjMatrix()).GetTransposed();
    device.SetVertexShaderConstants(40, &onPicture.m[0][0], 4);
    if (first.stageCount > 0) {
      Texture* picture = light.GetProjectorTexture();
      if (!picture && graphics && graphics->materials)
        picture = graphics->materials->GetBuiltIn(MaterialSystem::kNoTex);
      first.sources[0].kind = kSourceTexture;
      first.sources[0].texture = picture;
    }
    const Vector direction =
        inverseWorld.RotateVector(light.GetDirection()) * (GetWorldScale() * inverseRange);
    // A plane through the light, facing along its beam: it gives 0 at the light's own position,
    // positive values in front and negative ones behind. Through inverseRange, a longer range
    // makes the value grow more slowly.
    const float plane[4] = {direction.x, direction.y, direction.z, -direction.Dot(local)};
    device.SetVertexShaderConstants(14, plane, 1);
    RenderMaterial(&device, spotPassMaterial);
  }
  if (fixedFunction && world) device.SetFog(world->fog.WithoutFog());
}

void WorldMesh::RenderUberLightPass(RenderDevice& device, const Light* const* lights, int count) {
  const World* world = OwnerOf(*this);
  // Light i takes vertex register 41 + i, pixel registers i and 4 + i, and boolean 8 + i: light 2
  // uses 43, 2, 6 and 10. Slots without a light stay zero and switched off, so the one pass serves
  // one to four lights.
  float positions[kUberLights][4] = {};
  float pixel[2 * kUberLights][4] = {};
  int enabled[kUberLights] = {};
  for (int i = 0; i < kUberLights && i < count; ++i) {
    const Light& light = *lights[i];
    PointRegister(positions[i], light.worldPosition);
    float factors[3] = {0, 0, 0};
    if (!IsNtu()) {
      const bool dynamic = (light.flags & Light::kDynamic) != 0;
      factors[0] = factors[1] = dynamic ? 1.0f : 0.0f;
      factors[2] = dynamic ? 2.0f : 4.0f;
    }
    pixel[i][0] = factors[0];
    pixel[i][1] = factors[1];
    pixel[i][2] = factors[2];
    pixel[i][3] = InverseRange(light);
    ColourRegister(pixel[kUberLights + i], light, light.intensity, specularPower);
    enabled[i] = 1;
  }
  device.SetVertexShaderConstants(41, &positions[0][0], kUberLights);
  device.SetPixelShaderConstants(0, &pixel[0][0], 2 * kUberLights);
  SetMatrixRegisters(device, 4, worldMatrix, 4);
  device.SetVertexShaderConstants(16, &worldMatrix.m[0][0], 4);
  float camera[4];
  PointRegister(camera, CameraPosition());
  // A spot light's pass writes registers 40 to 43 for its picture matrix, which overlaps the
  // camera here and the lights from 41 up. Each pass writes its own values before it draws, so
  // neither sees the other's.
  device.SetVertexShaderConstants(40, camera, 1);
  const float fog[4] = {world && world->fogOn ? 0.0f : 1.0f, 0, 0, 0};
  device.SetVertexShaderConstants(38, fog, 1);
  device.SetShaderBoolConstants(8, enabled, kUberLights);
  RenderMaterial(&device, pointPassMaterial);
}

Material* WorldMesh::GlossMaterial() const {
  GraphicsDevice* graphics = Graphics();
  MaterialSystem* materials = graphics ? graphics->materials : nullptr;
  Material* material =
      materials ? materials->FindMaterial((flags & kMeshBlended) ? "tu2_fx_gloss_blend"
                                                                 : "tu2_fx_gloss")
                : nullptr;
  // A material without passes counts as missing. Draw takes a non-null answer as leave to draw the
  // gloss pass alone, so an empty material would make the mesh vanish.
  return material && material->passCount > 0 ? material : nullptr;
}

void WorldMesh::RenderTU2Specular(RenderDevice& device) {
  Material* material = GlossMaterial();
  if (!material) return;
  const World* world = OwnerOf(*this);
  const Light* lights[2] = {SpecularLight(0), SpecularLight(1)};

  // Register 20 is the first light, 21 the camera and 22 the second light. An absent light leaves
  // its registers zero, in the pixel constants too, where that means a black colour and an inverse
  // range of 0.
  float vertex[3][4] = {};
  if (lights[0]) PointRegister(vertex[0], lights[0]->worldPosition);
  PointRegister(vertex[1], CameraPosition());
  if (lights[1]) PointRegister(vertex[2], lights[1]->worldPosition);
  device.SetVertexShaderConstants(20, &vertex[0][0], 3);
  float pixel[4][4] = {};
  for (int i = 0; i < 2; ++i) {
    if (!lights[i]) continue;
    pixel[2 * i][3] = InverseRange(*lights[i]);
    ColourRegister(pixel[2 * i + 1], *lights[i], lights[i]->intensity, specularPower);
  }
  device.SetPixelShaderConstants(0, &pixel[0][0], 4);
  const float doubling[4] = {world && world->lightmapDoubling ? 2.0f : 1.0f, 0, 0, 0};
  device.SetPixelShaderConstants(10, doubling, 1);

  const int streams[2] = {vertexBuffer, tangentBuffer};
  device.SetStreams(streams, 2, indexBuffer, 0);
  // Translucent, alpha-tested and two-sided meshes keep those states over
  // the gloss material's own.
  if (flags & (kMeshTranslucent | kMeshAlphaTested | kMeshTwoSided)) {
    RenderStateBlock states;
    if (flags & kMeshTranslucent) states.blend = kBlendTranslucent;
    if (flags & kMeshAlphaTested) states.testFlags = 0x27;
    if (flags & kMeshTwoSided) states.cull = kCullNone;
    RenderMaterial(&device, material, &states);
  } else {
    RenderMaterial(&device, material);
  }
}
