// Water and teleporter surfaces of level meshes: their waves, colours and
// reflection and refraction projections (WorldMesh.h).
#include <cstring>

#include "render/graphics/DeviceView.h"
#include "world/level/MeshDrawHelpers.h"
#include "world/lighting/Environment.h"

using meshdraw::Graphics;
using meshdraw::OwnerOf;
using meshdraw::SetMatrixRegisters;

namespace {

constexpr float kPi = 3.14159265358979f;

// Word n of the record, numbered from 1, as a float.
float Word(const WaterSettings& water, int n) {
  // The bits are copied rather than cast through a float pointer, which would break the aliasing
  // rules. Since n counts from 1, Word(water, 9) reads words[8], and n = 0 would read before the
  // array.
  float value;
  std::memcpy(&value, &water.words[n - 1], sizeof value);
  return value;
}

void SetRegister(RenderDevice& device, int index, float x, float y, float z, float w) {
  const float value[4] = {x, y, z, w};
  device.SetVertexShaderConstants(index, value, 1);
}

// The first three rows of transpose(layer scaling x scroll by time).
void LayerRegisters(RenderDevice& device, int first, float scaleU, float scaleV, float scrollU,
                    float scrollV, float time) {
  // Scaling comes first in the product, so the scroll is not multiplied by the scale: u becomes u
  // * scaleU + scrollU * time. With scale 2, scroll 0.1 and time 5, u = 0.25 gives 0.5 + 0.5 = 1.
  Matrix scaling;
  scaling.Scaling(Vector(scaleU, scaleV, 1.0f));
  Matrix scroll;
  scroll.Translation(Vector(scrollU * time, scrollV * time, 0.0f));
  SetMatrixRegisters(device, first, scaling * scroll, 3);
}

}  // namespace

// The result is a reference into the environment, the world or the function's static record, so it
// is only good while its owner lives. The environment's water needs aux2, an environment, and
// either bit 2 of meshFlags or a world whose waterQuality is 1. Otherwise the world's water is
// used, and calm water when there is no world.
const WaterSettings& WorldMesh::WaterToDraw() const {
  static const WaterSettings kCalm = CalmWater();
  const World* world = OwnerOf(*this);
  if (aux2 != 0 && environment && ((meshFlags & 2) || (world && world->waterQuality == 1)))
    return environment->water;
  return world ? world->water : kCalm;
}

void WorldMesh::RenderWater(RenderDevice& device, const WaterSettings& water) {
  GraphicsDevice* graphics = Graphics();
  DeviceView* view = graphics ? graphics->GetActiveView() : nullptr;
  const World* world = OwnerOf(*this);
  device.SetStreams(&vertexBuffer, 1, indexBuffer, 0);
  const Vector eye = view ? view->camera.GetPosition() : Vector(0, 0, 0);
  // The eye is taken back through the inverse world matrix, so the registers hold it in the mesh's
  // own space. With no active view it starts from the world origin.
  const Vector c = worldMatrix.Inverse().TransformPoint(eye);

  const float s = Word(water, 9);
  Matrix texture;
  // A kMeshWater mesh scales the first and third axes, other meshes the first and second; the axis
  // left over keeps 1.
  texture.Scaling((flags & kMeshWater) ? Vector(s, 1.0f, s) : Vector(s, s, 1.0f));
  const float camera[3] = {c.x, c.y, c.z};
  for (int r = 0; r < 3; ++r)
    SetRegister(device, 4 + r, texture.m[r][0] + 1.0f, texture.m[r][1] + 1.0f,
                texture.m[r][2] + 1.0f, camera[r]);

  const float strength = Word(water, 13);
  const Vector a = Vector(Word(water, 3), Word(water, 4), Word(water, 5)) * strength;
  const Vector b = Vector(Word(water, 6), Word(water, 7), Word(water, 8)) * strength;
  // Word 12 sets the pace of the waves in register 15 only; the two scrolling layers below take
  // the unscaled time.
  const float t = Word(water, 12) * time;
  const float w10 = Word(water, 10), w11 = Word(water, 11), w1 = Word(water, 1);
  // Row n goes to register 10 + n, so the order of the rows is fixed and the count in the upload
  // must match. Registers 21 and 22 hold a - b and b, the form for a blend b + k * (a - b): k = 0
  // gives b, k = 1 gives a.
  const float registers[13][4] = {
      {c.x, c.y, c.z, 0.05f},                                         // 10
      {1.0f, 1.0f, Word(water, 14), Word(water, 2)},                  // 11
      {1.0f - w1, w1, 1.0f, 1.0f},                                    // 12
      {-1.0f, 0.0f, 0.0f, 0.0f},                                      // 13
      {-0.7f, 0.0f, 0.7f, 0.0f},                                      // 14
      {t * 0.5f, t * 1.3f, 0.0f, 0.0f},                               // 15
      {w11, w11 * 2.0f, 0.0f, 0.0f},                                  // 16
      {w10, w10 * 0.5f, 0.0f, 0.0f},                                  // 17
      {kPi, 2.0f * kPi, 1.0f / (2.0f * kPi), 0.5f},                   // 18
      {1.0f, -1.0f / 6.0f, 1.0f / 120.0f, -1.0f / 5040.0f},           // 19: sine series
      {1.0f, -1.0f / 2.0f, 1.0f / 24.0f, -1.0f / 720.0f},             // 20: cosine series
      {a.x - b.x, a.y - b.y, a.z - b.z, 1.0f},                        // 21
      {b.x, b.y, b.z, 0.0f},                                          // 22
  };
  device.SetVertexShaderConstants(10, &registers[0][0], 13);
  LayerRegisters(device, 24, Word(water, 27), Word(water, 28), Word(water, 23), Word(water, 24),
                 time);
  LayerRegisters(device, 27, Word(water, 29), Word(water, 30), Word(water, 25), Word(water, 26),
                 time);

  if (aux3 != 0) {
    // Screen projections of the reflection and refraction pictures.
    const Matrix viewProjection = view ? view->viewport.worldToScreen : GIdentityMatrix;
    Matrix offset;
    offset.Translation(Vector(0.5f, 0.5f, 0.0f));
    Matrix up;
    up.Scaling(Vector(0.5f, 0.5f, 1.0f));
    Matrix down;
    down.Scaling(Vector(0.5f, -0.5f, 1.0f));
    // Halving and then adding 0.5 takes projected coordinates from -1..1 to 0..1: -1 becomes 0 and
    // 1 becomes 1. The second matrix negates y first, so there y = 1 lands on 0.
    SetMatrixRegisters(device, 40, worldMatrix * viewProjection * up * offset, 4);
    SetMatrixRegisters(device, 44, worldMatrix * viewProjection * down * offset, 4);
    const float half[2] = {view ? 0.5f * float(view->viewport.width) : 0.0f,
                           view ? 0.5f * float(view->viewport.height) : 0.0f};
    SetRegister(device, 45, half[0], half[1], 0.0f, 0.0f);
    // The part of the picture textures the view's pictures fill.
    SetRegister(device, 48, view ? view->reflectionScaleX : 1.0f,
                view ? view->reflectionScaleY : 1.0f, 0.0f, 0.0f);
    const float pixel[4] = {Word(water, 17), Word(water, 18), 0.0f, 0.0f};
    device.SetPixelShaderConstants(1, pixel, 1);
  }

  if (aux2 != 0 && (device.hwClass == kHwClassNV20 || device.hwClass == kHwClassNV25)) {
    TextureStage stage;
    InitTextureStage(stage, 0, 0);
    stage.tileU = stage.tileV = Word(water, 17);
    device.SetTextureStages(&stage, 1);
    const float pixel[4] = {1.0f, 0.2f, 0.2f, 0.6f};
    device.SetPixelShaderConstants(4, pixel, 1);
  }

  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  device.SetPixelShaderConstants(0, white, 1);
  const bool fixedFunction = device.hwClass == kHwClassFixedFunction;
  if (fixedFunction && world) device.SetFog(world->fog);
  RenderMaterial(&device, baseMaterial);
  // Fog is device state that outlasts the draw, so it is set again without fog once the material
  // is rendered.
  if (fixedFunction && world) device.SetFog(world->fog.WithoutFog());
}
